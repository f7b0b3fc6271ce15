// Server-tracked objects: the class family with its wire form, the object table and its local ids,
// the receive path of chat message 244, the expiry sweep and the energy reports of message 245.
#include "client/sto.h"

#include <cmath>
#include <cstring>
#include <limits>
#include <map>
#include <memory>

#include "app/core/frameclock.h"
#include "client/gamenet.h"
#include "app/core/mathutil.h"
#include "client/GameClient.h"
#include "client/chat.h"
#include "client/missionrecords.h"
#include "client/nethandlers.h"
#include "client/netmsg.h"
#include "dorv/fields.h"

namespace {

using Table = std::map<uint32_t, std::unique_ptr<ServerTrackedObject>>;

// The table lives for the whole process (never destroyed at exit, when the effects are gone).
Table& table()
{
  static Table* objects = new Table;
  return *objects;
}

int gLocalCounter = 0;

dorv_network_array<STOJoules>& joules()
{
  static auto* reports = new dorv_network_array<STOJoules>(0, 0, dorv_network_array<STOJoules>::kByteLimit);
  return *reports;
}

// Wire flags of the object header.
enum : uint8_t { kWideId = 1, kWideValue = 2, kExtra = 4, kWideExtra = 8 };

// Widths of the age and lifetime fields of fired objects (100 ms units).
constexpr uint32_t kShortUnits = (1u << 11) - 1;
constexpr uint32_t kLongUnits = (1u << 23) - 1;

// Sound and effect settings of the smoke grenade.
constexpr int kFreshMs = 200;

// No round of any ammunition flies faster; a relayed velocity beyond it is not a round's.
constexpr double kMaxRelayedSpeed = 2000.0;
// A relayed round starts this far in the past of its age, so its first update catches up.
constexpr float kRelayLeadMs = 350.0f;

// Field helpers over the action: a double as its 64 bits, a float as its 32 bits.
void packDouble(DorvFields& f, double& v)
{
  uint64_t bits = 0;
  std::memcpy(&bits, &v, sizeof bits);
  f.u64(bits);
  std::memcpy(&v, &bits, sizeof bits);
}

void packFloat(DorvFields& f, float& v)
{
  ACTION_OBJECT* a = f.action();
  a->position = dorvPackRaw32(f.packing() ? 1 : 0, a->buffer, a->position, &v, 32);
}

void packFloats(DorvFields& f, STOFloat3& v)
{
  for (float& x : v)
    packFloat(f, x);
}

// A count of 100 ms units: a 1-bit wide flag, then 11 bits (flag 0) or 23 bits (flag 1). Packing
// holds a count beyond 23 bits at the largest one.
void packUnits(DorvFields& f, uint32_t& units)
{
  uint8_t wide = units > kShortUnits ? 1 : 0;
  if (f.packing() && units > kLongUnits)
    units = kLongUnits;
  f.u8(wide, 1);
  f.u32(units, wide ? 23 : 11);
}

// Registered objects whose activation the table undoes before deleting them.
void deactivateAndDelete(std::unique_ptr<ServerTrackedObject> object)
{
  if (object && object->activated())
    object->Deactivate();
}

// Serialiser of the chat service's message-244 sender.
int serializeForSend(void* object, int direction, ACTION_OBJECT* action)
{
  return static_cast<ServerTrackedObject*>(object)->Serialize(direction, action);
}

}  // namespace

uint64_t stoClockNow()
{
  dorvClockUpdate();
  return dorvClockMs64();
}

// ---- ServerTrackedObject ----------------------------------------------------------------------------

ServerTrackedObject::ServerTrackedObject(uint16_t kind, uint16_t objectValue, const WorldPosition_m& at,
                                         uint32_t objectId, uint32_t tag)
    : position(at), created(stoClockNow()), id(objectId), type(kind), value(objectValue), extra(tag)
{
}

ServerTrackedObject::~ServerTrackedObject() = default;

