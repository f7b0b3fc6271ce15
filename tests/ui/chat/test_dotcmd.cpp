// Dot commands with fake services: each command's dispatch, the hold-off, confirmation, the who
// rewrite, the splitter and completion.
#include <gtest/gtest.h>

#include "dorv/names.h"
#include "fakechat.h"
#include "ui/dot.h"

using namespace chattest;

namespace {

// Calls meant for the servers and the game are written down as text in sent, so a test compares
// whole lists and sees order, arguments and missing calls at once. Settings and convergence are
// kept as values instead.
struct Fake : DotCmdServices {
    bool online = true;
    int64_t now = 100000;
    std::vector<std::string> sent;  // what reached the servers and the game
    std::map<std::string, bool> settings;
    float convergence = 300;
    bool hc = false;
    // Raising this count ends the hold-off before its ten seconds are over.
    uint32_t squadReplies = 0;

    void note(const std::string& s) { sent.push_back(s); }
    bool Online() override { return online; }
    int64_t NowMs() override { return now; }
    int SquadCommand(uint32_t c, uint64_t n, const std::string& t) override
    {
        // A name of 0 is written as "-" and an empty text adds nothing, not even its space:
        // accepting gives "squad 4 -".
        note("squad " + std::to_string(c) + " " + (n ? nameToNarrow(n) : "-") + (t.empty() ? "" : " " + t));
        return 1;
    }
    void ClearSquadInvite() override { note("clearinvite"); }
    uint32_t SquadReplies() override { return squadReplies; }
    bool BrigadeRequest(int r, uint16_t u, uint64_t n) override
    {
        note("oic " + std::to_string(r) + " " + std::to_string(u) + " " + (n ? nameToNarrow(n) : "-"));
        return true;
    }
    // Knows one unit, in lower case; 0 means no such unit. OfficerCommands types 1BDE and still
    // gets 912, so the dispatcher must lower the case before it asks.
    uint16_t FindUnit(const char* c) override { return std::string(c) == "1bde" ? 912 : 0; }
    uint64_t PlayerName() override { return nameEncode("Me"); }
    bool IsHighCommand() override { return hc; }
    bool IsOfficerInCommand() override { return false; }
    bool ViewExists(const char*) override { return false; }
    void RunScript(const std::string& s) override { note("script " + s); }
    void Emote(const std::string& n, const std::string& t) override { note("emote " + n + " " + t); }
    // Returns the value in force after the clamp to 0..800, which is why /conv 2000 reports 800 m.
    // With set false it just reads.
    float SetConvergence(float m, bool set) override
    {
        if (set)
            convergence = std::max(0.0f, std::min(m, 800.0f));
        return convergence;
    }
    void SetFont(int size, const std::string& f) override { note("font " + f + " " + std::to_string(size)); }
    bool SetBoolSetting(const char* n, bool v) override
    {
        settings[n] = v;
        return true;
    }
    bool BoolSetting(const char* n, bool f) override { return settings.count(n) ? settings[n] : f; }
    void SetTutorialComplete(const char* n, bool c) override { settings[n] = c; }
    // Shares the map with the plain settings; operator[] enters a missing name as false, so a
    // tutorial never touched counts as not complete.
    bool TutorialComplete(const char* n) override { return settings[n]; }
    std::string LocalTime() override { return "Sun Dec 13 22:30:00 2026"; }
};

struct DotTest : ::testing::Test {
    Fake fake;
    FakeWindow window;
    // The chat and the command services are global, so they are set up afresh here. Clearing texts
    // matters too: a text without an entry shows its key, and several tests look for the number in
    // that key.
    void SetUp() override
    {
        uiChatReset();
        installClient();
        uiDotCmdInit();
        uiDotCmdSetServices(&fake);
        uiChatSetWindowView(&window);
        window.Open();
        texts.clear();
    }
    // The dispatcher and the chat hold pointers to members of this fixture, so both are let go
    // before the fixture is destroyed.
    void TearDown() override
    {
        uiDotCmdSetServices(nullptr);
        uiChatSetWindowView(nullptr);
    }
    // A result of 0 means the line was dealt with here, 1 that it goes out as typed, 2 that the
    // text from uiDotCmdRewritten goes out in its place.
    int run(const wchar_t* text) { return uiDotCmdDispatch(text); }
    // Swapping empties the record, so the next expectation sees just the commands run since this
    // one.
    std::vector<std::string> take()
    {
        std::vector<std::string> s;
        s.swap(fake.sent);
        return s;
    }
    std::wstring lastLine() { return window.rows.empty() ? L"" : window.rows.back().text; }
};

using Sent = std::vector<std::string>;

// A command is a dot or slash with a letter right behind it; a mark within the name, as in ".a!",
// rules it out. An unknown name still has the form of a command, but dispatch passes it on with 1.
TEST_F(DotTest, RecognisesDotCommands)
{
    struct {
        const wchar_t* text;
        bool is;
    } cases[] = {{L".who", true}, {L"/who", true}, {L"..", false}, {L"//x", false}, {L". x", false},
                 {L".", false},   {L"", false},    {L"hi", false}, {L".a!", false}, {L"/a", true}};
    for (const auto& c : cases)
        EXPECT_EQ(c.is, uiIsDotCommand(c.text)) << c.text;
    EXPECT_TRUE(uiIsDotCommandUtf8("/time"));
    EXPECT_EQ(1, run(L".unknown thing"));
    EXPECT_EQ(1, run(L"plain text"));
    EXPECT_EQ(1, run(nullptr));
}

// The clock starts at 100000. The second accept at 105000 is dropped yet returns 0, so it does not
// go out as chat. Later commands come exactly 10000 ms apart and all pass, so the wait is over at
// ten seconds, not after.
TEST_F(DotTest, SquadCommandsAndTheHoldOff)
{
    EXPECT_EQ(0, run(L"/accept"));
    EXPECT_EQ((Sent{"squad 4 -", "clearinvite"}), take());
    fake.now += 5000;
    EXPECT_EQ(0, run(L"/accept"));
    EXPECT_TRUE(take().empty());  // within 10 s: ignored without a word
    ++fake.squadReplies;  // the host answered
    EXPECT_EQ(0, run(L"/decline"));
    EXPECT_EQ((Sent{"squad 5 -", "clearinvite"}), take());
    fake.now += 10000;
    run(L"/promote Bob");
    fake.now += 10000;
    run(L"/demote bob");
    fake.now += 10000;
    run(L"/recruit ann");
    EXPECT_EQ((Sent{"squad 8 bob", "squad 9 bob", "squad 3 ann"}), take());
    fake.now += 10000;
    // The hold-off has run out by now, so the empty list that follows is due to being offline
    // alone.
    fake.online = false;
    run(L"/recruit ann");
    EXPECT_TRUE(take().empty());
}

TEST_F(DotTest, UsageAndInvalidNames)
{
    texts["loc.host.20"] = L"Usage: {1}";
    run(L"/promote");
    // Cutting at "Usage" leaves out any prefix in front. If the word is missing, substr throws and
    // the test fails.
    EXPECT_EQ(L"Usage: /promote <callsign>", lastLine().substr(lastLine().find(L"Usage")));
    run(L"/promote bad!name");
    EXPECT_TRUE(take().empty());
    EXPECT_NE(std::wstring::npos, lastLine().find(L"295"));  // the invalid-name message
}

// Without the word confirm the command runs a script that asks; with it the squad call goes out.
// Asking starts no hold-off, since the confirmed command passes at the same clock time.
TEST_F(DotTest, ConfirmationIsEscaped)
{
    run(L"/disband");
    EXPECT_EQ((Sent{"script confirmdotcommand('disband')"}), take());
    run(L"/disband confirm");
    EXPECT_EQ((Sent{"squad 2 -"}), take());
    fake.now += 20000;
    run(L"/leave it');evil('");
    // Each typed apostrophe gets a backslash, so the text stays inside the script's string.
    // Unescaped, the first one would end the string and the rest would run as script.
    EXPECT_EQ((Sent{"script confirmdotcommand('leave it\\');evil(\\'')"}), take());
    run(L"/remove bob");
    EXPECT_EQ((Sent{"script confirmdotcommand('remove bob')"}), take());
    run(L"/remove bob confirm");
    EXPECT_EQ((Sent{"squad 6 bob"}), take());
}

TEST_F(DotTest, CreateTakesAQuotedName)
{
    run(L"/create abc \"The Three Words\"");
    EXPECT_EQ((Sent{"squad 1 abc The Three Words"}), take());
    fake.now += 20000;
    // Without quotes the name ends at the first space, and the words after "The" are dropped.
    run(L"/create abc The Three Words");
    EXPECT_EQ((Sent{"squad 1 abc The"}), take());
    // A quote that never closes runs to the end of the text.
    EXPECT_EQ((std::vector<std::wstring>{L"abc", L"open ended"}), uiDotCmdSplit(L"create abc 'open ended", 2));
    // A quote as the last character still opens an argument, giving one empty string, while empty
    // or blank text gives no arguments at all.
    EXPECT_EQ((std::vector<std::wstring>{L""}), uiDotCmdSplit(L"x \"", 2));
    EXPECT_TRUE(uiDotCmdSplit(L"", 2).empty());
    EXPECT_TRUE(uiDotCmdSplit(L"   \t ", 2).empty());
}

// These requests have no hold-off: all go out at one clock time. Eight commands leave seven
// entries because "nounit" finds no unit and is refused.
TEST_F(DotTest, OfficerCommands)
{
    run(L"/oicvolunteer 1bde");
    run(L"/oicnominate 1bde ann");
    run(L"/oicveto 1BDE ann");
    run(L"/oicresign 1bde");
    run(L"/oicremove 1bde ann");
    run(L"/oicremove 1bde me");  // oneself: resigns instead
    run(L"/oicreplace 1bde ann");
    run(L"/oicreplace nounit ann");
    EXPECT_EQ((Sent{"oic 4 912 -", "oic 2 912 ann", "oic 3 912 ann", "oic 5 912 -", "oic 7 912 ann", "oic 5 912 -",
                    "oic 6 912 ann"}),
              take());
    run(L"/oicvolunteer nounit");
    EXPECT_NE(std::wstring::npos, lastLine().find(L"584"));
    run(L"/oicnominate");
    EXPECT_NE(std::wstring::npos, lastLine().find(L"630"));
    fake.online = false;
    run(L"/oicvolunteer 1bde");
    EXPECT_TRUE(take().empty());
}

// The first commands are checked by the line they show, the later ones by what reached the
// services, in the order typed.
TEST_F(DotTest, LocalCommands)
{
    EXPECT_EQ(0, run(L"/conv 2000"));
    EXPECT_EQ(L"Convergence set to 800 m (takes effect on respawn)", lastLine());
    EXPECT_EQ(0, run(L"/autoleader ON"));
    EXPECT_EQ(L"Auto Leader: on", lastLine());
    run(L"/invites off");
    EXPECT_EQ(L"Squad Invites: off", lastLine());
    run(L"/recruiting on");
    EXPECT_EQ(L"Recruiting: on", lastLine());
    run(L"/graduate true");
    EXPECT_EQ(L"Basic Training: complete", lastLine());
    run(L"/emote wave bob");
    run(L"/em salute");
    run(L"/ammo");
    run(L"/font verdana.ttf 14");
    // This name and the next contain a path and never reach SetFont; a plain file name does.
    run(L"/font ../../etc/passwd 14");
    run(L"/font /abs.ttf");
    EXPECT_EQ((Sent{"script game.onchangeinvites()", "script game.onchangerecruiting()", "emote wave bob",
                    "emote salute ", "emote ammo ", "font verdana.ttf 14"}),
              take());
    fake.hc = true;
    run(L"/hccp");
    EXPECT_EQ((Sent{"script load(\"hccp\");"}), take());
}

TEST_F(DotTest, TimeAndHelp)
{
    texts["loc.host.230"] = L"Local time: {1}";
    EXPECT_EQ(1, run(L"/time"));
    EXPECT_EQ(L"Local time: Sun Dec 13 22:30:00 2026", lastLine());
    size_t lines = window.rows.size();
    // With an argument /time shows nothing here and is passed on, so the row count must stay the
    // same.
    EXPECT_EQ(1, run(L"/time zone"));
    EXPECT_EQ(lines, window.rows.size());
    uiDotCmdSetAlias(L"promote", nullptr, L"Promotes a member.");
    EXPECT_EQ(0, run(L"/help promote"));
    EXPECT_EQ(L"Promotes a member.", lastLine());
    // No description was set for demote, so the line is passed on, unlike /help promote, which is
    // answered here.
    EXPECT_EQ(1, run(L"/help demote"));
    EXPECT_EQ(1, run(L"/help"));
    EXPECT_NE(std::wstring::npos, lastLine().find(L"accept, ammo, autoleader"));
}

TEST_F(DotTest, WhoRewriteByAlias)
{
    uiDotCmdSetAlias(L"who", L"wer", nullptr);
    EXPECT_EQ(2, run(L".wer alice"));
    EXPECT_STREQ(L"/who alice", uiDotCmdRewritten());
    EXPECT_EQ(1, run(L".who alice"));
    std::wstring longText = L".wer " + std::wstring(1000, L'x');
    EXPECT_EQ(2, run(longText.c_str()));
    // The full rewrite would be 5 + 1000 characters; it is cut to 254.
    EXPECT_EQ(254u, std::wcslen(uiDotCmdRewritten()));
}

// The number sent with a line is a mask of the transmitting slots: slots 0 and 3 give 1 + 8 = 9.
TEST_F(DotTest, SendingALine)
{
    sentLines.clear();
    chatChannel(0)->transmit = true;
    chatChannel(3)->transmit = true;
    uiChatSendLine(L"hello \x263a");
    uiChatSendLine(L"");
    uiChatSendLine(L"/disband");  // asks first, sends nothing
    uiChatSendLine(L"/time");     // shown here and sent
    uiDotCmdSetAlias(L"who", L"wer", nullptr);
    uiChatSendLine(L".wer ann");
    // This is the shared flag of the chat helpers, not fake.online. While it is false the alias
    // goes out unrewritten, and it must be set back because it outlives the test.
    online = false;
    uiChatSendLine(L".wer bob");
    online = true;
    uiChatSendLine(L"..not a command");
    EXPECT_EQ((std::vector<std::pair<int, std::string>>{
                  {9, "hello \xe2\x98\xba"}, {9, "/time"}, {9, "/who ann"}, {9, ".wer bob"}, {9, "..not a command"}}),
              sentLines);
}

// Passing true asks for the next match. The calls walk through the commands in "re" and wrap from
// resign to recruit, so their order matters. The typed dot or slash is kept, and text without a
// match comes back unchanged.
TEST_F(DotTest, Completion)
{
    EXPECT_STREQ(L".promote ", uiDotCmdComplete(L".pro", false));
    EXPECT_STREQ(L"/recruit ", uiDotCmdComplete(L"/re", false));
    EXPECT_STREQ(L"/recruiting ", uiDotCmdComplete(L"/recruit ", true));
    EXPECT_STREQ(L"/remove ", uiDotCmdComplete(L"/recruiting ", true));
    EXPECT_STREQ(L"/resign ", uiDotCmdComplete(L"/remove ", true));
    EXPECT_STREQ(L"/recruit ", uiDotCmdComplete(L"/resign ", true));
    EXPECT_STREQ(L"hello", uiDotCmdComplete(L"hello", false));
    EXPECT_STREQ(L".zzz", uiDotCmdComplete(L".zzz", false));
}

}  // namespace

