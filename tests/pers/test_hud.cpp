// HUD modes and keys and the sight figures of the readout.
#include <gtest/gtest.h>

#include <cwchar>

#include "app/core/cfg.h"
#include "imap/src/imap.h"
#include "pers/pers.h"
#include "ui/input.h"

namespace {

// Calls the HUD's key handlers and sight setters and reads the outcome back through the getters.
// The mode, the lock, the two panel switches and the sight figures outlive a single test, so the
// fixture unlocks the HUD and resets the mode first, and tests that flip a panel switch flip it
// back. The key handlers are called directly, then through the input map, and last beside a
// started Lua tutorial whose script logs the events they post.
class Hud : public ::testing::Test {
 protected:
  void SetUp() override {
    persHUDLock(false);
    persHUDResetHUD(0, 771, 0);
  }
  void TearDown() override { persHUDLock(false); }
};

TEST_F(Hud, TheToggleCyclesOffAndOnAndTheResetGivesOne) {
  EXPECT_EQ(persHUDGetMode(), 1);
  // Starting from mode 1, a press gives 0 and the next gives 2, not 1; the release leaves 2 alone
  // and another press gives 0. In this sequence only the reset brings mode 1 back.
  struct Step {
    int (*key)(int, uint32_t, uint32_t);
    int pressed;
    int mode;
  } steps[] = {
      {persHUDToggleHUD, 1, 0}, {persHUDToggleHUD, 1, 2}, {persHUDToggleHUD, 0, 2},
      {persHUDToggleHUD, 1, 0}, {persHUDResetHUD, 0, 1},  // the reset acts on release too
      {persHUDResetHUD, 1, 1},
  };
  for (const Step& s : steps) {
    // The reset handler gets 770 here too, though other calls pass it 771: the function called
    // decides the effect, not the code.
    EXPECT_EQ(s.key(s.pressed, 770, 0), 0);
    EXPECT_EQ(persHUDGetMode(), s.mode);
  }
  // The mode is kept in the settings store.
  int stored = -1;
  ASSERT_EQ(cfgGetByIndex(cfgFindSettingIndex("app.hudvisible"), &stored, true), 1);
  EXPECT_EQ(stored, 1);
}

TEST_F(Hud, TheKeysReachTheHudThroughTheInputMap) {
  imapInit();
  for (uint32_t code : {IMAP_SHOW_INFO, IMAP_MOM_TOGGLE_HUD, IMAP_MOM_RESET_HUD, IMAP_SHOW_STATS})
    imapRegisterFunction(code, 0);
  persHUDBindKeys();
  // The fixture does not set these two switches, so the checks compare with their state on entry
  // instead of a fixed value.
  const bool info = persHUDGameInfoShown(), readout = persHUDReadoutShown();
  imapCallFunction(IMAP_SHOW_INFO, 1);
  imapCallFunction(IMAP_SHOW_STATS, 1);
  imapCallFunction(IMAP_MOM_TOGGLE_HUD, 1);
  EXPECT_NE(persHUDGameInfoShown(), info);
  EXPECT_NE(persHUDReadoutShown(), readout);
  EXPECT_EQ(persHUDGetMode(), 0);
  // The value 0 is a release; the mode going from 0 to 1 shows that the map passes releases on as
  // well.
  imapCallFunction(IMAP_MOM_RESET_HUD, 0);
  EXPECT_EQ(persHUDGetMode(), 1);
  imapCallFunction(IMAP_SHOW_INFO, 1);
  imapCallFunction(IMAP_SHOW_STATS, 1);
  imapShutdown();
}

TEST_F(Hud, ALockedHudIgnoresItsToggleButNotTheOthers) {
  persHUDLock(true);
  persHUDToggleHUD(1, 770, 0);
  EXPECT_EQ(persHUDGetMode(), 1);
  const bool info = persHUDGameInfoShown(), readout = persHUDReadoutShown();
  persHUDToggleGameInfo(1, 773, 0);
  persHUDToggleReadout(1, 774, 0);
  EXPECT_NE(persHUDGameInfoShown(), info);
  EXPECT_NE(persHUDReadoutShown(), readout);
  // If a release flipped the switches too, they would be back at their entry values and the next
  // two checks would fail.
  persHUDToggleGameInfo(0, 773, 0);
  persHUDToggleReadout(0, 774, 0);
  EXPECT_NE(persHUDGameInfoShown(), info);
  EXPECT_NE(persHUDReadoutShown(), readout);
  persHUDToggleGameInfo(1, 773, 0);
  persHUDToggleReadout(1, 774, 0);
  persHUDLock(false);
  // The same press that did nothing under the lock now takes mode 1 to 0.
  persHUDToggleHUD(1, 770, 0);
  EXPECT_EQ(persHUDGetMode(), 0);
}

TEST_F(Hud, SightFiguresLastOneFrame) {
  persReadoutSetRange(850.0f);
  EXPECT_EQ(persGetReadout().mode, 1);
  EXPECT_EQ(persGetReadout().range, 850.0f);
  persReadoutReset();
  EXPECT_EQ(persGetReadout().mode, 0);

  // Each setter replaces the mode of the one before without a reset between. The inputs are
  // metric: 1000 m becomes 3281.5 ft, and 100 m/s, about 223.7 mph, prints as 224.
  persReadoutSetFlightImperial(1000.0f, 100.0f);
  EXPECT_EQ(persGetReadout().mode, 2);
  EXPECT_NEAR(persGetReadout().altitude, 3281.5f, 0.01f);
  EXPECT_STREQ(persGetReadout().tas, L"TAS: 224mph");
  persReadoutSetFlightMetric(1000.0f, 100.0f);
  EXPECT_EQ(persGetReadout().mode, 3);
  EXPECT_EQ(persGetReadout().altitude, 1000.0f);
  EXPECT_STREQ(persGetReadout().tas, L"TAS: 360kph");

  // Angles go in as radians and are kept as signed degrees, so -pi/2 reads -90, not 270. The speed
  // of 10 m/s is kept in knots, 19.44, while the negative control time stays as given.
  EXPECT_EQ(persReadoutSetTorpedo(3.14159265f, -1.5707963f, 2000.0f, 10.0f, 3.0f, 0.0f, 0.5f,
                                  -1.0f, 0),
            1);
  const persReadoutState& r = persGetReadout();
  EXPECT_EQ(r.mode, 4);
  EXPECT_NEAR(r.bearing, 180.0f, 1e-3f);
  EXPECT_NEAR(r.aob, -90.0f, 1e-3f);
  EXPECT_NEAR(r.speed, 19.438462f, 1e-4f);
  EXPECT_EQ(r.range, 2000.0f);
  EXPECT_EQ(r.controlTime, -1.0f);
}

}  // namespace

