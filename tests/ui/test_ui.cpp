// The game interface: string tables and file names, the data and preferences file tables, script
// events, and the screen changes around spawning, on a real window under the test X server with
// the demo data's interface.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <cwchar>
#include <filesystem>
#include <fstream>
#include <string>

#include "app/core/cfg.h"
#include "app/core/display.h"
#include "app/core/file.h"
#include "app/core/sys.h"
#include "app/sysmain.h"
#include "base/fault.h"
#include "kaui/src/Viewport.h"
#include "ogl/pi.h"
#include "support/data_dir.h"
#include "support/interface_env.h"
#include "ui/ui.h"
#include "ui/uiprivate.h"

namespace {

bool gInterfaceUp = false;

// One window, graphics layer and interface for the whole executable (the script engine starts
// once per process), over the demo data as loose files.
class InterfaceEnvironment : public ::testing::Environment {
public:
    void SetUp() override { gInterfaceUp = qx3test::StartInterface(false); }
};
const ::testing::Environment* const kInterface =
    ::testing::AddGlobalTestEnvironment(new InterfaceEnvironment);

#define NEED_INTERFACE() \
    if (!gInterfaceUp) GTEST_SKIP() << "no window for the interface"

// Switches the data prefix to a temporary folder for one test.
struct LanguageFiles : ::testing::Test {
    qx3test::DataDir data;
    int savedLanguage = engConfig.language;
    void TearDown() override {
        engConfig.language = savedLanguage;
        uiLoadLocalizationTables(true);
        uiResetLocalDTD();
    }
    void load(int language) {
        engConfig.language = language;
        uiLoadLocalizationTables(true);
    }
};

TEST_F(LanguageFiles, TheLanguageWinsAndEnglishFillsTheGaps) {
    data.write("languages/english/ui.dtd",
               "<!ENTITY both \"English both\"><!ENTITY onlyen \"English only\">"
               "<!ENTITY loc.function.7 \"Fire\">");
    data.write("languages/german/ui.dtd",
               "<!ENTITY both \"Deutsch beide\"><!ENTITY loc.function.7 \"Feuer\">"
               "<!ENTITY umlaut \"\xc3\xbc\xf0\x9f\x98\x80\">");
    load(3);
    EXPECT_STREQ(uiLocalize("both"), L"Deutsch beide");
    EXPECT_STREQ(uiLocalize("onlyen"), L"English only");
    EXPECT_STREQ(uiLocalize("loc.function.7"), L"Feuer");
    EXPECT_STREQ(uiLocalizeEnglish("loc.function.7"), "Fire");
    EXPECT_STREQ(uiLocalizeEnglish("both"), "?both?");  // only function and key names
    const wchar_t expected[] = {0xfc, 0xd83d, 0xde00, 0};
    EXPECT_STREQ(uiLocalize("umlaut"), expected);
    EXPECT_STREQ(uiLocalizeUtf8("umlaut"), "\xc3\xbc\xf0\x9f\x98\x80");
    EXPECT_TRUE(uiHasLocString("both"));
    EXPECT_STREQ(uiLocalize("abc"), L"?abc?");
    EXPECT_FALSE(uiHasLocString("abc"));
}

TEST_F(LanguageFiles, MissingAndBrokenFilesLeaveWhatIsThere) {
    data.write("languages/english/ui.dtd", "<!ENTITY a \"A\">");
    data.write("languages/french/ui.dtd", "<!ENTITY a \"unterminated");
    load(2);
    EXPECT_STREQ(uiLocalize("a"), L"A");
    load(4);  // no Spanish file
    EXPECT_STREQ(uiLocalize("a"), L"A");
}

// Within one file the first declaration of a name counts; a file that breaks off gives nothing,
// not even the texts declared before the fault.
TEST_F(LanguageFiles, AFileGivesItsFirstDeclarationsOrNothing) {
    data.write("languages/english/ui.dtd",
               "<!ENTITY a \"first\"><!ENTITY a \"second\"><!ENTITY loc.iac.3 \"One\">"
               "<!ENTITY loc.iac.3 \"Two\"><!ENTITY b \"&#72;i &amp; &c;\"><!ENTITY c \"C\">");
    data.write("languages/french/ui.dtd", "<!ENTITY a \"French\"><!ENTITY d \"D\"><!ENTITY broken \"x");
    load(2);
    EXPECT_STREQ(uiLocalize("a"), L"first");
    EXPECT_STREQ(uiLocalizeEnglish("loc.iac.3"), "One");
    EXPECT_STREQ(uiLocalize("loc.iac.3"), L"One");
    // Character references are read; entity references stay as written.
    EXPECT_STREQ(uiLocalize("b"), L"Hi &amp; &c;");
    EXPECT_FALSE(uiHasLocString("d"));
}

// A reload refills the tables on the entries of the load before: none of those may show through.
TEST_F(LanguageFiles, AReloadKeepsNothingOfTheTablesBefore) {
    data.write("languages/english/ui.dtd",
               "<!ENTITY gone \"a long text from before\"><!ENTITY loc.iac.1 \"Old\">");
    load(0);
    data.write("languages/english/ui.dtd", "<!ENTITY kept \"new\"><!ENTITY loc.iac.2 \"Two\">");
    load(0);
    EXPECT_FALSE(uiHasLocString("gone"));
    EXPECT_FALSE(uiHasLocString("loc.iac.1"));
    EXPECT_STREQ(uiLocalize("kept"), L"new");
    EXPECT_STREQ(uiLocalizeEnglish("loc.iac.2"), "Two");
    EXPECT_STREQ(uiLocalizeEnglish("loc.iac.1"), "?loc.iac.1?");
}

TEST_F(LanguageFiles, ResolvedNames) {
    data.write("languages/italian/here.bmp", "x");
    engConfig.language = 1;
    struct Case {
        const char* name;
        const char* path;
    };
    const Case cases[] = {
        {"loc://textures/x.bmp", "languages/english/textures/x.bmp"},
        {"loc://here.bmp", "languages/italian/here.bmp"},
        {"offline.uixml", "ui/xml/offline.uixml"},
        {"widgets/a.uixml", "ui/xml/widgets/a.uixml"},
        {"OFFLINE.UIXML", "OFFLINE.UIXML"},
        {"arialbd.ttf", "fonts/arialbd.ttf"},
        {"ui/game.js", "ui/game.js"},
        {"dir.x/noext", "dir.x/noext"},
    };
    for (const Case& c : cases) EXPECT_EQ(uiResolvePath(c.name), c.path) << c.name;
}

TEST_F(LanguageFiles, DataTableSkipsBytesBeforeTheMarkup) {
    data.write("ui/xml/bom.uixml", "\xef\xbb\xbf<view/>");
    data.write("plain.txt", "\xef\xbb\xbfok");
    char buffer[16] = {};
    kaui::FileHandle h = uiDataFileOps.openRead("bom.uixml");
    ASSERT_FALSE(kaui::FileHandleFailed(h));
    EXPECT_EQ(uiDataFileOps.read(h, buffer, 7), 7);
    EXPECT_EQ(std::string(buffer, 7), "<view/>");
    uiDataFileOps.close(h);
    h = uiDataFileOps.openRead("plain.txt");
    ASSERT_FALSE(kaui::FileHandleFailed(h));
    EXPECT_EQ(uiDataFileOps.read(h, buffer, 5), 5);
    EXPECT_EQ(std::string(buffer, 5), "\xef\xbb\xbfok");
    uiDataFileOps.close(h);
    EXPECT_EQ(uiDataFileOps.size("bom.uixml"), 10);
    EXPECT_TRUE(kaui::FileHandleFailed(uiDataFileOps.openRead("missing.uixml")));
}

TEST_F(LanguageFiles, AssembledDefinitionsStayInThePreferencesFolder) {
    std::filesystem::create_directories(sysPrefsFolder());
    data.write("languages/english/ui.dtd", "junk<!ENTITY a \"A\">");
    data.write("languages/german/ui.dtd", "<!ENTITY a \"B\">");
    // German over English; English alone once.
    const struct {
        int language;
        const char* assembled;
    } cases[] = {{3, "<!ENTITY a \"B\">\n<!ENTITY a \"A\">"}, {0, "<!ENTITY a \"A\">"}};
    for (const auto& c : cases) {
        engConfig.language = c.language;
        uiResetLocalDTD();
        // A name from a layout keeps only its file name.
        const int h = uiBuildLocalDTD("loc://../../somewhere/ui.dtd");
        ASSERT_GE(h, 0);
        char buffer[64] = {};
        const int n = fileRead(h, buffer, sizeof buffer - 1);
        fileClose(h);
        EXPECT_EQ(std::string(buffer, size_t(n)), c.assembled) << c.language;
    }
    EXPECT_TRUE(std::filesystem::exists(std::string(sysPrefsFolder()) + "ui.dtd"));
    EXPECT_EQ(uiBuildLocalDTD("loc://.."), -1);
    std::filesystem::remove(std::string(sysPrefsFolder()) + "ui.dtd");
}

TEST(Localisation, MissingKeysShowBetweenQuestionMarks) {
    EXPECT_STREQ(uiLocalize("loading.network.host"), L"?loading.network.host?");
    EXPECT_STREQ(uiLocalizeUtf8("menu"), "?menu?");
    EXPECT_STREQ(uiLocalize(nullptr), L"??");
    EXPECT_STREQ(uiLocalize(""), L"??");
    const std::string longKey(1000, 'k');
    EXPECT_EQ(std::wcslen(uiLocalize(longKey.c_str())), 1002u);
}

// A key shown to the player between question marks is logged as a fault, once; a text with a
// fallback of its own asks without a fault.
TEST(Localisation, AMissingKeyIsLoggedAsAFaultOnce) {
    testing::internal::CaptureStdout();
    uiLocalize("loc.ui.77777");
    uiLocalizeUtf8("loc.ui.77777");
    EXPECT_EQ(uiLocalizeOptional("loc.ui.77778"), nullptr);
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(out, SYS_FAULT_PREFIX "text key not found: loc.ui.77777\n");
}

TEST(Localisation, WideConversionsRoundTrip) {
    EXPECT_STREQ(uiUtf8ToWide("Gr\xC3\xBC\xC3\x9F"), L"Gr\u00FC\u00DF");
    EXPECT_STREQ(uiWideToUtf8(L"Gr\u00FC\u00DF"), "Gr\xC3\xBC\xC3\x9F");
    EXPECT_STREQ(uiUtf8ToWide(nullptr), L"");
}

// The settings store reads and writes its file through this table.
TEST(PreferencesTable, WritesAndReadsBack) {
    std::filesystem::create_directories(sysPrefsFolder());
    // A file of its own in the preferences folder, named by the system (a process id can come
    // again in a later run and meet a file left behind).
    std::string made = std::string(sysPrefsFolder()) + "ui_test_XXXXXX.txt";
    const int fd = mkstemps(made.data(), 4);
    ASSERT_GE(fd, 0) << made;
    close(fd);
    const std::string name = std::filesystem::path(made).filename().string();
    const kaui::FileOps& ops = uiPrefsFileOps;
    kaui::FileHandle w = ops.openWrite(name.c_str());
    ASSERT_FALSE(kaui::FileHandleFailed(w));
    EXPECT_EQ(ops.write(w, "0123456789", 10), 10);
    EXPECT_EQ(ops.close(w), 0);
    EXPECT_EQ(ops.size(name.c_str()), 10);
    kaui::FileHandle r = ops.openRead(name.c_str());
    ASSERT_FALSE(kaui::FileHandleFailed(r));
    char buf[8] = {};
    EXPECT_EQ(ops.read(r, buf, 2), 2);
    EXPECT_EQ(ops.seek(r, 3), 5);  // relative
    EXPECT_EQ(ops.read(r, buf, 3), 3);
    EXPECT_EQ(std::string(buf, 3), "567");
    ops.close(r);
    EXPECT_TRUE(kaui::FileHandleFailed(ops.openRead("ui_test_missing.txt")));
    std::filesystem::remove(std::string(sysPrefsFolder()) + name);
}

// ---- with the interface up -----------------------------------------------------------------------

std::string scriptText(const char* expression) {
    kaui::js::jsval v;
    if (!uiGetGameObject()->Evaluate(expression, &v)) return "<failed>";
    return kaui::js::ToUTF8(v);
}

TEST(Interface, GameEventsPassTextAsLiterals) {
    NEED_INTERFACE();
    uiRunScript("events = []; game.ongameevent = function () { events.push(Array.prototype.slice.call(arguments).join('|')); };");
    uiGameEvent(5, nullptr);
    uiGameEvent(2, "'%s'", "tank");
    uiGameEvent(7, "'%s',%d", "it's'); game.quit('", 3);
    // A long text is cut to 99 characters before it is escaped: the event still arrives whole.
    uiGameEvent(8, "'%s','%s'", std::string(200, 'x').c_str(), (std::string(98, 'y') + "<<").c_str());
    EXPECT_EQ(scriptText("events.join(';')"), "5;2|tank;7|it's'); game.quit('|3;8|" + std::string(99, 'x') + "|" +
                                                  std::string(98, 'y') + "<");
    EXPECT_EQ(uiGameEvent(9, nullptr), 9);
}

TEST(Interface, ContextTargetReportsChangesOnly) {
    NEED_INTERFACE();
    uiRunScript("events = []; game.ongameevent = function () { events.push(Array.prototype.slice.call(arguments).join('|')); };");
    EXPECT_EQ(uiSetContextTarget(nullptr, true), 0);
    EXPECT_EQ(uiSetContextTarget("tank", true), 1);
    EXPECT_EQ(uiSetContextTarget("truck", true), 1);
    EXPECT_EQ(uiSetContextTarget(nullptr, false), 1);
    EXPECT_EQ(scriptText("events.join(';')"), "2|tank;2");
}

TEST(Interface, ScreensLoadWithTheirElementsAndScripts) {
    NEED_INTERFACE();
    uiLoadGameScript();
    kaui::View* offline = uiLoadScreen("offline", true, true);
    ASSERT_NE(offline, nullptr);
    EXPECT_EQ(uiFindView("quit"), offline->FindView("quit"));
    EXPECT_EQ(scriptText("String(findview('offline') != null)"), "true");
    EXPECT_EQ(scriptText("findview('play').label"), "Play offline");  // from the string table
    EXPECT_EQ(uiLoadScreen("no-such-screen", true, true), nullptr);
    uiGetViewport()->RemoveChild(offline);
    delete offline;
}

TEST(Interface, SpawnAndDespawnSwitchScreens) {
    NEED_INTERFACE();
    kaui::Viewport* vp = uiGetViewport();
    kaui::View* menu = uiLoadScreen("offline", true, true);
    ASSERT_NE(menu, nullptr);
    EXPECT_FALSE(sysIsInGame());
    uiShowSpawnScreen();
    EXPECT_EQ(uiFindView("offline"), nullptr);  // the screens before spawning are gone
    ASSERT_NE(uiFindView("spawn"), nullptr);
    uiUpdate();  // the first call only counts
    EXPECT_NE(uiFindView("spawn"), nullptr);
    EXPECT_FALSE(sysIsInGame());
    uiUpdate();
    EXPECT_EQ(uiFindView("spawn"), nullptr);
    EXPECT_TRUE(sysIsInGame());
    EXPECT_FALSE(uiOwnsMouse());  // the cursor went with the spawn screen

    uiSetDespawnUI("missionresults", -4);
    uiShowDespawnScreen();
    EXPECT_FALSE(sysIsInGame());
    EXPECT_TRUE(uiOwnsMouse());
    kaui::View* results = uiFindView("missionresults");
    ASSERT_NE(results, nullptr);
    EXPECT_EQ(results->FindView("body")->GetValue().AsLong(), 0);  // negative became 0
    vp->RemoveChild(results);
    delete results;
    // The next despawn screen is the offline one again.
    uiShowDespawnScreen();
    kaui::View* again = uiFindView("offline");
    ASSERT_NE(again, nullptr);
    vp->RemoveChild(again);
    delete again;
}

}  // namespace