int ServerTrackedObject::Serialize(int direction, ACTION_OBJECT* action)
{
  DorvFields f(direction, action);
  // Ids and values that do not fit the short fields go out in the wide ones; a tag travels with
  // flag 4 (and flag 8 when it needs 32 bits), so that a relayed round seeds as its firer did.
  uint8_t flags = 0;
  if (f.packing())
    flags = uint8_t((id > 0xFFFFFFu ? kWideId : 0) | (value > 0xFFu ? kWideValue : 0) |
                    (extra != 0 ? kExtra : 0) | (extra > 0xFFFFu ? kWideExtra : 0));
  f.u16(type, 4);
  f.u8(flags, 4);
  f.u32(id, (flags & kWideId) ? 32 : 24);
  f.u16(value, (flags & kWideValue) ? 16 : 8);
  if (flags & kExtra)
    f.u32(extra, (flags & kWideExtra) ? 32 : 16);
  if (!f.packing()) {
    activated_ = false;
    created = stoClockNow();
  }
  packDouble(f, position.x);
  packDouble(f, position.y);
  float z = float(position.z);
  packFloat(f, z);
  if (!f.packing())
    position.z = z;
  return f.position();
}

int ServerTrackedObject::Send(int connection)
{
  ChatStoOut out;
  out.serialize = serializeForSend;
  out.object = this;
  return chatSendSto(connection, out);
}

bool ServerTrackedObject::AddJoules(int64_t) { return false; }
bool ServerTrackedObject::expired() const { return false; }

bool ServerTrackedObject::Activate()
{
  if (activated_)
    return false;
  activated_ = true;
  return true;
}

void ServerTrackedObject::Deactivate() { activated_ = false; }
bool ServerTrackedObject::activated() const { return activated_; }

// ---- Oriented objects: vehicles and hulks ----------------------------------------------------------

STO_Oriented::STO_Oriented(uint32_t objectId, uint16_t kind, uint16_t objectValue, const WorldPosition_m& at,
                           const STOFloat3& angles)
    : ServerTrackedObject(kind, objectValue, at, objectId, 0), attitude(angles)
{
}

STO_Oriented::STO_Oriented(ACTION_OBJECT* action) { STO_Oriented::Serialize(0, action); }

int STO_Oriented::Serialize(int direction, ACTION_OBJECT* action)
{
  if (ServerTrackedObject::Serialize(direction, action) < 0)
    return action->position;
  DorvFields f(direction, action);
  packFloats(f, attitude);
  return f.position();
}

VehicleSTO::VehicleSTO(uint32_t objectId, uint16_t vehicleType, const WorldPosition_m& at, const STOFloat3& angles,
                       uint16_t kind)
    : STO_Oriented(objectId, kind, vehicleType, at, angles)
{
}

VehicleSTO::VehicleSTO(ACTION_OBJECT* action) : STO_Oriented(action), name("UMS") {}

// Adds the amount to this object's pending report: merged into a report of the same sign that it
// grows without overflow, else appended.
bool VehicleSTO::AddJoules(int64_t amount)
{
  if (amount == 0)
    return false;
  for (STOJoules& report : joules().items) {
    if (report.id != id)
      continue;
    int64_t sum = 0;
    if (__builtin_add_overflow(report.amount, amount, &sum))
      continue;
    const bool beyond = amount > 0 ? (sum > report.amount && sum > amount) : (sum < report.amount && sum < amount);
    if (beyond) {
      report.amount = sum;
      return true;
    }
  }
  STOJoules report;
  report.id = id;
  report.amount = amount;
  joules().items.push_back(report);
  return true;
}

bool VehicleSTO::Activate()
{
  if (activated())
    return false;
  if (netHandlersService().vehicles.activateVehicle && !netHandlersService().vehicles.activateVehicle(*this))
    return false;
  return ServerTrackedObject::Activate();
}

void VehicleSTO::Deactivate()
{
  if (!activated())
    return;
  if (netHandlersService().vehicles.deactivateVehicle)
    netHandlersService().vehicles.deactivateVehicle(*this);
  ServerTrackedObject::Deactivate();
}

HulkSTO::HulkSTO(uint32_t objectId, uint16_t vehicleType, const WorldPosition_m& at, const STOFloat3& angles)
    : VehicleSTO(objectId, vehicleType, at, angles, STO_TYPE_HULK)
{
}

HulkSTO::HulkSTO(ACTION_OBJECT* action) : VehicleSTO(action) {}

// ---- Fired objects ---------------------------------------------------------------------------------

STO_Fired::STO_Fired(uint16_t kind, uint16_t subKind, const WorldPosition_m& at, const STOFloat3& attitude,
                     uint32_t lifetimeMs, uint32_t tag)
    : ServerTrackedObject(kind, subKind, at, 0, tag),
      direction(attitude),
      lifetime(int32_t(std::min<uint32_t>(lifetimeMs, INT32_MAX)))
{
}

