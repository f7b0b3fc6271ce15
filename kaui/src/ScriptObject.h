// The script engine bridge: one engine context for the process, native objects bound to script
// objects, rooted values, strings, compiling and running scripts, and the error and log hooks.
// Every script-visible class of the toolkit and the game derives from kaui::js::Object and is
// written against this header only; the engine's own headers stay inside the bridge's sources.
//
// Ownership: a bound native object is owned by its script object. It lives while a script can
// reach the script object or a root_ptr holds it, and is released (Unbind, one reference
// dropped, deleted at 0 or below) after the collection that finds the script object dead.
#pragma once

#include <cstdint>
#include <string>

#include "kaui/src/Referenced.h"

class JSObject;

namespace kaui {
namespace js {

// A script value. A bare jsval is not a root: one that holds an object or a string stays valid
// only until the next script run or collection. Hold it longer in a jsval_root or a jsvalRef.
struct jsval {
    // The engine's encoding of undefined (checked against the engine when the bridge builds).
    static constexpr uint64_t kUndefinedBits = 0xFFF9800000000000ull;
    uint64_t bits = kUndefinedBits;
};

// Property attributes.
enum : unsigned {
    PROP_ENUMERATE = 1,
    PROP_READONLY = 2,
    PROP_PERMANENT = 4,
};

class Object;
class Args;

// A script class: its name as scripts see it. The engine's class record is made on first use
// and cached here, so a Class must live as long as the process (a static).
struct Class {
    const char* name;
    const void* engine = nullptr;
};

// A native method: reads its arguments and this through args, sets the result; false stops the
// calling script (after Args::Fail, with an error it can catch).
typedef bool (*Native)(Args& args);

// One method of a class table; a table ends with a null name. Tables must be static.
struct FunctionSpec {
    const char* name;
    Native call;
    unsigned nargs;
    unsigned attrs;
};

// One property of a class table; a table ends with a null name. Reads and writes reach the
// native object's GetProperty/SetProperty with the tinyid. PROP_READONLY properties have no
// setter.
struct PropertySpec {
    const char* name;
    int tinyid;
    unsigned attrs;
};

// What the error reporter receives: the message, the file and line of the script, and whether
// it is only a warning.
struct ErrorReport {
    const char* message;
    const char* file;
    unsigned line;
    unsigned column;
    bool warning;
};
typedef void (*ErrorReporter)(const ErrorReport& report);
typedef void (*LogCallback)(const char* text);

// ---- engine lifetime ----------------------------------------------------------------------

// Stores the reporter of script errors and warnings (the default prints the message to
// standard output). Null restores the default.
void SetErrorReporter(ErrorReporter reporter);
void SetLogCallback(LogCallback callback);
// Starts the engine: 0, or -1 with a logged reason when any engine step fails or the engine
// was already shut down in this process (it cannot be started twice).
int Init();
// True between a successful Init and Shutdown.
bool IsRunning();
// Destroys the context (collecting everything) and shuts the engine down. Must run before the
// process exits once Init succeeded; harmless otherwise.
void Shutdown();
// The object that made itself global, or null.
Object* GetGlobal();
// A full collection; shrinking compacts the heap, moving objects.
void CollectGarbage(bool shrinking = false);
// Tests: a full collection before every new script object (off by default).
void SetCollectOnNewObject(bool on);

// ---- values -------------------------------------------------------------------------------

jsval UndefinedValue();
jsval NullValue();
jsval IntValue(int32_t i);
jsval NumberValue(double d);
jsval BoolValue(bool b);
bool IsUndefined(jsval v);
bool IsNull(jsval v);
bool IsNumber(jsval v);
bool IsInt(jsval v);
bool IsBool(jsval v);
bool IsString(jsval v);
bool IsObject(jsval v);
bool SameValue(jsval a, jsval b);
// Script conversions; false with a neutral result when the conversion throws.
bool ToInt32(jsval v, int32_t* out);
bool ToNumber(jsval v, double* out);
bool ToBoolean(jsval v);

// Script arrays made by scripts: whether the value is one, its length and element i (undefined
// past the end or on failure).
bool IsArrayValue(jsval v);
unsigned ArrayValueLength(jsval v);
jsval ArrayValueElement(jsval v, unsigned index);

// ---- strings ------------------------------------------------------------------------------

// Longest text a conversion keeps; longer ones are cut.
constexpr int kMaxStringChars = 8191;

// A script string of the bytes taken as Latin-1 (at most 8191 characters).
jsval NewString(const char* text);
// A script string of the wide text, each element cut to its low 16 bits (at most 8191).
jsval NewWString(const wchar_t* text);
// A script string of UTF-8 text (cut to 8191 UTF-16 units).
jsval NewUTF8String(const char* text);
// The value as text in UTF-16 code units widened to wchar_t (at most 8191), in a static buffer
// overwritten by the next call; empty when the conversion fails.
const wchar_t* ToWString(jsval v);
// The value as UTF-8 text (same rules, no length cap beyond the engine's).
std::string ToUTF8(jsval v);
// The same, false (and empty text) when the conversion throws.
bool TryToUTF8(jsval v, std::string* out);
// The script string of a name, made once and kept; the same value on every call.
jsval InternName(const char* name);

// ---- rooted values ------------------------------------------------------------------------

namespace detail {
struct RootCell;
RootCell* NewRoot(jsval v);
void SetRoot(RootCell* cell, jsval v);
jsval RootValue(const RootCell* cell);
void FreeRoot(RootCell* cell);
}  // namespace detail

// A value kept alive (and updated when the collector moves it) for the holder's life. A copy
// holds its own root.
class jsval_root {
public:
    jsval_root() = default;
    explicit jsval_root(jsval v) { set(v); }
    jsval_root(const jsval_root& o) { set(o.get()); }
    jsval_root& operator=(const jsval_root& o) {
        if (this != &o) set(o.get());
        return *this;
    }
    ~jsval_root() { detail::FreeRoot(cell_); }

