// The game client hands what the servers send to the handlers the game's modules registered, and
// drops it, without a fault, where an entry is empty.
#include <gtest/gtest.h>

#include <cwchar>
#include <string>
#include <vector>

#include "app/core/chatsink.h"
#include "app/core/frameclock.h"
#include "client/GameClient.h"
#include "client/nethandlers.h"
#include "client/gamerecords.h"
#include "client/online.h"
#include "client/poscodec.h"
#include "dorv/names.h"

namespace {

// What the recording handlers saw, one line each.
std::vector<std::string> gHandedOff;

void handedOff(const std::string& line) { gHandedOff.push_back(line); }

// The chat sink of the tests: a line's colour and text.
void chatLine(const CHATLINE& line)
{
  const wchar_t* text = line.text ? line.text : L"";
  handedOff("chat " + std::to_string(line.colour) + " " + std::string(text, text + std::wcslen(text)));
}

class NetHandlersTest : public ::testing::Test {
 protected:
  void SetUp() override
  {
    saved = netHandlersService();
    netHandlersService() = NET_HANDLERS_SERVICE{};
    gHandedOff.clear();
    savedSink = chatSetSink(nullptr);
    wasOnline = rnOnline;
    rnOnline = 1;
  }
  void TearDown() override
  {
    netHandlersService() = saved;
    chatSetSink(savedSink);
    rnOnline = wasOnline;
  }
  // Every record below, once.
  void sendAll()
  {
    client.ProcessForcedCellExit(0);
    client.ProcessMobileSpawnUpdate(7);
    client.StatusMessage("loading.network.host");
    client.Reconnected();
    Waypoint report(0, 5, nameEncode("Baker"), 12, 0, 10, 20, 0, "");
    client.ProcessWaypoint(report, 1);
    static VEHICLE_UPDATE_LIST list;
    list = VEHICLE_UPDATE_LIST{};
    list.flags = VUPD_MSG_WORLDTIME;
    list.fogSet = 2;
    list.fogOption = 3;
    client.ProcessUpdateList(list);
    client.ConnectionLost("Game host", 5);
  }
  NET_HANDLERS_SERVICE saved;
  CHATSINK savedSink = nullptr;
  int wasOnline = 0;
  GameClient client;
};

TEST_F(NetHandlersTest, WithoutHandlersEveryRecordIsDroppedQuietly)
{
  sendAll();
  EXPECT_TRUE(gHandedOff.empty());
}

TEST_F(NetHandlersTest, EachRecordReachesTheHandlerItsOwnerRegistered)
{
  NET_HANDLERS_SERVICE& h = netHandlersService();
  h.vehicles.forcedCellExit = [] { handedOff("cell exit"); };
  h.vehicles.mobileSpawnUpdate = [](uint8_t action) { handedOff("mobile spawn " + std::to_string(action)); };
  h.loading.status = [](const char* key) { handedOff(std::string("status ") + key); };
  h.interface.showGameMessage = [](int table, int kind, int number, const wchar_t*, const wchar_t*) {
    handedOff("game message " + std::to_string(table) + " " + std::to_string(kind) + " " + std::to_string(number));
  };
  h.persona.playerReported = [](uint64_t name) { handedOff(std::string("reported ") + nameToNarrow(name)); };
  h.world.worldTimeApplied = [](int fogSet, int fogOption) {
    handedOff("world time " + std::to_string(fogSet) + " " + std::to_string(fogOption));
  };
  chatSetSink(chatLine);
  sendAll();
  const std::vector<std::string> expected = {
      "cell exit",
      "mobile spawn 7",
      "status loading.network.host",
      "game message 3 2 255",
      "reported Baker",
      "world time 2 3",
      "chat 4278255615 Game host: Error #5",
  };
  EXPECT_EQ(gHandedOff, expected);
}

// The client times the update lists it handles for the HUD: the intervals between them, newest
// first, within 199 ms either way.
TEST_F(NetHandlersTest, UpdateListsAreTimedForTheHud)
{
  gcClearUpdateIntervals();
  struct Sample {
    int at;
    int result;
    int newest;
  } samples[] = {
      {1000, 0, 0},  // the first jump is too large
      {1100, 0, 100},
      {1100, 1, 100},  // no time passed
      {1400, 0, 100},  // 300 ms: not stored
      {1450, 0, 50},   // measured from the late one
      {1251, 0, -199},
  };
  for (const Sample& s : samples) {
    EXPECT_EQ(gcSampleUpdateAt(s.at), s.result) << s.at;
    EXPECT_EQ(gcUpdateIntervals()[0], s.newest) << s.at;
  }
  EXPECT_EQ(gcUpdateIntervals()[1], 50);
  EXPECT_EQ(gcUpdateIntervals()[2], 100);
  EXPECT_EQ(gcUpdateIntervals()[3], 0);
  // The history keeps the newest 75: after 100 samples of 20 ms the last one of 7 ms is gone.
  gcSampleUpdateAt(3007);
  for (int i = 1; i <= 100; i++)
    gcSampleUpdateAt(3007 + i * 20);
  EXPECT_EQ(gcUpdateIntervals()[0], 20);
  EXPECT_EQ(gcUpdateIntervals()[GC_UPDATE_INTERVALS - 1], 20);
  // Each update list handled online is a sample at the frame clock's time.
  const int wasTime = gameloopTime;
  gameloopTime = 5000;
  client.ProcessUpdateList(VEHICLE_UPDATE_LIST{});
  gameloopTime = 5040;
  client.ProcessUpdateList(VEHICLE_UPDATE_LIST{});
  gameloopTime = wasTime;
  EXPECT_EQ(gcUpdateIntervals()[0], 40);
  gcClearUpdateIntervals();
}

}  // namespace