STO_Fired::STO_Fired(ACTION_OBJECT* action) { STO_Fired::Serialize(0, action); }

int STO_Fired::Serialize(int dir, ACTION_OBJECT* action)
{
  if (ServerTrackedObject::Serialize(dir, action) < 0)
    return action->position;
  DorvFields f(dir, action);
  packFloats(f, direction);
  uint32_t ageUnits = 0, lifeUnits = 0;
  if (f.packing()) {
    const uint64_t age = (stoClockNow() - created + 1) / 100;
    ageUnits = uint32_t(std::min<uint64_t>(age, kLongUnits));
    lifeUnits = uint32_t((int64_t(std::max(lifetime, 0)) + 99) / 100);
  }
  packUnits(f, ageUnits);
  packUnits(f, lifeUnits);
  if (!f.packing() && f.ok()) {
    // Unpacking stamped the object with the clock; it was created that much earlier.
    created -= uint64_t(ageUnits) * 100;
    lifetime = int32_t(lifeUnits * 100);
  }
  return f.position();
}

bool STO_Fired::expired() const
{
  if (created == 0)
    return lifetime == 0;
  return int64_t(stoClockNow() - created) >= int64_t(lifetime);
}

int32_t STO_Fired::timeRemaining() const
{
  if (expired())
    return 0;
  if (created == 0)
    return lifetime;
  return int32_t(int64_t(lifetime) - int64_t(stoClockNow() - created));
}

OrdnanceSTO::OrdnanceSTO(uint16_t ammoIndex, int32_t fireTime, const WorldPosition_m& at, const STOFloat3& velocity,
                         uint32_t lifetimeMs)
    : STO_Fired(STO_TYPE_ORDNANCE, ammoIndex, at, velocity, lifetimeMs, uint32_t(fireTime))
{
}

OrdnanceSTO::OrdnanceSTO(ACTION_OBJECT* action) : STO_Fired(action)
{
  const float elapsed = created == 0 ? 0.0f : float(stoClockNow() - created);
  launchTime = (float(gameloopGetTime()) - elapsed - kRelayLeadMs) / 1000.0f;
}

uint32_t OrdnanceSTO::lifetimeForAmmo(float seconds)
{
  // Whole seconds, held where the result still fits the signed lifetime.
  if (!(seconds > 0.0f))
    return 1000;
  const float whole = std::min(std::floor(seconds), float(INT32_MAX / 1000 - 1));
  return uint32_t(whole) * 1000u + 1000u;
}

bool OrdnanceSTO::plausible() const
{
  if (!std::isfinite(position.x) || !std::isfinite(position.y) || !std::isfinite(position.z))
    return false;
  double speed2 = 0.0;
  for (float v : direction) {
    if (!std::isfinite(v))
      return false;
    speed2 += double(v) * double(v);
  }
  return speed2 <= kMaxRelayedSpeed * kMaxRelayedSpeed;
}

bool OrdnanceSTO::Activate()
{
  if (activated())
    return false;
  if (!plausible()) {
    clientLog("[sto] relayed round %u (ammunition %u) is not a round's flight; not started", id, value);
    return false;
  }
  const double at[3] = {position.x, position.y, position.z};
  const auto start = netHandlersService().weapons.startRelayedRound;
  if (!start || !start(int(value), at, direction.data(), float(launchTime), extra))
    return false;
  return ServerTrackedObject::Activate();
}

void OrdnanceSTO::Deactivate() { ServerTrackedObject::Deactivate(); }

SmokeGrenadeSTO::SmokeGrenadeSTO(const WorldPosition_m& at, const STOFloat3& axis, uint32_t lifetimeMs, uint32_t tag)
    : STO_Fired(STO_TYPE_SMOKEGRENADE, 1, at, axis, lifetimeMs, tag)
{
}

SmokeGrenadeSTO::SmokeGrenadeSTO(ACTION_OBJECT* action) : STO_Fired(action) {}

SmokeGrenadeSTO::~SmokeGrenadeSTO()
{
  if (netHandlersService().effects.smokeStop)
    netHandlersService().effects.smokeStop(*this, true);
}

bool SmokeGrenadeSTO::fresh() const { return created == 0 || stoClockNow() - created < uint64_t(kFreshMs); }