    void set(jsval v) {
        if (cell_)
            detail::SetRoot(cell_, v);
        else
            cell_ = detail::NewRoot(v);
    }
    jsval get() const { return cell_ ? detail::RootValue(cell_) : jsval{}; }

private:
    detail::RootCell* cell_ = nullptr;
};

// A counted holder of one rooted value that several owners share.
class jsvalRef : public Referenced {
public:
    explicit jsvalRef(jsval v) : root_(v) {}
    jsval get() const { return root_.get(); }

private:
    jsval_root root_;
};

// ---- compiled scripts ---------------------------------------------------------------------

struct Script;

// ---- native objects -----------------------------------------------------------------------

class Object : public Referenced {
public:
    // No script object (as for every object made before Init).
    Object();
    // A script object of the class carrying this native, with the class's methods and
    // properties. Without Init, or when the engine fails, the object has no script object.
    Object(const Class* clasp, const FunctionSpec* fs, const PropertySpec* ps);
    // The same with a scope parent: scripts run on this object see the parent's properties
    // (and its parent's, up to the global object) after its own. The object holds one
    // reference of the parent for its life. A null parent stands for the global object.
    Object(const Class* clasp, Object* parent, const FunctionSpec* fs, const PropertySpec* ps);
    ~Object() override;

    // Reads and writes a table property by tinyid; the defaults leave the value alone.
    virtual bool GetProperty(int tinyid, jsval* vp);
    virtual bool SetProperty(int tinyid, jsval* vp);
    // Forgets the script object; called once when it is collected.
    virtual void Unbind();

    bool DefineFunctions(const FunctionSpec* fs);
    bool DefineProperties(const PropertySpec* ps);
    // A plain data property.
    bool DefineProperty(const char* name, jsval v, unsigned attrs);
    bool DefineProperty(const char* name, Object* other, unsigned attrs);
    // The property's current value (undefined when missing); false when reading throws.
    bool GetValue(const char* name, jsval* out);

