// The settings store and the legacy configuration file.
#include <gtest/gtest.h>
#include <GL/glew.h>  // before any other GL header: the test files compile in batches

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <unistd.h>

#include "app/cfgstore.h"
#include "app/core/options.h"
#include "app/core/shellservice.h"
#include "app/core/sys.h"
#include "kaui/src/Message.h"
#include "kaui/src/Scalar.h"
#include "kaui/src/MessageArchive.h"

namespace {

// Each test keeps its settings files in its own sub-folder of the preferences folder.
class CfgTest : public ::testing::Test {
protected:
    void SetUp() override {
        // mkdtemp replaces the X's in the string itself, hence a writable string and not a
        // literal. The folder has to lie directly in the preferences folder, since only its last
        // path component is handed to the settings code.
        std::string tmpl = std::string(sysPrefsFolder()) + "cfgtest.XXXXXX";
        ASSERT_NE(mkdtemp(tmpl.data()), nullptr);
        folder_ = tmpl;
        cfgSetPrefsSubfolder(std::filesystem::path(folder_).filename().c_str());
        // Reading the flag also clears it, so a change made by an earlier test is not taken for
        // one made here.
        cfgTakeChangedFlag();
    }
    void TearDown() override {
        // The settings code leaves the folder before it is deleted. The error_code overload keeps
        // a failed removal from throwing out of TearDown.
        cfgSetPrefsSubfolder(nullptr);
        std::error_code ec;
        std::filesystem::remove_all(folder_, ec);
    }
    std::string path(const char* name) const { return folder_ + "/" + name; }
    void write(const char* name, const std::string& text) const {
        // The temporary stream is closed at the end of the statement, so the text is on disk
        // before the next line loads it. Binary mode keeps line endings and control bytes as
        // given.
        std::ofstream(path(name), std::ios::binary) << text;
    }
    std::string read(const char* name) const {
        std::ifstream in(path(name), std::ios::binary);
        std::stringstream ss;
        ss << in.rdbuf();
        return ss.str();
    }
    // Reads the settings file as it is on disk.
    kaui::Message onDisk() const {
        // Parsed into a message of its own, apart from the live store, so a test sees what cfgSave
        // wrote and not what is still in memory.
        kaui::Message m;
        kaui::FileAccessor files(&kaui::StdioFileOps);
        EXPECT_TRUE(kaui::ReadMessageXML(files, m, path("rorere.xml").c_str()));
        return m;
    }
    std::string folder_;
};

int indexOf(const char* key) { return cfgFindSettingIndex(key); }

}  // namespace

TEST_F(CfgTest, LegacyFileMakesAnAuthoritativeStoreThatTheNextLoadReadsAlone) {
    write("rorere.cfg",
          "// my settings\n"
          "GammaRed   1.5\n"
          "shademode\tFlat\n"
          "resolution 1024x768x32x75\r\n"
          "hudvisible 3\n");
    // The text mixes letter case, a tab and a carriage return on purpose. A fourth number in the
    // resolution is the refresh rate, so 1024x768x32x75 sets 75 as well as the screen mode.
    ASSERT_EQ(cfgLoad(), 1);
    EXPECT_FLOAT_EQ(engConfig.gammaRed, 1.5f);
    EXPECT_EQ(engConfig.shadeMode, GL_FLAT);
    EXPECT_EQ(optWidth, 1024);
    EXPECT_EQ(engConfig.refreshRate, 75);
    // The load itself writes nothing; the first save keeps the migrated settings.
    EXPECT_FALSE(std::filesystem::exists(path("rorere.xml")));
    ASSERT_EQ(cfgSave(), 1);

    kaui::Message disk = onDisk();
    bool authoritative = false;
    EXPECT_EQ(disk.FindBool("config.authoritative", &authoritative), kaui::kMsgOK);
    EXPECT_TRUE(authoritative);
    for (int i = 0; i < CFG_SETTING_COUNT; ++i) {
        const CFGSETTING* row = cfgSettingRecord(i);
        // Rows without a variable exist only in the store and may have no value there; every other
        // row must have been written, whether the legacy file named it or not.
        if (!row->variable) continue;
        uint32_t type;
        int32_t count;
        EXPECT_EQ(disk.GetInfo(row->name, &type, &count), kaui::kMsgOK) << row->name;
    }
    // Saving goes through this temporary name, and a completed save leaves nothing under it.
    EXPECT_FALSE(std::filesystem::exists(path("rorere.xml.tmp")));

    // The legacy file is not read again.
    write("rorere.cfg", "gammared 3.0\nhudvisible 9\n");
    // Three values tell the sources apart: 0 would mean nothing was loaded, 3.0 that the legacy
    // file was read again, and 1.5 that the store was used.
    engConfig.gammaRed = 0;
    ASSERT_EQ(cfgLoad(), 1);
    EXPECT_FLOAT_EQ(engConfig.gammaRed, 1.5f);
    EXPECT_EQ(engConfig.hudVisible, 3);
    EXPECT_EQ(engConfig.shadeMode, GL_FLAT);
    EXPECT_EQ(engConfig.fieldOfView, 90.0f);
}

