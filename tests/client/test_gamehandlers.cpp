// The game client hands what the servers send to the handlers the game's modules registered, and
// drops it, without a fault, where an entry is empty.
#include <gtest/gtest.h>

#include <cwchar>
#include <string>
#include <vector>

#include "client/GameClient.h"
#include "client/gamehandlers.h"
#include "client/gamerecords.h"
#include "client/online.h"
#include "client/poscodec.h"
#include "dorv/names.h"

namespace {

// What the recording handlers saw, one line each.
std::vector<std::string> gHandedOff;

void handedOff(const std::string& line) { gHandedOff.push_back(line); }

// Runs each test against an empty handler table. sendAll drives the same records through the
// client in both tests, so the only difference between them is what has been registered.
class GameClientHandlersTest : public ::testing::Test {
 protected:
  void SetUp() override
  {
    saved = gameClientHandlers();
    // Emptied after the copy is taken, so handlers registered elsewhere in the process cannot
    // answer in these tests.
    gameClientHandlers() = GameClientHandlers{};
    gHandedOff.clear();
    wasOnline = rnOnline;
    rnOnline = 1;
  }
  void TearDown() override
  {
    // The table and the online flag belong to the whole process, so both go back to what SetUp
    // found.
    gameClientHandlers() = saved;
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
    // The list is static and keeps its contents between calls, so it is reset before the fields
    // are set.
    list = VEHICLE_UPDATE_LIST{};
    list.flags = VUPD_MSG_WORLDTIME;
    list.fogSet = 2;
    list.fogOption = 3;
    client.ProcessUpdateList(list);
    client.ConnectionLost("Game host", 5);
  }
  GameClientHandlers saved;
  int wasOnline = 0;
  GameClient client;
};

TEST_F(GameClientHandlersTest, WithoutHandlersEveryRecordIsDroppedQuietly)
{
  sendAll();
  EXPECT_TRUE(gHandedOff.empty());
  EXPECT_EQ(client.MessageLoopForUpdates(), nullptr);
  // Without a handler the text helpers return an empty string and not null, so a caller can use
  // the result without a check.
  EXPECT_STREQ(gcToWide("text"), L"");
  EXPECT_STREQ(gcLocalize("chat.afk"), L"");
}

TEST_F(GameClientHandlersTest, EachRecordReachesTheHandlerItsOwnerRegistered)
{
  GameClientHandlers& h = gameClientHandlers();
  h.forcedCellExit = [] { handedOff("cell exit"); };
  h.mobileSpawnUpdate = [](uint8_t action) { handedOff("mobile spawn " + std::to_string(action)); };
  h.status = [](const char* key) { handedOff(std::string("status ") + key); };
  h.showGameMessage = [](int table, int kind, int number, const wchar_t*, const wchar_t*) {
    handedOff("game message " + std::to_string(table) + " " + std::to_string(kind) + " " + std::to_string(number));
  };
  h.playerReported = [](uint64_t name) { handedOff(std::string("reported ") + nameToNarrow(name)); };
  h.worldTimeApplied = [](int fogSet, int fogOption) {
    handedOff("world time " + std::to_string(fogSet) + " " + std::to_string(fogOption));
  };
  h.updateListDone = [] { handedOff("update list done"); };
  // The buffer is static so that the returned pointer stays valid after the call; the next call
  // overwrites it, so a caller that needs the text longer has to copy it.
  h.toWide = [](const char* text) {
    static std::wstring wide;
    wide.assign(text, text + std::char_traits<char>::length(text));
    return wide.c_str();
  };
  h.printColoredLine = [](int colour, const wchar_t* text) {
    // The colour is printed as unsigned because its top byte is set: 0xFF00FFFF reads as
    // 4278255615 here and would be negative as an int.
    handedOff("coloured " + std::to_string(unsigned(colour)) + " " + std::string(text, text + std::wcslen(text)));
  };
  sendAll();
  // The order is part of the check. The update list accounts for two lines, its world time first
  // and the end of the list after it.
  const std::vector<std::string> expected = {
      "cell exit",
      "mobile spawn 7",
      "status loading.network.host",
      "game message 3 2 255",
      "reported Baker",
      "world time 2 3",
      "update list done",
      "coloured 4278255615 Game host: Error #5",
  };
  EXPECT_EQ(gHandedOff, expected);
}

}  // namespace
