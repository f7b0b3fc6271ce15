// The launcher's settings window with made-up displays and joysticks: the menus, what OK stores
// in the settings store and the user defaults, and the joystick calibration.
#include <filesystem>
#include <fstream>

#include "app/cfgstore.h"
#include "app/launchersettings.h"
#include "app/core/sys.h"
#include "launcher_fixture.h"
#include "window_fakes.h"

using namespace launchertest;

namespace {

std::vector<std::string> titles(const std::vector<PlatMenuItem>& items)
{
    std::vector<std::string> out;
    for (const auto& i : items)
        out.push_back(i.title);
    return out;
}

TEST(LauncherMenuOrder, NumbersCompareByValue)
{
    EXPECT_GT(launcherCompareTitles("1024 x 768", "800 x 600"), 0);
    EXPECT_LT(launcherCompareTitles("640 x 480", "640 x 4800"), 0);
    EXPECT_EQ(launcherCompareTitles("007 Hz", "7 Hz"), 0);
    EXPECT_GT(launcherCompareTitles("Fixed (LCD)", "60 Hz"), 0);
}

class LauncherSettings : public LauncherTest {
protected:
    void SetUp() override
    {
        LauncherTest::SetUp();
        std::string tmpl = std::string(sysPrefsFolder()) + "launchertest.XXXXXX";
        ASSERT_NE(mkdtemp(tmpl.data()), nullptr);
        prefs_ = tmpl;
        cfgSetPrefsSubfolder(std::filesystem::path(prefs_).filename().c_str());
        displays_.modes = {{
            {800, 600, 32, 60},
            {1024, 768, 16, 60},
            {1024, 768, 32, 75},
            {1024, 768, 32, 60},
            {1280, 1024, 32, 0},
            {1600, 1200, 32, 60, false},        // not safe for the hardware
            {720, 480, 32, 60, true, true},     // television output
        }};
        displaySetProvider(&displays_);
        joysticks_.devices.push_back(qx3test::FakeJoystickSource::make(0x046d0001, {0x30, 0x31}, 2, 0));
        joysticks_.devices.back().info.name = "Flight Stick";
        joysticks_.devices.push_back(qx3test::FakeJoystickSource::make(0x054c0002, {0x30}, 4, 1));
        joysticks_.devices.back().info.name = "Pad";
        joystickSetSource(&joysticks_);
    }
    void TearDown() override
    {
        displaySetProvider(nullptr);
        joystickSetSource(nullptr);
        cfgSetPrefsSubfolder(nullptr);
        std::error_code ec;
        std::filesystem::remove_all(prefs_, ec);
        LauncherTest::TearDown();
    }
    std::string prefs_;
    qx3test::FakeDisplayProvider displays_;
    qx3test::FakeJoystickSource joysticks_;
};

TEST_F(LauncherSettings, MenusListEachSizeOnceLargestFirst)
{
    makeLauncher();
    delegate_->openSettings();
    EXPECT_TRUE(view_->settingsShown);
    EXPECT_EQ(titles(view_->popups[PLAT_POPUP_DISPLAY]), std::vector<std::string>{"0 (Main Display)"});
    EXPECT_EQ(titles(view_->popups[PLAT_POPUP_RESOLUTION]),
              (std::vector<std::string>{"1280 x 1024", "1024 x 768", "800 x 600"}));
    // No stored resolution: 800 x 600 at 32 bits is chosen.
    EXPECT_EQ(view_->selected[PLAT_POPUP_RESOLUTION], 2);
    delegate_->setResolutionWidth(1024, 768);
    const auto& depths = view_->popups[PLAT_POPUP_DEPTH];
    ASSERT_EQ(depths.size(), 2u);
    EXPECT_TRUE(depths[0].enabled);
    EXPECT_TRUE(depths[1].enabled);
    delegate_->setBitDepth(32);
    EXPECT_EQ(titles(view_->popups[PLAT_POPUP_REFRESH]), (std::vector<std::string>{"75 Hz", "60 Hz"}));
    delegate_->setResolutionWidth(1280, 1024);
    EXPECT_EQ(titles(view_->popups[PLAT_POPUP_REFRESH]), std::vector<std::string>{"Fixed (LCD)"});
    EXPECT_FALSE(view_->popups[PLAT_POPUP_DEPTH][0].enabled);  // no 16-bit mode at that size
}

TEST_F(LauncherSettings, OkStoresTheChoices)
{
    ASSERT_EQ(cfgLoad(), 1);
    cfgSetString("app.resolution", "1024x768x32x75");
    cfgSave();
    platDefaultsSetInt("joy2", 0x054c0002);
    makeLauncher();
    delegate_->openSettings();
    EXPECT_EQ(view_->popups[PLAT_POPUP_RESOLUTION][size_t(view_->selected[PLAT_POPUP_RESOLUTION])].title, "1024 x 768");
    EXPECT_EQ(view_->popups[PLAT_POPUP_REFRESH][size_t(view_->selected[PLAT_POPUP_REFRESH])].title, "75 Hz");
    EXPECT_EQ(titles(view_->popups[PLAT_POPUP_JOY1]), (std::vector<std::string>{"none", "Flight Stick", "Pad"}));
    EXPECT_EQ(view_->selected[PLAT_POPUP_JOY1 + 1], 2);
    EXPECT_TRUE(view_->calibrateEnabled[2]);
    EXPECT_FALSE(view_->calibrateEnabled[1]);

    view_->selected[PLAT_POPUP_JOY1] = 1;
    delegate_->joyChanged(1);
    EXPECT_EQ(view_->calibrateTitle[1], "Calibrate");
    view_->selected[PLAT_POPUP_JOY1 + 1] = 0;  // "none" for joy2
    delegate_->joyChanged(2);
    EXPECT_FALSE(view_->calibrateEnabled[2]);
    view_->selected[PLAT_POPUP_CONNECTION] = 2;
    delegate_->doOK();
    EXPECT_FALSE(view_->settingsShown);
    EXPECT_STREQ(cfgGetStringDefault("app.resolution", ""), "1024x768x32x75");
    EXPECT_STREQ(cfgGetStringDefault("app.video", ""), "1");
    EXPECT_EQ(cfgGetLongDefault("app.usenetworkroute", -1), 2);
    EXPECT_EQ(platDefaultsGetInt("joy1", -1), 0x046d0001);
    EXPECT_EQ(platDefaultsGetInt("joy2", -1), 0);
    EXPECT_FALSE(platDefaultsHasKey((std::to_string(0x046d0001) + "-0-min").c_str()));
}

// A display whose modes are all 24 bits deep (a virtual X display's): they are millions of
// colours, so a depth and a refresh rate are chosen and OK stores the mode shown, which the
// next start then opens.
TEST_F(LauncherSettings, TwentyFourBitModesCountAsMillionsOfColours)
{
    displays_.modes = {{{1280, 1024, 24, 0}, {1024, 768, 24, 0}}};
    ASSERT_EQ(cfgLoad(), 1);
    makeLauncher();
    delegate_->openSettings();
    delegate_->setResolutionWidth(1280, 1024);
    EXPECT_EQ(view_->popups[PLAT_POPUP_RESOLUTION][size_t(view_->selected[PLAT_POPUP_RESOLUTION])].title,
              "1280 x 1024");
    ASSERT_EQ(view_->popups[PLAT_POPUP_DEPTH].size(), 2u);
    EXPECT_FALSE(view_->popups[PLAT_POPUP_DEPTH][0].enabled);
    EXPECT_TRUE(view_->popups[PLAT_POPUP_DEPTH][1].enabled);
    EXPECT_EQ(titles(view_->popups[PLAT_POPUP_REFRESH]), std::vector<std::string>{"Fixed (LCD)"});
    delegate_->doOK();
    EXPECT_STREQ(cfgGetStringDefault("app.resolution", ""), "1280x1024x24x0");
}

TEST_F(LauncherSettings, CalibrationKeepsTheRangeSeenOnlyWhenConfirmed)
{
    makeLauncher();
    delegate_->openSettings();
    view_->selected[PLAT_POPUP_JOY1] = 1;
    delegate_->joyChanged(1);
    const std::string id = std::to_string(0x046d0001);

    // Cancelled: nothing is stored.
    delegate_->doCalibrate(1);
    EXPECT_NE(view_->sheetMessage.find("\"Flight Stick\""), std::string::npos) << view_->sheetMessage;
    EXPECT_NE(delegate_->hidTimer, 0);
    joysticks_.devices[0].values[0] = -500;
    delegate_->hidUpdate();
    delegate_->calibrationEnd(1, false);
    EXPECT_EQ(delegate_->hidTimer, 0);
    EXPECT_EQ(view_->calibrateTitle[1], "Calibrate");

    // Confirmed: the widened range of each axis is stored with the OK.
    delegate_->doCalibrate(1);
    joysticks_.devices[0].values = {700, -20, 0, 0};
    delegate_->hidUpdate();
    delegate_->calibrationEnd(1, true);
    EXPECT_EQ(view_->calibrateTitle[1], "Re-Calibrate");
    delegate_->doOK();
    EXPECT_EQ(platDefaultsGetInt(id.c_str(), 0), 1);
    EXPECT_EQ(platDefaultsGetInt((id + "-0-min").c_str(), 0), -500);
    EXPECT_EQ(platDefaultsGetInt((id + "-0-max").c_str(), 0), 700);
    EXPECT_EQ(platDefaultsGetInt((id + "-1-min").c_str(), 1), -20);
    EXPECT_FALSE(platDefaultsHasKey((id + "-2-min").c_str()));  // a button, not an axis
}

TEST_F(LauncherSettings, CancelReloadsTheStore)
{
    makeLauncher();
    delegate_->openSettings();
    cfgSetString("app.video", "7");
    delegate_->doCancel();
    EXPECT_FALSE(view_->settingsShown);
    EXPECT_STRNE(cfgGetStringDefault("app.video", ""), "7");
}

// The window opens the joysticks to list and calibrate them, and closes them again when it
// closes (OK or Cancel), so opening it again does not pile up open devices.
TEST_F(LauncherSettings, JoysticksAreOpenOnlyWhileTheWindowIsOpen)
{
    makeLauncher();
    for (int round = 0; round < 4; ++round) {
        delegate_->openSettings();
        EXPECT_EQ(joysticks_.openedIndex.size(), 2u) << "round " << round;
        if (round == 1)
            delegate_->doCalibrate(1);
        if (round % 2)
            delegate_->doOK();
        else
            delegate_->doCancel();
        EXPECT_TRUE(joysticks_.openedIndex.empty()) << "round " << round;
        EXPECT_EQ(delegate_->hidTimer, 0) << "no calibration reads closed devices";
    }
    // Opened again while open: the earlier devices are closed first.
    delegate_->openSettings();
    delegate_->openSettings();
    EXPECT_EQ(joysticks_.openedIndex.size(), 2u);
    delegate_->doCancel();
}

TEST_F(LauncherSettings, ResetRemovesOnlyTheSettingsFiles)
{
    makeLauncher();
    const std::string folder = prefs_ + "/";
    for (const char* name : {"rorere.cfg", "rorere.xml", "keys.map"})
        std::ofstream(folder + name) << "x";
    delegate_->resetSettings();
    EXPECT_FALSE(std::filesystem::exists(folder + "rorere.cfg"));
    EXPECT_FALSE(std::filesystem::exists(folder + "rorere.xml"));
    EXPECT_TRUE(std::filesystem::exists(folder + "keys.map"));
    delegate_->resetSettings();  // already gone: nothing happens
}

TEST_F(LauncherSettings, ServerAndPagesComeFromTheSettingsStore)
{
    ASSERT_EQ(cfgLoad(), 1);
    // A launcher set up as the program does, without the test's server address.
    auto setUp = [](QX3AppDelegate& d) {
        auto view = std::make_unique<FakeView>();
        FakeView* shown = view.get();
        d.view = std::move(view);
        d.statusPauseSeconds = 0.0;
        d.setUpLauncher();
        return shown;
    };
    {
        QX3AppDelegate d;
        FakeView* view = setUp(d);
        EXPECT_EQ(d.authPort, 27015);
        EXPECT_FALSE(d.authServer.empty());
        EXPECT_EQ(view->page.rfind("https://", 0), 0u) << view->page;
    }
    ASSERT_EQ(cfgSetString("launcher.authserver", "auth.example.test"), 1);
    ASSERT_EQ(cfgSetString("launcher.homepage", "https://home.example.test/"), 1);
    ASSERT_EQ(cfgSetString("launcher.trainingpage", "https://train.example.test/"), 1);
    QX3AppDelegate d;
    FakeView* view = setUp(d);
    EXPECT_EQ(d.authServer, "auth.example.test");
    EXPECT_EQ(view->page, "https://home.example.test/");
    d.goOGM();
    EXPECT_EQ(view->page, "https://train.example.test/");
    d.goHome();
    EXPECT_EQ(view->page, "https://home.example.test/");
}

}  // namespace

