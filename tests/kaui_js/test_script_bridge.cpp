// The bridge's contract: natives live exactly while script or a root_ptr holds them, held
// references survive moving collections, strings are capped, script errors reach the reporter.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "js_test_env.h"

using namespace kaui::js;

namespace {

// Evaluates on the global object and answers the result as an int (-9999 on failure).
int32_t EvalInt(const char* text) {
    // A failed run and a script whose value really is -9999 give the same answer, so no test
    // should expect that number from a script.
    jsval v;
    if (!GetGlobal()->Evaluate(text, &v)) return -9999;
    // ToInt32's own result is not checked: n starts at -9999 so that a conversion that writes
    // nothing still reads as a failure.
    int32_t n = -9999;
    ToInt32(v, &n);
    return n;
}

TEST(ScriptBridge, EngineRunsWithGlobal) {
    ASSERT_TRUE(IsRunning());
    ASSERT_NE(GetGlobal(), nullptr);
    EXPECT_EQ(EvalInt("1 + 2"), 3);
}

TEST(ScriptBridge, UnreachableNativeIsDeletedAtNextCollection) {
    // Counts are compared with the value at entry, not with zero, because other tests may leave
    // Probes alive; gOutlivesEngine below does so on purpose.
    int before = Probe::live;
    // Nothing in script or C++ holds this Probe apart from its own script object, so p dangles
    // after the collection below and must not be touched again.
    auto* p = new Probe;
    ASSERT_TRUE(p->HasScriptObject());
    EXPECT_EQ(Probe::live, before + 1);
    CollectGarbage();
    EXPECT_EQ(Probe::live, before);
}

TEST(ScriptBridge, RootPtrKeepsNativeUntilDropped) {
    int before = Probe::live;
    {
        root_ptr<Probe> held(new Probe);
        held->speed = 7;
        CollectGarbage();
        // The argument true asks for the moving collection, so the hold is tried both with script
        // objects staying put and with them free to move.
        CollectGarbage(true);
        ASSERT_EQ(Probe::live, before + 1);
        // The count alone could be kept by another Probe; the speed shows that this one is intact.
        EXPECT_EQ(held->speed, 7);
        EXPECT_TRUE(held->HasScriptObject());
        // A copy holds too; dropping one of two leaves it alive.
        root_ptr<Probe> copy = held;
        // Only copy holds the Probe from here on, so the next collection would delete it if
        // copying a root_ptr did not take a hold of its own.
        held = nullptr;
        CollectGarbage();
        EXPECT_EQ(Probe::live, before + 1);
    }
    // Dropping the last hold leaves a bound native to the collector.
    EXPECT_EQ(Probe::live, before + 1);
    CollectGarbage();
    EXPECT_EQ(Probe::live, before);
}

TEST(ScriptBridge, RootPtrToUnboundNativeDeletesIt) {
    // An object without a script object (no class) has count 0; the last hold drops it to -1.
    struct Plain : Object {
        explicit Plain(bool* gone) : gone(gone) {}
        // The destructor's write is the only sign of the deletion, since the pointer itself is out
        // of scope by the time the test looks.
        ~Plain() override { *gone = true; }
        bool* gone;
    };
    // The flag is declared outside the block because the destructor writes to it when the block
    // ends.
    bool gone = false;
    {
        root_ptr<Plain> p(new Plain(&gone));
        EXPECT_FALSE(p->HasScriptObject());
    }
    EXPECT_TRUE(gone);
}

TEST(ScriptBridge, ScriptHoldsNativeWhileReachable) {
    int before = Probe::live;
    auto* p = new Probe;
    // The global's property is the only thing that keeps this Probe alive; p is a plain pointer
    // and holds nothing.
    ASSERT_TRUE(GetGlobal()->DefineProperty("heldProbe", p, PROP_ENUMERATE));
    CollectGarbage(true);
    EXPECT_EQ(Probe::live, before + 1);
    // The method answers the new speed, 5 + 3 = 8, and the next line reads the same 8 from the
    // native's field.
    EXPECT_EQ(EvalInt("heldProbe.speed = 5; heldProbe.add(3)"), 8);
    EXPECT_EQ(p->speed, 8);
    // The assignment overwrites the name even if the delete leaves the property in place, so
    // either way nothing in script refers to the Probe any longer.
    ASSERT_TRUE(GetGlobal()->Evaluate("delete heldProbe; heldProbe = undefined;"));
    CollectGarbage();
    EXPECT_EQ(Probe::live, before);
}

TEST(ScriptBridge, NativeWithReferenceSurvivesFinalizationUnbound) {
    int before = Probe::live;
    // Unlike root_ptr, a ref_ptr only counts the native and does not root its script object, so
    // the collector is free to finalize that object while the native lives on.
    kaui::ref_ptr<Probe> counted(new Probe);
    CollectGarbage();
    // The script object is gone: the native was unbound and lost the count the script held.
    EXPECT_EQ(Probe::live, before + 1);
    EXPECT_FALSE(counted->HasScriptObject());
    // With no script object left, this is the last count: the Probe goes at once, without a
    // collection.
    counted = nullptr;
    EXPECT_EQ(Probe::live, before);
}

TEST(ScriptBridge, HeldReferencesSurviveMovingCollection) {
    int before = Probe::live;
    std::vector<root_ptr<Probe>> held;
    // These are the addresses before the collections. They are only compared, never followed,
    // since a moved object leaves its old address stale.
    std::vector<JSObject*> was;
    {
        // Many short-lived objects between the held ones leave sparse arenas to compact.
        for (int i = 0; i < 3000; i++) {
            auto* p = new Probe;
            p->speed = i;
            // Every hundredth Probe is held: 30 of them, with speeds 0, 100, 200 up to 2900. The
            // other 2970 are garbage.
            if (i % 100 == 0) {
                held.push_back(p);
                was.push_back(p->GetJSObject());
            }
        }
    }
    jsval_root text(NewString("kept text"));
    auto* arr = new Array;
    root_ptr<Array> heldArray(arr);
    // The array now refers to the second held Probe, so the collector has a reference inside a
    // script object to keep current as well as the roots.
    ASSERT_TRUE(arr->SetElement(held[1].get(), 0));
    CollectGarbage(true);
    CollectGarbage(true);
    EXPECT_EQ(Probe::live, before + int(held.size()));
    // The number moved is recorded and not asserted, because which objects move is the collector's
    // decision.
    int moved = 0;
    for (size_t k = 0; k < held.size(); k++) {
        Probe* p = held[k].get();
        ASSERT_TRUE(p->HasScriptObject());
        if (p->GetJSObject() != was[k]) moved++;
        // The script object still leads to its native and back.
        EXPECT_EQ(Cast<Probe>(p->GetJSObject()), p);
        jsval v;
        ASSERT_TRUE(p->Evaluate("add(1)", &v));
        int32_t n = 0;
        ToInt32(v, &n);
        // The speed was k * 100 and add(1) answers one more: for k = 3 that is 301. A hold that
        // led to another Probe would give another number.
        EXPECT_EQ(n, int32_t(k * 100 + 1));
    }
    RecordProperty("moved", moved);
    EXPECT_STREQ(ToWString(text.get()), L"kept text");
    jsval first;
    ASSERT_TRUE(heldArray->GetElement(0, &first));
    // The element was stored before both collections; it must still lead to the same native,
    // wherever the script object now lies.
    EXPECT_EQ(Cast<Probe>(first), held[1].get());
    EXPECT_EQ(Cast<Array>(heldArray->Val()), heldArray.get());
}

TEST(ScriptBridge, PropertiesReachTheNativeByTinyid) {
    root_ptr<Probe> p(new Probe);
    p->speed = 3;
    jsval v;
    // Bare names resolve on the object that evaluates, so the script reads 3 through the getter
    // and writes 30 through the setter.
    ASSERT_TRUE(p->Evaluate("speed = speed * 10; name + ':' + speed", &v));
    EXPECT_STREQ(ToWString(v), L"probe:30");
    EXPECT_EQ(p->speed, 30);
    // A read-only property has no setter: the write is ignored.
    ASSERT_TRUE(p->Evaluate("name = 'other'; name", &v));
    EXPECT_STREQ(ToWString(v), L"probe");
}

TEST(ScriptBridge, DeletedNativeFailsSilently) {
    // Reports pile up across tests, so the list is emptied before its emptiness can mean anything.
    CapturedReports().clear();
    auto* p = new Probe;
    ASSERT_TRUE(GetGlobal()->DefineProperty("orphan", p, 0));
    // The native is deleted by hand while its script object stays reachable as "orphan", which is
    // the state the rest of the test examines.
    delete p;
    jsval v;
    EXPECT_FALSE(GetGlobal()->Evaluate("orphan.speed", &v));
    EXPECT_TRUE(CapturedReports().empty());
    // A method called on it fails with a catchable error instead.
    EXPECT_EQ(EvalInt("var r = 0; try { orphan.add(1); } catch (e) { r = 1; } r"), 1);
    ASSERT_TRUE(GetGlobal()->Evaluate("delete orphan;"));
}

TEST(ScriptBridge, ThisInEvaluateIsTheObject) {
    root_ptr<Probe> p(new Probe);
    p->speed = 4;
    jsval v;
    ASSERT_TRUE(p->Evaluate("this.speed", &v));
    int32_t n = 0;
    ToInt32(v, &n);
    EXPECT_EQ(n, 4);
}

TEST(ScriptBridge, ScopeReachesTheGlobalObject) {
    ASSERT_TRUE(GetGlobal()->Evaluate("function twice(x) { return 2 * x; }"));
    root_ptr<Probe> p(new Probe);
    p->speed = 21;
    jsval v;
    // The name speed is found on the Probe and twice further out on the global object: 2 * 21 =
    // 42.
    ASSERT_TRUE(p->Evaluate("twice(speed)", &v));
    int32_t n = 0;
    ToInt32(v, &n);
    EXPECT_EQ(n, 42);
    jsval arg = IntValue(5), r;
    ASSERT_TRUE(GetGlobal()->CallFunction("twice", 1, &arg, &r));
    ToInt32(r, &n);
    EXPECT_EQ(n, 10);
    // A function that does not exist makes the call answer false.
    EXPECT_FALSE(GetGlobal()->CallFunction("noSuchFunction", 0, nullptr, &r));
}

TEST(ScriptBridge, CompiledScriptRunsTwice) {
    root_ptr<Probe> p(new Probe);
    Script* s = p->Compile("add(2)");
    ASSERT_NE(s, nullptr);
    jsval v;
    ASSERT_TRUE(p->Execute(s, &v));
    // A moving collection between the runs checks that the compiled script stays usable, along
    // with the object it runs on.
    CollectGarbage(true);
    ASSERT_TRUE(p->Execute(s, &v));
    Object::DestroyScript(s);
    // Two runs of add(2) give 4 only if both changed the same Probe, whose speed starts at 0.
    EXPECT_EQ(p->speed, 4);
}

TEST(ScriptBridge, SecondMakeGlobalFails) {
    Object* first = GetGlobal();
    root_ptr<Probe> p(new Probe);
    // The environment has already made a global, so a second attempt is refused with -1, for a
    // Probe and equally for the bare Object below.
    EXPECT_EQ(p->MakeGlobal(), -1);
    EXPECT_EQ(GetGlobal(), first);
    Object plain;
    EXPECT_EQ(plain.MakeGlobal(), -1);
}

TEST(ScriptBridge, ScriptErrorsReachTheReporterWithFileAndLine) {
    struct Case {
        const char* text;
        unsigned line;
        const char* needle;
    };
    const Case cases[] = {
        {"var a = 1;\nundefinedFunction();\n", 2, "undefinedFunction"},
        {"var a = 1;\nvar b = 2;\nvar = ;\n", 3, "SyntaxError"},
        {"\n\n\n\nthrow new Error('told to fail');", 5, "told to fail"},
        {"var p = new Object();\nthis.add.call(p, 1);", 2, "add: not a probe"},
    };
    root_ptr<Probe> p(new Probe);
    for (const Case& c : cases) {
        // Emptied for each case, so that exactly one report can be demanded of it.
        CapturedReports().clear();
        EXPECT_FALSE(p->Evaluate(c.text, nullptr, "bad.js", 1)) << c.text;
        ASSERT_EQ(CapturedReports().size(), 1u) << c.text;
        const CapturedReport& r = CapturedReports()[0];
        EXPECT_EQ(r.file, "bad.js");
        EXPECT_EQ(r.line, c.line) << c.text;
        EXPECT_NE(r.message.find(c.needle), std::string::npos) << r.message;
        EXPECT_FALSE(r.warning);
    }
    // The next run starts clean.
    CapturedReports().clear();
    // An exception left pending by the last case would make this run fail or report.
    EXPECT_TRUE(p->Evaluate("1"));
    EXPECT_TRUE(CapturedReports().empty());
}

TEST(ScriptBridgeStrings, NewStringIsLatin1AndCapped) {
    std::string big(10000, 'x');
    big[0] = char(0xE9);
    // Index 8190 is the last character kept under the cap of 8191, so the checks below cover both
    // the last character and the terminator after it.
    big[8190] = char(0xFF);
    jsval_root s(NewString(big.c_str()));
    jsval len;
    root_ptr<Probe> p(new Probe);
    ASSERT_TRUE(p->DefineProperty("s", s.get(), 0));
    ASSERT_TRUE(p->Evaluate("s.length", &len));
    int32_t n = 0;
    ToInt32(len, &n);
    EXPECT_EQ(n, 8191);
    const wchar_t* w = ToWString(s.get());
    // Bytes from 0x80 up must widen as unsigned values: 0xE9 stays 0xE9 and is not sign-extended.
    EXPECT_EQ(w[0], 0xE9);
    EXPECT_EQ(w[8190], 0xFF);
    EXPECT_EQ(w[8191], 0);
}

TEST(ScriptBridgeStrings, WideStringsKeepLow16Bits) {
    const wchar_t above[] = {wchar_t(0x1F600), 0};
    // Only the low 16 bits remain: 0x1F600 becomes the single unit 0xF600 and is not split into a
    // surrogate pair.
    EXPECT_EQ(std::wstring(ToWString(NewWString(above))), std::wstring(1, wchar_t(0xF600)));
    const wchar_t pair[] = {wchar_t(0xD83D), wchar_t(0xDE00), 0};
    // A pair that is already split passes through as its two units.
    EXPECT_EQ(std::wstring(ToWString(NewWString(pair))), std::wstring(pair));
    std::wstring big(9000, L'y');
    EXPECT_EQ(std::wstring(ToWString(NewWString(big.c_str()))).size(), 8191u);
}

TEST(ScriptBridgeStrings, ToWStringConverts) {
    EXPECT_STREQ(ToWString(IntValue(42)), L"42");
    EXPECT_STREQ(ToWString(NumberValue(2.5)), L"2.5");
    EXPECT_STREQ(ToWString(BoolValue(true)), L"true");
    jsval sym;
    ASSERT_TRUE(GetGlobal()->Evaluate("Symbol('x')", &sym));
    // A symbol has no implicit conversion to a string, so the answer is an empty text and not a
    // null pointer.
    EXPECT_STREQ(ToWString(sym), L"");
    jsval longText;
    ASSERT_TRUE(GetGlobal()->Evaluate("'z'.repeat(9000)", &longText));
    // Script may build a longer string, here 9000 characters; the cap applies when it is read out.
    EXPECT_EQ(std::wstring(ToWString(longText)).size(), 8191u);
    EXPECT_EQ(ToUTF8(NewUTF8String("h\xC3\xA9llo")), "h\xC3\xA9llo");
}

TEST(ScriptBridgeStrings, InternNameIsIdentical) {
    // Interned names are pinned: even a bare value stays valid across a moving collection.
    jsval a = InternName("caption");
    CollectGarbage(true);
    jsval b = InternName("caption");
    EXPECT_STREQ(ToWString(a), L"caption");
    EXPECT_TRUE(IsString(a));
    EXPECT_TRUE(SameValue(a, b));
    EXPECT_FALSE(SameValue(InternName("other"), b));
}

TEST(ScriptBridgeArrays, ArrayCarriesItsNative) {
    root_ptr<Array> a(new Array);
    ASSERT_TRUE(a->HasScriptObject());
    ASSERT_TRUE(a->SetElement(IntValue(10), 0));
    ASSERT_TRUE(a->SetElement(NewString("two"), 3));
    // Setting index 3 after index 0 stretches the length to 4 and leaves 1 and 2 unset.
    EXPECT_EQ(a->Length(), 4u);
    ASSERT_TRUE(GetGlobal()->DefineProperty("arr", a->Val(), 0));
    jsval v;
    ASSERT_TRUE(GetGlobal()->Evaluate("Array.isArray(arr) + ',' + arr.length + ',' + arr[3]", &v));
    EXPECT_STREQ(ToWString(v), L"true,4,two");
    EXPECT_EQ(Cast<Array>(a->Val()), a.get());
    ASSERT_TRUE(GetGlobal()->Evaluate("[1, 2]", &v));
    // An array made by script has no native behind it, so the cast answers null although it is an
    // array.
    EXPECT_EQ(Cast<Array>(v), nullptr);
    ASSERT_TRUE(a->Clear());
    EXPECT_EQ(a->Length(), 0u);
    ASSERT_TRUE(GetGlobal()->Evaluate("delete arr;"));
}

TEST(ScriptBridgeArrays, UnreachableArrayReleasesNative) {
    struct Counted : Array {
        explicit Counted(bool* gone) : gone(gone) {}
        ~Counted() override { *gone = true; }
        bool* gone;
    };
    bool gone = false;
    // The pointer is dropped on purpose: the script object alone owns the native, and one
    // collection must run its destructor.
    new Counted(&gone);
    CollectGarbage();
    EXPECT_TRUE(gone);
}

TEST(ScriptBridge, CastRejectsOtherClasses) {
    root_ptr<Probe> p(new Probe);
    EXPECT_EQ(Cast<Probe>(p->Val()), p.get());
    EXPECT_EQ(Cast<Array>(p->Val()), nullptr);
    // Values that are not objects answer null as well, so callers may cast an argument before
    // checking its kind.
    EXPECT_EQ(Cast<Probe>(IntValue(3)), nullptr);
    EXPECT_EQ(Cast<Probe>(NullValue()), nullptr);
    jsval plain;
    ASSERT_TRUE(GetGlobal()->Evaluate("({})", &plain));
    EXPECT_EQ(Cast<Probe>(plain), nullptr);
}

}  // namespace

namespace {

// Held past the engine's shutdown (released by static destruction after the environment's
// TearDown): the hold keeps the native valid although its script object is gone.
root_ptr<Probe> gOutlivesEngine;

TEST(ScriptBridge, HoldMayOutliveTheEngine) {
    // Raises the count of live Probes for every test that runs after this one, which is why tests
    // count from their own starting value.
    gOutlivesEngine = new Probe;
    gOutlivesEngine->speed = 3;
    EXPECT_TRUE(gOutlivesEngine->HasScriptObject());
}

}  // namespace
