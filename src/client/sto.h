// Server-tracked objects: things in the world whose existence and lifetime the game server keeps
// for every player (abandoned vehicles, hulks, fired ordnance, smoke grenades). The server
// announces them on the chat connection (message 244); the client keeps a local mirror of each in
// one table keyed by id, activates it (which gives it its presence in the world), removes it when
// the server says so or when its lifetime has run out, and reports the energy the player's weapons
// delivered to it (message 245).
//
// Wire form of one object: type (4 bits), flags (4), id (24, or 32 with flag 1), value (8, or 16
// with flag 2), with flag 4 the extra word (16, or 32 with flag 8), then the position (x and y as
// the bits of their doubles, z as the bits of a float); oriented objects add their three attitude
// floats, fired objects their three direction floats and their age and lifetime in 100 ms units.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "app/core/mathutil.h"

struct ACTION_OBJECT;

// Wire type codes.
enum STOType : uint16_t {
  STO_TYPE_REMOVAL = 0,
  STO_TYPE_VEHICLE = 1,
  STO_TYPE_ORDNANCE = 2,
  STO_TYPE_EFFECT = 3,
  STO_TYPE_HULK = 4,
  STO_TYPE_SMOKEGRENADE = 5,
};

using STOFloat3 = std::array<float, 3>;

class ServerTrackedObject {
 public:
  WorldPosition_m position{};
  uint64_t created = 0;  // network clock ms; 0 for a local object never stamped
  uint32_t id = 0;       // 0 until registered
  uint16_t type = 0;     // wire type code 0-15
  uint16_t value = 0;    // vehicle type number, or ammunition index
  uint32_t extra = 0;    // a tag (a fired round's seed); travels with flag 4 when not 0

  ServerTrackedObject() = default;
  ServerTrackedObject(const ServerTrackedObject&) = delete;
  ServerTrackedObject& operator=(const ServerTrackedObject&) = delete;
  virtual ~ServerTrackedObject();

  // Packs (direction 1) or unpacks the object at the action's bit position; the new position or a
  // negative code.
  virtual int Serialize(int direction, ACTION_OBJECT* action);
  // Sends the object alone as chat message 244 on a connection; the result of the send.
  virtual int Send(int connection);
  // Adds energy the player's weapons delivered; false when the object does not take reports.
  virtual bool AddJoules(int64_t amount);
  virtual bool expired() const;
  // Sets the activated flag unless set; true when it changed.
  virtual bool Activate();
  virtual void Deactivate();
  virtual bool activated() const;

 protected:
  // A local object stamped with the network clock now.
  ServerTrackedObject(uint16_t type, uint16_t value, const WorldPosition_m& position, uint32_t id, uint32_t extra);

  bool activated_ = false;
};

// An object with an attitude (three angles in radians).
class STO_Oriented : public ServerTrackedObject {
 public:
  STOFloat3 attitude{};

  STO_Oriented() = default;
  // Stamped with the network clock now.
  STO_Oriented(uint32_t id, uint16_t type, uint16_t value, const WorldPosition_m& position,
               const STOFloat3& attitude);
  // Unpacks the whole object from the action (a negative position afterwards: not whole).
  explicit STO_Oriented(ACTION_OBJECT* action);
  int Serialize(int direction, ACTION_OBJECT* action) override;
};

// A vehicle left in the world; mirrored by the vehicle manager as a local vehicle while active.
class VehicleSTO : public STO_Oriented {
 public:
  int32_t mirrorId = 0;  // the mirror vehicle's handle (negative), given at activation
  std::string name;      // "UMS" for objects from the server, empty for local ones

  // kind: STO_TYPE_VEHICLE or STO_TYPE_HULK.
  VehicleSTO(uint32_t id, uint16_t vehicleType, const WorldPosition_m& position, const STOFloat3& attitude,
             uint16_t kind = STO_TYPE_VEHICLE);
  explicit VehicleSTO(ACTION_OBJECT* action);
  bool AddJoules(int64_t amount) override;
  bool Activate() override;
  void Deactivate() override;
};

// A burnt-out vehicle; the vehicle manager mirrors hulks one at a time.
class HulkSTO : public VehicleSTO {
 public:
  HulkSTO(uint32_t id, uint16_t vehicleType, const WorldPosition_m& position, const STOFloat3& attitude);
  explicit HulkSTO(ACTION_OBJECT* action);
};