// The size the game opens its window at is the one the menu shows, also where the display has no
// mode of that size (the first start's 800 x 600 window on a 1280 x 1024 desktop, a stored mode of
// three fields): OK then keeps it.
TEST_F(LauncherSettings, TheMenuShowsTheSizeTheWindowOpensAt)
{
    const struct {
        const char* stored;  // nullptr: none
        const char* shown;
        const char* kept;
    } cases[] = {
        {nullptr, "800 x 600", "800x600x32x0"},
        {"1152x864x32", "1152 x 864", "1152x864x32x0"},
        {"1024x768x24x0", "1024 x 768", "1024x768x24x0"},
    };
    displays_.modes = {{{1280, 1024, 24, 0}, {1024, 768, 24, 0}}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.stored ? c.stored : "none");
        ASSERT_EQ(cfgLoad(), 1);
        if (c.stored) {
            cfgSetString("app.resolution", c.stored);
            cfgSave();
        }
        makeLauncher();
        delegate_->openSettings();
        const auto& sizes = view_->popups[PLAT_POPUP_RESOLUTION];
        ASSERT_GE(view_->selected[PLAT_POPUP_RESOLUTION], 0);
        EXPECT_EQ(sizes[size_t(view_->selected[PLAT_POPUP_RESOLUTION])].title, c.shown);
        EXPECT_EQ(titles(sizes).front(), "1280 x 1024") << "the display's sizes are still offered";
        delegate_->doOK();
        EXPECT_STREQ(cfgGetStringDefault("app.resolution", ""), c.kept);
    }
}
