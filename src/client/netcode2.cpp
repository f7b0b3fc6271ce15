// The second game channel: its start and stop, the per-frame packet loop, the own-state send,
// the remote calls the server makes, the per-second statistics, the status text and the log.
#include "client/netcode2.h"

#include <algorithm>
#include <chrono>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <memory>
#include <string>
#include <vector>

#include "app/core/cfg.h"
#include "app/core/chatsink.h"
#include "client/gamenet.h"
#include "client/GameClient.h"
#include "client/comm.h"
#include "client/nethandlers.h"
#include "dorv/fields.h"
#include "dorv/names.h"
#include "platform/net/peer.h"

namespace {

// Keeps one UDP connection to the game server in the single Channel g, with the standard
// connection as the fallback. netcode2Start builds the peer and begins connecting, then
// netcode2Update polls it each frame. An accepted connection makes netcode2HandlePacket send the
// greeting, and the server's "grant" call then sets running, which own-state sends and statistics
// require. Remote calls run inside the peer's receive, while connection events go through
// netcode2HandlePacket. A failure only clears the flags there; netcode2HandlePacket sees
// attempting at 0 and calls netcode2Stop, which destroys the peer.
constexpr int kSockets = 10;
constexpr int kPacketsPerUpdate = 32;
constexpr uint64_t kSampleIntervalMs = 1000;
constexpr uint64_t kHistoryMs = 31000;
constexpr size_t kHistoryKeep = 29;
constexpr size_t kNameChars = 20;
constexpr const char* kLineFailed = "[netcode2 connection failed - reverting to standard communications]";
constexpr const char* kLineUnable =
    "[netcode2 unable to connect, please check your firewall - reverting to standard communications]";

// The flags follow one path: netcode2Start sets attempting, the accepted packet sets accepted, and
// onGrant sets running. endConnection and netcode2Stop clear attempting and running together, so
// running does not outlive the attempt. socketIndex and the two Noted flags survive a stop,
// because they carry knowledge from one start to the next.
struct Channel {
  std::unique_ptr<NetPeer> peer;
  uint8_t attempting = 0;
  uint8_t running = 0;
  uint8_t accepted = 0;
  uint8_t failed = 0;
  NetAddress server;
  std::string name;  // the server's address text, the log prefix
  uint32_t values[3] = {};
  Netcode2Key key;  // the server's public key from the activation
  int socketIndex = 0;
  Netcode2Meter meter;
  uint64_t nextSampleMs = 0;
  uint8_t disabledByServerNoted = 0;
  uint8_t blockedLocallyNoted = 0;
};

Channel g;
uint64_t (*gClock)() = nullptr;
uint16_t gPortBase = 27015;
std::string gLogPath = "qx3net.log";

// An installed gClock replaces the monotonic clock here, and netcode2Start hands the same function
// to the peer, so snapshot times and the peer's connection start can be compared.
uint64_t nowMs64()
{
  if (gClock != nullptr)
    return gClock();
  using namespace std::chrono;
  return uint64_t(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

// printf-style formatting; a line is cut at 511 characters.
std::string formatLine(const char* format, va_list args)
{
  char line[512];
  std::vsnprintf(line, sizeof line, format, args);
  return line;
}

// One chat line for the player, to the game's chat.
void chat(const char* format, ...) __attribute__((format(printf, 1, 2)));
void chat(const char* format, ...)
{
  va_list args;
  va_start(args, format);
  const std::string line = formatLine(format, args);
  va_end(args);
  chatTextFull(line.c_str());
}

void logLine(const char* format, ...) __attribute__((format(printf, 1, 2)));
void logLine(const char* format, ...)
{
  va_list args;
  va_start(args, format);
  netcode2Log(formatLine(format, args).c_str());
  va_end(args);
}

void clearStatistics()
{
  g.meter.clear();
  g.nextSampleMs = 0;
}

// Needs the peer and g.server still in place, so callers run it before they reset either, and
// before the meter's maxima are cleared. The statistics text goes straight to netcode2Log because
// formatLine would cut it at 511 characters.
void logStatistics()
{
  logLine("Max bps: %.2f in, %.2f out\n", g.meter.maxIn, g.meter.maxOut);
  NetStatistics s;
  if (g.peer && g.peer->statistics(g.server, &s))
    netcode2Log(("Connection Statistics:\n" + NetPeer::statisticsText(s, 2)).c_str());
}

// The end of a connection: the flags cleared, the history emptied, the failure noted.
void endConnection()
{
  logStatistics();
  g.running = g.accepted = g.attempting = 0;
  g.failed = 1;
  g.meter.clear();
}

// Ends the channel whatever address the packet came from, and tells the player as well as the log.
// lose, by contrast, checks the sender and writes only to the log, so its callers do any chatting.
void fail(const char* text, unsigned code)
{
  chat("[netcode2 connection failed, please check your firewall - reverting to standard network usage]");
  logLine("Failed (%u): %s", code, text);
  endConnection();
}

// Only the server's own connection can be lost.
void lose(const char* text, const NetAddress& from)
{
  if (from != g.server)
    return;
  logLine("Lost: %s", text);
  endConnection();
}

// ---- remote calls from the server ----

void onGrant(const NetAddress& from, const uint8_t*, int)
{
  if (from != g.server || !g.accepted)
    return;
  netcode2Log("Established");
  g.running = 1;
  g.failed = 0;
  g.meter.clear();
}

void onWorldUpdate(const NetAddress& from, const uint8_t* bits, int bitCount)
{
  if (from != g.server || !g.running)
    return;
  // The size is checked before the copy, so an oversized update costs no allocation.
  if (bitCount > DORV_MAX_BITS) {
    logLine("world update of %d bits dropped", bitCount);
    return;
  }
  // DorvBuffer is given writable memory while the received bits are const, hence the copy. Bits
  // round up to whole bytes: 13 bits take (13 + 7) / 8 = 2 bytes.
  std::vector<uint8_t> copy(bits, bits + (bitCount + 7) / 8);
  commProcessPositionUpdates(GameClient::Instance()->GetWorldConnection(), DorvBuffer(copy.data(), bitCount), 0);
}

// Unlike a world update, a notice from the server is taken even before the grant. It is unpacked
// from a private copy, and an empty resupply entry in the handler table drops it.
void onResupply(const NetAddress& from, const uint8_t* bits, int bitCount)
{
  if (from != g.server)
    return;
  std::vector<uint8_t> copy(bits, bits + (bitCount + 7) / 8);
  ACTION_OBJECT action;
  action.buffer = DorvBuffer(copy.data(), bitCount);
  CommResupply notice;
  if (notice.packer(0, &action) < 0) {
    logLine("resupply notice of %d bits dropped", bitCount);
    return;
  }
  const wchar_t* supplier = nameToWide(notice.supplier);
  if (netHandlersService().infantry.resupply != nullptr)
    netHandlersService().infantry.resupply(supplier);
}

bool sendGreeting()
{
  Netcode2Greeting greeting;
  greeting.value1 = g.values[0];
  greeting.value2 = g.values[1];
  greeting.value3 = g.values[2];
  greeting.address = __builtin_bswap32(g.server.ip);
  // Exactly the four 32-bit fields of the greeting; another field needs a larger array.
  uint8_t bytes[16];
  ACTION_OBJECT action;
  action.buffer = DorvBuffer(bytes);
  const int bits = greeting.packer(1, &action);
  return bits > 0 && g.peer->call("grt", bytes, bits, NetPriority::High, NetReliability::ReliableOrdered, 1, g.server,
                                  false);
}

// ---- the packet loop ----

}  // namespace

// Returns false without touching the channel when there is no peer or a timestamped packet is too
// short. Otherwise the result depends on attempting after the switch: an event that ended the
// connection also tears down the peer here.
bool netcode2HandlePacket(const NetPacket& packet)
{
  if (!g.peer)
    return false;
  uint8_t id = packet.id();
  // A timestamped packet carries its real id behind the marker byte and eight bytes of time, at
  // index 9, so it must hold at least 10 bytes.
  if (id == kNetTimestamp) {
    if (packet.data.size() < 10)
      return false;
    id = packet.data[9];
  }
  switch (id) {
    case kNetRemoteCall:
      break;  // its handler ran inside receive()
    case kNetConnectionAccepted:
      g.accepted = 1;
      g.failed = 0;
      // Until this point the 60000 ms timeout from the start configuration applies; an accepted
      // connection gets 45000 ms.
      g.peer->setTimeout(45000, g.server);
      netcode2Log("Opened");
      sendGreeting();
      break;
    case kNetConnectAttemptFailed:
      chat("%s", kLineUnable);
      fail("Attempt failed", id);
      break;
    case kNetNoFreeConnections:
      chat("%s", kLineFailed);
      fail("Server full", id);
      break;
    case kNetDisconnected:
      lose("Closed", packet.from);
      break;
    case kNetConnectionLost:
      if (g.running) {
        chat("%s", kLineFailed);
        lose("CTHL", packet.from);
      } else {
        chat("%s", kLineUnable);
        lose(g.accepted ? "Failed to complete connection" : "Unable to establish connection", packet.from);
      }
      break;
    case kNetKeyMismatch:
    case kNetBanned:
    case kNetInvalidPassword:
      chat("%s", kLineFailed);
      fail(id == kNetKeyMismatch ? "Connection refused" : id == kNetBanned ? "Connection prohibited" : "Invalid login", id);
      break;
    // Fatal only once the channel runs; before the grant it is logged and the attempt goes on.
    case kNetModifiedPacket:
      if (g.running) {
        chat("%s", kLineFailed);
        fail("Invalid connection", id);
      } else {
        netcode2Log("WARNING: Got IMP(23)");
      }
      break;
    default:
      logLine("Unknown bcpacket #%hu", static_cast<unsigned short>(id));
      break;
  }
  // A loss reported for another address leaves attempting set, so the loop carries on. After a
  // real end the peer must go now, and false keeps the caller from using it again.
  if (!g.attempting) {
    netcode2Stop();
    return false;
  }
  return true;
}

namespace {

// Takes one statistics sample while running, at most once a second.
void sampleStatistics()
{
  if (!g.running || !g.peer)
    return;
  const uint64_t now = nowMs64();
  if (now < g.nextSampleMs)
    return;
  // The next time is counted from now, not from the previous due time, so a slow frame causes no
  // burst: due at 6000 but reached at 6400, the next sample is at 7400.
  g.nextSampleMs = now + kSampleIntervalMs;
  NetStatistics s;
  if (g.peer->statistics(g.server, &s))
    g.meter.sample(now, s);
}

bool parseAddress(const char* text, uint32_t* ip)
{
  unsigned a, b, c, d;
  char tail;
  if (text == nullptr || std::sscanf(text, "%u.%u.%u.%u%c", &a, &b, &c, &d, &tail) != 4 || a > 255 || b > 255 ||
      c > 255 || d > 255)
    return false;
  *ip = (a << 24) | (b << 16) | (c << 8) | d;
  return true;
}

}  // namespace

void Netcode2Meter::clear() { *this = Netcode2Meter{}; }

// Rates compare the new counters with the oldest snapshot kept, packet counts with the one just
// before. Example: oldest at 8000 ms, now 10000, bitsSent grown by 61440 gives 2 seconds and an
// outRate of 30720, shown as 30.0 Kbps.
void Netcode2Meter::sample(uint64_t now, const NetStatistics& s)
{
  // std::min makes the age 0 when the oldest snapshot is stamped later than now; the unsigned
  // subtraction would otherwise wrap and discard it.
  while (!history_.empty() && now - std::min(now, history_.front().first) > kHistoryMs)
    history_.pop_front();
  if (history_.size() > kHistoryKeep)
    history_.pop_front();
  // An empty history gets a zero snapshot at the connection's start, so the first sample already
  // has something to compare with and covers everything since then.
  if (history_.empty())
    history_.emplace_back(s.connectionStartMs, NetStatistics{});
  const NetStatistics previous = history_.back().second;
  history_.emplace_back(now, s);
  const auto& [oldestMs, oldest] = history_.front();
  // Counters only grow; a smaller one (a restarted transport) counts as no growth.
  auto growth = [](uint64_t to, uint64_t from) { return to - std::min(to, from); };
  windowSeconds = double(growth(now, oldestMs)) / 1000.0;
  if (history_.size() > 1 && windowSeconds > 0) {
    outRate = double(growth(s.bitsSent, oldest.bitsSent)) / windowSeconds;
    inRate = double(growth(s.bitsReceived, oldest.bitsReceived)) / windowSeconds;
    maxOut = std::max(maxOut, outRate);
    maxIn = std::max(maxIn, inRate);
  } else {
    outRate = inRate = 0;
  }
  packetsIn = growth(s.packetsReceived, previous.packetsReceived);
  packetsOut = growth(s.packetsSent, previous.packetsSent);
  // Loss waits for 30 snapshots. The first sample stores two, so the 29th is the earliest to get
  // here if none has aged out. With a shorter history the last figure stays, or 0 after a clear.
  if (history_.size() > kHistoryKeep) {
    const double resent = double(growth(s.resentBits, oldest.resentBits));
    loss = (resent == 0 || outRate == 0) ? 0 : 100.0 * resent / (resent + outRate);
  }
}

// One field list serves both directions, 0 to read and 1 to write, so the order of these calls is
// the wire layout. The nine words take 288 bits, 36 of the 40 key bytes. Callers treat a negative
// result as failure.
int Netcode2Key::packer(int direction, ACTION_OBJECT* action)
{
  DorvFields f(direction, action);
  f.u32(exponent);
  for (uint32_t& word : modulus)
    f.u32(word);
  return f.position();
}

int Netcode2Greeting::packer(int direction, ACTION_OBJECT* action)
{
  DorvFields f(direction, action);
  f.u32(value1);
  f.u32(value2);
  f.u32(value3);
  f.u32(address);
  return f.position();
}

// Every refusal returns 0 with the old channel already stopped. The checks run before the peer is
// created, so they leave nothing to undo.
int netcode2Start(const char* address, int port, uint32_t value1, uint32_t value2, uint32_t value3,
                  const uint8_t* keyData, size_t keyBytes)
{
  netcode2Stop();
  if (!cfgGetBoolDefault("app.usenetcode2", false)) {
    netcode2Log("netcode2 usage disabled by preferences.");
    return 0;
  }
  if (value1 == 0 || value2 == 0) {
    netcode2Log("netcode2 usage disabled by server.");
    // The player is told once; the note is cleared only when a later start brings non-zero values.
    if (!g.disabledByServerNoted)
      chat("[netcode2 disabled on server]");
    g.disabledByServerNoted = 1;
    return 0;
  }
  g.disabledByServerNoted = 0;
  uint32_t ip = 0;
  if (!parseAddress(address, &ip) || port <= 0 || port > 65535) {
    logLine("server address %s:%d refused.", address ? address : "(none)", port);
    return 0;
  }
  Netcode2Key key;
  uint8_t keyCopy[NETCODE2_KEY_BYTES] = {};
  // Bytes beyond 40 are ignored, and null data counts as zero bits. The bit count comes from the
  // bytes really copied, so the zero padding of keyCopy cannot pass for key data.
  const size_t keyUsed = keyData != nullptr ? std::min(keyBytes, NETCODE2_KEY_BYTES) : 0;
  if (keyUsed > 0)
    std::memcpy(keyCopy, keyData, keyUsed);
  ACTION_OBJECT action;
  action.buffer = DorvBuffer(keyCopy, int32_t(keyUsed * 8));
  if (key.packer(0, &action) < 0) {
    netcode2Log("netcode2 key data missing or short.");
    return 0;
  }

  g.peer = std::make_unique<NetPeer>();
  g.peer->setServerKey(key.exponent, key.modulus);
  g.peer->registerCall("grant", onGrant);
  g.peer->registerCall("wup", onWorldUpdate);
  g.peer->registerCall("ris", onResupply);
  NetPeerConfig config;
  config.maxConnections = 1;
  config.threadSleepMs = 10;
  // One port per socket index, 27015 to 27024 by default. The list must stay kSockets long because
  // g.socketIndex runs over the same range.
  for (int i = 0; i < kSockets; ++i)
    config.localPorts.push_back(gPortBase == 0 ? 0 : uint16_t(gPortBase + i));
  config.mtu = 1400;
  config.timeoutMs = 60000;
  config.clockMs = gClock;
  dorvClockUpdate();
  if (!g.peer->start(config)) {
    netcode2Log("netcode2 peer could not start.");
    g.peer.reset();
    return 0;
  }

  // Set before connecting, since the remote calls and lose compare each sender with g.server. The
  // three values wait here for the greeting.
  g.server = NetAddress{ip, uint16_t(port)};
  g.name.assign(address, std::min(std::strlen(address), kNameChars));
  g.values[0] = value1;
  g.values[1] = value2;
  g.values[2] = value3;
  g.key = key;
  g.attempting = g.running = g.accepted = g.failed = 0;

  // Tries each socket at most once, beginning with the index the previous start ended on, so a
  // socket that worked is tried first next time.
  for (int attempt = 0; attempt < kSockets; ++attempt) {
    if (g.peer->connect(address, uint16_t(port), g.socketIndex)) {
      if (g.failed)
        break;
      g.blockedLocallyNoted = 0;
      g.attempting = 1;
      if (!g.accepted)
        logLine("Opening %s...", g.name.c_str());
      return 1;
    }
    g.socketIndex = (g.socketIndex + 1) % kSockets;
  }
  netcode2Log("Attempt failed - check firewall");
  if (!g.blockedLocallyNoted)
    chat("[UDP connection blocked locally (check firewall port %hu) using standard network communications instead]",
         static_cast<unsigned short>(port));
  g.blockedLocallyNoted = 1;
  netcode2Stop();
  return 0;
}

// Order matters: statistics are logged while the peer and server address exist, then cleared even
// when there is no peer. g.name is kept, so later log lines still carry the last server's address.
void netcode2Stop()
{
  if (g.attempting) {
    netcode2Log("Disconnecting");
    logStatistics();
  }
  clearStatistics();
  if (!g.peer)
    return;
  g.peer->shutdown(250);
  g.attempting = g.running = 0;
  g.server = NetAddress{};
  g.peer.reset();
  g.values[0] = g.values[1] = g.values[2] = 0;
}

void netcode2Update()
{
  NetPacket packet;
  // At most 32 packets are handled per frame; the rest wait for the next one. g.peer is tested on
  // each pass because handling a packet can destroy it.
  for (int i = 0; i < kPacketsPerUpdate && g.peer && g.peer->receive(&packet); ++i)
    if (!netcode2HandlePacket(packet))
      break;
  sampleStatistics();
}

bool netcode2Send(const uint8_t* bytes, int bitCount)
{
  if (!g.running || !g.peer || bytes == nullptr || bitCount <= 0)
    return false;
  return g.peer->call("pdc", bytes, bitCount, NetPriority::Medium, NetReliability::ReliableOrdered, 2, g.server, false);
}

// A record the peer does not take also falls back to the standard connection, not only one sent
// while the channel is down. That path counts in bytes, hence the conversion.
int netcode2SendOwnState(int connection, const uint8_t* bytes, int bitCount)
{
  if (netcode2Send(bytes, bitCount))
    return 1;
  return commSendOwnState(connection, bytes, dorvBitsToBytes(bitCount));
}

const char* netcode2StatusText(bool longForm, char* text1, size_t size1, char* text2, size_t size2)
{
  if (text1 != nullptr && size1 > 0)
    text1[0] = '\0';
  if (text2 != nullptr && size2 > 0)
    text2[0] = '\0';
  if (!cfgGetBoolDefault("app.usenetcode2", false))
    return nullptr;
  if (!g.attempting)
    return "Ping: N/A";
  if (!g.running)
    return "Ping: ...";
  // Must precede latest(), which reads the back of the history and needs at least one snapshot.
  // This text shows between the grant and the first sample.
  if (g.meter.snapshots() == 0)
    return "Ping: ERR";
  if (!longForm)
    return nullptr;
  const NetStatistics& last = g.meter.latest();
  if (text1 != nullptr && size1 > 0)
    std::snprintf(text1, size1, "Ping: %u(%u)ms", last.lastPingMs, last.averagePingMs);
  if (text2 != nullptr && size2 > 0) {
    // From 5 percent loss the warning takes the place of the rates.
    if (g.meter.loss >= 5)
      std::snprintf(text2, size2, "PACKET LOSS: %.1f%%", g.meter.loss);
    else
      std::snprintf(text2, size2, "Kbps: %.1f in, %.1f out", g.meter.inRate / 1024, g.meter.outRate / 1024);
  }
  return nullptr;
}

// The file is opened and closed for every line, so what was written stays readable if the game
// ends abruptly. If it cannot be opened, the line is dropped silently.
void netcode2Log(const char* text)
{
  // Dated by the wall clock: the network clock counts from system start.
  char date[64];
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  if (localtime_r(&now, &local) == nullptr || std::strftime(date, sizeof date, "%a %b %d %X %Y", &local) == 0)
    std::snprintf(date, sizeof date, "unknown");
  FILE* f = std::fopen(gLogPath.c_str(), "a");
  if (f == nullptr)
    return;
  std::fprintf(f, "[%s] Netcode2:%s %s\n", date, g.name.c_str(), text != nullptr ? text : "");
  std::fclose(f);
}

size_t netcode2WaitingPackets() { return g.peer ? g.peer->waiting() : 0; }
const Netcode2Meter& netcode2Meter() { return g.meter; }

bool netcode2Running() { return g.running != 0; }
bool netcode2Attempting() { return g.attempting != 0; }

// Statistics use the new clock at once, but the peer receives it only in netcode2Start, so set it
// before starting. The port base is likewise read only there.
void netcode2SetClock(uint64_t (*ms)()) { gClock = ms; }
void netcode2SetLocalPortBase(uint16_t base) { gPortBase = base; }
void netcode2SetLogPath(const char* path) { gLogPath = path != nullptr ? path : "qx3net.log"; }
