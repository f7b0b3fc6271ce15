// The game table's chat and spawn functions online, against the loopback game and chat host: what
// a script asks for is what the host receives.
#include <gtest/gtest.h>

extern "C" {
#include <lua.h>
}
#include <tolua++.h>

#include <cstring>
#include <string>

#include "../client/test_client_fixture.h"
#include "client/GameClient.h"
#include "client/chat.h"
#include "client/playerservice.h"
#include "lua/lua.h"
#include "rn/rn.h"
#include "ui/chat.h"
#include "veh/vehtype.h"

namespace {

class LuaOnline : public clienttest::HostTest {
 protected:
  void SetUp() override {
    HostTest::SetUp();
    client = GameClient::Instance();
    client->SetNoReconnect(1);
    host.onReceive(CHAT_SERVICE, 202, [this](qx3test::GameHost&, int, ACTION_OBJECT* a) {
      Chat::TextMessage m;
      if (m.packer(0, a) >= 0) chat.push_back(m);
    });
    host.onReceive(PLAYER_SERVICE, 220, [this](qx3test::GameHost&, int, ACTION_OBJECT* a) {
      PlayerWire<PlayerVehicleReport> r;
      if (r.packer(0, a) >= 0) reports.push_back(r);
    });
    host.onReceive(PLAYER_SERVICE, 214, [this](qx3test::GameHost&, int, ACTION_OBJECT*) { ++spawnRequests; });
    ASSERT_EQ(login(*client), 0);
    rnOnline = 1;
    L = luaGetState(false);
    ASSERT_NE(L, nullptr);
    ASSERT_EQ(luaOpenPackages(6, L), 0);  // "vehicle": the type of the vehicle type objects
    type.WeaponSpec = WEAPON_SPEC{1, 2, 3, 4};
  }
  void TearDown() override {
    if (L) luaCloseState(L);
    rnOnline = 0;
    letGo(*client);
    HostTest::TearDown();
  }
  // Runs a chunk with the test's vehicle type as the global `tank`; the global `result` as text.
  std::string run(const std::string& code) {
    tolua_pushusertype(L, &type, "const vehType");
    lua_setglobal(L, "tank");
    EXPECT_TRUE(luaRunText(L, code, "test"));
    lua_getglobal(L, "result");
    const std::string out = lua_isboolean(L, -1) ? (lua_toboolean(L, -1) ? "true" : "false")
                            : lua_isstring(L, -1) ? lua_tostring(L, -1)
                                                  : "nil";
    lua_pop(L, 1);
    return out;
  }

  GameClient* client = nullptr;
  lua_State* L = nullptr;
  vehType type{};
  std::vector<Chat::TextMessage> chat;
  std::vector<PlayerVehicleReport> reports;
  int spawnRequests = 0;
};

TEST_F(LuaOnline, ChatGoesOutOnTheTransmitChannels) {
  EXPECT_EQ(run("result = game.SendChat('hello from a script')"), "hello from a script");
  ASSERT_TRUE(qx3test::GameHost::pumpUntil([&] { return !chat.empty(); }));
  EXPECT_EQ(std::string(chat[0].text, chat[0].length), "hello from a script");
  EXPECT_EQ(chat[0].channel, uint8_t(uiChatTransmitMask()));
  // An empty line sends nothing.
  EXPECT_EQ(run("result = game.SendChat('')"), "");
  qx3test::GameHost::pumpUntil([] { return false; }, 50);
  EXPECT_EQ(chat.size(), 1u);
}

TEST_F(LuaOnline, OnlineTheHostPlacesTheVehicleAtThePosition) {
  // The offline spawn is refused online: the host decides where a vehicle spawns.
  EXPECT_EQ(run("result = game.Spawn(tank)"), "false");
  EXPECT_EQ(run("result = game.SpawnAt(tank, 1500.5, -20.25, 3)"), "true");
  ASSERT_TRUE(qx3test::GameHost::pumpUntil([&] { return !reports.empty(); }));
  const PlayerVehicleReport& r = reports[0];
  EXPECT_EQ(r.given, 1);
  EXPECT_EQ(r.position[0], 1500.5);
  EXPECT_EQ(r.position[1], -20.25);
  EXPECT_EQ(r.position[2], 3.0);
  EXPECT_EQ(r.spec.wType, type.WeaponSpec.wType);
  EXPECT_EQ(std::memcmp(&r.spec, &type.WeaponSpec, sizeof r.spec), 0);
  // Not a vehicle type: nothing asked.
  EXPECT_EQ(run("result = game.SpawnAt('tank', 1, 2, 3)"), "false");
  qx3test::GameHost::pumpUntil([] { return false; }, 50);
  EXPECT_EQ(reports.size(), 1u);
  EXPECT_EQ(spawnRequests, 0);
}

}  // namespace