    // Compiles the text with this object as scope; null on a syntax error (reported).
    Script* Compile(const char* text, const char* file = nullptr, unsigned line = 1);
    static void DestroyScript(Script* script);
    // Runs a compiled script with this object as scope; false when it fails (reported).
    bool Execute(Script* script, jsval* result = nullptr);
    // Runs the text with this object first in scope and as this; false without a script
    // object or when the script fails (reported to the error reporter).
    bool Evaluate(const char* text, jsval* result = nullptr, const char* file = nullptr,
                  unsigned line = 1);
    // Calls the object's method of that name; false when missing or when it fails.
    bool CallFunction(const char* name, unsigned argc, const jsval* argv, jsval* rval);
    // Makes this the global object: its properties are in scope of every script. -1 when a
    // global exists already or this has no script object.
    int MakeGlobal();

    // The script object, or null.
    JSObject* GetJSObject() const { return obj; }
    bool HasScriptObject() const { return obj != nullptr; }
    // The script object as a value (null value without one).
    jsval Val() const;
    const Class* GetClass() const { return clasp; }
    // The scope parent, or null.
    Object* ScopeParent() const { return scopeParent; }

protected:
    // Binds an existing script object (made by the bridge) to this native.
    void Bind(JSObject* object);

private:
    friend struct Access;
    Object(const Object&) = delete;
    Object& operator=(const Object&) = delete;

    JSObject* obj = nullptr;
    const Class* clasp = nullptr;
    Object* scopeParent = nullptr;
};

// A script array carrying a native; its script side is a real script array.
class Array : public Object {
public:
    Array();
    bool SetElement(jsval v, unsigned index);
    bool SetElement(Object* o, unsigned index);
    bool GetElement(unsigned index, jsval* out);
    unsigned Length();
    // Sets the length to 0.
    bool Clear();
};

// The native object behind a script object, or null (no object, not a bridged object).
Object* NativeOf(JSObject* object);
// The native object behind a value, or null.
Object* NativeOf(jsval v);

template <class T>
T* Cast(JSObject* object) {
    return dynamic_cast<T*>(NativeOf(object));
}
template <class T>
T* Cast(jsval v) {
    return dynamic_cast<T*>(NativeOf(v));
}

// The arguments of a native call.
class Args {
public:
    unsigned Count() const;
    // Argument i, undefined beyond the count.
    jsval Arg(unsigned i) const;
    // The native behind this, or null.
    Object* ThisNative() const;
    template <class T>
    T* This() const {
        return dynamic_cast<T*>(ThisNative());
    }
    void SetResult(jsval v);
    // Throws a script error with that text; returns false for the native to return.
    bool Fail(const char* message);

    void* impl;
};

// Keeps a native and its script object alive: it roots the script object and counts one
// reference. Dropping the last hold of a native without a script object deletes it; a bound
// native is left to the collector, which releases it when nothing else holds its script object.
namespace detail {
RootCell* RootObject(Object* o);
void ReleaseObject(Object* o, RootCell* cell);
}  // namespace detail

template <class T>
class root_ptr {
public:
    root_ptr() = default;
    root_ptr(T* p) { take(p); }
    root_ptr(const root_ptr& o) { take(o.ptr_); }
    ~root_ptr() { drop(); }
    root_ptr& operator=(T* p) {
        if (p != ptr_) {
            drop();
            take(p);
        }
        return *this;
    }
    root_ptr& operator=(const root_ptr& o) { return *this = o.ptr_; }

    T* get() const { return ptr_; }
    T* operator->() const { return ptr_; }
    T& operator*() const { return *ptr_; }
    explicit operator bool() const { return ptr_ != nullptr; }

private:
    void take(T* p) {
        ptr_ = p;
        cell_ = p ? detail::RootObject(p) : nullptr;
    }
    void drop() {
        if (ptr_) detail::ReleaseObject(ptr_, cell_);
        ptr_ = nullptr;
        cell_ = nullptr;
    }

    T* ptr_ = nullptr;
    detail::RootCell* cell_ = nullptr;
};

}  // namespace js
}  // namespace kaui
