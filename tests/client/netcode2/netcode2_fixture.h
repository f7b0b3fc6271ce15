// Set-up of the second channel's tests: a settings store of the test's own, the channel's log in
// a temporary folder, the player's chat lines and resupply notices recorded, an injected clock,
// and a loopback server peer on 127.0.0.1 with a port the system chose.
#pragma once

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "app/cfgstore.h"
#include "app/core/chatsink.h"
#include "client/gamenet.h"
#include "app/core/sys.h"
#include "client/nethandlers.h"
#include "client/netcode2.h"
#include "client/poscodec.h"
#include "dorv/names.h"
#include "platform/net/peer.h"
#include "support/tempdir.h"

namespace nc2test {

inline std::vector<std::string> gChat;
inline std::vector<std::wstring> gResupplies;
inline uint64_t gNow = 0;

inline void recordChat(const CHATLINE& line) { gChat.emplace_back(line.utf8 != nullptr ? line.utf8 : ""); }
inline void recordResupply(const wchar_t* who) { gResupplies.emplace_back(who != nullptr ? who : L""); }
inline uint64_t testClock() { return gNow; }

// A key as the activation carries it.
inline std::vector<uint8_t> keyBytes(uint32_t exponent, uint32_t firstWord)
{
  Netcode2Key key;
  key.exponent = exponent;
  for (int i = 0; i < 8; ++i)
    key.modulus[i] = firstWord + uint32_t(i);
  std::vector<uint8_t> bytes(NETCODE2_KEY_BYTES);
  ACTION_OBJECT a;
  a.buffer = DorvBuffer(bytes.data(), int32_t(bytes.size() * 8));
  key.packer(1, &a);
  return bytes;
}

// An own state encoded as the vehicle code does; its bit length.
inline int ownState(uint8_t (&staging)[VUPD_OWNSTATE_BYTES], int32_t x)
{
  VEHICLE_UPDATE_HEADER own;
  std::memset(&own, 0, sizeof own);
  own.flags = VUPD_WEAPONS_LOW | VUPD_MOTION;
  own.relative[0] = x;
  own.relative[1] = 20000;
  own.relative[2] = 3000;
  return vupdEncodeOwnState(1, DorvBuffer(staging), 0, &own);
}

// The server's side of the channel: a listening peer that records the calls it gets.
struct ServerPeer {
  NetPeer peer;
  std::vector<NetAddress> incoming;
  std::vector<std::vector<uint8_t>> ownStates;  // "pdc" bits
  std::vector<int> ownStateBits;
  std::vector<Netcode2Greeting> greetings;
  NetAddress client;

  explicit ServerPeer(const Netcode2Key* ownKey = nullptr, int maxConnections = 4)
  {
    if (ownKey != nullptr)
      peer.setOwnKey(ownKey->exponent, ownKey->modulus);
    peer.registerCall("pdc", [this](const NetAddress&, const uint8_t* bits, int n) {
      ownStates.emplace_back(bits, bits + (n + 7) / 8);
      ownStateBits.push_back(n);
    });
    peer.registerCall("grt", [this](const NetAddress&, const uint8_t* bits, int n) {
      std::vector<uint8_t> copy(bits, bits + (n + 7) / 8);
      ACTION_OBJECT a;
      a.buffer = DorvBuffer(copy.data(), n);
      Netcode2Greeting g;
      if (g.packer(0, &a) == n)
        greetings.push_back(g);
    });
    NetPeerConfig config;
    config.listen = true;
    config.maxConnections = maxConnections;
    config.clockMs = testClock;
    started = peer.start(config);
  }
  uint16_t port() const { return peer.boundAddress().port; }
  // Takes what arrived (running the call handlers).
  void pump(int waitMs = 1)
  {
    NetPacket p;
    while (peer.waitReceive(&p, waitMs)) {
      waitMs = 0;
      if (p.id() == kNetIncomingConnection) {
        incoming.push_back(p.from);
        client = p.from;
      }
    }
  }
  bool toClient(const char* name, const uint8_t* bits, int n, uint8_t channel = 2)
  {
    return peer.call(name, bits, n, NetPriority::High, NetReliability::ReliableOrdered, channel, client, false);
  }
  bool started = false;
};

// Runs the channel's frame update and the server until `done`, for at most about five seconds.
inline bool runUntil(ServerPeer* server, const std::function<bool()>& done)
{
  for (int i = 0; i < 2500; ++i) {
    netcode2Update();
    if (server != nullptr)
      server->pump(2);
    if (done())
      return true;
  }
  return false;
}

// The settings store, log, sinks and clock of one test.
struct ChannelEnv {
  void setUp()
  {
    std::string tmpl = std::string(sysPrefsFolder()) + "nc2test.XXXXXX";
    std::filesystem::create_directories(sysPrefsFolder());
    ASSERT_NE(mkdtemp(tmpl.data()), nullptr);
    prefs = tmpl;
    cfgSetPrefsSubfolder(std::filesystem::path(prefs).filename().c_str());
    ASSERT_EQ(cfgLoad(), 1);
    gChat.clear();
    gResupplies.clear();
    gNow = 100000;
    savedChat = chatSetSink(recordChat);
    savedResupply = netHandlersService().infantry.resupply;
    netHandlersService().infantry.resupply = recordResupply;
    netcode2SetClock(testClock);
    netcode2SetLocalPortBase(0);
    netcode2SetLogPath(dir.file("qx3net.log").c_str());
  }
  void tearDown()
  {
    netcode2Stop();
    chatSetSink(savedChat);
    netHandlersService().infantry.resupply = savedResupply;
    netcode2SetClock(nullptr);
    netcode2SetLocalPortBase(27015);
    netcode2SetLogPath(nullptr);
    cfgSetPrefsSubfolder(nullptr);
    std::error_code ec;
    std::filesystem::remove_all(prefs, ec);
  }
  std::string log() const
  {
    std::ifstream in(dir.file("qx3net.log"));
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
  }

  qx3test::TempDir dir;
  std::string prefs;
  CHATSINK savedChat = nullptr;
  void (*savedResupply)(const wchar_t*) = nullptr;
};

inline void enable(bool on) { ASSERT_EQ(cfgSetBool("app.usenetcode2", on), 1); }

// Starts the channel to `server` with values 5, 6, 7 and waits for the connection (and the grant
// when asked).
inline void connectChannel(ServerPeer& server, bool grant)
{
  ASSERT_TRUE(server.started);
  const std::vector<uint8_t> key = keyBytes(65537, 0x1000);
  ASSERT_EQ(netcode2Start("127.0.0.1", server.port(), 5, 6, 7, key.data(), key.size()), 1);
  ASSERT_TRUE(runUntil(&server, [&] { return server.greetings.size() == 1; }));
  if (grant) {
    ASSERT_TRUE(server.toClient("grant", nullptr, 0));
    ASSERT_TRUE(runUntil(&server, [] { return netcode2Running(); }));
  }
}

class Netcode2Test : public ::testing::Test {
 protected:
  void SetUp() override { env_.setUp(); }
  void TearDown() override { env_.tearDown(); }
  std::string log() const { return env_.log(); }
  void connect(ServerPeer& server, bool grant) { connectChannel(server, grant); }

  ChannelEnv env_;
};

}  // namespace nc2test
