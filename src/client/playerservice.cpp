// The player and crew service (227): registration, the records' wire forms and the receive
// callbacks that hand whole records to the routers.
#include "client/playerservice.h"

#include <algorithm>
#include <cstring>

#include "client/comm.h"
#include "client/route.h"
#include "client/Client.h"
#include "client/svcrecv.h"
#include "dorv/register.h"

namespace {

// Carries service 227's records between memory and the bit stream and binds them to their message
// numbers. Each record has a playerFields overload that runs in both directions, so the order of
// its calls is the wire order. Outgoing messages reach it through sendFields, or through a shared
// helper when the record is a bare id or value. Incoming ones go through svcReceive, which unpacks
// a PlayerWire copy and passes it to a router. playerInstallClientCallbacks ties these callbacks
// to handles kept in gPlayerHandles, and has to run before the messages can be used.
constexpr const char* kPlayerService = "player";

// One handle per message. Registration is given the address of each field, so the single instance
// has static lifetime.
struct PlayerHandles {
  DorvHandle reserve = nullptr, reserved = nullptr, reserveFailed = nullptr, postExpired = nullptr;
  DorvHandle commanders = nullptr, commanded = nullptr, joinCrew = nullptr, joinAccept = nullptr;
  DorvHandle joinDeny = nullptr, joinPermission = nullptr, acceptCrew = nullptr, crews = nullptr;
  DorvHandle value213 = nullptr, cancel = nullptr, spawn = nullptr, spawnPosition = nullptr;
  DorvHandle bailed = nullptr, vehicleReport = nullptr;
};
PlayerHandles gPlayerHandles;

// A float as its 32-bit pattern.
void rawFloat(DorvFields& f, float& v)
{
  // The raw packer knows nothing of DorvFields, so its result is stored back into the shared
  // action. The next field then continues from there, or sees the failure when the position is
  // negative.
  ACTION_OBJECT* a = f.action();
  a->position = dorvPackRaw32(f.packing() ? 1 : 0, a->buffer, a->position, &v, 32);
}

// A double as its 64-bit pattern.
void rawDouble(DorvFields& f, double& v)
{
  // The copy through an integer keeps the exact bit pattern without aliasing a double as an
  // integer. On receive, v changes only after a successful read, so a truncated message leaves the
  // old value.
  uint64_t bits = 0;
  std::memcpy(&bits, &v, sizeof bits);
  f.u64(bits);
  if (!f.packing() && f.ok())
    std::memcpy(&v, &bits, sizeof v);
}

// Send callback of a record the service knows the wire form of; a null record fails with -22.
template <class T>
int sendFields(ACTION_OBJECT* action)
{
  if (action->record == nullptr)
    return action->position = -DORV_EINVAL;
  DorvFields f(1, action);
  // Nothing checks the record's type at run time. The T named at registration must be the type the
  // sender hands to dorvSend for that message.
  playerFields(f, *static_cast<T*>(action->record));
  return f.position();
}

// Receive callback: the whole record goes to its router; a truncated one is dropped.
template <class T, int (*Route)(int, const T&)>
int receiveFields(ACTION_OBJECT* action, const char* what)
{
  // Route is a template argument, so the lambda captures nothing. The router's own result is
  // dropped here and does not affect the callback's return value.
  return svcReceive<PlayerWire<T>>(action, kPlayerService, what, [](int connection, PlayerWire<T>& r) {
    Route(connection, r);
  });
}

int recvReserved(ACTION_OBJECT* a) { return receiveFields<WeaponReserved, routeWeaponReserved>(a, "weapon reserved"); }
int recvReserveFailed(ACTION_OBJECT* a)
{
  return receiveFields<WeaponReserveFailed, routeWeaponReserveFailed>(a, "weapon reservation refused");
}
int recvPostExpired(ACTION_OBJECT* a) { return receiveFields<SpawnRef, routeCrewPostExpired>(a, "crew post expired"); }
int recvCommanded(ACTION_OBJECT* a)
{
  return receiveFields<CommandedWeapons, routeCommandedWeapons>(a, "commanded weapons");
}
int recvJoinAccept(ACTION_OBJECT* a) { return receiveFields<CrewJoinAccept, routeCrewJoinAccept>(a, "crew join accept"); }
int recvJoinPermission(ACTION_OBJECT* a)
{
  return receiveFields<FE_JOIN_PERM_REQUEST, routeJoinPermissionRequest>(a, "join permission request");
}
int recvSpawnPosition(ACTION_OBJECT* a) { return receiveFields<CrewPosition, routeSpawnPosition>(a, "crew position"); }
int recvBailed(ACTION_OBJECT* a) { return receiveFields<FE_CREW_BAILED, routeCrewBailed>(a, "crew bailed"); }

// 207 carries one 32-bit value.
int recvJoinDeny(ACTION_OBJECT* a)
{
  return svcReceive<SvcValue<32>>(a, kPlayerService, "crew join deny",
                                  [](int connection, SvcValue<32>& r) { routeCrewJoinDeny(connection, r.value); });
}

}  // namespace

