// The test host's second soldier (see soldierfeed.h).
#include "soldierfeed.h"

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <set>

#include "client/comm.h"
#include "client/poscodec.h"
#include "support/gamehost.h"
#include "support/posfixture.h"

namespace soldierfeed {

namespace {

constexpr double kCentre[2] = {168020.0, 3015030.0};  // metres: a little off the demo start
constexpr int64_t kCycleMs = 40000;                    // the script repeats every 40 s
constexpr int64_t kUpdateMs = 200;
// The soldiers: handle, name, the offset of the circle's centre (metres) and of the script (ms).
// Their names are none of the map feed's mission members': the map draws a member whose vehicle it
// knows at that vehicle, so a soldier of a member's name would carry the member's symbol with him.
struct Soldier {
  uint32_t handle;
  const char* name;
  double offset[2];
  int64_t lagMs;
};
constexpr Soldier kSoldiers[2] = {{9001, "Baker", {0.0, 0.0}, 0}, {9002, "Dog", {40.0, -30.0}, kCycleMs / 2}};

// The word's fields, packed from the top as the client's soldier packs them: slot 4 bits, pose 3,
// move type 4, point 5, the two lean bits, death 3, emote 4, then four single bits.
uint32_t pack(int slot, int pose, int move, int point, int death, int emote)
{
  uint32_t w = uint32_t(slot);
  w = (w << 3) | uint32_t(pose);
  w = (w << 4) | uint32_t(move);
  w = (w << 5) | uint32_t(point);
  w = (w << 2);
  w = (w << 3) | uint32_t(death);
  w = (w << 4) | uint32_t(emote);
  return w << 4;
}

int64_t nowMs()
{
  using namespace std::chrono;
  return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

// The connections whose player has a vehicle in the world (its own state was heard there): the
// soldiers come into his view only then, as a game host sends other vehicles to a player who has
// one; before that the client may not even have read the vehicle types that name them.
std::set<int> inWorld;
int64_t start = -1;
int64_t lastSent = -1;
bool named = false;
uint32_t lastOwnWord = 0xffffffffu;
// Once the client's first own state is known, the first soldier walks his circle from a point 40 m
// into the player's start view, which surely shows him; before that, near the demo start.
bool anchored = false;
double anchor[3] = {kCentre[0] + 20.0, kCentre[1], 0.0};
// The client's last own position: a standing target waits until two states in a row agree (the
// client's soldier has been placed on the ground), for the client sends its first states while it
// still sets him down, at heights that vary from run to run (1.2 to 2.5 m for the rifleman).
bool heardOwn = false;
double lastOwn[3] = {0.0, 0.0, 0.0};
// The walking soldier's circle is placed by the first state, and its height again by the first two
// that agree. The client draws him at the height he is sent, and the host does not know the ground:
// he walks this far above the client's settled height, so that the gentle rise to his circle never
// hides his feet, nor his body when he lies dead.
constexpr double kWalkLift = 0.5;
bool heightSettled = false;
// With a standing distance the first soldier stands still that far ahead of the client's view,
// as a target, and never fires nor dies.
double standing = 0.0;
// Once a second vehicle of the client reports its state, the first soldier lives one more full
// round after the current one; in that round he dies for good: 8 s after he falls his removal is
// sent (the client keeps his body) and he is sent no more.
uint32_t firstOwnHandle = 0;
bool secondVehicle = false;
int64_t lastRound = -1;
int lastPhase = -1;
bool removed = false;
// The hand signal stands for the player's sortie: each soldier gives it once for each vehicle of
// the client's that reports its state, through the whole of his next signal phase (so that the
// client plays the gesture out), and in no other round.
constexpr int64_t kSignalMs = 25000, kSignalEndMs = 30000;
uint32_t lastOwnHandle = 0;
int sorties = 0;
int signalled[2] = {0, 0};   // the sortie each soldier last signalled for
int signalling[2] = {0, 0};  // the sortie he signals for in the phase going on, 0 for none
int64_t signalRound[2] = {0, 0};  // the round of that phase

}  // namespace

uint32_t standingWord() { return pack(0, 0, 0, 1, 0, 0); }

uint32_t wordAt(int64_t ms, bool signals)
{
  const int64_t t = ms % kCycleMs;
  if (t < 10000) return pack(0, 0, 5, 1, 0, 0);   // walking, rifle up
  if (t < 15000) return pack(0, 1, 2, 1, 0, 0);   // crouched, moving
  if (t < kSignalMs) return pack(0, 0, 1, 1, 0, 0);  // standing, aiming (he fires)
  if (t < kSignalEndMs) return pack(0, 0, 0, 3, 0, signals ? 3 : 0);  // standing; the hand signal "move out"
  return pack(0, 0, 0, 3, 2, 0);                  // dead (death animation 1)
}

void ownVehicleHeard(uint32_t handle)
{
  if (handle == lastOwnHandle) return;
  lastOwnHandle = handle;
  ++sorties;
}

bool signalsAt(int64_t ms, int soldier)
{
  const int s = soldier == 1 ? 1 : 0;
  const int64_t round = ms / kCycleMs, t = ms % kCycleMs;
  const bool phase = t >= kSignalMs && t < kSignalEndMs;
  // A signal is over with its phase.
  if (signalling[s] != 0 && (round != signalRound[s] || !phase)) {
    signalled[s] = signalling[s];
    signalling[s] = 0;
  }
  if (!phase) return false;
  if (signalling[s] == 0 && sorties > signalled[s]) {
    signalling[s] = sorties;
    signalRound[s] = round;
  }
  return signalling[s] != 0;
}

void positionAt(int64_t ms, double out[3], int soldier)
{
  const Soldier& s = kSoldiers[soldier == 1 ? 1 : 0];
  const int64_t t = ms % kCycleMs;
  const double walked = double(std::min<int64_t>(t, 15000)) / 1000.0;  // he stops after 15 s
  const double angle = walked * 1.2 / 20.0;                           // 1.2 m/s round a 20 m circle
  // The circle's start (angle 0) is the anchor for the first soldier.
  const double* base = soldier == 1 ? nullptr : anchor;
  if (base && standing > 0.0) {
    for (int k = 0; k < 3; ++k) out[k] = base[k];
    return;
  }
  const double cx = base ? base[0] - 20.0 : kCentre[0] + s.offset[0];
  const double cy = base ? base[1] : kCentre[1] + s.offset[1];
  out[0] = cx + 20.0 * std::cos(angle);
  out[1] = cy + 20.0 * std::sin(angle);
  out[2] = base ? base[2] : 0.0;
}

void anchorInView(const double own[3], double heading)
{
  // The client's view looks the way its vehicle or soldier faces: the heading it sends is that
  // compass bearing.
  const double ahead = standing > 0.0 ? standing : 40.0;
  anchor[0] = own[0] + ahead * std::sin(heading);
  anchor[1] = own[1] + ahead * std::cos(heading);
  anchor[2] = own[2];
  anchored = true;
}

std::vector<uint8_t> updateAt(int64_t ms, uint32_t handle, bool identity, int soldier)
{
  VEHICLE_UPDATE_HEADER u;
  std::memset(&u, 0, sizeof u);
  u.handle = handle;
  u.timeStamp = u.timeStampCopy = uint16_t(ms / 10);
  u.flags = VUPD_MOTION | VUPD_WEAPONS_LOW | VUPD_WEAPONS_HIGH;
  if (identity) {
    u.flags |= VUPD_IDENTITY;
    // The demo's British rifleman: country 1, infantry, class 5, type 1.
    u.spec.wCountry = 1;
    u.spec.wCategory = 4;
    u.spec.wClass = 5;
    u.spec.wType = 1;
    u.country = 1;
    u.side = 1;
    u.rank = 7;
    std::snprintf(u.name, sizeof u.name, "%s", kSoldiers[soldier == 1 ? 1 : 0].name);
  }
  double p[3];
  positionAt(ms, p, soldier);
  const int32_t cm[3] = {int32_t(p[0] * 100), int32_t(p[1] * 100), int32_t((p[2] + 2000) * 100)};
  std::memcpy(u.absolute, cm, sizeof cm);
  // The position travels inside the message's reference cell.
  const int32_t cell[2] = {cm[0] / VUPD_CELL_CM, cm[1] / VUPD_CELL_CM};
  u.relative[0] = cm[0] - cell[0] * VUPD_CELL_CM;
  u.relative[1] = cm[1] - cell[1] * VUPD_CELL_CM;
  u.relative[2] = cm[2];
  const bool target = soldier != 1 && standing > 0.0;
  const uint32_t word = target ? standingWord() : wordAt(ms, signalsAt(ms, soldier));
  u.weaponBitsLow = uint16_t(word & 0xffff);
  u.weaponBitsHigh = uint16_t(word >> 16);
  // While aiming he fires a round a second, and once before, crouched with his rifle down (it
  // comes up before that shot shows).
  const int64_t t = ms % kCycleMs;
  if (!target && t >= 14000 && t < 25000 && t % 1000 < kUpdateMs) {
    u.flags |= VUPD_EVENTS;
    u.eventBits = 1;
  }
  qx3test::UpdateListWriter writer;
  writer.refCell[0] = cell[0];
  writer.refCell[1] = cell[1];
  writer.entries.push_back(u);
  std::vector<uint8_t> bytes(512);
  const int bits = writer.write(bytes.data(), int(bytes.size()));
  bytes.resize(bits > 0 ? size_t((bits + 7) / 8) : 0);
  return bytes;
}

bool install(qx3test::GameHost& host)
{
  // A capture start (comm 61) is answered with a timed table contact (comm 62): ten seconds.
  const bool capture = host.onReceive(COMM_SERVICE, 61, [](qx3test::GameHost& h, int endpoint, ACTION_OBJECT* action) {
    CommCaptureReport report;
    if (report.packer(0, action) < 0) {
      std::printf("[testhost] a capture message that does not unpack, on connection %d\n", endpoint);
      std::fflush(stdout);
      return;
    }
    if (report.flag) {
      std::printf("[testhost] capture of object %u reported complete\n", unsigned(report.object.id));
      std::fflush(stdout);
      return;
    }
    static CLIENT_TABLE_CONTACT reply;
    reply = CLIENT_TABLE_CONTACT();
    reply.flag = 1;
    reply.object = report.object;
    reply.value = 7;
    reply.value16 = 10;
    reply.small1 = 1;
    reply.small2 = 2;
    std::printf("[testhost] capture of object %u started: table contact sent\n", unsigned(report.object.id));
    std::fflush(stdout);
    h.sendRecord(endpoint, COMM_SERVICE, 62, reply);
  });
  // The client's own state (comm 34): its soldier's word, logged when it changes.
  const bool own = host.alsoOnReceive(COMM_SERVICE, 34, [](qx3test::GameHost&, int endpoint, ACTION_OBJECT* action) {
    VEHICLE_UPDATE_HEADER h;
    std::memset(&h, 0, sizeof h);
    if (vupdEncodeOwnState(0, action->buffer, action->position, &h) < 0) return;
    inWorld.insert(endpoint);
    ownVehicleHeard(h.handle);
    if (firstOwnHandle == 0)
      firstOwnHandle = h.handle;
    else if (h.handle != firstOwnHandle && !secondVehicle) {
      // The second sortie is the rifleman's: his first state moves the soldier's walk into his view.
      secondVehicle = true;
      anchored = false;
      heardOwn = false;
      heightSettled = false;
    }
    // Centimetres; the altitude travels with a 2000 m offset.
    const double own[3] = {h.absolute[0] / 100.0, h.absolute[1] / 100.0, h.absolute[2] / 100.0 - 2000.0};
    const bool settled = heardOwn && std::fabs(own[0] - lastOwn[0]) < 0.02 && std::fabs(own[1] - lastOwn[1]) < 0.02 &&
                         std::fabs(own[2] - lastOwn[2]) < 0.02;
    heardOwn = true;
    for (int k = 0; k < 3; ++k) lastOwn[k] = own[k];
    if (!anchored && (standing <= 0.0 || settled)) {
      // The heading travels in the fine or the coarse form, by the record's precision group.
      const int16_t fine = h.fine[VUPD_ATTITUDE][2];
      const int8_t coarse = h.coarse[VUPD_ATTITUDE][2];
      anchorInView(own, fine != 0 ? vupdFineValue(VUPD_ATTITUDE, fine) : vupdCoarseValue(VUPD_ATTITUDE, coarse));
      if (standing > 0.0)
        std::printf("[testhost] the first soldier stands at %.1f %.1f %.1f, %.0f m into the view of vehicle %u\n",
                    anchor[0], anchor[1], anchor[2], standing, h.handle);
      else
        std::printf("[testhost] the first soldier walks from %.1f %.1f %.1f, 40 m into the view of vehicle %u\n",
                    anchor[0], anchor[1], anchor[2], h.handle);
      std::fflush(stdout);
    }
    if (anchored && standing <= 0.0 && settled && !heightSettled) {
      heightSettled = true;
      anchor[2] = own[2] + kWalkLift;
      std::printf("[testhost] the first soldier walks at height %.2f, %.1f m above vehicle %u\n", anchor[2], kWalkLift,
                  h.handle);
      std::fflush(stdout);
    }
    const uint32_t word = uint32_t(h.weaponBitsLow) | (uint32_t(h.weaponBitsHigh) << 16);
    if (word == lastOwnWord) return;
    lastOwnWord = word;
    std::printf("[testhost] own soldier word %08x on connection %d\n", word, endpoint);
    std::fflush(stdout);
  });
  return capture && own;
}

void standAhead(double metres) { standing = metres > 0.0 ? metres : 0.0; }

void tick(qx3test::GameHost& host, int endpoint)
{
  if (!inWorld.count(endpoint)) return;
  const int64_t now = nowMs();
  if (start < 0) start = now;
  if (lastSent >= 0 && now - lastSent < kUpdateMs) return;
  lastSent = now;
  const int64_t ms = now - start;
  const bool identity = !named || ms % 5000 < kUpdateMs;
  if (secondVehicle && lastRound < 0) lastRound = ms / kCycleMs + 2;
  for (int i = 0; i < 2; ++i) {
    const int64_t own = ms + kSoldiers[i].lagMs;
    if (i == 0 && standing <= 0.0 && lastRound >= 0 && own / kCycleMs >= lastRound) {
      if (removed) continue;
      // His last round's phases are logged, for the test to look at him in each.
      static const int64_t kPhaseStart[4] = {0, 15000, 30000, 38000};
      static const char* const kPhase[4] = {"walks", "stands and aims", "falls dead", "is removed; his body stays"};
      const int64_t t = own / kCycleMs > lastRound ? kCycleMs : own % kCycleMs;
      int phase = 0;
      while (phase < 3 && t >= kPhaseStart[phase + 1]) ++phase;
      if (phase != lastPhase) {
        lastPhase = phase;
        std::printf("[testhost] the first soldier's last round: he %s\n", kPhase[phase]);
        std::fflush(stdout);
      }
      if (phase == 3) {
        qx3test::UpdateListWriter writer;
        writer.flags = 0;
        writer.removals.push_back({kSoldiers[0].handle, 0});
        std::vector<uint8_t> bytes(64);
        const int bits = writer.write(bytes.data(), int(bytes.size()));
        bytes.resize(bits > 0 ? size_t((bits + 7) / 8) : 0);
        host.sendBytes(endpoint, COMM_SERVICE, 35, bytes);
        removed = true;
        continue;
      }
    }
    host.sendBytes(endpoint, COMM_SERVICE, 35, updateAt(own, kSoldiers[i].handle, identity, i));
  }
  named = true;
}

}  // namespace soldierfeed
