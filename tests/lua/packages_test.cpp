// The packages "vorn", "cfg", "ui" and "map": constants, conversions of the script's numbers,
// argument errors, printers that print the script's text as text, and calls given nil.
#include <gtest/gtest.h>

#include <tolua++.h>

#include <string>
#include <vector>

#include "app/gameloop.h"
#include "lua/lua.h"
#include "lua/uibind.h"
#include "lua_fixture.h"

namespace {

// The print sink is a plain function with no object to store into, so the captured lines live at
// namespace scope and carry over between tests unless cleared. An entry is the printer's name, a
// colon and the line, as in "chat:%s%n".
std::vector<std::string> printed;
void capturePrint(const char* printer, const char* line) {
  printed.push_back(std::string(printer) + ":" + line);
}

class LuaPackages : public luatest::LuaFixture {
 protected:
  // The sink is in place before the base fixture starts, so lines printed during its setup are
  // captured too.
  void SetUp() override {
    printed.clear();
    uiLuaSetPrintSink(capturePrint);
    LuaFixture::SetUp();
  }
  // Reverse order of SetUp: the sink is removed last, so lines printed while the base fixture
  // tears down are still captured.
  void TearDown() override {
    LuaFixture::TearDown();
    uiLuaSetPrintSink(nullptr);
  }
};

TEST_F(LuaPackages, VornSidesFollowTheCountryTable) {
  eval("game.LoadLib('vorn')");
  struct Case {
    const char* call;
    const char* side;
  } cases[] = {
      {"vorn.vornSide(0)", "0"},        {"vorn.vornSide(1)", "1"},
      {"vorn.vornSide(4)", "2"},        {"vorn.vornSide(7)", "1"},
      {"vorn.vornSide(8)", "3"},        {"vorn.vornSide(9)", "1"},
      {"vorn.vornSide(12)", "3"},       {"vorn.vornSide(-1)", "0"},
      {"vorn.vornSide(2.9)", "1"},      {"vorn.vornSide(1e12)", "3"},
      {"vorn.vornOtherSide(1)", "2"},   {"vorn.vornOtherSide(2)", "1"},
      {"vorn.vornOtherSide(3)", "3"},   {"vorn.vornOtherSide(0)", "0"},
      {"vorn.vornOtherSide(-5)", "0"},  {"vorn.MAX_COUNTRIES", "10"},
      {"vorn.NEUTRAL", "3"},            {"vorn.VORN_RUSSIA", "9"},
  };
  // Numbers off the table still give a side: -1 gives 0, 1e12 gives 3 just as 12 does, and the
  // fraction in 2.9 raises no error.
  for (const Case& c : cases)
    EXPECT_EQ(eval(std::string("result = ") + c.call), c.side) << c.call;
  // The text comparison above would accept the string "0" as well; Lua never treats a string as
  // equal to a number, so this shows that the result is a number.
  EXPECT_EQ(eval("result = vorn.vornSide(-1) == 0"), "true");
}

TEST_F(LuaPackages, WrongArgumentsRaiseTheBindingError) {
  eval("game.LoadLib('vorn') game.LoadLib('ui') game.LoadLib('map')");
  EXPECT_NE(error("vorn.vornSide({})").find("error in function 'vornSide'"), std::string::npos);
  EXPECT_NE(error("vorn.vornSide(1, 2)").find("[no object]"), std::string::npos);
  EXPECT_NE(error("map.uiMapHideIngameMap(3)").find("error in function 'uiMapHideIngameMap'"),
            std::string::npos);
  // error() returns an empty text when the chunk succeeds, so the failure above comes from the
  // argument 3 alone.
  EXPECT_EQ(error("map.uiMapHideIngameMap()"), "");
}

TEST_F(LuaPackages, RunScriptWithAViewAloneRaisesItsArgumentError) {
  // The package has to be loaded before the push below, which looks up the metatable registered
  // under the type name.
  eval("game.LoadLib('ui')");
  kaui::View view;
  // A view object as the binding gives it: through the usertype of the package.
  tolua_pushusertype(L, &view, "kaui::View");
  // Lua holds a bare pointer to the local `view` and does not own it, so no script may use the
  // global once the test body has returned.
  lua_setglobal(L, "view");
  EXPECT_NE(error("ui.uiRunScript(view)").find("error in function 'uiRunScript'"),
            std::string::npos);
  EXPECT_EQ(error("ui.uiRunScript(view, 'x = 1')"), "");
  EXPECT_EQ(error("ui.uiRunScript('x = 1')"), "");
  EXPECT_EQ(eval("result = view:Width()"), "0");
}

TEST_F(LuaPackages, PrintersPrintTheScriptTextLiterally) {
  eval("game.LoadLib('ui')");
  // Used as a printf format, these texts would change: "%%" would shrink to "%" and "%d" would ask
  // for a missing argument.
  eval("ui.uiChatPrintLine('%s%n') ui.uiConsoleprintf('50%% %d') ui.uiGameEvent(3, \"'%s'\")");
  ASSERT_EQ(printed.size(), 3u);
  EXPECT_EQ(printed[0], "chat:%s%n");
  EXPECT_EQ(printed[1], "console:50%% %d");
  // The second argument is pasted into the call as Lua source, so the script supplies the quotes
  // itself.
  EXPECT_EQ(printed[2], "event:game.ongameevent(3, '%s')");
  EXPECT_EQ(eval("result = ui.uiConsoleprintf('x')"), "0");
  EXPECT_EQ(eval("result = ui.SIDE_OPS_CHANNEL"), "13");
}

TEST_F(LuaPackages, ChatLineEchoedByATutorialPrintsLiterally) {
  data.write("lua/include/tutorial.lua", "game.LoadLib('tutorial') game.LoadLib('ui')\n"
                                         "tm = tutorial.TutorialManager:GetInstance()\n");
  data.write("lua/tutorials/test/echo.lua",
             "function on_chat(h, text) ui.uiChatPrintLine(text) end\n"
             "tm:AddHandler(tutorial.TUT_EVENT_CHAT, 'on_chat')\n");
  TutorialManager* tm = TutorialManager::GetInstance();
  ASSERT_EQ(tm->Start("test.echo", nullptr), 0);
  ASSERT_TRUE(TutorialManager::IsRunning());
  // Drops anything printed while the scripts loaded, so the count below belongs to the posted
  // event alone.
  printed.clear();
  tm->PostEvent(TUT_EVENT_CHAT, {"%s%n"});
  ASSERT_EQ(printed.size(), 1u) << (reports().empty() ? "" : reports().back());
  EXPECT_EQ(printed[0], "chat:%s%n");
  tm->Stop(false);
  tm->Update();
}

TEST_F(LuaPackages, MapCallsGivenNilDoNothing) {
  eval("game.LoadLib('map')");
  EXPECT_EQ(error("map.uiMapAddLayer(nil, nil)"), "");
  EXPECT_EQ(error("map.uiMapStratUpdate(nil)"), "");
  EXPECT_EQ(eval("result = map.uiMapFind('nosuch')"), "nil");
  EXPECT_EQ(eval("result = map.uiMapFind(nil)"), "nil");
  EXPECT_EQ(error("map.uiMapAddWaypoint(nil, 1, 2, 3, 4, nil)"), "");
}

TEST_F(LuaPackages, ViewEdgeSettersAndColours) {
  eval("game.LoadLib('ui')");
  kaui::View view;
  view.MoveTo(10, 20);
  view.ResizeTo(100, 50);
  tolua_pushusertype(L, &view, "kaui::View");
  lua_setglobal(L, "view");
  // The view starts at 10 and is 100 wide, so a left edge of 150 lies past its right edge: the
  // width stops at 0 instead of going negative. SetRight(120) then crosses the left edge at 150
  // and pulls it back to 120.
  eval("view:SetLeft(150)");
  EXPECT_EQ(view.X(), 150);
  EXPECT_EQ(view.Width(), 0);
  eval("view:SetRight(120)");
  EXPECT_EQ(view.X(), 120);
  EXPECT_EQ(view.Width(), 0);
  EXPECT_EQ(eval("result = view:IsVisible() ~= nil"), "true");
  // Called through the class table there is no object, and the binding must raise an error rather
  // than call the method.
  EXPECT_NE(error("ui.kaui.View.Width()").find("error in function 'Width'"), std::string::npos);
}

}  // namespace