// ---- wire forms ---------------------------------------------------------------------------------

int playerFields(DorvFields& f, SpawnRef& r) { return commPackSpawnRef(f, r); }

int playerFields(DorvFields& f, PlayerReserveRequest& r)
{
  f.objectId(r.spawnPoint);
  packWeaponSpec(f, r.spec);
  f.u32(r.flag);
  return f.position();
}

int playerFields(DorvFields& f, PlayerCrewsRequest& r)
{
  playerFields(f, r.spawn);
  f.u32(r.value);
  return f.position();
}

int playerFields(DorvFields& f, PlayerSpawnRequest& r)
{
  playerFields(f, r.spawn);
  f.flag(r.flag);
  return f.position();
}

// The three doubles travel even when `given` is 0, because the flag comes after them. A receiver
// has to read 192 position bits before it learns whether they count.
int playerFields(DorvFields& f, PlayerVehicleReport& r)
{
  packWeaponSpec(f, r.spec);
  for (double& v : r.position)
    rawDouble(f, v);
  f.flag(r.given);
  return f.position();
}

int playerFields(DorvFields& f, WeaponReserved& r)
{
  f.u32(r.value);
  playerFields(f, r.spawn);
  f.i16(r.value16);
  f.flag(r.flag);
  return f.position();
}

int playerFields(DorvFields& f, WeaponReserveFailed& r)
{
  packWeaponSpec(f, r.spec);
  f.u32(r.value);
  f.flag(r.flag);
  return f.position();
}

int playerFields(DorvFields& f, COMMANDED_WEAPON& r)
{
  f.u32(r.value);
  f.u64(r.commander);
  playerFields(f, r.spawn);
  return f.position();
}

int playerFields(DorvFields& f, CommandedWeapons& r)
{
  // The facility's object id travels first; the client's list does not keep it.
  sdm_lookup_id facility;
  // Sending writes a default-constructed id here. Receiving must still read it, or the count
  // behind it would be taken from the wrong bits.
  f.objectId(facility);
  // When sending, the count is capped at the list's storage, and the loop below has the same
  // bound: a count of 70 is sent as 64, followed by 64 entries. When receiving, this starting
  // value is overwritten by the read.
  int16_t count = int16_t(std::min<uint32_t>(r.count, kMaxFacilities));
  f.i16(count);
  if (!f.packing()) {
    if (!svcCountFits(f, kPlayerService, "commanded weapons", count > 0 ? uint32_t(count) : 0, kMaxFacilities))
      return f.position();
    // The count is stored only after the check, and a negative one becomes 0 before the loop
    // compares it as unsigned.
    r.count = count > 0 ? uint32_t(count) : 0;
  }
  for (uint32_t i = 0; i < r.count && i < uint32_t(kMaxFacilities) && f.ok(); ++i)
    playerFields(f, r.entries[i]);
  return f.position();
}

int playerFields(DorvFields& f, CrewJoinAccept& r)
{
  playerFields(f, r.spawn);
  // This word is 32 bits in memory but 16 on the wire. The narrowed value is written back in both
  // directions, so packing changes the caller's record too: 70000 becomes 4464. On receive the
  // sign is extended.
  int16_t value16 = int16_t(r.words[0]);
  f.i16(value16);
  r.words[0] = value16;
  f.i32(r.words[1]);
  f.i32(r.words[2]);
  return f.position();
}

