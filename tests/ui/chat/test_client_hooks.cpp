// The game client's script hooks and squad-command texts: the spawn-error hook when the world
// drops the player, and what each squad command result prints in the chat and runs in the script.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "client/GameClient.h"
#include "client/comm.h"
#include "client/gamerecords.h"
#include "dorv/names.h"
#include "dorv/records.h"
#include "kaui/src/ScriptObject.h"
#include "rn/rn.h"
#include "ui/chat.h"
#include "ui/ui.h"
#include "ui/uiprivate.h"

namespace js = kaui::js;

namespace {

class HookGlobal : public js::Object {
public:
    HookGlobal() : js::Object(&cls, nullptr, nullptr) {}
    static js::Class cls;
};
js::Class HookGlobal::cls = {"hookglobal"};

// The script engine with a global object, unless another part of the executable started it.
class Engine : public ::testing::Environment {
public:
    void SetUp() override {
        if (js::IsRunning()) return;
        ASSERT_EQ(js::Init(), 0);
        started = true;
        if (!js::GetGlobal()) {
            ASSERT_EQ((new HookGlobal)->MakeGlobal(), 0);
        }
    }
    void TearDown() override {
        if (started) js::Shutdown();
    }
    bool started = false;
};
const ::testing::Environment* const kEngine = ::testing::AddGlobalTestEnvironment(new Engine);

std::string evaluate(const char* text) {
    js::jsval result;
    if (!js::GetGlobal()->Evaluate(text, &result)) return "<error>";
    return js::ToUTF8(result);
}

// A script client over the game client whose hooks are global script functions that write each
// call into the list "hooks".
class ClientHooks : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(js::IsRunning());
        ASSERT_NE(js::GetGlobal(), nullptr);
        ASSERT_EQ(evaluate("var hooks = [];"
                           "function onpersonas() { hooks.push('onpersonas()'); }"
                           "function onspawnerror() {"
                           "  hooks.push('onspawnerror(' + Array.prototype.join.call(arguments) + ')'); }"
                           "var game = {"
                           "  onsquadaccept: function (n, yes) { hooks.push('accept ' + n + ' ' + yes); },"
                           "  onsquadcreate: function (t) { hooks.push('create ' + t); },"
                           "  onrecruited: function (n) { hooks.push('recruited ' + n); },"
                           "  onoicnomination: function (b, v) { hooks.push('nomination ' + b + ' ' + v); } };"
                           "'ready'"),
                  "ready");
        client = GameClient::Instance();
        script = new jsClient(client);
        ASSERT_TRUE(script->HasScriptObject());
        client->SetScriptClient(script.get());
        client->SetScriptHooksReady(true);
        wasOnline = rnOnline;
        uiChatReset();
    }
    void TearDown() override {
        client->SetScriptClient(nullptr);
        script = nullptr;
        rnOnline = wasOnline;
        uiChatReset();
    }
    std::string takeHooks() {
        const std::string calls = evaluate("hooks.join('|')");
        evaluate("hooks = []");
        return calls;
    }

    GameClient* client = nullptr;
    js::root_ptr<jsClient> script;
    int wasOnline = 0;
};

// The persona list comes while the game still loads, before the interface's script has defined
// its hooks: the list is kept, its hook waits for the script (no call into a function not yet
// defined, which was a script error at every online start).
TEST_F(ClientHooks, ARecordBeforeTheGameScriptRunsNoHook) {
    client->SetScriptHooksReady(false);
    PersonaSummaries list;
    list.count = 1;
    client->ProcessPersonaList(list);
    EXPECT_EQ(takeHooks(), "");
    client->SetScriptHooksReady(true);
    client->ProcessPersonaList(list);
    EXPECT_EQ(takeHooks(), "onpersonas()");
}

TEST_F(ClientHooks, LeavingTheWorldAfterASpawnRequestRunsTheSpawnErrorHook) {
    struct Case {
        const char* what;
        int online;
        bool spawnRequested;
        const char* hooks;
    } cases[] = {
        {"online after a spawn request", 1, true, "onspawnerror()"},
        {"offline", 0, true, ""},
        {"without a spawn request", 1, false, ""},
    };
    for (const Case& c : cases) {
        // Start outside the world with no spawn outstanding: a spawn position answers the request.
        rnOnline = 1;
        client->Deactivate(0, 0, 0);
        client->ProcessSpawnPosition(CrewPosition{});
        if (c.spawnRequested) client->Spawn(SpawnRef{}, 0);
        client->Activate(0, 0, 0);
        takeHooks();
        rnOnline = c.online;
        client->Deactivate(0, 0, 0);
        EXPECT_EQ(takeHooks(), c.hooks) << c.what;
    }
    // Leaving twice runs the hook once: the first leave ends the activation.
    rnOnline = 1;
    client->Deactivate(0, 0, 0);
    client->Spawn(SpawnRef{}, 0);
    client->Activate(0, 0, 0);
    client->Deactivate(0, 0, 0);
    client->Deactivate(0, 0, 0);
    EXPECT_EQ(takeHooks(), "onspawnerror()");
    client->ProcessSpawnPosition(CrewPosition{});
}

