// The test host's vehicle traffic: vehicles of the other side that first come with their identity
// and then move near the player's vehicle (a tank on a line 60 m north of it, a fighter on a
// circuit of 600 m 250 m above it, further tanks on loops around it), the first tank's gun fired
// at the player's vehicle now and then (with `strikes` each shot striking a ground vehicle's hull
// lightly), a killing hit on the player's vehicle after one of its shots and a forced exit, each at
// a scripted time after the client's first own state;
// a vehicle the player hits loses its turret, and a second hit destroys it.
#include "vehtraffic.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

#include "client/comm.h"
#include "client/gamerecords.h"
#include "client/poscodec.h"
#include "dorv/names.h"
#include "support/gamehost.h"
#include "client/stratqueue.h"
#include "client/strtservice.h"
#include "dorv/fields.h"
#include "support/action_stream.h"
#include "support/posfixture.h"
#include "soldierfeed.h"
#include "vehgrant.h"

namespace vehtraffic {

namespace {

constexpr uint32_t kOtherId = 6001;  // the first tank; the others count on from it
constexpr int kSendGapMs = 116;
constexpr size_t kEntriesPerList = 12;  // the three precision groups of a mode-0 list
constexpr double kTwoPi = 6.283185307179586;

struct State {
  Script script;
  bool seen = false;            // an own state arrived
  int endpoint = -1;            // the connection it came on
  uint32_t ownId = 0;
  double own[3] = {0, 0, 0};    // the player's vehicle's position when first seen, metres
  double ownHeading = 0;        // and its heading (radians from north towards east)
  // Where the player's vehicle came to rest, and its heading there: the friendly vehicles lie
  // beside that place. The first states come while the client still sets the vehicle down (a
  // soldier at the dock sinks to the surface from half a metre to a metre higher, by how far his
  // first state comes into that): the place is taken once two states in a row agree.
  bool rested = false;
  double rest[3] = {0, 0, 0};
  double restHeading = 0;
  double lastOwn[3] = {0, 0, 0};  // the last own state's position, while not yet at rest
  int64_t firstMs = -1;         // host time of the first own state
  int64_t lastSend = 0;
  uint16_t stamp = 0;
  int sent = 0;
  bool hit = false, exited = false;
  int64_t lastShotMs = -1;      // when the first tank last fired at the player's vehicle
  bool shooting = false;        // the update being built carries its shot
  std::vector<bool> turretLost;  // per vehicle: the player's hit took its turret
  std::vector<bool> destroyed;   // per vehicle: a further hit destroyed it
} gState;

constexpr int kTurretState = 8;  // the tank family's "turret" damage state (vehicles/ground/tank)
constexpr int kHulkState = 7;    // and its "hulk" damage state: the tank is destroyed

// Where vehicle `index` is at time t (ms): position (m), velocity along x and y (m/s) and heading.
struct Pose {
  double x, y, z, vx, vy, heading;
};

Pose poseOf(int index, int64_t t) {
  const double s = double(t) / 1000.0;
  const double* own = gState.own;
  if (index >= 2 && gState.script.target) {
    // The tanks after the first and the fighter stand still in a ring of 15 m around the player's
    // vehicle, broadside on to it, the first of them ahead of it: with 16 of them a round fired
    // level any way strikes one.
    const int slot = index - 2;
    const double a = gState.ownHeading + kTwoPi * slot / 16.0;
    return {own[0] + 15.0 * std::sin(a), own[1] + 15.0 * std::cos(a), own[2], 0.0, 0.0, a + kTwoPi / 4.0};
  }
  if (index == 0 && gState.script.shuttle) {
    // To and fro between the two points at 6 m/s, starting at the first.
    const double* e = gState.script.shuttleEnds;
    const double dx = e[2] - e[0], dy = e[3] - e[1];
    const double length = std::max(1.0, std::sqrt(dx * dx + dy * dy));
    const double lap = 2.0 * length / 6.0;  // seconds there and back
    const double phase = std::fmod(s, lap) / lap;
    const bool back = phase >= 0.5;
    const double f = back ? 2.0 - 2.0 * phase : 2.0 * phase;
    const double sign = back ? -1.0 : 1.0;
    const double vx = sign * 6.0 * dx / length, vy = sign * 6.0 * dy / length;
    return {own[0] + e[0] + f * dx, own[1] + e[1] + f * dy, own[2], vx, vy, std::atan2(vx, vy)};
  }
  if (index == 0) {
    // To and fro along x at 5 m/s, 60 m north of where the player was first seen.
    const double vx = 5.0 * std::cos(s / 8.0);
    return {own[0] + 40.0 * std::sin(s / 8.0), own[1] + 60.0, own[2], vx, 0.0, vx >= 0 ? 1.5707963 : -1.5707963};
  }
  // The fighter: a circuit of 600 m at 60 m/s, 250 m up; the tanks: loops of 40 to 220 m at 5 m/s,
  // each starting at its own place on its loop.
  const bool fighter = index == 1;
  const double radius = fighter ? 600.0 : 40.0 + 20.0 * double(index % 10);
  const double speed = fighter ? 60.0 : 5.0;
  const double a = double(index) * 0.7 + s * speed / radius;
  const double vx = -speed * std::sin(a), vy = speed * std::cos(a);
  return {own[0] + radius * std::cos(a), own[1] + radius * std::sin(a), own[2] + (fighter ? 250.0 : 0.0), vx, vy,
          std::atan2(vx, vy)};
}

// A pose into an update: the position (cm, the altitude over the 2000 m floor), the velocity
// over the ground and the heading, in both precision forms.
void putPose(VEHICLE_UPDATE_HEADER& e, const Pose& p) {
  e.absolute[0] = int32_t(p.x * 100.0);
  e.absolute[1] = int32_t(p.y * 100.0);
  e.absolute[2] = int32_t((2000.0 + p.z) * 100.0);
  e.relative[2] = e.absolute[2];
  e.fine[VUPD_VELOCITY][0] = vupdFineOf(VUPD_VELOCITY, p.vx);
  e.coarse[VUPD_VELOCITY][0] = vupdCoarseOf(VUPD_VELOCITY, p.vx);
  e.fine[VUPD_VELOCITY][1] = vupdFineOf(VUPD_VELOCITY, p.vy);
  e.coarse[VUPD_VELOCITY][1] = vupdCoarseOf(VUPD_VELOCITY, p.vy);
  e.fine[VUPD_ATTITUDE][2] = vupdFineOf(VUPD_ATTITUDE, p.heading);
  e.coarse[VUPD_ATTITUDE][2] = vupdCoarseOf(VUPD_ATTITUDE, p.heading);
}

// The first tank's turret follows the player's vehicle: its gunner's aim pair (the gun level) as
// the client lays a remote all-round turret with it: a first byte of p/255 turns the turret
// 360 p degrees clockwise from the tank's nose, seen from above. When its shot is due its gun's
// station fires with the aim.
constexpr int kGunnerAim = 1;  // the aim pair of the tank family's turret position (its second)
void aimAtPlayer(VEHICLE_UPDATE_HEADER& e, const Pose& p) {
  const double bearing = std::atan2(gState.own[0] - p.x, gState.own[1] - p.y);
  double turn = (bearing - p.heading) / kTwoPi;
  turn -= std::floor(turn);
  e.flags |= VUPD_TURRETS;
  e.turrets[kGunnerAim][0] = uint8_t(std::lround(turn * 255.0) % 256);
  e.turrets[kGunnerAim][1] = 128;
  e.turretMask |= 1u << kGunnerAim;
  e.turretCount = 1;
  if (gState.shooting) e.eventBits |= 1;  // station 1: the main gun
}

// One update of vehicle `index`: its identity in the first and every 40th record.
VEHICLE_UPDATE_HEADER otherVehicle(int index, int64_t t) {
  VEHICLE_UPDATE_HEADER e;
  std::memset(&e, 0, sizeof e);
  e.handle = kOtherId + uint32_t(index);
  e.flags = VUPD_MOTION | VUPD_WEAPONS_LOW | VUPD_EVENTS;
  if (gState.sent % 40 == 0) {
    e.flags |= VUPD_IDENTITY;
    // The demo's German fighter (air, class 1) or German tank (ground, class 2).
    e.spec = index == 1 ? WEAPON_SPEC{4, 1, 1, 1} : WEAPON_SPEC{4, 2, 2, 1};
    e.country = 4;
    std::snprintf(e.name, sizeof e.name, index == 0 ? "Gegner" : "Gegner%d", index);
    e.rank = 5;
  }
  if (size_t(index) < gState.turretLost.size() && gState.turretLost[size_t(index)])
    e.weaponBitsLow |= 1u << kTurretState;
  if (size_t(index) < gState.destroyed.size() && gState.destroyed[size_t(index)]) e.weaponBitsLow |= 1u << kHulkState;
  const Pose p = poseOf(index, t);
  putPose(e, p);
  // The circling fighter fires a burst of its guns for a second in every ten (its rounds, with
  // their tracers, fly on along its circuit).
  if (index == 1 && t % 10000 < 1000) e.eventBits = 1;
  if (index == 0) aimAtPlayer(e, p);
  e.timeStamp = e.timeStampCopy = gState.stamp;
  return e;
}

// The friendly lorry of `parked`: the British lorry standing still 1.7 m to the right of where the
// player's vehicle came to rest, facing as it did, its first seat (left, at the front of its bed)
// some 1.3 m from him.
constexpr uint32_t kParkedId = 6901;
// A friendly (country 1) vehicle's update: its identity in the first and every 40th record.
VEHICLE_UPDATE_HEADER friendlyVehicle(uint32_t handle, WEAPON_SPEC spec, const char* name) {
  VEHICLE_UPDATE_HEADER e;
  std::memset(&e, 0, sizeof e);
  e.handle = handle;
  e.flags = VUPD_MOTION | VUPD_WEAPONS_LOW | VUPD_EVENTS;
  if (gState.sent % 40 == 0) {
    e.flags |= VUPD_IDENTITY;
    e.spec = spec;
    e.country = 1;
    std::snprintf(e.name, sizeof e.name, "%s", name);
    e.rank = 3;
  }
  return e;
}
VEHICLE_UPDATE_HEADER parkedLorry() {
  VEHICLE_UPDATE_HEADER e = friendlyVehicle(kParkedId, WEAPON_SPEC{1, 2, 3, 1}, "Fahrer");
  const double h = gState.restHeading;
  e.absolute[0] = int32_t((gState.rest[0] + 1.7 * std::cos(h)) * 100.0);
  e.absolute[1] = int32_t((gState.rest[1] - 1.7 * std::sin(h)) * 100.0);
  e.absolute[2] = int32_t((2000.0 + gState.rest[2]) * 100.0);
  e.relative[2] = e.absolute[2];
  e.fine[VUPD_ATTITUDE][2] = vupdFineOf(VUPD_ATTITUDE, h);
  e.coarse[VUPD_ATTITUDE][2] = vupdCoarseOf(VUPD_ATTITUDE, h);
  e.timeStamp = e.timeStampCopy = gState.stamp;
  return e;
}

// The friendly launch of `moored`: the British launch lying 1.6 m to the right of where the
// player's vehicle came to rest, facing as it did; every 120 s it lies 40 s, goes 30 m ahead at
// 1.5 m/s, lies 40 s and comes back.
constexpr uint32_t kMooredId = 6902;
// Where the launch lies at time t (the deck hand goes with it).
Pose mooredPose(int64_t t) {
  const double h = gState.restHeading, s = double(t % 120000) / 1000.0;
  const double speed = 1.5, leg = 20.0;
  double along = 0.0, v = 0.0;
  if (s < 40.0) {
    along = 0.0;
  } else if (s < 40.0 + leg) {
    along = (s - 40.0) * speed;
    v = speed;
  } else if (s < 100.0) {
    along = leg * speed;
  } else {
    along = (120.0 - s) * speed;
    v = -speed;
  }
  // Ahead is along the heading: east by its sine, north by its cosine.
  const double ax = std::sin(h), ay = std::cos(h);
  return {gState.rest[0] + 1.6 * std::cos(h) + along * ax, gState.rest[1] - 1.6 * std::sin(h) + along * ay,
          gState.rest[2] + gState.script.mooredHeight, v * ax, v * ay, h};
}

VEHICLE_UPDATE_HEADER mooredLaunch(int64_t t) {
  VEHICLE_UPDATE_HEADER e = friendlyVehicle(kMooredId, WEAPON_SPEC{1, 3, 4, 1}, "Bootsmann");
  const Pose p = mooredPose(t);
  putPose(e, p);
  e.timeStamp = e.timeStampCopy = gState.stamp;
  return e;
}

// The deck hand of `deckhand`: a British rifleman standing on the launch's deck 2 m ahead of its
// middle, on its top 1.6 m over its origin. His place on the deck travels in the launch's frame
// (x to starboard, y ahead, z up; centimetres); his own position is that place in the world now,
// and his velocity none: a soldier sends his walk alone.
constexpr uint32_t kDeckhandId = 6903;
constexpr double kDeckhandPlace[3] = {0.0, 2.0, 1.6};
VEHICLE_UPDATE_HEADER deckhand(int64_t t) {
  VEHICLE_UPDATE_HEADER e = friendlyVehicle(kDeckhandId, WEAPON_SPEC{1, 4, 5, 1}, "Matrose");
  e.flags = (e.flags & ~uint32_t(VUPD_EVENTS)) | VUPD_WEAPONS_HIGH | VUPD_CARRIER | VUPD_RIDER;
  const Pose launch = mooredPose(t);
  const double* o = kDeckhandPlace;
  const double ax = std::sin(launch.heading), ay = std::cos(launch.heading);
  putPose(e, {launch.x + o[0] * ay + o[1] * ax, launch.y - o[0] * ax + o[1] * ay, launch.z + o[2], 0.0, 0.0,
              launch.heading});
  const uint32_t word = soldierfeed::standingWord();
  e.weaponBitsLow = uint16_t(word & 0xffff);
  e.weaponBitsHigh = uint16_t(word >> 16);
  e.carrierHandle = kMooredId;
  e.riderPosition = 255;
  for (int i = 0; i < 3; ++i) e.riderOffset[i] = int16_t(std::lround(o[i] * 100.0));
  e.riderHeading = 0;
  e.timeStamp = e.timeStampCopy = gState.stamp;
  return e;
}

// The strategic status batch (service 151, message 0) with one supercell packet: the first town's
// cell, its two facilities (the army base and the depot) owned by the first country.
void sendOwners(qx3test::GameHost& host, int endpoint) {
  FAC_INFO facilities[2];
  for (FAC_INFO& f : facilities) f.country = 1;
  STRAT_SUPERCELL_PACKET packet;
  packet.x = 13;
  packet.y = 235;
  packet.facilityCount = 2;
  packet.facilities = facilities;
  ActionStream s;
  DorvFields f(1, s.rewind());
  int8_t supercells = 1, cells = 0;
  f.i8(supercells);
  f.i8(cells);
  const int bits = strtPackSupercellPacket(1, &s.action, packet);
  if (bits <= 0) return;
  host.sendBytes(endpoint, 151, 0, std::vector<uint8_t>(s.bytes, s.bytes + (bits + 7) / 8));
  std::printf("[testhost] the first town's facilities belong to country 1\n");
  std::fflush(stdout);
}

// The first tank fires at the player's vehicle 5 s after its first own state and every 10 s after.
constexpr int64_t kFirstShotMs = 5000, kShotGapMs = 10000;

void sendUpdate(qx3test::GameHost& host, int64_t t) {
  ++gState.stamp;
  gState.shooting = gState.lastShotMs < 0 ? t >= kFirstShotMs : t - gState.lastShotMs >= kShotGapMs;
  if (gState.shooting) {
    gState.lastShotMs = t;
    std::printf("[testhost] tank %u fires its gun at the player's vehicle\n", kOtherId);
    std::fflush(stdout);
  }
  const int players = std::max(1, gState.script.players);
  for (int first = 0; first < players; first += int(kEntriesPerList)) {
    qx3test::UpdateListWriter w;
    w.mode = 0;
    for (int i = first; i < players && i < first + int(kEntriesPerList); ++i) w.entries.push_back(otherVehicle(i, t));
    if (first == 0 && gState.rested && gState.script.parked) w.entries.push_back(parkedLorry());
    if (first == 0 && gState.rested && gState.script.moored) w.entries.push_back(mooredLaunch(t));
    if (first == 0 && gState.rested && gState.script.moored && gState.script.deckhand) w.entries.push_back(deckhand(t));
    w.centreOn(int32_t(gState.own[0] * 100.0), int32_t(gState.own[1] * 100.0));
    std::vector<uint8_t> bytes(1586);
    const int bits = w.write(bytes.data(), int(bytes.size()));
    if (bits <= 0) continue;
    bytes.resize(size_t((bits + 7) / 8));
    host.sendBytes(gState.endpoint, COMM_SERVICE, 35, bytes);
  }
  ++gState.sent;
  // With `strikes` the shot strikes the player's ground vehicle: the host tells its client of the hit, as the
  // game host relays the firer's hit report. One hit on the hull (zone 1) that glances off and
  // leaves no energy: the player hears and sees it, and his vehicle takes no damage however long
  // he stays. A soldier, an aircraft or a ship is missed. The killing hit of -hitafter stands
  // alone.
  if (gState.script.strikes && gState.shooting && !gState.hit && gState.ownId != 0 &&
      vehgrant::grantedCategory(gState.ownId) == 2) {
    VEHICLE_HIT hit;
    hit.value = int32_t(t);
    hit.value2 = kOtherId;
    hit.value3 = gState.ownId;
    hit.count = 1;
    hit.part[0] = uint8_t(0x80 | 1);
    hit.hits[0] = 1;
    hit.amount[0] = 0;
    host.sendRecord(gState.endpoint, COMM_SERVICE, 43, hit);
    std::printf("[testhost] the round strikes vehicle %u's hull\n", gState.ownId);
    std::fflush(stdout);
  }
}

// A hit on a vehicle that already lost its turret destroys it: its hulk state goes out with its
// next updates.
void destroyVehicle(size_t index, uint32_t id) {
  if (gState.destroyed.size() <= index) gState.destroyed.resize(index + 1, false);
  if (gState.destroyed[index]) return;
  gState.destroyed[index] = true;
  std::printf("[testhost] vehicle %u is destroyed\n", id);
  std::fflush(stdout);
}

}  // namespace

bool install(qx3test::GameHost& host, const Script& script) {
  gState = State{};
  gState.script = script;
  // The wrecked tank of the ring lost its turret and was destroyed before the player came.
  if (script.target && script.wrecked) {
    gState.turretLost.assign(3, false);
    gState.destroyed.assign(3, false);
    gState.turretLost[2] = gState.destroyed[2] = true;
  }
  // A hit the player reports on one of these vehicles takes its turret off: its damage state
  // goes out with its next updates. The next hit destroys it.
  const bool hits = host.alsoOnReceive(COMM_SERVICE, 42, [](qx3test::GameHost&, int, ACTION_OBJECT* action) {
    static VEHICLE_HIT hit;
    hit = VEHICLE_HIT();
    if (hit.packer(0, action) < 0 || hit.value3 < kOtherId) return;
    const size_t index = hit.value3 - kOtherId;
    if (index >= size_t(std::max(1, gState.script.players))) return;
    if (gState.turretLost.size() <= index) gState.turretLost.resize(index + 1, false);
    if (gState.turretLost[index]) return destroyVehicle(index, hit.value3);
    gState.turretLost[index] = true;
    std::printf("[testhost] vehicle %u loses its turret\n", hit.value3);
    std::fflush(stdout);
  });
  return hits && host.alsoOnReceive(COMM_SERVICE, 34, [](qx3test::GameHost& self, int endpoint, ACTION_OBJECT* action) {
    VEHICLE_UPDATE_HEADER h;
    std::memset(&h, 0, sizeof h);
    if (vupdEncodeOwnState(0, action->buffer, action->position, &h) < 0) return;
    const double at[3] = {h.absolute[0] / 100.0, h.absolute[1] / 100.0, uint32_t(h.absolute[2]) / 100.0 - 2000.0};
    if (gState.seen && h.handle == gState.ownId && !gState.rested) {
      bool agree = true;
      for (int k = 0; k < 3; ++k) agree = agree && std::fabs(at[k] - gState.lastOwn[k]) < 0.02;
      std::memcpy(gState.lastOwn, at, sizeof at);
      if (agree) {
        gState.rested = true;
        std::memcpy(gState.rest, at, sizeof at);
        gState.restHeading = h.fine[VUPD_ATTITUDE][2] / 10000.0;
        std::printf("[testhost] vehicle %u comes to rest at %.2f %.2f %.2f\n", h.handle, at[0], at[1], at[2]);
        std::fflush(stdout);
      }
    }
    if (!gState.seen || h.handle != gState.ownId) {
      gState.seen = true;
      gState.rested = false;
      std::memcpy(gState.lastOwn, at, sizeof at);
      gState.endpoint = endpoint;
      gState.ownId = h.handle;
      gState.own[0] = h.absolute[0] / 100.0;
      gState.own[1] = h.absolute[1] / 100.0;
      gState.own[2] = uint32_t(h.absolute[2]) / 100.0 - 2000.0;
      gState.ownHeading = h.fine[VUPD_ATTITUDE][2] / 10000.0;
      std::printf("[testhost] own state of vehicle %u at %.1f %.1f %.1f heading %.2f\n", h.handle, gState.own[0],
                  gState.own[1], gState.own[2], gState.ownHeading);
      if (gState.script.owners) sendOwners(self, endpoint);
      if (gState.script.target) {
        const Pose p = poseOf(2, 0);
        std::printf("[testhost] %d target tanks stand around it, the first at %.1f %.1f\n",
                    std::max(1, gState.script.players) - 2, p.x, p.y);
      }
      std::fflush(stdout);
    }
  });
}

void tick(qx3test::GameHost& host, int64_t nowMs) {
  if (!gState.seen) return;
  if (gState.firstMs < 0) gState.firstMs = nowMs;
  const int64_t t = nowMs - gState.firstMs;
  if (nowMs - gState.lastSend >= kSendGapMs) {
    gState.lastSend = nowMs;
    sendUpdate(host, t);
  }
  if (!gState.hit && gState.script.hitAfterMs > 0 && t >= gState.script.hitAfterMs) {
    gState.hit = true;
    // The hit follows a shot of the first tank.
    gState.lastShotMs = t - kShotGapMs;
    gState.lastSend = nowMs;
    sendUpdate(host, t);
    VEHICLE_HIT hit;
    hit.value = int32_t(t);
    hit.value2 = kOtherId;
    hit.value3 = gState.ownId;
    hit.count = 3;
    for (int i = 0; i < 3; ++i) {
      hit.part[i] = uint8_t(0x80 | (i + 1));
      hit.hits[i] = 3;
      hit.amount[i] = 60000;  // about 3e12 joules: nothing survives it
    }
    host.sendRecord(gState.endpoint, COMM_SERVICE, 43, hit);
    std::printf("[testhost] killing hit on vehicle %u\n", gState.ownId);
    std::fflush(stdout);
  }
  if (!gState.exited && gState.script.exitAfterMs > 0 && t >= gState.script.exitAfterMs) {
    gState.exited = true;
    CommWorldExit exit;
    exit.word2 = 1;
    host.sendRecord(gState.endpoint, COMM_SERVICE, 53, exit);
    std::printf("[testhost] forced exit of vehicle %u\n", gState.ownId);
    std::fflush(stdout);
  }
}

}  // namespace vehtraffic