bool SmokeGrenadeSTO::Activate()
{
  if (activated())
    return false;
  startEffect();
  return ServerTrackedObject::Activate();
}

void SmokeGrenadeSTO::startEffect()
{
  const int32_t remaining = timeRemaining();
  if (remaining == 0)
    return;
  if (netHandlersService().effects.smokeStart)
    netHandlersService().effects.smokeStart(*this, remaining);
}

void SmokeGrenadeSTO::Deactivate()
{
  if (activated() && netHandlersService().effects.smokeStop)
    netHandlersService().effects.smokeStop(*this, false);
  ServerTrackedObject::Deactivate();
}

// ---- The table ---------------------------------------------------------------------------------------

int stoRegister(ServerTrackedObject* object)
{
  if (object == nullptr)
    return -1;
  if (object->id == 0) {
    gLocalCounter = gLocalCounter % 99 + 1;
    object->id = uint32_t(gLocalCounter);
  }
  Table& objects = table();
  if (objects.count(object->id))
    return 1;
  if (objects.size() >= kStoTableBound) {
    clientLog("[sto] object table full (%zu); object %u dropped", objects.size(), object->id);
    return -1;
  }
  if (!object->Activate())
    return -1;
  objects.emplace(object->id, std::unique_ptr<ServerTrackedObject>(object));
  return 0;
}

ServerTrackedObject* stoFind(uint32_t id)
{
  auto it = table().find(id);
  return it == table().end() ? nullptr : it->second.get();
}

void stoRemove(uint32_t id)
{
  auto node = table().extract(id);
  if (!node.empty())
    deactivateAndDelete(std::move(node.mapped()));
}

size_t stoCount() { return table().size(); }

void stoClear()
{
  while (!table().empty())
    stoRemove(table().begin()->first);
  gLocalCounter = 0;
  joules().items.clear();
  joules().kind = ACTION_IDLE;
  joules().cursor = 0;
}

const std::vector<STOJoules>& stoPendingJoules() { return joules().items; }

void stoExpire()
{
  Table& objects = table();
  if (objects.empty())
    return;
  std::vector<uint32_t> done;
  for (const auto& [id, object] : objects)
    if (object->expired())
      done.push_back(id);
  for (uint32_t id : done)
    stoRemove(id);
}

void stoSendJoules()
{
  auto& reports = joules();
  if (reports.items.empty())
    return;
  const int r = reports.send(GameClient::Instance()->GetChatConnection(), 0);
  if (r < 0)
    clientLog("[sto] %zu energy reports not sent (%d), dropped", reports.items.size(), r);
  reports.items.clear();
  reports.kind = ACTION_IDLE;
  reports.cursor = 0;
}

// ---- Receiving -------------------------------------------------------------------------------------------

namespace {

// Builds the object of a received type from the action; null for types the client does not keep.
std::unique_ptr<ServerTrackedObject> unpackObject(int type, ACTION_OBJECT* action)
{
  switch (type) {
    case STO_TYPE_VEHICLE: return std::make_unique<VehicleSTO>(action);
    case STO_TYPE_ORDNANCE: return std::make_unique<OrdnanceSTO>(action);
    case STO_TYPE_HULK: return std::make_unique<HulkSTO>(action);
    case STO_TYPE_SMOKEGRENADE: return std::make_unique<SmokeGrenadeSTO>(action);
    default: return nullptr;
  }
}

}  // namespace

bool stoReceive(int type, ACTION_OBJECT* action)
{
  if (action == nullptr)
    return false;
  if (type == STO_TYPE_REMOVAL) {
    DorvFields f(0, action);
    uint8_t removal = 0;
    uint32_t id = 0;
    f.u8(removal, 4);
    f.u32(id);
    if (!f.ok())
      return false;
    if (id != 0)
      stoRemove(id);
    return true;
  }
  std::unique_ptr<ServerTrackedObject> object = unpackObject(type, action);
  if (!object)
    return false;
  // An object that did not unpack whole is never registered.
  if (action->position < 0)
    return false;
  // Read whole, the object is handled whether the table takes it, already holds its id or refuses
  // it (a vehicle type this client lacks, a place outside the world, a full table): the objects
  // after it in the same message are still read.
  if (stoRegister(object.get()) == 0)
    object.release();
  return true;
}