// The player's own nomination as a brigade's officer runs its hook; any other notice does not.
TEST_F(ClientHooks, TheOwnNominationRunsItsHook) {
    PersonaSummaries personas;
    personas.handle = nameEncode("Able");
    client->ProcessPersonaList(personas);
    struct Case {
        const char* name;
        int kind, type;
        const char* hooks;
    } cases[] = {
        {"Able", 3, 2, "nomination 12 7"},
        {"Baker", 3, 2, ""},
        {"Able", 3, 4, ""},
        {"Able", 8, 2, ""},
    };
    for (const Case& c : cases) {
        takeHooks();
        BrigadeControlNotice notice;
        notice.kind = uint8_t(c.kind);
        notice.type = uint32_t(c.type);
        notice.brigade = 12;
        notice.value16b = 7;
        notice.name1 = nameEncode(c.name);
        client->ProcessBrigadeControlNotice(notice);
        EXPECT_EQ(takeHooks(), c.hooks) << c.name << " " << c.kind << "/" << c.type;
    }
    client->ProcessPersonaList(PersonaSummaries{});
    takeHooks();
}

TEST_F(ClientHooks, SquadCommandResultsPrintTheirTextAndRunTheirHook) {
    // '%' is written as a character reference: a bare one starts a parameter entity in a DTD.
    static const char kStrings[] =
        "<!ENTITY squad.control.newaccept \"&#37;ls has joined the squad\">"
        "<!ENTITY squad.control.accepted \"&#37;ls accepted\">"
        "<!ENTITY squad.control.declined \"&#37;ls declined the invitation\">"
        "<!ENTITY squad.control.done \"Done.\">"
        "<!ENTITY squad.control.created \"The squad was created.\">"
        "<!ENTITY squad.control.nosuchplayer \"No such player.\">"
        "<!ENTITY squad.control.unknown \"Unknown squad result.\">"
        "<!ENTITY squad.control.kicked \"&#37;ls was removed &#37;d&#37;n&#37;s\">";
    ASSERT_TRUE(uiReadStringTable(kStrings, int(std::strlen(kStrings))));

    struct Case {
        int command;
        int result;
        const wchar_t* line;
        const char* hooks;
    } cases[] = {
        // Command 1 answers the player's own invitation or creation.
        {1, 36, L"Baker has joined the squad", "accept Baker true"},
        {1, 37, L"Baker declined the invitation", "accept Baker false"},
        {1, 1, L"Done.", ""},
        {1, 2, L"The squad was created.", "create The squad was created."},
        {1, 200, L"Unknown squad result.", "create Unknown squad result."},
        // Command 13 answers a join through a recruiter.
        {13, 36, L"Baker accepted", "recruited Baker"},
        {13, 8, L"No such player.", ""},
        // Any other command only prints.
        {5, 36, L"Baker accepted", ""},
        {5, 37, L"Baker declined the invitation", ""},
        // Only the first conversion takes the name; the rest stays as written, never a format.
        {2, 40, L"Baker was removed %d%n%s", ""},
    };
    for (const Case& c : cases) {
        uiChatReset();
        takeHooks();
        client->MarkReplyPending(qx3::kReplySquadJoin);
        SquadControlResult result;
        result.command = uint8_t(c.command);
        result.result = uint8_t(c.result);
        result.name = nameEncode("Baker");
        const uint32_t replies = client->SquadControlReplies();
        client->ProcessSquadControl(result);
        // Every answer ends the squad commands' hold-off.
        EXPECT_EQ(client->SquadControlReplies(), replies + 1) << c.command << "/" << c.result;
        ASSERT_EQ(uiChatLines().size(), 1u) << c.command << "/" << c.result;
        EXPECT_EQ(uiChatLines().back().text, std::wstring(c.line)) << c.command << "/" << c.result;
        EXPECT_EQ(takeHooks(), c.hooks) << c.command << "/" << c.result;
        // The answer to a join ends the wait on the join's reply slot; other commands leave it.
        EXPECT_EQ(client->GetReplySlot(qx3::kReplySquadJoin), c.command == 13 ? 0 : 1)
            << c.command << "/" << c.result;
    }
    client->ClearReplySlot(qx3::kReplySquadJoin);
}

}  // namespace