// Something fired or thrown: a direction (or velocity) and a lifetime from its creation.
class STO_Fired : public ServerTrackedObject {
 public:
  STOFloat3 direction{};
  int32_t lifetime = 0;  // ms

  STO_Fired() = default;
  // A local object stamped with the network clock now; id 0, the tag kept as the extra word.
  STO_Fired(uint16_t kind, uint16_t subKind, const WorldPosition_m& position, const STOFloat3& attitude,
            uint32_t lifetimeMs, uint32_t tag);
  explicit STO_Fired(ACTION_OBJECT* action);
  int Serialize(int direction, ACTION_OBJECT* action) override;
  bool expired() const override;
  // Milliseconds left: 0 when expired, the whole lifetime when never stamped.
  int32_t timeRemaining() const;
};

// A round fired by another player, started locally as a copy of that round when activated.
class OrdnanceSTO : public STO_Fired {
 public:
  double launchTime = 0.0;  // game clock, seconds

  // A round the player fires: ammunition index, game clock ms at firing (the tag), position,
  // velocity in m/s, lifetime in ms.
  OrdnanceSTO(uint16_t ammoIndex, int32_t fireTime, const WorldPosition_m& position, const STOFloat3& velocity,
              uint32_t lifetimeMs);
  explicit OrdnanceSTO(ACTION_OBJECT* action);
  // The lifetime an ammunition type's lifetime in seconds gives: whole seconds (0 when negative)
  // times 1000, plus 1000.
  static uint32_t lifetimeForAmmo(float seconds);
  // Whether a relayed round may start here: finite position and velocity, and a speed no round
  // reaches beyond. A round relayed late still starts (its first update catches up with it).
  bool plausible() const;
  bool Activate() override;
  void Deactivate() override;
};

// A smoke grenade: its smoke effect and its pop and fizz sounds while active.
class SmokeGrenadeSTO : public STO_Fired {
 public:
  int32_t effectId = 0;
  int32_t popSound = 0;   // sound slots; 0 or negative when none
  int32_t fizzSound = 0;

  SmokeGrenadeSTO(const WorldPosition_m& position, const STOFloat3& axis, uint32_t lifetimeMs, uint32_t tag);
  explicit SmokeGrenadeSTO(ACTION_OBJECT* action);
  ~SmokeGrenadeSTO() override;
  // Thrown just now: never stamped, or less than 200 ms old; only then does it pop.
  bool fresh() const;
  bool Activate() override;
  void Deactivate() override;

 private:
  void startEffect();
};

// A timed effect the server keeps; the client never creates one.
class STO_Effect : public ServerTrackedObject {};

// One energy report (chat message 245, sent as an array).
struct STOJoules;

// What the objects need of the game (the vehicles' mirrors, a smoke grenade's effect and sounds, a
// relayed round's flight) goes through the game's network handlers (client/nethandlers.h).

// The client's handler of one received object (type peeked, the action at the object); true when
// the object was read whole, whether it was registered, already known or refused, so the objects
// after it in the message are read too; false for a type the client does not read and an object
// cut short. A removal (type 0) reads its type and a 32-bit id.
bool stoReceive(int type, ACTION_OBJECT* action);
// Adds an object to the table (the table then owns it): 0 added, 1 its id is already present, -1
// its activation refused; on 1 and -1 the caller keeps it. An object with id 0 gets the next local
// id (1-99, wrapping).
// The table holds at most this many objects: the server may announce any 32-bit id and vehicles
// never expire, so past it a new object is refused (-1) with a log line.
constexpr size_t kStoTableBound = 4096;
int stoRegister(ServerTrackedObject* object);
// The object with that id, or null.
ServerTrackedObject* stoFind(uint32_t id);
// Deactivates (when active), removes and deletes the object; nothing when absent.
void stoRemove(uint32_t id);
// Number of objects in the table.
size_t stoCount();
// Removes and deletes every object, forgets the pending reports and restarts the local ids
// (leaving the world, tests).
void stoClear();
// The network library's millisecond clock, refreshed now.
uint64_t stoClockNow();
// The pending energy reports in order (sent and emptied once per frame).
const std::vector<STOJoules>& stoPendingJoules();
// stoSendJoules and stoExpire are declared in client/gamenet.h (the frame loop calls them).
