// Relay and injection of fired ordnance on the chat host.
#include "ordnance.h"

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
#include <set>
#include <utility>

#include "client/chat.h"
#include "client/sto.h"
#include "dorv/bitpack.h"
#include "dorv/dorv.h"
#include "support/gamehost.h"

namespace ordnance {

namespace {

// Passes fired objects from one chat client to the others and sends rounds of the host's own.
// noteChatLogin and noteOwnState record when a connection logged in and where the player's vehicle
// is; sendDue and fireAtPlayer read that state to decide when and where a round goes. Each message
// that goes out is an 8-bit count of 1 followed by one object. The state is kept without a lock,
// so the calls belong on one thread.
constexpr uint8_t kObjects = 244;

using Clock = std::chrono::steady_clock;
std::map<int, Clock::time_point> gLogins;
// An injection is known by its index, so the caller's list must keep its order between calls.
std::set<std::pair<int, size_t>> gSent;  // (connection, injection) pairs already sent
bool gOwnSeen = false;
Clock::time_point gFirstOwn;
double gOwnPosition[3] = {0, 0, 0};

}  // namespace

// Works on a local copy, so a rejected text leaves the caller's injection as it was. Success
// overwrites all of it, with nearPlayer false, so a caller sets that flag afterwards.
bool parse(const std::string& text, Injection* out) {
  Injection in;
  unsigned ammo = 0;
  int delay = in.delayMs;
  // The delay may be left out: "5,100,200,50,0,0,-20" gives n = 7 and keeps the default of 20000
  // ms.
  const int n = std::sscanf(text.c_str(), "%u,%lf,%lf,%lf,%f,%f,%f,%d", &ammo, &in.position[0], &in.position[1],
                            &in.position[2], &in.velocity[0], &in.velocity[1], &in.velocity[2], &delay);
  // sscanf also accepts "nan" and "inf" as numbers, so the values are checked after reading.
  bool finite = true;
  for (double v : in.position) finite = finite && std::isfinite(v);
  for (float v : in.velocity) finite = finite && std::isfinite(v);
  if ((n != 7 && n != 8) || ammo > 0xFFFF || !finite || delay < 0) {
    std::fprintf(stderr, "[testhost] -inject wants ammo,x,y,z,vx,vy,vz[,delayMs]: \"%s\"\n", text.c_str());
    return false;
  }
  in.ammo = uint16_t(ammo);
  in.delayMs = delay;
  *out = in;
  return true;
}

bool installRelay(qx3test::GameHost& host) {
  return host.onReceive(CHAT_SERVICE, kObjects, [](qx3test::GameHost& h, int endpoint, ACTION_OBJECT* action) {
    // The client's message is one object without a count; the host's messages carry one first.
    const int bytes = action->length > 0 ? action->length : 0;
    std::vector<uint8_t> relayed(size_t(bytes) + 1);
    // The count fills a whole byte, so the client's bits keep their alignment and can be copied
    // unchanged.
    relayed[0] = 1;
    if (bytes > 0) std::memcpy(relayed.data() + 1, action->buffer.bytes, size_t(bytes));
    uint8_t type = 0;
    dorvPackU8(0, action->buffer, 0, &type, 4);
    int sent = 0;
    for (int other : h.connections("chat")) {
      if (other == endpoint) continue;
      if (h.sendBytes(other, CHAT_SERVICE, kObjects, relayed) >= 0) ++sent;
    }
    std::printf("[testhost] server-tracked object of kind %u from connection %d (%d bytes), relayed to %d\n", unsigned(type),
                endpoint, bytes, sent);
    std::fflush(stdout);
  });
}

void noteChatLogin(int endpoint) { gLogins[endpoint] = Clock::now(); }

void noteOwnState(const double position[3]) {
  // The time is taken once, while the flag is still down; the position is replaced by every
  // record, whichever client sent it.
  if (!gOwnSeen) gFirstOwn = Clock::now();
  gOwnSeen = true;
  for (int c = 0; c < 3; ++c) gOwnPosition[c] = position[c];
}

void fireAtPlayer(qx3test::GameHost& host, uint16_t ammo) {
  if (!gOwnSeen) return;
  const auto now = Clock::now();
  const WorldPosition_m at{gOwnPosition[0], gOwnPosition[1], gOwnPosition[2] + 5.0};
  const STOFloat3 velocity{0.0f, 0.0f, -150.0f};
  // Keeps the low 31 bits of the clock, so the time is not negative; it starts over after about 25
  // days.
  const int32_t fired =
      int32_t(std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() & 0x7FFFFFFF);
  OrdnanceSTO object(ammo, fired, at, velocity, 30000);
  // One below the first injected id, 9000, so the two kinds of round do not share an id.
  object.id = 8999;
  for (int endpoint : host.connections("chat")) {
    const int r = host.send(endpoint, CHAT_SERVICE, kObjects, [&object](ACTION_OBJECT* a) {
      uint8_t count = 1;
      a->position = dorvPackU8(1, a->buffer, a->position, &count, 8);
      return a->position < 0 ? a->position : object.Serialize(1, a);
    });
    std::printf("[testhost] ordnance %u fired down at the player's vehicle on connection %d: %s\n", unsigned(ammo),
                endpoint, r >= 0 ? "sent" : "failed");
  }
  std::fflush(stdout);
}

void sendDue(qx3test::GameHost& host, const std::vector<Injection>& injections) {
  const auto now = Clock::now();
  for (int endpoint : host.connections("chat")) {
    const auto login = gLogins.find(endpoint);
    // Rounds near the player need a login too, though their delay counts from the first own state.
    if (login == gLogins.end()) continue;
    for (size_t i = 0; i < injections.size(); ++i) {
      const Injection& in = injections[i];
      if (in.nearPlayer && !gOwnSeen) continue;
      const Clock::time_point from = in.nearPlayer ? gFirstOwn : login->second;
      if (gSent.count({endpoint, i}) || now - from < std::chrono::milliseconds(in.delayMs)) continue;
      // Marked before sending, so a round whose send fails is not tried again.
      gSent.insert({endpoint, i});
      double p[3];
      for (int c = 0; c < 3; ++c) p[c] = in.position[c] + (in.nearPlayer ? gOwnPosition[c] : 0.0);
      const WorldPosition_m at{p[0], p[1], p[2]};
      const STOFloat3 velocity{in.velocity[0], in.velocity[1], in.velocity[2]};
      // Fired now by "another player": the fire time (the grenade's seed) is the host's clock.
      const int32_t fired = int32_t(std::chrono::duration_cast<std::chrono::milliseconds>(
                                        now.time_since_epoch()).count() & 0x7FFFFFFF);
      OrdnanceSTO object(in.ammo, fired, at, velocity, 30000);
      // Injection 3 gets id 9003, the same on every connection.
      object.id = uint32_t(9000 + i);
      const int r = host.send(endpoint, CHAT_SERVICE, kObjects, [&object](ACTION_OBJECT* a) {
        uint8_t count = 1;
        a->position = dorvPackU8(1, a->buffer, a->position, &count, 8);
        return a->position < 0 ? a->position : object.Serialize(1, a);
      });
      std::printf("[testhost] injected ordnance %u at (%.1f, %.1f, %.1f) moving (%.1f, %.1f, %.1f) on connection %d: "
                  "%s%s\n",
                  unsigned(in.ammo), p[0], p[1], p[2], double(in.velocity[0]),
                  double(in.velocity[1]), double(in.velocity[2]), endpoint, r >= 0 ? "sent" : "failed",
                  in.nearPlayer ? ", near the player" : "");
      std::fflush(stdout);
    }
  }
}

}  // namespace ordnance