#include "lua/lua.h"
#include "pers/pers.h"

namespace {

// The real services: the convergence reaches the persona's fire control, "graduate" the tutorial
// record, and the emote asks the soldier (none here: nothing happens, nothing breaks).
TEST(DotCommandServices, TheRealServicesReachTheirModules)
{
    uiChatReset();
    installClient();
    uiDotCmdInit();
    // Null selects the real services, so the commands below change state that outlives this test;
    // convergence and tutorial record are saved first and put back.
    uiDotCmdSetServices(nullptr);
    FakeWindow window;
    uiChatSetWindowView(&window);
    window.Open();
    const float before = persGetConvergence();
    EXPECT_EQ(0, uiDotCmdDispatch(L"/conv 450"));
    EXPECT_EQ(450.0f, persGetConvergence());
    EXPECT_NE(std::wstring::npos, window.rows.back().text.find(L"450 m"));
    EXPECT_EQ(0, uiDotCmdDispatch(L"/conv 5000"));
    EXPECT_EQ(800.0f, persGetConvergence());  // at most 800 m
    persSetConvergence(before);
    const bool was = TutorialManager::GetInstance()->IsComplete("basic", 0);
    uiDotCmdDispatch(L"/graduate true");
    EXPECT_TRUE(TutorialManager::GetInstance()->IsComplete("basic", 0));
    uiDotCmdDispatch(L"/graduate false");
    EXPECT_FALSE(TutorialManager::GetInstance()->IsComplete("basic", 0));
    TutorialManager::GetInstance()->SetComplete("basic", -1, was);
    EXPECT_EQ(0, uiDotCmdDispatch(L"/em wave"));
    // The window is a local variable, so the chat must drop its pointer before the test returns.
    uiChatSetWindowView(nullptr);
}

}  // namespace