int playerFields(DorvFields& f, FE_JOIN_PERM_REQUEST& r)
{
  f.u32(r.value);
  f.u64(r.requester);
  return f.position();
}

int playerFields(DorvFields& f, FE_CREW_BAILED& r)
{
  f.u32(r.words[0]);
  f.u32(r.words[1]);
  return f.position();
}

int playerFields(DorvFields& f, CrewPosition& r)
{
  // The position word goes first because the receiver uses the value just read to decide whether
  // three floats follow.
  f.i32(r.explicitPosition);
  if (r.explicitPosition != 0) {
    for (float& v : r.position)
      rawFloat(f, v);
  } else if (!f.packing()) {
    // Without the floats the position is zeroed, so values from an earlier use of the record
    // cannot remain.
    std::fill(std::begin(r.position), std::end(r.position), 0.0f);
  }
  f.u8(r.value8);
  // Bits go lowest first: flags of 5 are sent as 1, 0, 1. Receiving replaces just the bit in hand,
  // so bits 3 to 7 of the record keep what they had. With the five spare bits after them, the
  // flags fill one byte.
  for (int bit = 0; bit < 3; ++bit) {
    uint8_t flag = (r.flags >> bit) & 1;
    f.flag(flag);
    if (!f.packing())
      r.flags = uint8_t((r.flags & ~(1 << bit)) | (flag << bit));
  }
  // Five bits that are always 0 on the way out and ignored on the way in.
  uint8_t spare = 0;
  f.u8(spare, 5);
  playerFields(f, r.spawn);
  return f.position();
}

// ---- registration -------------------------------------------------------------------------------

int playerInstallClientCallbacks()
{
  return dorvInstall([] {
    CallBackRegister run(PLAYER_SERVICE, 0, 0);
    // A message the client only sends has a null receive callback, and one it only receives has a
    // null send callback. Messages 205 and 212 share one wire form and differ only in number and
    // handle.
    run.dorvRegisterCallback(200, sendFields<PlayerReserveRequest>, nullptr, &gPlayerHandles.reserve);
    run.dorvRegisterCallback(201, nullptr, recvReserved, &gPlayerHandles.reserved);
    run.dorvRegisterCallback(202, nullptr, recvReserveFailed, &gPlayerHandles.reserveFailed);
    run.dorvRegisterCallback(211, nullptr, recvPostExpired, &gPlayerHandles.postExpired);
    run.dorvRegisterCallback(203, svcSendObjectId, nullptr, &gPlayerHandles.commanders);
    run.dorvRegisterCallback(204, nullptr, recvCommanded, &gPlayerHandles.commanded);
    run.dorvRegisterCallback(205, sendFields<SpawnRef>, nullptr, &gPlayerHandles.joinCrew);
    run.dorvRegisterCallback(206, nullptr, recvJoinAccept, &gPlayerHandles.joinAccept);
    run.dorvRegisterCallback(207, nullptr, recvJoinDeny, &gPlayerHandles.joinDeny);
    run.dorvRegisterCallback(208, nullptr, recvJoinPermission, &gPlayerHandles.joinPermission);
    run.dorvRegisterCallback(210, svcSendU32, nullptr, &gPlayerHandles.acceptCrew);
    run.dorvRegisterCallback(209, sendFields<PlayerCrewsRequest>, nullptr, &gPlayerHandles.crews);
    run.dorvRegisterCallback(213, svcSendU32, nullptr, &gPlayerHandles.value213);
    run.dorvRegisterCallback(212, sendFields<SpawnRef>, nullptr, &gPlayerHandles.cancel);
    run.dorvRegisterCallback(214, sendFields<PlayerSpawnRequest>, nullptr, &gPlayerHandles.spawn);
    run.dorvRegisterCallback(215, nullptr, recvSpawnPosition, &gPlayerHandles.spawnPosition);
    run.dorvRegisterCallback(217, nullptr, recvBailed, &gPlayerHandles.bailed);
    run.dorvRegisterCallback(220, sendFields<PlayerVehicleReport>, nullptr, &gPlayerHandles.vehicleReport);
  });
}
