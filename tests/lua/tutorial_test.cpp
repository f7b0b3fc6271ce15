// The tutorial manager over a fixture data folder and a controlled frame clock: start and stop,
// event delivery, timed and location handlers, deferred removal and stop, completion masks.
#include <gtest/gtest.h>

extern "C" {
#include <lua.h>
}

#include <cstring>
#include <string>
#include <vector>

#include "app/gameloop.h"
#include "lua/lua.h"
#include "ob/ob.h"
#include "trn/trn.h"
#include "lua_fixture.h"

namespace {

// Stands in the include folder and runs ahead of the tutorial script, which is why the test
// scripts can use `tm` and `note` without loading anything. Handlers leave their trace in the
// global `log`, which the fixture's log() reads back.
const char* kTutorialLib = R"(
game.LoadLib("tutorial")
tm = tutorial.TutorialManager:GetInstance()
log = {}
function note(s) log[#log + 1] = s end
)";

// The tutorial manager's own state runs the scripts: the fixture's `L` stays unset.
class Tutorial : public luatest::LuaHostFixture {
 protected:
  // The clock starts at a fixed 10000, so the due times in the tests can be worked out by hand.
  // The library is written before any Start, which runs it.
  void SetUp() override {
    LuaHostFixture::SetUp();
    gameloopTime = 10000;
    data.write("lua/include/tutorial.lua", kTutorialLib);
  }
  // The manager is one shared instance that outlives the test, and a Start while it runs is only
  // queued. Stop may leave the stop pending, so Update follows to carry it out while the data
  // folder of the base fixture still exists.
  void TearDown() override {
    tm->Stop(false);
    tm->Update();
    tm->SetPositionSource(nullptr);
    LuaHostFixture::TearDown();
  }
  // Starts a tutorial whose script is `body`.
  void start(const std::string& body) {
    data.write("lua/tutorials/test/case.lua", body);
    // The dots of the name become folders: "test.case" runs lua/tutorials/test/case.lua, so the
    // file must be written first. A failed ASSERT leaves only this helper, not the calling test,
    // and needs it to return void.
    ASSERT_EQ(tm->Start("test.case", nullptr), 0);
    ASSERT_TRUE(TutorialManager::IsRunning());
  }
  // The script's log table joined with ",".
  std::string log() {
    // The state belongs to the manager and is null when there is none, so it is asked for on each
    // call instead of being kept.
    lua_State* state = tm->State();
    if (!state)
      return "<no state>";
    // The join runs inside the tutorial's own state and leaves its result in the global `joined`,
    // a name the scripts must not need themselves.
    luaRunText(state, "joined = table.concat(log, ',')", "log");
    return valueOf(state, "joined");
  }
  // Time moves before the update, so the handlers see the new time. frame(0) runs an update
  // without advancing the clock.
  void frame(int ms) {
    gameloopTime += ms;
    tm->Update();
  }

