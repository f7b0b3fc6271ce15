// The hostile mode's records (see hostile.h). Each is logged with what was wrong with it.
#include "hostile.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "client/chat.h"
#include "client/comm.h"
#include "client/poscodec.h"
#include "client/sto.h"
#include "dorv/bitpack.h"
#include "support/gamehost.h"
#include "support/posfixture.h"

namespace hostile {

namespace {

// Sends malformed records to the connected clients on a timer. tick turns one running step counter
// into a record kind, which sendGame sends to the game connections and sendChat to the chat
// connections. Some records are well-formed lists that are then damaged, some hold impossible
// values, and others are random bytes. The gap, the last send time, the step and the random
// generator are shared by both services without a lock, so the calls belong on one thread.
int64_t gGapMs = 250;
constexpr uint8_t kPositions = 35, kHit = 43, kChatLine = 203, kObjects = 244;

// Every random choice draws from this one generator, so a run repeats only when the same
// connections get the same steps in the same order.
std::mt19937 gRandom(20261214);  // a fixed seed: a run can be repeated
int64_t gLast = 0;
int gStep = 0;
int gSent = 0;

// Gives 1 to most bytes, so a caller may write to the first one; most is the divisor and must not
// be 0.
std::vector<uint8_t> randomBytes(size_t most)
{
  std::vector<uint8_t> bytes(1 + gRandom() % most);
  for (uint8_t& b : bytes) b = uint8_t(gRandom());
  return bytes;
}

void note(const char* what, int endpoint)
{
  ++gSent;
  std::printf("[testhost] hostile: %s on connection %d\n", what, endpoint);
  std::fflush(stdout);
}

// One position-list entry of a tank at a position (cm, the z offset included) with an identity.
VEHICLE_UPDATE_HEADER entry(uint32_t handle, WEAPON_SPEC spec, uint8_t country, int32_t x, int32_t y, int32_t z)
{
  VEHICLE_UPDATE_HEADER e;
  std::memset(&e, 0, sizeof e);
  e.handle = handle;
  e.flags = VUPD_MOTION | VUPD_IDENTITY;
  e.spec = spec;
  e.country = country;
  std::snprintf(e.name, sizeof e.name, "%s", "Rogue");
  e.rank = 5;
  e.absolute[0] = e.relative[0] = x;
  e.absolute[1] = e.relative[1] = y;
  // Heights carry a 2000 m offset: the 215000 cm used below is 2150 m, an altitude of 150 m.
  e.absolute[2] = e.relative[2] = z;
  e.timeStamp = e.timeStampCopy = uint16_t(gRandom());
  return e;
}

std::vector<uint8_t> positionList(const VEHICLE_UPDATE_HEADER& e)
{
  qx3test::UpdateListWriter w;
  w.mode = 0;
  w.entries.push_back(e);
  std::vector<uint8_t> bytes(1586);
  const int bits = w.write(bytes.data(), int(bytes.size()));
  // The writer reports bits, rounded up here to whole bytes: 9 bits take 2. A result of 0 or less
  // gives an empty list.
  bytes.resize(bits > 0 ? size_t((bits + 7) / 8) : 0);
  return bytes;
}

// The game host's bad records, one kind after the other.
void sendGame(qx3test::GameHost& host, int endpoint, int kind)
{
  const WEAPON_SPEC tank{4, 2, 2, 1};  // the demo's German tank
  constexpr int32_t kEdge = std::numeric_limits<int32_t>::max();
  switch (kind) {
    case 0:
      host.sendBytes(endpoint, COMM_SERVICE, kPositions, randomBytes(200));
      note("position list of random bytes", endpoint);
      break;
    case 1: {
      std::vector<uint8_t> good = positionList(entry(7001, tank, 4, 16800000, 301500000, 215000));
      good.resize(good.size() / 2);
      host.sendBytes(endpoint, COMM_SERVICE, kPositions, good);
      note("position list cut in half", endpoint);
      break;
    }
    case 2: {
      std::vector<uint8_t> good = positionList(entry(7002, tank, 4, 16800000, 301500000, 215000));
      // Flips up to eight bits, as a bit drawn twice returns to its old value. The empty check
      // keeps the remainder from dividing by zero.
      for (int i = 0; i < 8 && !good.empty(); ++i) good[gRandom() % good.size()] ^= uint8_t(1u << (gRandom() % 8));
      host.sendBytes(endpoint, COMM_SERVICE, kPositions, good);
      note("position list with flipped bits", endpoint);
      break;
    }
    case 3:
      // The identity's country travels in its type.
      host.sendBytes(endpoint, COMM_SERVICE, kPositions,
                     positionList(entry(7003, WEAPON_SPEC{11, 2, 2, 1}, 11, 16800000, 301500000, 215000)));
      note("vehicle of country 11", endpoint);
      break;
    case 4:
      host.sendBytes(endpoint, COMM_SERVICE, kPositions,
                     positionList(entry(7004, WEAPON_SPEC{4, 2, 15, 31}, 4, 16800000, 301500000, 215000)));
      note("vehicle of an unknown type", endpoint);
      break;
    case 5:
      // The largest int32 is 2147483647 and its negative still fits, so the sign change does not
      // overflow.
      host.sendBytes(endpoint, COMM_SERVICE, kPositions, positionList(entry(7005, tank, 4, kEdge, -kEdge, kEdge)));
      note("vehicle at the edge of the coordinate range", endpoint);
      break;
    default: {
      // A hit whose count lies beyond the record's 16 slots, from and on vehicles nobody has.
      int32_t value = 1;
      uint32_t from = 424242, on = 434343;
      uint8_t count = 200;
      // Each call packs where the last one ended, and a negative result is passed through to the
      // end. The fields take 32 + 32 + 32 + 8 = 104 bits, and no slot follows the count.
      host.send(endpoint, COMM_SERVICE, kHit, [&](ACTION_OBJECT* a) {
        int at = dorvPackInt32(1, a->buffer, a->position, &value, 32);
        at = at < 0 ? at : dorvPackU32(1, a->buffer, at, &from, 32);
        at = at < 0 ? at : dorvPackU32(1, a->buffer, at, &on, 32);
        return at < 0 ? at : dorvPackU8(1, a->buffer, at, &count, 8);
      });
      note("vehicle hit with 200 hits", endpoint);
      break;
    }
  }
}

// The chat host's bad records.
void sendChat(qx3test::GameHost& host, int endpoint, int kind)
{
  switch (kind) {
    case 0:
      host.sendBytes(endpoint, CHAT_SERVICE, kChatLine, randomBytes(120));
      note("chat line of random bytes", endpoint);
      break;
    case 1: {
      // A line that says it is 511 characters long and brings 20 without an end.
      uint32_t length = 511;
      uint8_t colour = 1, icon = 0;
      uint64_t sender = 0;
      host.send(endpoint, CHAT_SERVICE, kChatLine, [&](ACTION_OBJECT* a) {
        // Nine bits hold at most 511, so this is the longest length the field can state. It
        // promises 4088 bits of text, and 160 follow.
        int at = dorvPackU32(1, a->buffer, a->position, &length, 9);
        at = at < 0 ? at : dorvPackU8(1, a->buffer, at, &colour, 6);
        for (int i = 0; at >= 0 && i < 6; ++i) at = dorvPackU8(1, a->buffer, at, &icon, 6);
        at = at < 0 ? at : dorvPackU64(1, a->buffer, at, &sender, 64);
        for (int i = 0; at >= 0 && i < 20; ++i) {
          uint8_t c = 'A';
          at = dorvPackU8(1, a->buffer, at, &c, 8);
        }
        return at;
      });
      note("chat line longer than its bytes", endpoint);
      break;
    }
    case 2: {
      std::vector<uint8_t> bytes = randomBytes(60);
      bytes[0] = uint8_t(1 + gRandom() % 8);  // a count of objects that are not there
      host.sendBytes(endpoint, CHAT_SERVICE, kObjects, bytes);
      note("fired objects of random bytes", endpoint);
      break;
    }
    default: {
      // Ordnance of an ammunition no table has, at a position and speed that are not numbers.
      const double nan = std::numeric_limits<double>::quiet_NaN();
      const float inf = std::numeric_limits<float>::infinity();
      OrdnanceSTO object(0xFFFF, 1, WorldPosition_m{nan, nan, nan}, STOFloat3{inf, -inf, inf}, 30000);
      object.id = 9999;
      host.send(endpoint, CHAT_SERVICE, kObjects, [&object](ACTION_OBJECT* a) {
        uint8_t count = 1;
        // Serialize gets only the action, so the end of the count is stored in it first; a failed
        // pack returns before the object is written.
        a->position = dorvPackU8(1, a->buffer, a->position, &count, 8);
        return a->position < 0 ? a->position : object.Serialize(1, a);
      });
      note("ordnance of an unknown ammunition with a flight that is not a number", endpoint);
      break;
    }
  }
}

}  // namespace

void tick(qx3test::GameHost& host, int64_t nowMs)
{
  if (nowMs - gLast < gGapMs) return;
  // Set to now and not moved on by one gap, so a late call sends one step and does not catch up.
  gLast = nowMs;
  // Taken once per round, so all connections of a service get the same kind. Step 9 gives game
  // kind 2 and chat kind 1, and the pairing repeats after 28 steps.
  const int step = gStep++;
  for (int endpoint : host.connections("game")) sendGame(host, endpoint, step % 7);
  for (int endpoint : host.connections("chat")) sendChat(host, endpoint, step % 4);
}

// A gap of 0 would let every tick send, even several within one millisecond.
void setGap(int64_t ms) { gGapMs = ms > 0 ? ms : 1; }

int sent() { return gSent; }

}  // namespace hostile
