// The optional second game channel: a UDP connection beside the game host's TCP connections that
// carries the player's own vehicle state out and world updates and resupply notices in. The game
// host starts and stops it with the client-control activation (type 1 start, type 2 stop); the
// setting "app.usenetcode2" lets the player refuse it. Whenever the channel is not running the own
// state goes on the standard connection. Its life is logged to "qx3net.log".
// netcode2Update (the per-frame packet loop) is declared in client/gamenet.h.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <utility>

#include "platform/net/peer.h"

struct ACTION_OBJECT;

// Size of the activation's key data: the exponent and eight modulus words, then padding.
constexpr size_t NETCODE2_KEY_BYTES = 40;

// The server's public key as the activation carries it: the exponent, then eight modulus words,
// 32 bits each.
struct Netcode2Key {
  uint32_t exponent = 0;
  uint32_t modulus[8] = {};

  int packer(int direction, ACTION_OBJECT* action);
};

// The greeting call "grt" sent when the connection is accepted: the three activation values and
// the server's IPv4 address with its byte order swapped, 32 bits each.
struct Netcode2Greeting {
  uint32_t value1 = 0;
  uint32_t value2 = 0;
  uint32_t value3 = 0;
  uint32_t address = 0;

  int packer(int direction, ACTION_OBJECT* action);
};

// Stops any channel, then starts a connect attempt to the server (dotted IPv4 text and port) with
// the activation's three channel values and its key data (at least 36 bytes; null or shorter when
// the values say the server has no channel). 1 when a connect attempt is under way, 0 otherwise.
int netcode2Start(const char* address, int port, uint32_t value1, uint32_t value2, uint32_t value3,
                  const uint8_t* keyData, size_t keyBytes);
// Ends the channel (logs the statistics when an attempt or connection existed).
void netcode2Stop();
// Sends the own-vehicle record (`bitCount` bits of `bytes`) over the channel; false when the
// channel is not running, and the caller then uses the standard connection.
bool netcode2Send(const uint8_t* bytes, int bitCount);
// The own-state sender: the channel when it runs, else comm message 34 on `connection`. 1 when the
// channel took the record, otherwise the comm send's result.
int netcode2SendOwnState(int connection, const uint8_t* bytes, int bitCount);
// Status text: null with the setting off, after filling nothing; a fixed text ("Ping: N/A",
// "Ping: ...", "Ping: ERR") while there is nothing to show; otherwise null, with the ping in text1
// and the rate or loss in text2 when `longForm` (both emptied first).
const char* netcode2StatusText(bool longForm, char* text1, size_t size1, char* text2, size_t size2);
// Appends one dated line to the channel's log file.
void netcode2Log(const char* text);

// True while the server has granted the channel.
bool netcode2Running();
// True while a connect attempt or connection exists.
bool netcode2Attempting();

// The channel's per-second statistics: snapshots of the peer's counters keyed by the millisecond
// time they were taken (at most 30, none older than 31 s), the rates over that window with their
// maxima, the packets of the last second and the loss estimate.
class Netcode2Meter {
 public:
  void clear();
  // Adds the counters sampled at `nowMs` and recomputes the rates.
  void sample(uint64_t nowMs, const NetStatistics& stats);
  size_t snapshots() const { return history_.size(); }
  const NetStatistics& latest() const { return history_.back().second; }

  double windowSeconds = 0;
  double inRate = 0, outRate = 0;  // bits per second
  double maxIn = 0, maxOut = 0;
  uint64_t packetsIn = 0, packetsOut = 0;  // during the last second
  double loss = 0;                          // percent

 private:
  std::deque<std::pair<uint64_t, NetStatistics>> history_;
};

// ---- set-up for tools and tests ----
// Handles one packet as the packet loop does; false when the frame's packet handling ends.
bool netcode2HandlePacket(const NetPacket& packet);
// Packets waiting in the channel's peer.
size_t netcode2WaitingPackets();
// The channel's statistics.
const Netcode2Meter& netcode2Meter();
// The millisecond clock of the statistics (null: the monotonic clock).
void netcode2SetClock(uint64_t (*ms)());
// The first of the ten local ports (27015 by default); 0 lets the system choose each port.
void netcode2SetLocalPortBase(uint16_t base);
// Where the log goes ("qx3net.log" in the working folder by default; null restores it).
void netcode2SetLogPath(const char* path);