TEST_F(CfgTest, LegacyLines) {
    struct Case {
        const char* line;
        // A plain function pointer is enough, as the lambdas capture nothing and look only at the
        // global settings.
        bool (*holds)();
    } cases[] = {
        {"GAMMARED 1.5", [] { return engConfig.gammaRed == 1.5f; }},
        {"//gammared 2", [] { return engConfig.gammaRed == 1.0f; }},
        {"shademode Flat", [] { return engConfig.shadeMode == GL_FLAT; }},
        {"shademode phong", [] { return engConfig.shadeMode == GL_SMOOTH; }},
        {"shademode wire", [] { return engConfig.shadeMode == GL_SMOOTH; }},
        {"fsaasamples 4", [] { return engConfig.fsaaSamples == 4; }},
        {"fsaasamples 3", [] { return engConfig.fsaaSamples == 11; }},
        {"fsaasamples 0", [] { return engConfig.fsaaSamples == 0; }},
        {"bcursorenabled false", [] { return engConfig.cursorEnabled; }},
        {"maxnumbersounds 8", [] { return engConfig.maxNumberSounds == 16; }},
        {"maxnumbersounds 40", [] { return engConfig.maxNumberSounds == 40; }},
        {"shadowsizeselect 9", [] { return engConfig.shadowSizeSelect == 0; }},
        {"shadowsizeselect 4", [] { return engConfig.shadowSizeSelect == 4; }},
        {"usenetworkroute -3", [] { return engConfig.useNetworkRoute == 0; }},
        {"bsoundenable FALSE", [] { return !engConfig.soundEnable; }},
        {"bsoundenable maybe", [] { return engConfig.soundEnable; }},
        {"volumemultiplier", [] { return engConfig.volumeMultiplier == 0.0f; }},
        {"unknownkey 5", [] { return engConfig.volumeMultiplier == 100.0f; }},
        {"sound My Card", [] { return std::string(engConfig.sound) == "my card"; }},
        {"resolution 1280x1024x16", [] { return optWidth == 1280 && optHeight == 1024 && optBpp == 16; }},
    };
    for (const Case& c : cases) {
        write("rorere.cfg", std::string(c.line) + "\n");
        // Every load starts again from the defaults, so a case cannot inherit from the one before:
        // after GAMMARED 1.5 the commented-out line finds 1.0. Values outside what a key accepts
        // are replaced and not stored, as 8 sounds become 16 and shadow size 9 becomes 0. A key
        // without a value counts as 0, while an unknown key changes nothing.
        ASSERT_EQ(engConfigLoad(path("rorere.cfg").c_str()), 1);
        EXPECT_TRUE(c.holds()) << c.line;
    }
}

TEST_F(CfgTest, LegacyReaderCopesWithHostileText) {
    // A single word longer than any sensible line, with no value behind it; the reader has to get
    // past it to the lines that follow.
    std::string text(2000, 'x');
    text += "\n";
    text += "sound " + std::string(500, 'a') + "\n";
    // The count of 13 takes in the two leading NULs; without it the string would be built up to
    // the first NUL and add nothing.
    text += std::string("\0\0gammared 2\n", 13);
    text += "resolution " + std::string(300, '9') + "x\n";
    write("rorere.cfg", text);
    ASSERT_EQ(engConfigLoad(path("rorere.cfg").c_str()), 1);
    // The limits leave room for the NUL in buffers of 64 and 32 bytes. The 500 and 300 characters
    // of input have to be cut, not written on into the neighbouring settings.
    EXPECT_LE(std::string(engConfig.sound).size(), 63u);
    EXPECT_LE(std::string(engConfig.resolution).size(), 31u);
}

