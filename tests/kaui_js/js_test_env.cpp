/*
 * Runs one script engine for the whole test binary and gives the tests a scriptable object to work
 * on. A gtest environment installs the error reporter, starts the engine and makes the global
 * object before the first test, then shuts the engine down after the last. Errors the engine
 * reports are copied into one shared list that tests read and clear.
 */
#include "js_test_env.h"

using namespace kaui::js;

std::vector<CapturedReport>& CapturedReports() {
    static std::vector<CapturedReport> reports;
    return reports;
}

namespace {

void Capture(const ErrorReport& r) {
    CapturedReports().push_back(CapturedReport{r.message, r.file, r.line, r.warning});
}

// The object every test's scripts see as global.
class TestGlobal : public Object {
public:
    TestGlobal() : Object(&cls, nullptr, nullptr) {}
    static Class cls;
};
Class TestGlobal::cls = {"testglobal"};

class EngineEnvironment : public ::testing::Environment {
public:
    void SetUp() override {
        // Installed before Init so that errors raised while starting are captured too.
        SetErrorReporter(Capture);
        ASSERT_EQ(Init(), 0);
        auto* g = new TestGlobal;
        ASSERT_EQ(g->MakeGlobal(), 0);
    }
    void TearDown() override { Shutdown(); }
};

// Initialised before main runs, which registers the environment in time; gtest owns and deletes
// it.
const ::testing::Environment* const kEngine =
    ::testing::AddGlobalTestEnvironment(new EngineEnvironment);

bool Add(Args& args) {
    Probe* p = args.This<Probe>();
    if (!p) return args.Fail("add: not a probe");
    int32_t n = 0;
    ToInt32(args.Arg(0), &n);
    p->speed += n;
    args.SetResult(IntValue(p->speed));
    return true;
}

Class probeClass = {"Probe"};
const FunctionSpec probeFunctions[] = {{"add", Add, 1, 0}, {nullptr, nullptr, 0, 0}};
// The tinyids 1 and 2 must match those tested in GetProperty and SetProperty.
const PropertySpec probeProperties[] = {
    {"speed", 1, PROP_ENUMERATE}, {"name", 2, PROP_READONLY}, {nullptr, 0, 0}};

}  // namespace

int Probe::live = 0;

Probe::Probe() : Object(&probeClass, probeFunctions, probeProperties) { live++; }
Probe::~Probe() { live--; }

bool Probe::GetProperty(int tinyid, jsval* vp) {
    if (tinyid == 1) *vp = IntValue(speed);
    if (tinyid == 2) *vp = NewString("probe");
    return true;
}

bool Probe::SetProperty(int tinyid, jsval* vp) {
    if (tinyid == 1) ToInt32(*vp, &speed);
    return true;
}
