// The script engine bridge over the engine's current embedding interface. The one context lives
// from Init to Shutdown inside one realm of a hidden engine global. Natives are bound to script
// objects through reserved slot 0 (a private value); the class finalizer queues a dead script
// object's native and the queue is released when the collection ends, outside the sweep. Moving
// collections update a native's script-object pointer through the class's moved hook; values
// held by C++ live in persistent roots, which the collector traces and updates.
#include <js/Array.h>
#include <js/CompilationAndEvaluation.h>
#include <js/Conversions.h>
#include <js/ErrorReport.h>
#include <js/Exception.h>
#include <js/Initialization.h>
#include <js/SourceText.h>
#include <js/String.h>
#include <js/Symbol.h>
#include <js/Warnings.h>
#include <jsapi.h>
#include <jsfriendapi.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <unordered_set>
#include <vector>

#include "kaui/src/ScriptObject.h"

// V and J move values between jsval and the engine's type by copying raw bits, so the constant for
// undefined has to match the engine's encoding. A mismatch stops the build here.
static_assert(kaui::js::jsval::kUndefinedBits == JS::UndefinedValue().asRawBits(),
              "undefined's encoding differs from the engine's");

namespace kaui {
namespace js {

// A value root held by C++.
namespace detail {
// NewRoot initializes the cell and the holder gives it back through FreeRoot. Shutdown resets the
// root but leaves the cell allocated, so a holder that outlives the engine still has a valid
// pointer, which then reads as undefined.
struct RootCell {
    JS::PersistentRooted<JS::Value> value;
};
}  // namespace detail

// A compiled script handed to C++, owned by the caller until DestroyScript. After Shutdown the
// handle still exists but its root is uninitialized, which Execute checks for.
struct Script {
    JS::PersistentRooted<JSScript*> script;
};

// Private access to Object's fields for the engine hooks.
struct Access {
    static JSObject*& Obj(Object* o) { return o->obj; }
    static void SetClass(Object* o, const Class* c) { o->clasp = c; }
};

namespace {

using detail::RootCell;

JSContext* gCx = nullptr;
bool gStarted = false;      // JS_Init ran in this process
bool gShutDown = false;     // the engine was shut down and cannot come back
bool gDestroying = false;   // inside JS_DestroyContext: queued natives wait for the end
// Held by pointer so that it can be deleted before the context is destroyed. While non-null it
// also tells Init's failure path that the realm was entered.
JS::PersistentRooted<JSObject*>* gEngineGlobal = nullptr;
JS::PersistentRooted<JS::Symbol*>* gArraySymbol = nullptr;
// The realm that was current before Init entered the bridge's own; LeaveRealm needs it back.
JS::Realm* gOldRealm = nullptr;
Object* gGlobal = nullptr;
RootCell* gGlobalRoot = nullptr;  // keeps the global's script object for the process
LogCallback gLog = nullptr;

// Prints "file:line: message" on standard output.
void DefaultReporter(const ErrorReport& r) {
    if (r.file && r.file[0])
        std::printf("%s:%u: %s\n", r.file, r.line, r.message);
    else
        std::printf("%s\n", r.message);
    std::fflush(stdout);
}
ErrorReporter gReporter = DefaultReporter;

// Process-wide tables, made on first use and kept for the process (they may still be reached
// from static destructors of holders).
std::unordered_set<RootCell*>& LiveRoots() {
    static auto* s = new std::unordered_set<RootCell*>;
    return *s;
}
std::unordered_set<Script*>& LiveScripts() {
    static auto* s = new std::unordered_set<Script*>;
    return *s;
}
std::map<std::string, jsval_root>& Interned() {
    static auto* m = new std::map<std::string, jsval_root>;
    return *m;
}
// Natives whose script objects were finalized, released when the collection ends.
std::vector<Object*>& Released() {
    // Every queued native still carries the reference that Bind took for its script object;
    // ReleaseQueued gives it back.
    static auto* v = new std::vector<Object*>;
    return *v;
}
// Per class: the prototype holding the class tables' methods and properties, and the tables it
// was made from.
struct ProtoEntry {
    // A root, because no C++ object points at the prototype and it must survive while no object of
    // the class is alive.
    RootCell* proto;
    // Compared by address in the Object constructor to tell whether an object brought other tables
    // than the prototype has.
    const FunctionSpec* fs;
    const PropertySpec* ps;
};
std::map<const Class*, ProtoEntry>& Protos() {
    static auto* m = new std::map<const Class*, ProtoEntry>;
    return *m;
}

// A clear error to the log callback and standard error.
void LogError(const char* what) {
    std::fprintf(stderr, "script engine: %s\n", what);
    if (gLog) {
        std::string line = std::string("script engine: ") + what + "\n";
        gLog(line.c_str());
    }
}

// V and J only reinterpret bits and root nothing. A jsval kept in a plain C++ variable is
// invisible to the collector, so it must go into a root before any call that may collect or move
// objects.
inline JS::Value V(jsval v) { return JS::Value::fromRawBits(v.bits); }
inline jsval J(const JS::Value& v) { return jsval{v.asRawBits()}; }

// Reports and clears the pending exception, if any. A failure without one (a native that
// failed silently) reports nothing.
void ReportPending(JSContext* cx) {
    if (!JS_IsExceptionPending(cx)) return;
    JS::ExceptionStack stack(cx);
    // Stealing takes the exception off the context, which leaves it clear for the conversion to
    // text below.
    if (!JS::StealPendingExceptionStack(cx, &stack)) {
        JS_ClearPendingException(cx);
        return;
    }
    JS::ErrorReportBuilder builder(cx);
    // WithSideEffects lets the builder run script code, such as the toString of a thrown object.
    // That code can itself fail, in which case the new exception is dropped and nothing is
    // reported.
    if (!builder.init(cx, stack, JS::ErrorReportBuilder::WithSideEffects)) {
        JS_ClearPendingException(cx);
        return;
    }
    JSErrorReport* r = builder.report();
    // The message and file name belong to the builder and its report, so a reporter that wants to
    // keep them after it returns must copy them. The last field marks warnings and is false here.
    ErrorReport out{builder.toStringResult().c_str() ? builder.toStringResult().c_str() : "",
                    r && r->filename ? r->filename : "", r ? r->lineno : 0,
                    r ? r->column : 0, false};
    gReporter(out);
}

void WarningReporter(JSContext* cx, JSErrorReport* r) {
    const char* msg = r->message().c_str();
    ErrorReport out{msg ? msg : "", r->filename ? r->filename : "", r->lineno, r->column, true};
    gReporter(out);
}

// The native is taken off the queue before unref, because unref may delete it and ~Object searches
// the same queue. Testing for empty on every pass also picks up natives queued while others are
// being released. The last one queued goes first.
void ReleaseQueued() {
    auto& q = Released();
    while (!q.empty()) {
        Object* n = q.back();
        q.pop_back();
        n->Unbind();
        n->unref();
    }
}

// Runs during the sweep, where script objects must not be used or created, so it just clears the
// native's pointer and queues it. Slot 0 is empty when the native died first, because ~Object
// cleared it, and then there is nothing to release.
void Finalize(JS::GCContext* gcx, JSObject* obj) {
    Object* n = JS::GetMaybePtrFromReservedSlot<Object>(obj, 0);
    if (!n) return;
    Access::Obj(n) = nullptr;
    Released().push_back(n);
}

// The native's obj field is a raw pointer that the collector does not trace, so it has to be
// rewritten when the object changes address. Without this the native would keep pointing at the
// old memory.
size_t Moved(JSObject* obj, JSObject* old) {
    Object* n = JS::GetMaybePtrFromReservedSlot<Object>(obj, 0);
    if (n) Access::Obj(n) = obj;
    return 0;
}

// While the context is being destroyed the queue is left alone; Shutdown empties it once the
// context is gone, so that native destructors do not call into a dying engine.
void OnGC(JSContext* cx, JSGCStatus status, JS::GCReason reason, void* data) {
    if (status == JSGC_END && !gDestroying) ReleaseQueued();
}

const JSClassOps kNativeOps = {nullptr, nullptr, nullptr, nullptr, nullptr,
                               nullptr, Finalize, nullptr, nullptr, nullptr};
const ::js::ClassExtension kNativeExt = {Moved};
// Slot 0 holds the native; slot 1 is used by the array holder alone. Foreground finalization keeps
// Finalize on the main thread, which matters because the queue and the native's fields have no
// lock.
const unsigned kNativeFlags = JSCLASS_HAS_RESERVED_SLOTS(2) | JSCLASS_FOREGROUND_FINALIZE;

// The holder behind an Array native: slot 0 the native, slot 1 the script array.
const JSClass kArrayHolderClass = {"ArrayNative", kNativeFlags, &kNativeOps, nullptr, &kNativeExt,
                                   nullptr};
const JSClass kGlobalClass = {"global", JSCLASS_GLOBAL_FLAGS, &JS::DefaultGlobalClassOps,
                              nullptr, nullptr, nullptr};

// The engine's class record is built on first use and cached in the Class itself. It is never
// freed, since script objects refer to it for as long as they live, and it shares the Class's name
// pointer, so that string must stay valid too.
const JSClass* EngineClass(const Class* c) {
    if (!c->engine)
        const_cast<Class*>(c)->engine =
            new JSClass{c->name, kNativeFlags, &kNativeOps, nullptr, &kNativeExt, nullptr};
    return static_cast<const JSClass*>(c->engine);
}

// Classes made by EngineClass and the array holder class share one ops table, so comparing its
// address recognizes them all. This check must come before reading slot 0 as a native, since other
// classes may have no such slot.
bool IsBridged(JSObject* o) { return JS::GetClass(o)->cOps == &kNativeOps; }

// Translates the three known flags one by one; other bits in attrs are dropped.
unsigned EngineAttrs(unsigned attrs) {
    unsigned a = 0;
    if (attrs & PROP_ENUMERATE) a |= JSPROP_ENUMERATE;
    if (attrs & PROP_READONLY) a |= JSPROP_READONLY;
    if (attrs & PROP_PERMANENT) a |= JSPROP_PERMANENT;
    return a;
}

// Gives null when the script called with a primitive as this, or with an object that has no
// native. Callers must test for it, since a script can borrow a method and call it on anything.
Object* ThisNative(JSContext* cx, const JS::CallArgs& args) {
    if (!args.thisv().isObject()) return nullptr;
    return NativeOf(&args.thisv().toObject());
}

// Getter of a table property: the tinyid sits in the accessor function's reserved slot. Without
// a native the access fails silently, stopping the script statement.
bool PropGetter(JSContext* cx, unsigned argc, JS::Value* vp) {
    JS::CallArgs args = JS::CallArgsFromVp(argc, vp);
    int tinyid = ::js::GetFunctionNativeReserved(&args.callee(), 0).toInt32();
    Object* n = ThisNative(cx, args);
    if (!n) return false;
    jsval v;
    if (!n->GetProperty(tinyid, &v)) return false;
    args.rval().set(V(v));
    return true;
}

bool PropSetter(JSContext* cx, unsigned argc, JS::Value* vp) {
    JS::CallArgs args = JS::CallArgsFromVp(argc, vp);
    int tinyid = ::js::GetFunctionNativeReserved(&args.callee(), 0).toInt32();
    Object* n = ThisNative(cx, args);
    if (!n) return false;
    // A missing argument reads as undefined. SetProperty receives a pointer to this local copy, so
    // a change it makes to the value is not seen by the script.
    jsval v = J(args.get(0));
    if (!n->SetProperty(tinyid, &v)) return false;
    args.rval().setUndefined();
    return true;
}

// Entry of every native method: the table entry sits in the function's reserved slot.
bool CallNative(JSContext* cx, unsigned argc, JS::Value* vp) {
    JS::CallArgs args = JS::CallArgsFromVp(argc, vp);
    auto* fs = static_cast<const FunctionSpec*>(
        ::js::GetFunctionNativeReserved(&args.callee(), 0).toPrivate());
    // Wraps a pointer to the call's stack data, so Args must not be kept after the native returns.
    // The native's false ends the script call as a failure.
    Args a{&args};
    return fs->call(a);
}

// Walks the table to the entry whose name is null; a null table defines nothing and succeeds.
// Functions store the address of their table entry, so the table must outlive them. A failure
// midway leaves the earlier functions defined.
bool DefineFunctionsOn(JSContext* cx, JS::HandleObject target, const FunctionSpec* fs) {
    for (; fs && fs->name; fs++) {
        JSFunction* f = ::js::NewFunctionWithReserved(cx, CallNative, fs->nargs, 0, fs->name);
        if (!f) return false;
        JS::RootedObject fobj(cx, JS_GetFunctionObject(f));
        ::js::SetFunctionNativeReserved(fobj, 0, JS::PrivateValue(const_cast<FunctionSpec*>(fs)));
        if (!JS_DefineProperty(cx, target, fs->name, fobj, EngineAttrs(fs->attrs))) return false;
    }
    return true;
}

// An accessor function carrying the tinyid.
JSObject* Accessor(JSContext* cx, JSNative op, int tinyid, const char* name) {
    // The setter declares one parameter and the getter none. The result is an unrooted pointer, so
    // the caller has to root it before its next allocation.
    JSFunction* f = ::js::NewFunctionWithReserved(cx, op, op == PropSetter ? 1 : 0, 0, name);
    if (!f) return nullptr;
    JSObject* o = JS_GetFunctionObject(f);
    ::js::SetFunctionNativeReserved(o, 0, JS::Int32Value(tinyid));
    return o;
}

bool DefinePropertiesOn(JSContext* cx, JS::HandleObject target, const PropertySpec* ps) {
    for (; ps && ps->name; ps++) {
        JS::RootedObject getter(cx, Accessor(cx, PropGetter, ps->tinyid, ps->name));
        if (!getter) return false;
        JS::RootedObject setter(cx);
        // A read-only property simply gets no setter. The flag itself is masked out below because
        // the engine's read-only attribute applies to data properties, not to accessors.
        if (!(ps->attrs & PROP_READONLY)) {
            setter = Accessor(cx, PropSetter, ps->tinyid, ps->name);
            if (!setter) return false;
        }
        unsigned attrs = EngineAttrs(ps->attrs & ~PROP_READONLY);
        if (!JS_DefineProperty(cx, target, ps->name, getter, setter, attrs)) return false;
    }
    return true;
}

// The prototype of a class: made once with the tables of the first object of the class.
JSObject* ClassProto(JSContext* cx, const Class* c, const FunctionSpec* fs,
                     const PropertySpec* ps) {
    // Looked up by the Class's address. For a class already in the table, fs and ps are ignored
    // here and the Object constructor deals with any difference.
    auto it = Protos().find(c);
    if (it != Protos().end()) {
        JS::Value v = V(detail::RootValue(it->second.proto));
        return v.isObject() ? &v.toObject() : nullptr;
    }
    JS::RootedObject proto(cx, JS_NewPlainObject(cx));
    if (!proto || !DefineFunctionsOn(cx, proto, fs) || !DefinePropertiesOn(cx, proto, ps))
        return nullptr;
    // The entry is added last, after the tables and the root succeeded, so a failed attempt leaves
    // no half-built prototype behind and the next object of the class tries again.
    RootCell* cell = detail::NewRoot(J(JS::ObjectValue(*proto)));
    if (!cell) return nullptr;
    Protos()[c] = ProtoEntry{cell, fs, ps};
    return proto;
}

// Longest chain of scope parents followed (a guard against a cycle made by mistake).
constexpr int kMaxScopeDepth = 64;

// The scope chain of a script run on o: o, its scope parents innermost first, then the global
// object (when the chain does not already hold it).
bool ScopeOf(JSContext* cx, JSObject* o, JS::RootedVector<JSObject*>& env) {
    // For o with scope parents A and B and the global native G, the vector becomes o, A, B, G, and
    // a name is looked up in that order. If B is G itself, the loop skips it and G is added once
    // at the end.
    if (!env.append(o)) return false;
    Object* native = NativeOf(o);
    Object* p = native ? native->ScopeParent() : nullptr;
    for (int depth = 0; p && depth < kMaxScopeDepth; depth++, p = p->ScopeParent()) {
        JSObject* po = p->GetJSObject();
        // A parent without a script object is passed over, but the walk goes on to its own
        // parents. Skipped parents count toward the depth limit as well.
        if (!po || po == o || (gGlobal && p == gGlobal)) continue;
        if (!env.append(po)) return false;
    }
    if (gGlobal && gGlobal->GetJSObject() && gGlobal->GetJSObject() != o)
        return env.append(gGlobal->GetJSObject());
    return true;
}

bool RunScript(JSContext* cx, JSObject* o, JSScript* s, jsval* result) {
    // Clears an exception left by earlier work, so that ReportPending below reports just what this
    // run raised.
    JS_ClearPendingException(cx);
    JS::RootedVector<JSObject*> env(cx);
    JS::RootedScript script(cx, s);
    JS::RootedValue rv(cx);
    if (!ScopeOf(cx, o, env) || !JS_ExecuteScript(cx, env, script, &rv)) {
        ReportPending(cx);
        return false;
    }
    // The result is handed out as unrooted bits; a caller that keeps it has to root it before
    // anything can trigger a collection.
    if (result) *result = J(rv);
    return true;
}

}  // namespace

// ---- engine lifetime --------------------------------------------------------------------------

void SetErrorReporter(ErrorReporter reporter) { gReporter = reporter ? reporter : DefaultReporter; }
void SetLogCallback(LogCallback callback) { gLog = callback; }
// gCx is set as the last step of Init and cleared after the context is destroyed, so finalizers
// that run inside Shutdown still see the engine as running.
bool IsRunning() { return gCx != nullptr; }
Object* GetGlobal() { return gGlobal; }

// Returns 0 when the engine is running, including when it already was, and -1 on failure. A
// failure is final: gShutDown is set on every failing path, so later calls stop at the second
// check.
int Init() {
    if (gCx) return 0;
    if (gShutDown) {
        LogError("the engine was shut down and cannot start again in this process");
        return -1;
    }
    if (!gStarted) {
        if (!JS_Init()) {
            LogError("JS_Init failed");
            gShutDown = true;
            return -1;
        }
        gStarted = true;
    }
    JSContext* cx = JS_NewContext(JS::DefaultHeapMaxBytes);
    if (!cx) {
        LogError("JS_NewContext failed");
        JS_ShutDown();
        gShutDown = true;
        return -1;
    }
    // Undoes what was built in reverse order: symbol root, realm, global root, context, engine.
    // The two pointers show how far Init got. Roots must be gone before JS_DestroyContext.
    auto fail = [&](const char* what) {
        LogError(what);
        if (gArraySymbol) {
            delete gArraySymbol;
            gArraySymbol = nullptr;
        }
        if (gEngineGlobal) {
            JS::LeaveRealm(cx, gOldRealm);
            delete gEngineGlobal;
            gEngineGlobal = nullptr;
        }
        JS_DestroyContext(cx);
        JS_ShutDown();
        gShutDown = true;
        return -1;
    };
    // The engine needs its self-hosted code before the first global object can be created.
    if (!JS::InitSelfHostedCode(cx)) return fail("the engine's built-in code did not start");
    JS::RealmOptions options;
    JSObject* global = JS_NewGlobalObject(cx, &kGlobalClass, nullptr, JS::FireOnNewGlobalHook,
                                          options);
    if (!global) return fail("the global object could not be made");
    gEngineGlobal = new JS::PersistentRooted<JSObject*>(cx, global);
    gOldRealm = JS::EnterRealm(cx, global);
    if (!JS::InitRealmStandardClasses(cx)) return fail("the standard classes could not be made");
    // A fresh symbol equals no other key, so marking an array with it cannot clash with a property
    // name that a script uses.
    JS::Symbol* sym = JS::NewSymbol(cx, nullptr);
    if (!sym) return fail("the array marker could not be made");
    gArraySymbol = new JS::PersistentRooted<JS::Symbol*>(cx, sym);
    JS::SetWarningReporter(cx, WarningReporter);
    JS_SetGCCallback(cx, OnGC, nullptr);
    // Published last: while gCx is null, NewRoot, the object constructors and the string makers
    // refuse to work, so nothing can use a half-started engine.
    gCx = cx;
    return 0;
}

// The order matters: C++ roots are released first, then the realm is left and the global dropped,
// then the context is destroyed, which finalizes the script objects, and only then are their
// natives released. By that time gCx is null, so code in native destructors that checks it stays
// away from the engine.
void Shutdown() {
    if (!gCx) return;
    JSContext* cx = gCx;
    ReleaseQueued();
    // The global native's reference is given back; it dies with its script object below.
    if (gGlobal) gGlobal->unref_nodelete();
    gGlobal = nullptr;
    detail::FreeRoot(gGlobalRoot);
    gGlobalRoot = nullptr;
    // Every root held by C++ lets go, so the final collection can finalize everything.
    for (RootCell* c : LiveRoots()) c->value.reset();
    for (Script* s : LiveScripts()) s->script.reset();
    Protos().clear();
    delete gArraySymbol;
    gArraySymbol = nullptr;
    JS::LeaveRealm(cx, gOldRealm);
    delete gEngineGlobal;
    gEngineGlobal = nullptr;
    gDestroying = true;
    JS_DestroyContext(cx);
    gCx = nullptr;
    gDestroying = false;
    ReleaseQueued();
    JS_ShutDown();
    gShutDown = true;
}

// The collection is not incremental, so it has finished when the call returns. OnGC normally
// empties the queue already; the last line releases whatever is still in it.
void CollectGarbage(bool shrinking) {
    if (!gCx) return;
    JS::PrepareForFullGC(gCx);
    JS::NonIncrementalGC(gCx, shrinking ? JS::GCOptions::Shrink : JS::GCOptions::Normal,
                         JS::GCReason::API);
    ReleaseQueued();
}

// ---- values -----------------------------------------------------------------------------------

jsval UndefinedValue() { return J(JS::UndefinedValue()); }
jsval NullValue() { return J(JS::NullValue()); }
jsval IntValue(int32_t i) { return J(JS::Int32Value(i)); }
// A double with an exact int32 value is stored as an int: 3.0 gives int 3 and IsInt is true, while
// 3.5 and -0.0 stay doubles.
jsval NumberValue(double d) { return J(JS::NumberValue(d)); }
jsval BoolValue(bool b) { return J(JS::BooleanValue(b)); }
bool IsUndefined(jsval v) { return V(v).isUndefined(); }
bool IsNull(jsval v) { return V(v).isNull(); }
bool IsNumber(jsval v) { return V(v).isNumber(); }
bool IsInt(jsval v) { return V(v).isInt32(); }
bool IsBool(jsval v) { return V(v).isBoolean(); }
bool IsString(jsval v) { return V(v).isString(); }
bool IsObject(jsval v) { return V(v).isObject(); }
// Compares bits, not script equality: two strings with equal text in different memory differ,
// whereas two values from InternName for the same name match.
bool SameValue(jsval a, jsval b) { return a.bits == b.bits; }

namespace {
// A script conversion without the engine's exceptions: a failed one answers 0 and false. The
// engine's converters are always-inline, so they are called directly inside a lambda rather than
// through a function pointer (which the optimiser cannot inline).
template <class T, class F>
bool Convert(jsval v, T* out, F convert) {
    *out = 0;
    if (!gCx) return false;
    // Rooted because converting an object can run its valueOf or toString, and that script may
    // cause a collection.
    JS::RootedValue rv(gCx, V(v));
    if (!convert(gCx, rv, out)) {
        JS_ClearPendingException(gCx);
        *out = 0;
        return false;
    }
    return true;
}
}  // namespace

bool ToInt32(jsval v, int32_t* out) {
    if (V(v).isInt32()) {
        *out = V(v).toInt32();
        return true;
    }
    return Convert<int32_t>(
        v, out, [](JSContext* cx, JS::HandleValue h, int32_t* o) { return JS::ToInt32(cx, h, o); });
}

// A true result can still be NaN, as for undefined or the text "abc". False means that the
// conversion itself failed, for example on a symbol or when valueOf throws.
bool ToNumber(jsval v, double* out) {
    if (V(v).isNumber()) {
        *out = V(v).toNumber();
        return true;
    }
    return Convert<double>(
        v, out, [](JSContext* cx, JS::HandleValue h, double* o) { return JS::ToNumber(cx, h, o); });
}

bool ToBoolean(jsval v) {
    // Without an engine just a real boolean true answers true; a nonzero number or an object gives
    // false.
    if (!gCx) return V(v).isBoolean() && V(v).toBoolean();
    JS::RootedValue rv(gCx, V(v));
    return JS::ToBoolean(rv);
}

// ---- strings ----------------------------------------------------------------------------------

namespace {
// Static work buffers, shared by all calls and overwritten by the next one, so these functions are
// not reentrant while a buffer is in use. NewWString has its own input buffer and can take
// ToWString's result as its text.
char16_t gUnits[kMaxStringChars + 1];
char16_t gWideUnits[kMaxStringChars + 1];
wchar_t gWideOut[kMaxStringChars + 1];

jsval MakeString(const char16_t* units, size_t n) {
    if (!gCx) return UndefinedValue();
    JSString* s = JS_NewUCStringCopyN(gCx, units, n);
    if (!s) {
        ReportPending(gCx);
        return UndefinedValue();
    }
    return J(JS::StringValue(s));
}
}  // namespace

// Each byte becomes one character, so byte 0xE9 gives U+00E9. The cast through unsigned char
// prevents sign extension, which would give 0xFFE9 where char is signed. Null makes an empty
// string, and text is cut at kMaxStringChars. For multi-byte text use NewUTF8String.
jsval NewString(const char* text) {
    size_t n = 0;
    if (text)
        for (; n < size_t(kMaxStringChars) && text[n]; n++)
            gUnits[n] = char16_t(static_cast<unsigned char>(text[n]));
    return MakeString(gUnits, n);
}

// One wchar_t makes one 16-bit unit, which ToWString later widens back one for one. Null makes an
// empty string and long text is cut at kMaxStringChars.
jsval NewWString(const wchar_t* text) {
    size_t n = 0;
    if (text)
        for (; n < size_t(kMaxStringChars) && text[n]; n++)
            gWideUnits[n] = char16_t(uint32_t(text[n]) & 0xFFFF);
    return MakeString(gWideUnits, n);
}

jsval NewUTF8String(const char* text) {
    if (!gCx) return UndefinedValue();
    if (!text) text = "";
    JS::RootedString s(gCx, JS_NewStringCopyUTF8N(gCx, JS::UTF8Chars(text, std::strlen(text))));
    if (!s) {
        ReportPending(gCx);
        return UndefinedValue();
    }
    // The limit counts UTF-16 units after decoding, not input bytes: an accented letter of two
    // bytes uses up one unit.
    if (JS_GetStringLength(s) > size_t(kMaxStringChars)) {
        s = JS_NewDependentString(gCx, s, 0, kMaxStringChars);
        if (!s) {
            ReportPending(gCx);
            return UndefinedValue();
        }
    }
    return J(JS::StringValue(s));
}

// The result points to one static buffer that the next call overwrites, so copy it if it must
// last. A failed conversion, or no engine, gives empty text and never null.
const wchar_t* ToWString(jsval v) {
    gWideOut[0] = 0;
    if (!gCx) return gWideOut;
    JS::RootedValue rv(gCx, V(v));
    JS::RootedString s(gCx, JS::ToString(gCx, rv));
    if (!s) {
        JS_ClearPendingException(gCx);
        return gWideOut;
    }
    size_t n = JS_GetStringLength(s);
    // The copy takes the whole string: cut it first.
    if (n > size_t(kMaxStringChars)) {
        n = kMaxStringChars;
        s = JS_NewDependentString(gCx, s, 0, n);
        if (!s) {
            JS_ClearPendingException(gCx);
            return gWideOut;
        }
    }
    if (!JS_CopyStringChars(gCx, mozilla::Range<char16_t>(gUnits, n), s)) {
        JS_ClearPendingException(gCx);
        return gWideOut;
    }
    for (size_t i = 0; i < n; i++) gWideOut[i] = wchar_t(gUnits[i]);
    gWideOut[n] = 0;
    return gWideOut;
}

// out may be null when the caller just wants to know whether the value converts. On failure out is
// left empty and the exception is cleared without a report.
bool TryToUTF8(jsval v, std::string* out) {
    if (out) out->clear();
    if (!gCx) return false;
    JS::RootedValue rv(gCx, V(v));
    JS::RootedString s(gCx, JS::ToString(gCx, rv));
    if (!s) {
        JS_ClearPendingException(gCx);
        return false;
    }
    JS::UniqueChars chars = JS_EncodeStringToUTF8(gCx, s);
    if (!chars) {
        JS_ClearPendingException(gCx);
        return false;
    }
    if (out) out->assign(chars.get());
    return true;
}

// Failure and a truly empty string look the same here; use TryToUTF8 where the difference matters.
std::string ToUTF8(jsval v) {
    std::string text;
    TryToUTF8(v, &text);
    return text;
}

jsval InternName(const char* name) {
    if (!name) name = "";
    auto& table = Interned();
    auto it = table.find(name);
    // An entry counts only while its root still holds a string; otherwise the name is interned
    // again and the entry refilled below.
    if (it != table.end() && IsString(it->second.get())) return it->second.get();
    if (!gCx) return UndefinedValue();
    // A pinned atom never moves or dies, so the value stays identical across collections.
    size_t n = std::min(std::strlen(name), size_t(kMaxStringChars));
    JSString* atom = JS_AtomizeAndPinStringN(gCx, name, n);
    if (!atom) {
        ReportPending(gCx);
        return UndefinedValue();
    }
    jsval v = J(JS::StringValue(atom));
    table[name].set(v);
    return v;
}

// ---- rooted values ----------------------------------------------------------------------------

namespace detail {

// Returns null when the engine is not running, so callers must be ready for that. Registering the
// cell is what lets Shutdown find and reset it.
RootCell* NewRoot(jsval v) {
    if (!gCx) return nullptr;
    auto* c = new RootCell;
    c->value.init(gCx, V(v));
    LiveRoots().insert(c);
    return c;
}

// Once Shutdown has reset the cell, a store is ignored, which lets static holders assign late
// without touching the engine.
void SetRoot(RootCell* cell, jsval v) {
    if (cell->value.initialized()) cell->value = V(v);
}

jsval RootValue(const RootCell* cell) {
    return cell->value.initialized() ? J(cell->value.get()) : UndefinedValue();
}

// Accepts null and also works after Shutdown, since the set of live roots is kept for the whole
// process.
void FreeRoot(RootCell* cell) {
    if (!cell) return;
    LiveRoots().erase(cell);
    delete cell;
}

// A hold counts one reference besides rooting the script object, so a native whose script
// object dies anyway (at engine shutdown) stays valid until its last hold lets go.
RootCell* RootObject(Object* o) {
    // The reference is taken even when the function returns null for an object without a script
    // object. The caller must therefore call ReleaseObject in that case too, passing the null
    // cell.
    o->ref();
    // For an Array native, Val is the script array and not the holder. Rooting it is enough,
    // because the array keeps the holder alive through the symbol property.
    return o->HasScriptObject() ? NewRoot(o->Val()) : nullptr;
}

// The root goes first because unref may delete the native.
void ReleaseObject(Object* o, RootCell* cell) {
    FreeRoot(cell);
    o->unref();
}

}  // namespace detail

// ---- native objects ---------------------------------------------------------------------------

Object::Object() {}

Object::Object(const Class* c, Object* parent, const FunctionSpec* fs, const PropertySpec* ps)
    : Object(c, fs, ps) {
    // The child holds a reference on its scope parent until its destructor, so the chain that
    // ScopeOf walks never has a dead link. An object that is its own parent is refused, as that
    // reference could never be given back.
    if (parent && parent != this) {
        scopeParent = parent;
        parent->ref();
    }
}

namespace {
// A collection before every new object (set by tests): an object its builder has not rooted yet
// is found and freed here rather than by a rare collection in play.
bool gCollectOnNewObject = false;
bool gCollectingForNew = false;
}  // namespace

void SetCollectOnNewObject(bool on) { gCollectOnNewObject = on; }

Object::Object(const Class* c, const FunctionSpec* fs, const PropertySpec* ps) {
    clasp = c;
    // Without an engine or a class the native stays unbound, as it does after the failures below.
    // It remains usable from C++, but its script methods return false and Val gives null.
    if (!gCx || !c) return;
    // Collecting can delete natives, and their destructors may create new ones; the flag keeps
    // that from starting a collection inside a collection.
    if (gCollectOnNewObject && !gCollectingForNew) {
        gCollectingForNew = true;
        CollectGarbage();
        gCollectingForNew = false;
    }
    JSContext* cx = gCx;
    JS::RootedObject proto(cx, ClassProto(cx, c, fs, ps));
    if (!proto) {
        ReportPending(cx);
        if (gLog) gLog("***JS_NewObject failed!!!***\n");
        return;
    }
    JS::RootedObject o(cx, JS_NewObjectWithGivenProto(cx, EngineClass(c), proto));
    if (!o) {
        ReportPending(cx);
        if (gLog) gLog("***JS_NewObject failed!!!***\n");
        return;
    }
    Bind(o);
    // Tables other than the ones the class prototype was made from go on the object itself.
    const ProtoEntry& e = Protos()[c];
    // Say the first object of a class came with table F1, which went onto the prototype. A second
    // object with F1 adds nothing; a third with F2 gets F2's functions as its own, hiding
    // prototype entries of the same name. Tables are compared by address, not content.
    if (fs && fs != e.fs) DefineFunctions(fs);
    if (ps && ps != e.ps) DefineProperties(ps);
}

Object::~Object() {
    if (gGlobal == this) gGlobal = nullptr;
    auto& q = Released();
    // A native deleted while still queued must leave the queue, or ReleaseQueued would touch freed
    // memory. The decrement after erase makes the loop look again at the index into which the next
    // entry moved.
    for (size_t i = 0; i < q.size(); i++)
        if (q[i] == this) q.erase(q.begin() + i--);
    // The script object may live on, so its slot is emptied; Finalize, Moved and NativeOf then
    // find no native in place of a dangling pointer.
    if (gCx && obj) JS::SetReservedSlot(obj, 0, JS::UndefinedValue());
    // Done last, because it may delete the parent and, through it, further parents.
    if (scopeParent) scopeParent->unref();
}

// The script object holds one reference of its own, given back when it is collected, so a
// native that C++ also counts outlives its script object instead of vanishing under its holder.
void Object::Bind(JSObject* object) {
    obj = object;
    ref();
    JS::SetReservedSlot(obj, 0, JS::PrivateValue(this));
}

// The base versions accept any tinyid and leave *vp as the caller set it. A false from an override
// makes the script's access fail.
bool Object::GetProperty(int tinyid, jsval* vp) { return true; }
bool Object::SetProperty(int tinyid, jsval* vp) { return true; }
// Merely forgets the script object; the reference that went with it is given back by
// ReleaseQueued's unref.
void Object::Unbind() { obj = nullptr; }

jsval Object::Val() const {
    if (!obj) return NullValue();
    // For an array, obj is the holder; scripts must receive the real array from slot 1, since the
    // holder has no elements or array methods.
    if (JS::GetClass(obj) == &kArrayHolderClass) return J(JS::GetReservedSlot(obj, 1));
    return J(JS::ObjectValue(*obj));
}

// False also means that the engine is not running or the native has no script object, and then
// nothing is reported. After a script error part of the table may already be defined.
bool Object::DefineFunctions(const FunctionSpec* fs) {
    if (!gCx || !obj) return false;
    JS::RootedObject o(gCx, obj);
    if (DefineFunctionsOn(gCx, o, fs)) return true;
    ReportPending(gCx);
    return false;
}

bool Object::DefineProperties(const PropertySpec* ps) {
    if (!gCx || !obj) return false;
    JS::RootedObject o(gCx, obj);
    if (DefinePropertiesOn(gCx, o, ps)) return true;
    ReportPending(gCx);
    return false;
}

bool Object::DefineProperty(const char* name, jsval v, unsigned attrs) {
    if (!gCx || !obj || !name) return false;
    JS::RootedObject o(gCx, obj);
    JS::RootedValue rv(gCx, V(v));
    if (JS_DefineProperty(gCx, o, name, rv, EngineAttrs(attrs))) return true;
    ReportPending(gCx);
    return false;
}

// A null other defines the property with script null, so the name exists either way.
bool Object::DefineProperty(const char* name, Object* other, unsigned attrs) {
    return DefineProperty(name, other ? other->Val() : NullValue(), attrs);
}

// A property that does not exist is a success with undefined. False means there was no object to
// read from or the read itself failed, for example in a getter that threw.
bool Object::GetValue(const char* name, jsval* out) {
    *out = UndefinedValue();
    if (!gCx || !obj || !name) return false;
    JS::RootedObject o(gCx, obj);
    JS::RootedValue rv(gCx);
    if (!JS_GetProperty(gCx, o, name, &rv)) {
        ReportPending(gCx);
        return false;
    }
    *out = J(rv);
    return true;
}

Script* Object::Compile(const char* text, const char* file, unsigned line) {
    if (!gCx || !obj || !text) return nullptr;
    JSContext* cx = gCx;
    JS_ClearPendingException(cx);
    JS::CompileOptions opts(cx);
    opts.setFileAndLine(file ? file : "", line);
    // Scripts run with a chain of ordinary objects as their scope, so the compiler must not assume
    // that free names belong directly to the global object.
    opts.setNonSyntacticScope(true);
    JS::SourceText<mozilla::Utf8Unit> src;
    // Borrowed means the engine does not take ownership of the text; it must stay valid until the
    // compilation is done.
    if (!src.init(cx, text, std::strlen(text), JS::SourceOwnership::Borrowed)) {
        ReportPending(cx);
        return nullptr;
    }
    JSScript* s = JS::Compile(cx, opts, src);
    if (!s) {
        ReportPending(cx);
        return nullptr;
    }
    auto* script = new Script;
    script->script.init(cx, s);
    // Registered so that Shutdown can release the script's root even when the caller still holds
    // the handle.
    LiveScripts().insert(script);
    return script;
}

void Object::DestroyScript(Script* script) {
    if (!script) return;
    LiveScripts().erase(script);
    delete script;
}

// The scope chain is built for each run from this object, so one compiled script can be executed
// on several objects. A script that outlived the engine is refused.
bool Object::Execute(Script* script, jsval* result) {
    if (!gCx || !obj || !script || !script->script.initialized()) return false;
    return RunScript(gCx, obj, script->script, result);
}

bool Object::Evaluate(const char* text, jsval* result, const char* file, unsigned line) {
    if (!gCx || !obj || !text) return false;
    Script* s = Compile(text, file, line);
    if (!s) return false;
    bool ok = RunScript(gCx, obj, s->script, result);
    // Runs after success and failure alike, so the temporary script is never left registered.
    DestroyScript(s);
    return ok;
}

bool Object::CallFunction(const char* name, unsigned argc, const jsval* argv, jsval* rval) {
    if (!gCx || !obj || !name) return false;
    JSContext* cx = gCx;
    JS_ClearPendingException(cx);
    JS::RootedObject o(cx, obj);
    JS::RootedValue fn(cx);
    if (!JS_GetProperty(cx, o, name, &fn)) {
        ReportPending(cx);
        return false;
    }
    // The global object also reaches the functions its scripts declared.
    if (fn.isUndefined() && gGlobal == this && gEngineGlobal) {
        JS::RootedObject g(cx, *gEngineGlobal);
        if (!JS_GetProperty(cx, g, name, &fn)) {
            ReportPending(cx);
            return false;
        }
    }
    // A missing or non-callable name returns false without a report, so optional handlers can be
    // tried freely. Errors thrown by the function itself are reported.
    if (!fn.isObject() || !JS::IsCallable(&fn.toObject())) return false;
    // The arguments are copied into a rooted vector, so a collection during the call updates them.
    JS::RootedValueVector args(cx);
    for (unsigned i = 0; i < argc; i++)
        if (!args.append(V(argv[i]))) return false;
    JS::RootedValue rv(cx);
    // The receiver stays this object even when the function was found on the engine's hidden
    // global.
    JS::RootedValue thisv(cx, JS::ObjectValue(*o));
    if (!JS_CallFunctionValue(cx, o, fn, args, &rv)) {
        ReportPending(cx);
        return false;
    }
    if (rval) *rval = J(rv);
    return true;
}

// Only one native can be the global at a time. The root is made first, so a failure changes
// nothing; the extra reference and the root are both given back in Shutdown. From then on ScopeOf
// puts this object at the end of every scope chain.
int Object::MakeGlobal() {
    if (gGlobal || !gCx || !obj) return -1;
    gGlobalRoot = detail::NewRoot(Val());
    if (!gGlobalRoot) return -1;
    ref();
    gGlobal = this;
    return 0;
}

// ---- arrays -----------------------------------------------------------------------------------

Array::Array() {
    if (!gCx) return;
    JSContext* cx = gCx;
    // An ordinary script array has no reserved slot for a native, so a separate holder carries it.
    // The holder keeps the array in slot 1 and the array keeps the holder under the symbol;
    // unreachable, the pair is collected together.
    JS::RootedObject array(cx, JS::NewArrayObject(cx, 0));
    JS::RootedObject holder(cx);
    if (array) holder = JS_NewObject(cx, &kArrayHolderClass);
    if (!holder) {
        ReportPending(cx);
        if (gLog) gLog("***JS_NewObject failed!!!***\n");
        return;
    }
    JS::SetReservedSlot(holder, 1, JS::ObjectValue(*array));
    JS::RootedId id(cx, JS::PropertyKey::Symbol(*gArraySymbol));
    JS::RootedValue hv(cx, JS::ObjectValue(*holder));
    // Read-only and permanent, so a script cannot replace or delete the link back to the holder,
    // and not enumerable, so loops over the array do not show it.
    if (!JS_DefinePropertyById(cx, array, id, hv, JSPROP_READONLY | JSPROP_PERMANENT)) {
        ReportPending(cx);
        return;
    }
    // Bound last: if an earlier step failed, the native has no script object and the element
    // methods return false or 0.
    Bind(holder);
}

// Storing past the end grows the array as in script: index 5 on an empty array makes Length 6,
// with holes in between.
bool Array::SetElement(jsval v, unsigned index) {
    if (!gCx || !HasScriptObject()) return false;
    JS::RootedObject a(gCx, &V(Val()).toObject());
    JS::RootedValue rv(gCx, V(v));
    if (JS_SetElement(gCx, a, index, rv)) return true;
    ReportPending(gCx);
    return false;
}

bool Array::SetElement(Object* o, unsigned index) {
    return SetElement(o ? o->Val() : NullValue(), index);
}

// A hole or an index past the end succeeds with undefined; false is left for a missing array or a
// read that failed.
bool Array::GetElement(unsigned index, jsval* out) {
    *out = UndefinedValue();
    if (!gCx || !HasScriptObject()) return false;
    JS::RootedObject a(gCx, &V(Val()).toObject());
    JS::RootedValue rv(gCx);
    if (!JS_GetElement(gCx, a, index, &rv)) {
        ReportPending(gCx);
        return false;
    }
    *out = J(rv);
    return true;
}

unsigned Array::Length() {
    if (!gCx || !HasScriptObject()) return 0;
    JS::RootedObject a(gCx, &V(Val()).toObject());
    uint32_t n = 0;
    if (!JS::GetArrayLength(gCx, a, &n)) {
        ReportPending(gCx);
        return 0;
    }
    return n;
}

bool Array::Clear() {
    if (!gCx || !HasScriptObject()) return false;
    JS::RootedObject a(gCx, &V(Val()).toObject());
    // Setting the length to 0 removes the elements but keeps the same script array, so references
    // held by scripts see it become empty.
    if (JS::SetArrayLength(gCx, a, 0)) return true;
    ReportPending(gCx);
    return false;
}

// ---- casts and native calls -------------------------------------------------------------------

Object* NativeOf(JSObject* object) {
    if (!object) return nullptr;
    // Null here means that the native was deleted before its script object.
    if (IsBridged(object)) return JS::GetMaybePtrFromReservedSlot<Object>(object, 0);
    if (!gCx || !gArraySymbol) return nullptr;
    // A script array made by an Array native carries its holder under the bridge's symbol.
    bool isArray = false;
    JS::RootedObject o(gCx, object);
    if (!JS::IsArrayObject(gCx, o, &isArray) || !isArray) {
        JS_ClearPendingException(gCx);
        return nullptr;
    }
    JS::RootedId id(gCx, JS::PropertyKey::Symbol(*gArraySymbol));
    JS::Rooted<mozilla::Maybe<JS::PropertyDescriptor>> desc(gCx);
    // Looks at the array's own property only, so a marker inherited through a prototype does not
    // count. A copy made with slice lacks the marker and therefore has no native.
    if (!JS_GetOwnPropertyDescriptorById(gCx, o, id, &desc)) {
        JS_ClearPendingException(gCx);
        return nullptr;
    }
    if (desc.isNothing() || !desc->hasValue() || !desc->value().isObject()) return nullptr;
    JSObject* holder = &desc->value().toObject();
    // The class is checked before slot 0 is read, so that just a real holder is taken as the
    // source of a native.
    if (JS::GetClass(holder) != &kArrayHolderClass) return nullptr;
    return JS::GetMaybePtrFromReservedSlot<Object>(holder, 0);
}

Object* NativeOf(jsval v) {
    if (!V(v).isObject()) return nullptr;
    return NativeOf(&V(v).toObject());
}

// True for arrays made by scripts as well, whereas NativeOf finds a native only for those an Array
// native made.
bool IsArrayValue(jsval v) {
    if (!gCx || !V(v).isObject()) return false;
    JS::RootedObject o(gCx, &V(v).toObject());
    bool isArray = false;
    if (!JS::IsArrayObject(gCx, o, &isArray)) {
        JS_ClearPendingException(gCx);
        return false;
    }
    return isArray;
}

unsigned ArrayValueLength(jsval v) {
    if (!IsArrayValue(v)) return 0;
    JS::RootedObject o(gCx, &V(v).toObject());
    uint32_t length = 0;
    if (!JS::GetArrayLength(gCx, o, &length)) {
        JS_ClearPendingException(gCx);
        return 0;
    }
    return length;
}

// Gives undefined for a non-array, an index past the end and a failed read alike. Errors are
// cleared silently here, while Array::GetElement reports them.
jsval ArrayValueElement(jsval v, unsigned index) {
    if (!IsArrayValue(v)) return UndefinedValue();
    JS::RootedObject o(gCx, &V(v).toObject());
    JS::RootedValue out(gCx);
    if (!JS_GetElement(gCx, o, index, &out)) {
        JS_ClearPendingException(gCx);
        return UndefinedValue();
    }
    return J(out);
}

unsigned Args::Count() const { return static_cast<JS::CallArgs*>(impl)->length(); }

// An index past the passed arguments gives undefined, so a native can read optional arguments
// without checking Count.
jsval Args::Arg(unsigned i) const { return J(static_cast<JS::CallArgs*>(impl)->get(i)); }

Object* Args::ThisNative() const {
    const JS::CallArgs& args = *static_cast<JS::CallArgs*>(impl);
    return args.thisv().isObject() ? NativeOf(&args.thisv().toObject()) : nullptr;
}

void Args::SetResult(jsval v) { static_cast<JS::CallArgs*>(impl)->rval().set(V(v)); }

bool Args::Fail(const char* message) {
    // The message goes in as an argument and not as the format, so percent signs in it are
    // harmless. The exception stays pending for the script to catch, and the false result lets a
    // native end with a return of this call.
    if (gCx) JS_ReportErrorUTF8(gCx, "%s", message ? message : "native call failed");
    return false;
}

}  // namespace js
}  // namespace kaui