#include "app/gameloop.h"
#include "lua/lua_fixture.h"
#include "support/uplinks_env.h"

namespace {

// The HUD keys tell a running tutorial which control was used and whether it was pressed.
class HudTutorial : public luatest::LuaHostFixture {
 protected:
  void SetUp() override {
    LuaHostFixture::SetUp();
    gameloopTime = 10000;
    data.write("lua/include/tutorial.lua",
               "game.LoadLib(\"tutorial\")\ntm = tutorial.TutorialManager:GetInstance()\nlog = {}\n");
    // The handler adds one "code=value" entry per input event, so the log keeps both the order and
    // the number of posts.
    data.write("lua/tutorials/test/hud.lua",
               "tm:AddHandler(tutorial.TUT_EVENT_INPUT, \"on_input\")\n"
               "function on_input(h, code, value) log[#log + 1] = code .. \"=\" .. value return 1 end\n");
    ASSERT_EQ(tm->Start("test.hud", nullptr), 0);
    persHUDLock(false);
  }
  void TearDown() override {
    tm->Stop(false);
    tm->Update();
    LuaHostFixture::TearDown();
  }
  std::string log() {
    // The table is joined inside the tutorial's own Lua state, into a global that can then be read
    // by name as one string.
    luaRunText(tm->State(), "joined = table.concat(log, ',')", "log");
    return valueOf(tm->State(), "joined");
  }
  TutorialManager* tm = TutorialManager::GetInstance();
};

TEST_F(HudTutorial, KeysPostTheirCodeAndThePressedFlag) {
  persHUDToggleGameInfo(1, 773, 55);
  persHUDToggleGameInfo(1, 773, 55);
  persHUDToggleReadout(1, 774, 55);
  persHUDToggleReadout(1, 774, 55);
  persHUDResetHUD(0, 771, 55);  // the reset acts on release and says so
  persHUDLock(true);
  persHUDToggleHUD(1, 770, 55);  // a locked toggle posts nothing
  persHUDLock(false);
  // A post from the locked toggle would appear as a sixth entry, 770=1.
  EXPECT_EQ(log(), "773=1,773=1,774=1,774=1,771=0");
}

}  // namespace