TEST_F(CfgTest, NoFilesAtAllGivesTheLegacyDefaults) {
    // Missing files are not an error: the load returns 1 and fills in defaults.
    ASSERT_EQ(cfgLoad(), 1);
    EXPECT_TRUE(engConfig.cursorEnabled);
    // Differs from the store's own default, which is 1 for the same setting, so the value shows
    // which table of defaults was used.
    EXPECT_EQ(engConfig.hudVisible, 2);
    EXPECT_TRUE(engConfig.wantMessageAlert);  // the legacy key table's default
    EXPECT_FLOAT_EQ(engConfig.volumeMultiplier, 100.0f);
    EXPECT_STREQ(engConfig.sound, "Primary Sound Driver");
    EXPECT_EQ(engConfig.shadeMode, GL_SMOOTH);
    // The mark is set in memory by the load, so the next save makes a store that later loads read
    // alone.
    EXPECT_TRUE(cfgGetBoolDefault("config.authoritative", false));
}

TEST_F(CfgTest, AuthoritativeStoreStartsFromTheStoreDefaults) {
    write("rorere.xml",
          "<message what=\"0\">"
          "<value name=\"config.authoritative\" type=\"bool\" value=\"true\"/>"
          "<value name=\"app.gammablue\" type=\"float\" value=\"0.750000\"/>"
          "</message>");
    // Set to a wrong value first, so the 90 expected below must come from the load and not from an
    // earlier test.
    engConfig.fieldOfView = 10;
    ASSERT_EQ(cfgLoad(), 1);
    // With the authoritative mark, keys missing from the file take the store's defaults and not
    // the legacy ones: 1 here, against 2 when no file exists.
    EXPECT_EQ(engConfig.hudVisible, 1);
    EXPECT_TRUE(engConfig.wantMessageAlert);
    EXPECT_TRUE(engConfig.noFrameRunAhead);
    EXPECT_FLOAT_EQ(engConfig.gammaBlue, 0.75f);
    EXPECT_EQ(engConfig.shadowSizeSelect, 6);
    EXPECT_EQ(optWidth, 800);
    EXPECT_EQ(optHeight, 600);
    EXPECT_EQ(optBpp, 32);
    EXPECT_EQ(engConfig.fieldOfView, 90.0f);
    EXPECT_EQ(engConfig.fogEnd, 6300.0f);
    EXPECT_EQ(engConfig.fogStart, 2700.0f);
    EXPECT_EQ(engConfig.depthFunc, GL_LEQUAL);
    // The fallback of 0 differs from both expected values, so they must come from the store and
    // not from the caller.
    EXPECT_EQ(cfgGetIntDefault("app.awslow", 0), 65535);
    EXPECT_EQ(cfgGetIntDefault("app.awshigh", 0), 255);
    EXPECT_EQ(cfgGetIntDefault("app.fontsize", 11), 11);
}

TEST_F(CfgTest, ShadowSizeIsStoredBackAsSix) {
    for (int stored : {3, 0}) {
        write("rorere.xml",
              "<message what=\"0\">"
              "<value name=\"config.authoritative\" type=\"bool\" value=\"true\"/>"
              "<value name=\"app.shadowsizeselect\" type=\"long\" value=\"" +
                  std::to_string(stored) + "\"/></message>");
        ASSERT_EQ(cfgLoad(), 1);
        // A stored 3 is turned into 6, while 0 is kept. The change has to reach the store as well
        // as the variable, or the next save would write the old 3 again.
        int expected = stored == 3 ? 6 : 0;
        EXPECT_EQ(engConfig.shadowSizeSelect, expected);
        EXPECT_EQ(cfgGetIntDefault("app.shadowsizeselect", -1), expected);
    }
}