  TutorialManager* tm = TutorialManager::GetInstance();
};

// The handler is registered before its function exists, which works because the function is looked
// up by name when the event fires. With no third argument the handler takes the function's name.
// No frame is needed: the start event has been delivered by the time Start returns.
TEST_F(Tutorial, StartRunsTheScriptsAndPostsStart) {
  start(R"(
tm:AddHandler(tutorial.TUT_EVENT_START, "on_start")
function on_start(h) note("start:" .. h.name .. ":" .. h.eventType) end
)");
  EXPECT_EQ(tm->Current().path, "tutorials/test/case.lua");
  EXPECT_EQ(log(), "start:on_start:2");
}

TEST_F(Tutorial, MissingScriptStopsAtTheNextUpdate) {
  // Start reports success even though the script is missing; the failure shows only in the report
  // and in the pending stop, which the next update carries out.
  ASSERT_EQ(tm->Start("no.such", nullptr), 0);
  EXPECT_TRUE(TutorialManager::IsRunning());
  EXPECT_TRUE(tm->StopPending());
  EXPECT_EQ(reports().back(), "LUA(?): Unable to run lua/tutorials/no/such.lua\n");
  frame(1);
  EXPECT_FALSE(TutorialManager::IsRunning());
}

TEST_F(Tutorial, EventsReachHandlersOfExactlyTheirCodeInNameOrder) {
  start(R"(
tm:AddHandler(tutorial.TUT_EVENT_INPUT, "b_input", "b")
tm:AddHandler(tutorial.TUT_EVENT_INPUT, "a_input", "a")
tm:AddHandler(tutorial.TUTORIAL_UI_EVENTS, "ui_any")
handlers = {}
function a_input(h, code, value) note("a" .. code .. "=" .. value) return 1 end
function b_input(h, code, value) note("b" .. code .. "=" .. value) end
function ui_any() note("ui") end
)");
  // The mask is the OR of the registered codes, but delivery compares codes for equality: "ui_any"
  // is not called for TUT_EVENT_UI_POPUP. Handler "a" runs before "b" although it was added
  // second.
  EXPECT_EQ(tm->EventMask(), uint32_t(TUT_EVENT_INPUT | TUTORIAL_UI_EVENTS));
  tm->PostEvent(TUT_EVENT_INPUT, {518, 1});
  tm->PostEvent(TUT_EVENT_UI_POPUP, {true});
  tm->PostEvent(TUT_EVENT_INPUT, {518, 0});
  // "b" returned nothing: it fired once; "a" returned 1 and stays.
  EXPECT_EQ(log(), "a518=1,b518=1,a518=0");
}

TEST_F(Tutorial, EventValuesAreTyped) {
  start(R"(
tm:AddHandler(tutorial.TUT_EVENT_CHAT, "on_chat")
tm:AddHandler(tutorial.TUT_EVENT_CHANNEL, "on_channel")
tm:AddHandler(tutorial.TUT_EVENT_UI_READY, "on_ready")
tm:AddHandler(tutorial.TUT_EVENT_DIED, "on_died")
function on_chat(h, text) note("chat:" .. text) return 1 end
function on_channel(h, slot, kind) note("ch:" .. slot .. "/" .. kind) return 1 end
function on_ready(h, flag) note("ready:" .. tostring(flag)) return 1 end
function on_died(h, extra) note("died:" .. tostring(extra)) return 1 end
)");
  // Each handler returns 1 to stay registered, so an entry missing from the log later means a
  // dropped event and not a removed handler.
  tm->PostEvent(TUT_EVENT_CHAT, {"hello %s"});
  // The script sees only the low byte of the slot: 0x102 arrives as 2.
  tm->PostEvent(TUT_EVENT_CHANNEL, {0x102, 5});
  tm->PostEvent(TUT_EVENT_UI_READY, {0});
  tm->PostEvent(TUT_EVENT_DIED);
  // Values that do not fit the event's row are dropped.
  tm->PostEvent(TUT_EVENT_CHAT, {3});
  // One value where the event takes two, so the handler is not called at all.
  tm->PostEvent(TUT_EVENT_CHANNEL, {1});
  EXPECT_EQ(log(), "chat:hello %s,ch:2/5,ready:false,died:nil");
}

TEST_F(Tutorial, HitEventsCarryObjectsThatTheirPackagesRead) {
  start(R"(
game.LoadLib("terrain")
game.LoadLib("ob")
tm:AddHandler(tutorial.TUT_EVENT_HIT, "on_hit")
function on_hit(h, record, object, a, b, c)
  note(object.name .. "|" .. object.matname .. "|" .. record:ObjName() .. "|" .. (a + b + c))
  return 1
end
)");
  OBJECT object{};
  std::strcpy(object.name, "wall");
  object.materialName = "brick";
  trnCDTerrainObject record{};  // a terrain record of an object without a model: no model name
  // An object travels as a type name and a bare pointer, and the script can read it because it
  // loaded the packages that bind these types. Delivery finishes inside PostEvent, so locals are
  // enough here.
  tm->PostEvent(TUT_EVENT_HIT, {TutorialValue::Object("trnCDTerrainObject", &record),
                                TutorialValue::Object("OBJECT", &object), 3, 4, 5});
  // The empty model name leaves two bars side by side, and 3 + 4 + 5 gives the 12.
  EXPECT_EQ(log(), "wall|brick||12");
}

TEST_F(Tutorial, MissingFunctionAndErrorsRemoveTheHandler) {
  start(R"(
tm:AddHandler(tutorial.TUT_EVENT_MAP, "nosuch.fn", "missing")
tm:AddHandler(tutorial.TUT_EVENT_MAP, "bad", "zbad")
tm:AddHandler(tutorial.TUT_EVENT_MAP, "good", "zgood")
function bad() error("oops") end
function good(h, code) note("map" .. code) return 1 end
)");
  // By name order "missing" and "zbad" come before "zgood", so the entry "map4" shows that a
  // failed lookup or a script error does not end the delivery to the handlers after it.
  tm->PostEvent(TUT_EVENT_MAP, {TUT_MAP_DRAG});
  frame(60);
  tm->PostEvent(TUT_EVENT_MAP, {TUT_MAP_ZOOMIN});
  EXPECT_EQ(log(), "map4,map2");
  EXPECT_EQ(tm->Handlers().size(), 1u);
  // Neither the failed lookup nor the error message may stay on the Lua stack, or it would grow
  // with each failing handler.
  EXPECT_EQ(lua_gettop(tm->State()), 0);
}

// A timed handler of 2 seconds added at 10000 is due at 12000 and fires at the first 50 ms pass
// at or after that time.
TEST_F(Tutorial, TimedHandlerFiresAtTheFirstPassAfterItsTime) {
  start(R"(
tm:AddTimedHandler("tick", "timer", 2)
function tick() note("tick@" .. game.Frametime()) return 1 end
)");
  frame(0);  // pass at 10000; next at 10050
  for (int t = 10000; t < 12100; t += 30)
    frame(30);
  // Passes run at 10000, 10050 (10050 reached at 10060), ... The first pass at or after 12000.
  std::string first = log().substr(0, log().find(','));
  // Skips the five characters of "tick@" to reach the time.
  int at = std::stoi(first.substr(5));
  EXPECT_GE(at, 12000);
  // The latest time allows for one pass interval of 50 ms and one frame step of 30 ms after the
  // due time.
  EXPECT_LT(at, 12000 + 50 + 30);
  // It fires again two seconds after it last fired, not after its old due time.
  for (int i = 0; i < 80; ++i)
    frame(30);
  // The 80 frames above add 2400 ms to a clock at 12100, which reaches 14500. A first firing
  // before 12080 is due again before 14080, so the second entry must be there.
  size_t comma = log().find(',');
  ASSERT_NE(comma, std::string::npos);
  int second = std::stoi(log().substr(comma + 6));
  EXPECT_GE(second, at + 2000);
}

TEST_F(Tutorial, TimedHandlerExactPassTimes) {
  start(R"(
tm:AddTimedHandler("tick", "timer", 2)
function tick() note("t" .. game.Frametime()) end
)");
  // Frames every 50 ms from 10000: the pass at 12000 fires it once (it returned nothing).
  for (int i = 0; i < 50; ++i)
    frame(i == 0 ? 0 : 50);
  // With 50 ms frames the passes fall exactly on the due time: 12000 is 40 steps after the start,
  // and the clock ends at 10000 + 49 * 50 = 12450.
  EXPECT_EQ(log(), "t12000");
}

TEST_F(Tutorial, LocationHandlerFollowsThePlayer) {
  // Static storage lets the lambda read the array without a capture, so it can be passed as a
  // plain function.
  static double where[3];
  tm->SetPositionSource([](double out[3]) {
    for (int i = 0; i < 3; ++i)
      out[i] = where[i];
    return true;
  });
  where[0] = 1000;
  start(R"(
tm:AddLocationHandler("near", "spot", 0, 0, 0, 100)
function near(h, inside) note(tostring(inside)) return 1 end
)");
  frame(0);
  where[0] = 50;
  frame(50);
  frame(50);
  where[0] = 500;
  frame(50);
  // The first pass reports the state even though the player is outside, at 1000 against a radius
  // of 100. After that only a change calls the handler, so the second frame at 50 adds nothing.
  EXPECT_EQ(log(), "false,true,false");
}

TEST_F(Tutorial, StopInsideAHandlerIsDeferred) {
  start(R"(
tm:AddHandler(tutorial.TUT_EVENT_MAP, "stopper")
tm:AddHandler(tutorial.TUT_EVENT_STOP, "on_stop")
function stopper() note("a" .. tostring(tm:Stop(false))) note("b" .. tostring(tm:Stop())) note("still") end
function on_stop() stop_seen = true end
)");
  tm->PostEvent(TUT_EVENT_MAP, {1});
  EXPECT_TRUE(TutorialManager::IsRunning());
  EXPECT_TRUE(tm->StopPending());
  // Both calls return false and the function still runs to its end. The log is read before the
  // next frame, because that frame ends the tutorial.
  EXPECT_EQ(log(), "afalse,bfalse,still");
  frame(1);
  EXPECT_FALSE(TutorialManager::IsRunning());
  EXPECT_TRUE(tm->Handlers().empty());
}

TEST_F(Tutorial, StartWhileRunningStopsFirstThenStartsTwoUpdatesLater) {
  data.write("lua/tutorials/other.lua", "started_other = true\n");
  start("tm:AddHandler(tutorial.TUT_EVENT_STOP, 'bye')\nfunction bye() note('bye') end\n");
  // A result of 1 means the start is queued behind the running tutorial, where 0 means it was done
  // at once. Given a path, the manager takes the script from there, and "x" is only the name.
  EXPECT_EQ(tm->Start("x", "tutorials/other.lua"), 1);
  lua_State* old = tm->State();
  EXPECT_EQ(old, tm->State());
  frame(1);  // stops the running one
  EXPECT_FALSE(TutorialManager::IsRunning());
  frame(1);  // starts the pending one
  ASSERT_TRUE(TutorialManager::IsRunning());
  EXPECT_EQ(tm->Current().name, "x");
  EXPECT_EQ(tm->Current().path, "tutorials/other.lua");
}

// A handler removed and added again under the same name before the next update survives it;
// without the new registration the update erases it.
TEST_F(Tutorial, RemovedAndReaddedHandlerSurvivesTheUpdate) {
  // The whole script runs within Start, so each removal and new registration happens before the
  // first update.
  start(R"(
function f() note("f") return 1 end
tm:AddHandler(tutorial.TUT_EVENT_MAP, "f", "h")
tm:RemoveHandler("h")
tm:AddHandler(tutorial.TUT_EVENT_MAP, "f", "h")
tm:AddHandler(tutorial.TUT_EVENT_MAP, "f", "gone")
tm:RemoveHandler("gone")
)");
  frame(1);
  ASSERT_EQ(tm->Handlers().size(), 1u);
  EXPECT_EQ(tm->Handlers().begin()->first, "h");
  tm->PostEvent(TUT_EVENT_MAP, {3});
  EXPECT_EQ(log(), "f");
}

TEST_F(Tutorial, HandlerReplacingItselfKeepsTheNewRegistration) {
  start(R"(
function once() note("once") tm:AddHandler(tutorial.TUT_EVENT_MAP, "again", "h") end
function again() note("again") return 1 end
tm:AddHandler(tutorial.TUT_EVENT_MAP, "once", "h")
)");
  // "once" returns nothing, which ends its registration, but by then "h" names the new one, and
  // that must survive. The new handler does not see the event that is being delivered: "again"
  // appears only after the second post.
  tm->PostEvent(TUT_EVENT_MAP, {3});
  frame(1);
  tm->PostEvent(TUT_EVENT_MAP, {3});
  EXPECT_EQ(log(), "once,again");
}

TEST_F(Tutorial, RemoveHandlersInsideAHandlerIsSafe) {
  start(R"(
function clear() note("clear") tm:RemoveHandlers() return 1 end
function later() note("later") return 1 end
tm:AddHandler(tutorial.TUT_EVENT_MAP, "clear", "a")
tm:AddHandler(tutorial.TUT_EVENT_MAP, "later", "b")
)");
  // "b" would be next in name order, yet it is skipped once "clear" has removed it. Returning 1
  // does not keep "a" either, since the explicit removal wins.
  tm->PostEvent(TUT_EVENT_MAP, {3});
  frame(1);
  EXPECT_TRUE(tm->Handlers().empty());
  EXPECT_EQ(log(), "clear");
}

TEST_F(Tutorial, BindingConversions) {
  start(R"(
h = tm:AddHandler(tutorial.TUT_EVENT_DIED, "x")
result1 = h.eventType
h.eventType = -1
result2 = h.eventType
result3 = tm:AddHandler(-1, "y").eventType
result4 = tm:AddHandler(1, "") == nil
result5 = tm:Stop()
result6 = pcall(tm.Start)
ok, err = pcall(tm.AddHandler, tm, 1, "z", "n", "extra")
result7 = err
)");
  lua_State* state = tm->State();
  const char* names[] = {"result1", "result2", "result3", "result4", "result5", "result6"};
  // The two ways to pass -1 differ: assigned to the field it wraps to the unsigned 4294967295,
  // while as an argument of AddHandler it becomes 0. An empty function name yields nil instead of
  // a handler.
  const char* expected[] = {"33554432", "4294967295", "0", "true", "false", "false"};
  for (int i = 0; i < 6; ++i)
    EXPECT_EQ(valueOf(state, names[i]), expected[i]) << names[i];
  const std::string err = valueOf(state, "result7");
  EXPECT_NE(err.find("error in function 'AddHandler'"), std::string::npos) << err;
  // The script's own tm:Stop() left this pending; the lines after it still ran.
  EXPECT_TRUE(tm->StopPending());
}

TEST_F(Tutorial, CompletionMasks) {
  struct Step {
    int lesson;
    bool set;
    bool expect5;
    bool expect63;
  } steps[] = {
      {5, true, true, false},   {63, true, true, true},   {64, true, true, true},
      {-2, false, true, true}, {-1, false, false, false}, {-1, true, true, false},
  };
  // The steps build on each other, so their order matters. Lessons 64 and -2 are out of range and
  // change nothing. Lesson -1 addresses many at once: clearing it clears both 5 and 63, but
  // setting it completes 5 and not 63.
  for (const Step& s : steps) {
    tm->SetComplete("basic.infantry", s.lesson, s.set);
    EXPECT_EQ(tm->IsComplete("basic.infantry", 5), s.expect5) << s.lesson;
    EXPECT_EQ(tm->IsComplete("basic.infantry", 63), s.expect63) << s.lesson;
  }
  EXPECT_FALSE(tm->IsComplete("never.seen", 0));
  EXPECT_FALSE(tm->IsComplete("basic.infantry", 64));
  EXPECT_FALSE(tm->IsComplete("basic.infantry", -1));
  // The second word holds the upper 32 lessons, so its bit 31 is lesson 32 + 31 = 63.
  tm->StoreCompletionMask("stored", 0, 0x80000000u);
  EXPECT_TRUE(tm->IsComplete("stored", 63));
  EXPECT_FALSE(tm->IsComplete("stored", 0));
}

TEST_F(Tutorial, EventsWithoutATutorialAreDropped) {
  EXPECT_FALSE(TutorialManager::IsRunning());
  tm->PostEvent(TUT_EVENT_CHAT, {"x"});
  // The map input call returns 1 even with no tutorial to receive the event.
  EXPECT_EQ(tutorialPostMapInput(1, 518), 1);
  frame(50);
  EXPECT_EQ(tm->Stop(false), 0);
}

}  // namespace