TEST_F(CfgTest, SettingByIndex) {
    ASSERT_EQ(cfgLoad(), 1);
    int width = optWidth;
    char mode[32] = "1600x1200x32";
    EXPECT_EQ(cfgSetByIndex(indexOf("app.resolution"), mode, true), 1);
    EXPECT_TRUE(cfgTakeChangedFlag());
    EXPECT_FALSE(cfgTakeChangedFlag());
    // A new resolution is only stored and flagged as changed; it is not parsed into the running
    // mode, which other code relies on until the mode is really switched.
    EXPECT_EQ(optWidth, width);  // the running screen mode stays
    EXPECT_STREQ(cfgGetStringDefault("app.resolution", ""), "1600x1200x32");

    int size = 12;
    // Key lookup ignores letter case. The value is stored, yet the changed flag stays clear, so
    // not every setting raises it.
    EXPECT_EQ(cfgSetByIndex(indexOf("APP.FONTSIZE"), &size, true), 1);
    EXPECT_FALSE(cfgTakeChangedFlag());
    EXPECT_EQ(cfgGetIntDefault("app.fontsize", 0), 12);

    float gamma = 0.5f;
    EXPECT_EQ(cfgSetByIndex(indexOf("app.gammared"), &gamma, true), 1);
    EXPECT_FLOAT_EQ(engConfig.gammaRed, 0.5f);

    int value = 1;
    // Indices just below and just above the table are refused by get and set alike, so the -1 or
    // similar result of a failed search cannot reach a row.
    EXPECT_EQ(cfgSetByIndex(-1, &value, true), 0);
    EXPECT_EQ(cfgSetByIndex(CFG_SETTING_COUNT, &value, true), 0);
    EXPECT_EQ(cfgGetByIndex(CFG_SETTING_COUNT, &value, true), 0);
    EXPECT_EQ(cfgSettingRecord(65), nullptr);
    EXPECT_EQ(cfgFindSetting("app.nosuch"), nullptr);

    // A store-only row without a stored value has nothing to give.
    cfgGetStore()->RemoveName("app.ragdolls");
    bool flag = true;
    EXPECT_EQ(cfgGetByIndex(indexOf("app.ragdolls"), &flag, true), 0);

    // 199 characters and a NUL, far beyond the row's 63 bytes. The text read back is cut to 62
    // characters, which just fits the buffer below with its NUL.
    char longText[200];
    std::memset(longText, 'z', sizeof longText - 1);
    longText[sizeof longText - 1] = 0;
    EXPECT_EQ(cfgSetByIndex(indexOf("app.sound"), longText, false), 1);
    char out[63];
    EXPECT_EQ(cfgGetByIndex(indexOf("app.sound"), out, true), 1);
    EXPECT_EQ(std::strlen(out), 62u);  // the row's 63 bytes, the NUL included
}

TEST_F(CfgTest, ScreenModeText) {
    // Starts at 60 so the fourth number is seen to arrive. The next text has no fourth number and
    // leaves the 75 in place.
    engConfig.refreshRate = 60;
    cfgParseResolution("1280x1024x32x75");
    EXPECT_EQ(optWidth, 1280);
    EXPECT_EQ(optHeight, 1024);
    EXPECT_EQ(optBpp, 32);
    EXPECT_EQ(engConfig.refreshRate, 75);
    cfgParseResolution("1024x768x32");
    EXPECT_EQ(optWidth, 1024);
    EXPECT_EQ(engConfig.refreshRate, 75);
    cfgParseResolution("640x480");  // too short: nothing changes
    EXPECT_EQ(optWidth, 1024);
}

TEST_F(CfgTest, KeyAccessorsRefuseAnotherKind) {
    ASSERT_EQ(cfgLoad(), 1);
    EXPECT_EQ(cfgSetInt("view.chat.x", 5), 1);
    EXPECT_EQ(cfgSetFloat("view.chat.x", 1.0f), 0);
    // A refused read must leave the caller's variable alone, which the -1 shows. Callers can thus
    // preset a default before asking.
    float f = -1;
    EXPECT_EQ(cfgGetFloat("view.chat.x", &f), 0);
    EXPECT_EQ(f, -1);
    EXPECT_EQ(cfgGetFloatDefault("view.chat.x", 2.5f), 2.5f);
    // The long accessor reads what the int accessor stored, so those two count as the same kind,
    // unlike float.
    EXPECT_EQ(cfgGetLongDefault("view.chat.x", 0), 5);
    EXPECT_EQ(cfgSetDouble("d", 0.25), 1);
    EXPECT_EQ(cfgGetDoubleDefault("d", 0), 0.25);
    EXPECT_STREQ(cfgGetStringDefault("missing", "dflt"), "dflt");
    EXPECT_EQ(cfgSetString("s", "text"), 1);
    const char* s = nullptr;
    EXPECT_EQ(cfgGetString("s", &s), 1);
    EXPECT_STREQ(s, "text");
}

TEST_F(CfgTest, HighCharactersAlwaysReadBack) {
    ASSERT_EQ(cfgLoad(), 1);
    // The first odd byte is a Latin-1 letter and the second a control character that XML 1.0
    // cannot hold. Read back, the letter has become two bytes of UTF-8 and the control character
    // the replacement character U+FFFD.
    cfgSetString("app.sound", "Ger\xe4t \x01");
    cfgGetStore()->SetChar("ui.hotkey", '\xe9');
    float gamma = 0.25f;
    cfgSetByIndex(indexOf("app.gammagreen"), &gamma, true);
    ASSERT_EQ(cfgSave(), 1);

    kaui::Message disk = onDisk();  // parses
    char c = 0;
    EXPECT_EQ(disk.FindChar("ui.hotkey", &c), kaui::kMsgOK);
    EXPECT_EQ(c, '\xe9');

    // A settings file that did not parse would make the load fall back to this line and give 4
    // instead of 0.25.
    write("rorere.cfg", "gammagreen 4\n");  // must not be needed
    ASSERT_EQ(cfgLoad(), 1);
    EXPECT_FLOAT_EQ(engConfig.gammaGreen, 0.25f);
    // Cleared so that the value found in the file above cannot pass for the one found in the
    // store.
    c = 0;
    EXPECT_EQ(cfgGetStore()->FindChar("ui.hotkey", &c), kaui::kMsgOK);
    EXPECT_EQ(c, '\xe9');
    EXPECT_STREQ(cfgGetStringDefault("app.sound", ""), "Ger\xc3\xa4t \xef\xbf\xbd");
}

// A string row's `max` is the capacity of the buffer: at most max bytes, the NUL included.
TEST_F(CfgTest, StringRowsCopyAtMostTheirCapacity) {
    ASSERT_EQ(cfgLoad(), 1);
    const int row = indexOf("app.resolution");
    const CFGSETTING* setting = cfgSettingRecord(row);
    ASSERT_NE(setting, nullptr);
    ASSERT_EQ(setting->max, 31);
    const std::string longText(40, '7');
    // The store accepts all 40 characters; the limit applies when a row is copied out. With a
    // capacity of 31 the copy has 30 characters and its NUL at index 30.
    ASSERT_EQ(cfgSetString("app.resolution", longText.c_str()), 1);
    char buffer[48];
    // A filling byte other than 0 makes a write past the capacity visible, including a stray NUL.
    std::memset(buffer, 0x55, sizeof buffer);
    ASSERT_EQ(cfgGetByIndex(row, buffer, true), 1);
    EXPECT_EQ(std::strlen(buffer), 30u);
    EXPECT_EQ(buffer[31], 0x55) << "the byte past the capacity is untouched";
    // The bound variable gets the same bounded copy.
    cfgSetVariable(indexOf("app.sound"), 0, std::string(100, 's').c_str());
    EXPECT_EQ(std::strlen(engConfig.sound), 62u);
}

// The preferences table hands out descriptors: with standard input closed the settings file may
// open as descriptor 0, which is a file like any other.
TEST_F(CfgTest, StoreOpenedAsDescriptorZeroIsRead) {
    ASSERT_EQ(cfgLoad(), 1);
    cfgSetFloat("app.gammared", 0.5f);
    cfgSetInt("marker", 42);
    ASSERT_EQ(cfgSave(), 1);
    write("rorere.cfg", "gammared 2.5\n");  // a legacy file that must not be imported again
    const int savedStdin = dup(0);
    ASSERT_GE(savedStdin, 0);
    // POSIX gives a new file the lowest free descriptor, so the next open in this process gets 0.
    // Code that took 0 for a failed open would ignore the store and import 2.5 from the legacy
    // file.
    close(0);
    // Results are kept in variables until standard input is restored, because an ASSERT failing in
    // between would end the test and leave the process without it.
    const int loaded = cfgLoad();
    const int marker = cfgGetIntDefault("marker", 0);
    const float gamma = engConfig.gammaRed;
    // Saving happens with descriptor 0 still free, so writing is put to the same test as reading;
    // 43 on disk shows that this second save took effect.
    cfgSetInt("marker", 43);
    const int saved = cfgSave();
    ASSERT_EQ(dup2(savedStdin, 0), 0);
    close(savedStdin);
    EXPECT_EQ(loaded, 1);
    EXPECT_EQ(marker, 42);
    EXPECT_FLOAT_EQ(gamma, 0.5f);
    EXPECT_EQ(saved, 1);
    int onDiskMarker = 0;
    EXPECT_EQ(onDisk().FindLong("marker", &onDiskMarker), kaui::kMsgOK);
    EXPECT_EQ(onDiskMarker, 43);
}

// Option screens keep control values as scalars in the settings file. A char scalar keeps the
// file's text; only a text of exactly one character is read as that character.
TEST_F(CfgTest, CharScalarsKeepTheFilesText) {
    struct Case {
        const char* fileText;  // as written in the file (UTF-8)
        const char* text;      // the scalar's text after reading
        // 0 marks texts that are not a single character, for which no character value is checked.
        // The file's "65" stays the text 65 and is not read as the code of 'A'.
        char value;            // its character value
    };
    const Case cases[] = {
        {"A", "A", 'A'},
        {"\xc3\xa9", "\xe9", char(0xE9)},  // one character above 0x7F
        {"hello", "hello", 0},
        {"65", "65", 0},
        {"\xc3\xa9t\xc3\xa9", "\xc3\xa9t\xc3\xa9", 0},
    };
    for (const Case& c : cases) {
        write("chars.xml", std::string("<message what=\"0\"><scalar name=\"k\" type=\"char\" value=\"") +
                               c.fileText + "\"/></message>");
        kaui::FileAccessor files(&kaui::StdioFileOps);
        kaui::Message m;
        ASSERT_TRUE(kaui::ReadMessageXML(files, m, path("chars.xml").c_str())) << c.fileText;
        kaui::Scalar v;
        ASSERT_EQ(m.FindScalar("k", &v), kaui::kMsgOK) << c.fileText;
        EXPECT_EQ(v.Type(), kaui::Scalar::kChar) << c.fileText;
        // The two bytes C3 A9 are one character and become the single byte E9, whereas a longer
        // text keeps its UTF-8 bytes unchanged. Deciding by the number of bytes would get the
        // first case wrong.
        EXPECT_STREQ(v.ToString(), c.text) << c.fileText;
        if (c.value != 0) {
            EXPECT_EQ(v.AsChar(), c.value) << c.fileText;
        }
        // Written back, the file holds the same text.
        ASSERT_TRUE(kaui::WriteMessageXML(files, m, path("again.xml").c_str()));
        // The single byte E9 has to be turned back into C3 A9 on writing, or the file would change
        // each time it is loaded and saved.
        EXPECT_NE(read("again.xml").find(std::string("value=\"") + c.fileText + "\""), std::string::npos)
            << read("again.xml");
    }
}

TEST_F(CfgTest, FailedSaveKeepsTheOldFile) {
    ASSERT_EQ(cfgLoad(), 1);
    std::string before = read("rorere.xml");
    // A folder under the temporary's name makes opening it for writing fail whatever rights the
    // user has, which removing write permission would not do for root.
    std::filesystem::create_directory(path("rorere.xml.tmp"));  // the temporary cannot be made
    cfgSetInt("changed", 1);
    EXPECT_EQ(cfgSave(), 0);
    EXPECT_EQ(read("rorere.xml"), before);
}

TEST_F(CfgTest, DamagedStoreIsRebuiltFromTheLegacyFile) {
    // Three kinds of damage: XML that parses but holds the mark as a long and not a bool, XML that
    // breaks off inside a tag, and bytes that are no text at all. None counts as an authoritative
    // store.
    const char* damaged[] = {
        "<message what=\"0\"><value name=\"config.authoritative\" type=\"long\" value=\"1\"/>"
        "<value name=\"app.gammared\" type=\"string\" value=\"x\"/></message>",
        "<message what=\"0\"><value name=\"config.authoritative\" type=\"bool\" value=\"true\"",
        "\x80\x81\x82",
    };
    for (const char* text : damaged) {
        write("rorere.xml", text);
        write("rorere.cfg", "gammared 2.5\n");
        ASSERT_EQ(cfgLoad(), 1);
        EXPECT_FLOAT_EQ(engConfig.gammaRed, 2.5f) << text;
        EXPECT_TRUE(cfgGetBoolDefault("config.authoritative", false)) << text;
        // The first text held this key as a string; reading 2.5 through the float accessor shows
        // the load replaced the value together with its kind.
        EXPECT_FLOAT_EQ(cfgGetFloatDefault("app.gammared", 0), 2.5f) << text;
    }
}

namespace {
std::vector<CFGCHATPREF> gSent;
bool recordPrefs(const CFGCHATPREF* prefs, int count) {
    // Replaces what was recorded before, so gSent holds the latest call only; five entries after
    // one request mean they were sent together.
    gSent.assign(prefs, prefs + count);
    return true;
}
}  // namespace

TEST_F(CfgTest, ChatPreferences) {
    ASSERT_EQ(cfgLoad(), 1);
    gSent.clear();
    const SHELL_SERVICE* shell = &shellService();
    // A copy of the installed service with one function exchanged, so the store calls still work.
    // It is taken after cfgLoad, because loading installs a service itself and would undo the
    // exchange.
    SHELL_SERVICE recording = *shell;
    recording.sendChatPreferences = recordPrefs;
    shellServiceInstall(&recording);
    // Without stored values the built-in defaults are sent, which makes the expected pairs
    // independent of what the load filled in.
    cfgGetStore()->RemoveName("app.visplayerlimit");
    cfgGetStore()->RemoveName("app.isrecruiting");
    cfgGetStore()->RemoveName("app.autoleader");
    cfgSetInt("app.language", 3);
    cfgSendChatPreferences();
    ASSERT_EQ(gSent.size(), 5u);
    int expected[5][2] = {{1, 2}, {2, 3}, {3, 3}, {4, 0}, {5, 1}};
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(gSent[i].kind, expected[i][0]);
        EXPECT_EQ(gSent[i].value, expected[i][1]);
    }
    // Valid kinds run from 1 to 5; the neighbours on both sides send nothing.
    for (int kind : {0, 6}) {
        gSent.clear();
        cfgSendChatPreference(kind);
        EXPECT_TRUE(gSent.empty());
    }
    int limit = 7;
    gSent.clear();
    // With false the value is stored but not applied, so nothing is sent; with true, as for the
    // recruiting setting below, exactly that one preference goes out.
    cfgSetByIndex(indexOf("app.visplayerlimit"), &limit, false);  // takes effect after a restart
    EXPECT_TRUE(gSent.empty());
    bool recruiting = true;
    cfgSetByIndex(indexOf("app.isrecruiting"), &recruiting, true);
    ASSERT_EQ(gSent.size(), 1u);
    EXPECT_EQ(gSent[0].kind, 4);
    EXPECT_EQ(gSent[0].value, 1);
    // The recording service is a local object, so the earlier one must be back before the test
    // returns.
    shellServiceInstall(shell);
}

// The accessors every module uses reach only the store the shell installs: a fake store sees
// each call with the row's type, and with none installed the defaults answer.
namespace fakestore {
struct Call {
    std::string what, key;
    int type;
};
std::vector<Call> calls;
std::vector<int> applied;
int set(const char* key, int type, const void*) {
    calls.push_back({"set", key, type});
    return 1;
}
// Knows integers only and refuses other types, which lets a test see both a found value and a
// caller's fallback. 42 is unlike any fallback used.
int find(const char* key, int type, void* out) {
    calls.push_back({"find", key, type});
    if (type != CFG_INT) return 0;
    *static_cast<int32_t*>(out) = 42;
    return 1;
}
void apply(int index) { applied.push_back(index); }
// Returns neither 0 nor 1, so seeing 7 at the caller proves the result is passed on and not
// replaced.
int save() { return 7; }
}  // namespace fakestore

TEST(CfgShellStore, AccessorsGoThroughTheInstalledStoreOnly) {
    const SHELL_SERVICE* before = &shellService();
    // With no service installed, reads give the caller's fallback, and writes and saves report 0
    // instead of failing on a null pointer.
    shellServiceInstall(nullptr);
    EXPECT_EQ(cfgGetIntDefault("app.awslow", 5), 5);
    EXPECT_EQ(cfgSetBool("app.tooltips", true), 0);
    EXPECT_EQ(cfgSave(), 0);

    // The entries left null are optional for the calls made here; the view state call below has to
    // notice its missing function and return.
    static const SHELL_SERVICE fake = {
        .storeSet = fakestore::set,
        .storeFind = fakestore::find,
        .applySetting = fakestore::apply,
        .storeSave = fakestore::save,
        .saveViewState = nullptr,
        .restoreViewState = nullptr,
        .surfaceResized = nullptr,
        .pumpLine = nullptr,
        .sendChatPreferences = nullptr,
    };
    fakestore::calls.clear();
    fakestore::applied.clear();
    shellServiceInstall(&fake);
    EXPECT_EQ(cfgGetIntDefault("app.awslow", 5), 42);
    EXPECT_FALSE(cfgGetBoolDefault("app.tooltips", false));  // the fake holds no bools
    EXPECT_EQ(cfgSetFloat("app.awsalpha", 0.25f), 1);
    EXPECT_EQ(cfgSave(), 7);
    // A row that takes effect at once is stored and applied.
    const int tooltips = cfgFindSettingIndex("app.tooltips");
    const bool on = true;
    EXPECT_EQ(cfgSetByIndex(tooltips, &on, true), 1);
    cfgSaveViewState(nullptr, 2);  // no view calls in this store: nothing happens
    // Put back before the ASSERT on the recorded calls, so that a failure there does not leave the
    // fake installed for other tests.
    shellServiceInstall(before);

    struct Expected {
        const char* what;
        const char* key;
        int type;
    } expected[] = {{"find", "app.awslow", CFG_INT}, {"find", "app.tooltips", CFG_BOOL},
                    {"set", "app.awsalpha", CFG_FLOAT}, {"set", "app.tooltips", CFG_BOOL}};
    // The exact count matters as much as the entries: an accessor that asked twice or looked a key
    // up before setting it would add a call.
    ASSERT_EQ(fakestore::calls.size(), std::size(expected));
    for (size_t i = 0; i < std::size(expected); ++i) {
        EXPECT_EQ(fakestore::calls[i].what, expected[i].what) << i;
        EXPECT_EQ(fakestore::calls[i].key, expected[i].key) << i;
        EXPECT_EQ(fakestore::calls[i].type, expected[i].type) << i;
    }
    // cfgSetFloat stored a table key as well but does not appear here: setting by key only stores,
    // and applying belongs to setting by index.
    EXPECT_EQ(fakestore::applied, std::vector<int>{tooltips});
}

TEST_F(CfgTest, LoadingTheStoreInstallsIt) {
    // Takes away whatever earlier tests installed, so the accessors can work afterwards only if
    // the load installs the store.
    shellServiceInstall(nullptr);
    ASSERT_EQ(cfgLoad(), 1);
    EXPECT_EQ(cfgSetInt("test.number", 12), 1);
    EXPECT_EQ(cfgGetIntDefault("test.number", 0), 12);
    const char* text = nullptr;
    EXPECT_EQ(cfgSetString("test.text", "abc"), 1);
    ASSERT_EQ(cfgGetString("test.text", &text), 1);
    EXPECT_STREQ(text, "abc");
}

// Completing the store replaces a table key held as another kind; any other key of another kind,
// and a key of a row without a variable, stays as the file has it.
TEST_F(CfgTest, CompletingTheStoreReplacesOnlyTheRowsItStores) {
    write("rorere.xml",
          "<message what=\"0\"><value name=\"app.gammablue\" type=\"string\" value=\"x\"/>"
          "<value name=\"app.fontsize\" type=\"string\" value=\"big\"/>"
          "<value name=\"view.chat.x\" type=\"float\" value=\"1.5\"/></message>");
    write("rorere.cfg", "gammablue 1.75\n");
    // The file lacks the authoritative mark, so the legacy file is read and the store completed
    // from it. app.gammablue has a variable, so its string gives way to the float 1.75; the other
    // two keys are left as they are.
    ASSERT_EQ(cfgLoad(), 1);
    EXPECT_FLOAT_EQ(cfgGetFloatDefault("app.gammablue", 0), 1.75f);
    const char* text = nullptr;
    EXPECT_EQ(cfgGetString("app.fontsize", &text), 1);
    EXPECT_STREQ(text, "big");
    EXPECT_FLOAT_EQ(cfgGetFloatDefault("view.chat.x", 0), 1.5f);
    // Afterwards a key of another kind refuses a value again.
    EXPECT_EQ(cfgSetInt("app.fontsize", 12), 0);
    EXPECT_EQ(cfgSetInt("view.chat.x", 2), 0);
    EXPECT_EQ(cfgSetString("app.gammablue", "y"), 0);
    EXPECT_FLOAT_EQ(cfgGetFloatDefault("app.gammablue", 0), 1.75f);
}
