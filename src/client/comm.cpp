// The comm service (140): records, senders, registration and receive callbacks.
#include "client/comm.h"

#include <array>
#include <cmath>
#include <cstdio>
#include <map>

#include "client/nethandlers.h"
#include "client/netmsg.h"
#include "client/poscodec.h"
#include "client/route.h"
#include "client/svcrecv.h"
#include "dorv/names.h"
#include "dorv/register.h"

namespace {

// One handle for each message number registered below except 65, whose handle sits in its
// dorv_network_object wrapper. commInstallClientCallbacks fills them, the commSend functions pick
// their message by them, and all are null before installation and after commForgetHandles.
struct CommHandles {
  DorvHandle updates = nullptr, reply = nullptr, refused = nullptr, hitIn = nullptr, request30 = nullptr;
  DorvHandle request = nullptr, ownState = nullptr, hitOut = nullptr, stratHits = nullptr, noBody = nullptr;
  DorvHandle value48 = nullptr, worldExit = nullptr, capture = nullptr, tableContact = nullptr;
  DorvHandle mobileSpawn = nullptr, hitAck = nullptr, resupply = nullptr, positionSet = nullptr;
};
CommHandles gCommHandles;

// The bytes of an already encoded own state (message 34).
struct OwnStateBytes {
  // Borrowed from the caller of commSendOwnState, not owned or freed here.
  const uint8_t* bytes;
  int count;
};

constexpr const char* kCommService = "comm";

// Ties the service name to svcReceive so that its log lines read alike. T supplies the packer that
// reads the record, and `use` gets the connection and the unpacked record.
template <class T, class Use>
int receiveCommRecord(ACTION_OBJECT* action, const char* what, Use use)
{
  return svcReceive<T>(action, kCommService, what, use);
}

// The record arrives untyped, so the cast holds only if the caller passed the type that belongs to
// the handle. The same goes for the other senders here: a new commSend function must pair its
// handle with the record type that handle's callback casts to.
int sendRequest(ACTION_OBJECT* action)
{
  return static_cast<VEHICLE_REQUEST*>(action->record)->packRequest(1, action);
}

int sendOwnState(ACTION_OBJECT* action)
{
  auto* state = static_cast<OwnStateBytes*>(action->record);
  // The bytes are already in wire form and go out as they are. The const_cast is there because the
  // pack call takes one pointer type for both directions; direction 1 reads from it.
  action->position = dorvPackBytes(1, action->buffer, action->position, const_cast<uint8_t*>(state->bytes), state->count);
  return action->position;
}

int sendStratHits(ACTION_OBJECT* action)
{
  action->position = vupdPackStratHits(1, action->buffer, action->position, static_cast<VUPD_STRAT_HITS*>(action->record));
  return action->position;
}

int sendValue32(ACTION_OBJECT* action)
{
  action->position = dorvPackU32(1, action->buffer, action->position, static_cast<uint32_t*>(action->record), 32);
  return action->position;
}

int recvUpdates(ACTION_OBJECT* action)
{
  // The result goes into action->position as well as back to the caller, so a negative decoder
  // error replaces the position instead of leaving the old one standing.
  return svcGuard(kCommService, "position update", [&] {
    return action->position = commProcessPositionUpdates(action->connection, action->buffer, action->position);
  });
}

// The reply form of a vehicle request, as a record of its own for the receive helper.
struct VehicleReply : VEHICLE_REQUEST {
  // Gives the receive helper the packer name it expects while choosing the reply form over the
  // request form. The struct adds no fields, so it passes on as a plain VEHICLE_REQUEST.
  int packer(int direction, ACTION_OBJECT* action) { return packReply(direction, action); }
};

int recvReply(ACTION_OBJECT* action)
{
  return receiveCommRecord<VehicleReply>(action, "vehicle request reply", [](int connection, VehicleReply& reply) {
    routeVehicleRequestResponse(connection, reply);
  });
}

// Message 37 is turned down without reading any of it, whatever it holds.
int recvRefused(ACTION_OBJECT* action) { return -DORV_EINVAL; }

int recvHit(ACTION_OBJECT* action)
{
  return receiveCommRecord<VEHICLE_HIT>(action, "vehicle hit", [](int, VEHICLE_HIT& hit) {
    if (netHandlersService().vehicles.vehicleHit)
      netHandlersService().vehicles.vehicleHit(hit);
  });
}

int recvValue48(ACTION_OBJECT* action)
{
  // The value has no use here, but its 32 bits must still be read so that the position moves past
  // them.
  int32_t ignored = 0;
  action->position = dorvPackInt32(0, action->buffer, action->position, &ignored, 32);
  return action->position;
}

int recvWorldExit(ACTION_OBJECT* action)
{
  // The whole record is unpacked to keep the position right, but word2 is the one field handed on.
  return receiveCommRecord<CommWorldExit>(action, "world exit", [](int connection, CommWorldExit& exit) {
    routeForcedCellExit(connection, exit.word2);
  });
}

int recvTableContact(ACTION_OBJECT* action)
{
  return receiveCommRecord<CLIENT_TABLE_CONTACT>(action, "table contact reply", routeTableContactReply);
}

int recvMobileSpawn(ACTION_OBJECT* action)
{
  return receiveCommRecord<CommMobileSpawn>(action, "mobile spawn", [](int connection, CommMobileSpawn& spawn) {
    routeMobileSpawnUpdate(connection, spawn.action);
  });
}

int recvDeathByBuilding(ACTION_OBJECT* action)
{
  return receiveCommRecord<dorv_network_object<DeathByBuilding>>(action, "death by building",
                                                              [](int, auto&) {
                                                                if (netHandlersService().persona.deathByBuilding)
                                                                  netHandlersService().persona.deathByBuilding();
                                                              });
}

int recvResupply(ACTION_OBJECT* action)
{
  return receiveCommRecord<CommResupply>(action, "resupply", [](int, CommResupply& r) {
    if (netHandlersService().infantry.resupply)
      netHandlersService().infantry.resupply(nameToWide(r.supplier));
  });
}

int recvPositionSet(ACTION_OBJECT* action)
{
  // Checked before reading, unlike the other handlers here: without anyone to place the vehicle
  // the message is an error, not a quiet drop.
  if (netHandlersService().persona.positionSet == nullptr)
    return -DORV_EINVAL;
  // Starts true so that a record that fails to unpack, where the lambda may not run, keeps its own
  // error code in r. A record that reads well but whose placement the handler declines becomes
  // -DORV_EINVAL.
  bool placed = true;
  const int r = receiveCommRecord<CommPositionSet>(action, "position set", [&placed](int, CommPositionSet& p) {
    placed = netHandlersService().persona.positionSet(double(p.x), double(p.y), double(p.z));
  });
  return r >= 0 && !placed ? -DORV_EINVAL : r;
}

}  // namespace


// ---- records ----------------------------------------------------------------------------------------

int commPackSpawnRef(DorvFields& f, SpawnRef& ref)
{
  // One routine serves both directions, with f deciding whether the fields are written or read.
  // The order of the calls is the wire format, so changing it breaks both message forms that embed
  // a SpawnRef.
  f.u32(ref.serial);
  f.objectId(ref.key);
  return packWeaponSpec(f, ref.spec);
}

int VEHICLE_REQUEST::packRequest(int direction, ACTION_OBJECT* action)
{
  DorvFields f(direction, action);
  f.i32(stamp);
  commPackSpawnRef(f, ref);
  // The three values share one byte's worth of bits (4 + 2 + 2), so small[2] ranges over 0-15 and
  // the other two over 0-3. They overlay replyCode in the union, so a record holds request values
  // or a reply code, not both.
  f.u8(small[2], 4);
  f.u8(small[1], 2);
  f.u8(small[0], 2);
  return f.position();
}

int VEHICLE_REQUEST::packReply(int direction, ACTION_OBJECT* action)
{
  DorvFields f(direction, action);
  f.i32(stamp);
  commPackSpawnRef(f, ref);
  // The tail is 3 + 3 + 4 + 6 = 16 bits: the two trailing values range over 0-7, the signed reply
  // code over -8 to 7 and value16 over 0-63.
  f.u8(trailing[0], 3);
  f.u8(trailing[2], 3);
  f.i32(replyCode, 4);
  f.u16(value16, 6);
  // trailing[1] does not travel; it is derived from the spec, which commPackSpawnRef has read by
  // this point.
  if (!f.packing())
    trailing[1] = ref.spec.wCountry;
  return f.position();
}

int VEHICLE_HIT::packer(int direction, ACTION_OBJECT* action)
{
  DorvFields f(direction, action);
  f.i32(value);
  f.u32(value2);
  f.u32(value3);
  if (f.packing()) {
    // The count sent is the number of slots in use, so that it always matches the hits that follow.
    uint32_t used = 0;
    // Sent in place of the `count` field, which packing ignores. With hits {3, 0, 1} and the rest
    // zero, used is 2 and slots 0 and 2 follow; the reader puts them in slots 0 and 1, so slot
    // numbers do not survive the trip.
    for (int i = 0; i < kSlots; ++i)
      used += hits[i] != 0;
    f.u32(used, 8);
    for (int i = 0; i < kSlots; ++i) {
      if (hits[i] == 0)
        continue;
      f.u8(part[i]);
      f.u8(hits[i]);
      f.u16(amount[i]);
    }
    return f.position();
  }
  f.u32(count, 8);
  // The count indexes fixed arrays of kSlots entries, so it is checked before the loop uses it.
  // f.ok() comes first so that a failed read is not reported as a bad count.
  if (f.ok() && (count < 1 || count > uint32_t(kSlots))) {
    std::printf("[comm] vehicle hit with %u hits refused\n", count);
    // The error is stored in the action too, so that the position and the return value agree.
    return action->position = -DORV_EINVAL;
  }
  // Stops at the first failed read, so a truncated message does not run through the remaining
  // slots.
  for (uint32_t i = 0; i < count && f.ok(); ++i) {
    f.u8(part[i]);
    f.u8(hits[i]);
    f.u16(amount[i]);
  }
  return f.position();
}

int CommCaptureReport::packer(int direction, ACTION_OBJECT* action)
{
  DorvFields f(direction, action);
  f.objectId(object);
  f.u32(value);
  f.u32(flag, 1);
  return f.position();
}

int CLIENT_TABLE_CONTACT::packer(int direction, ACTION_OBJECT* action)
{
  DorvFields f(direction, action);
  f.u32(value);
  f.u16(value16);
  f.objectId(object);
  f.u32(flag, 1);
  f.u8(small1, 4);
  f.u8(small2, 1);
  f.u8(small3, 1);
  return f.position();
}

int CommWorldExit::packer(int direction, ACTION_OBJECT* action)
{
  DorvFields f(direction, action);
  f.u32(word1);
  f.u32(word2);
  f.objectId(object);
  return f.position();
}

// The parameter is called `a` because `action` is a field of this record; naming it `action` would
// hide the field from f.u8.
int CommMobileSpawn::packer(int direction, ACTION_OBJECT* a)
{
  DorvFields f(direction, a);
  f.u8(action);
  // The server's message hands on its action alone; the floats are only written.
  if (f.packing()) {
    // These writes bypass f and advance a->position directly, so they must stay after the action
    // byte. Unpacking leaves x, y and z untouched.
    a->position = dorvPackRaw32(1, a->buffer, a->position, &x, 32);
    a->position = dorvPackRaw32(1, a->buffer, a->position, &y, 32);
    a->position = dorvPackRaw32(1, a->buffer, a->position, &z, 32);
  }
  return f.position();
}

int CommResupply::packer(int direction, ACTION_OBJECT* action)
{
  DorvFields f(direction, action);
  f.u32(value);
  f.u64(supplier);
  return f.position();
}

int CommPositionSet::packer(int direction, ACTION_OBJECT* action)
{
  DorvFields f(direction, action);
  f.i32(x);
  f.i32(y);
  f.i32(z);
  return f.position();
}

// ---- registration ---------------------------------------------------------------------------------

int commInstallClientCallbacks()
{
  // Each call names a message number, its send callback, its receive callback and where its handle
  // goes; a null callback means that direction is not handled. Hits use two numbers, 42 out and 43
  // in, while 53 and 64 go both ways under one handle.
  return dorvInstall([] {
    CallBackRegister run(COMM_SERVICE, 0, 0);
    run.dorvRegisterCallback(35, nullptr, recvUpdates, &gCommHandles.updates);
    run.dorvRegisterCallback(31, nullptr, recvReply, &gCommHandles.reply);
    run.dorvRegisterCallback(37, nullptr, recvRefused, &gCommHandles.refused);
    run.dorvRegisterCallback(43, nullptr, recvHit, &gCommHandles.hitIn);
    run.dorvRegisterCallback(30, sendRequest, nullptr, &gCommHandles.request30);
    run.dorvRegisterCallback(44, sendRequest, nullptr, &gCommHandles.request);
    run.dorvRegisterCallback(34, sendOwnState, nullptr, &gCommHandles.ownState);
    run.dorvRegisterCallback(42, svcSendRecord<VEHICLE_HIT>, nullptr, &gCommHandles.hitOut);
    run.dorvRegisterCallback(63, sendStratHits, nullptr, &gCommHandles.stratHits);
    run.dorvRegisterCallback(47, CallBackRegister::NoDataHandler, nullptr, &gCommHandles.noBody);
    run.dorvRegisterCallback(48, nullptr, recvValue48, &gCommHandles.value48);
    run.dorvRegisterCallback(53, svcSendRecord<CommWorldExit>, recvWorldExit, &gCommHandles.worldExit);
    run.dorvRegisterCallback(61, svcSendRecord<CommCaptureReport>, nullptr, &gCommHandles.capture);
    run.dorvRegisterCallback(62, nullptr, recvTableContact, &gCommHandles.tableContact);
    run.dorvRegisterCallback(64, svcSendRecord<CommMobileSpawn>, recvMobileSpawn, &gCommHandles.mobileSpawn);
    run.dorvRegisterCallback(65, nullptr, recvDeathByBuilding, dorv_network_object<DeathByBuilding>::callback());
    run.dorvRegisterCallback(66, sendValue32, nullptr, &gCommHandles.hitAck);
    run.dorvRegisterCallback(67, nullptr, recvResupply, &gCommHandles.resupply);
    run.dorvRegisterCallback(68, nullptr, recvPositionSet, &gCommHandles.positionSet);
  });
}

void commForgetHandles()
{
  // Message 65's handle lives outside gCommHandles, so it needs the separate reset that follows.
  gCommHandles = CommHandles{};
  *dorv_network_object<DeathByBuilding>::callback() = nullptr;
}

namespace {

// Where each of the other players' vehicles was first seen, so that the log says once when one has
// moved 10 m (its arrival is the vehicle manager's line); at most 64 are followed.
std::map<uint32_t, std::array<double, 2>> gFirstSeen;
// Gains entries only for handles already in gFirstSeen, so it stays within the same 64.
std::map<uint32_t, bool> gSeenMoving;

void noteRemoteVehicle(const VEHICLE_UPDATE_HEADER& e)
{
  // Without the motion flag the record is not used as a sighting, neither as a first position nor
  // as a move.
  if (!(e.flags & VUPD_MOTION))
    return;
  // Hundredths of a metre to metres: 125000 becomes 1250.0. Two coordinates are kept, so a change
  // in the third does not count as movement.
  const std::array<double, 2> at{e.absolute[0] / 100.0, e.absolute[1] / 100.0};
  const auto first = gFirstSeen.find(e.handle);
  if (first == gFirstSeen.end()) {
    // Once 64 handles are held, a new one is ignored, while those already held are still compared.
    if (gFirstSeen.size() < 64)
      gFirstSeen.emplace(e.handle, at);
    return;
  }
  bool& moving = gSeenMoving[e.handle];
  // Straight-line distance from the first sighting, not the path driven. From (100, 200) to (106,
  // 208) is exactly 10 m and logs nothing; (107, 208) is about 10.6 m and logs "moved 11 m".
  const double moved = std::hypot(at[0] - first->second[0], at[1] - first->second[1]);
  if (!moving && moved > 10.0) {
    moving = true;
    std::printf("[comm] remote vehicle %u moved %.0f m, now at %.1f %.1f\n", e.handle, moved, at[0], at[1]);
  }
}

}  // namespace

int commProcessPositionUpdates(int connection, DorvBuffer buffer, int position)
{
  // A reference to the codec's list, not a copy, so the handlers below see the very entries being
  // walked and the counts changed here.
  VEHICLE_UPDATE_LIST& list = vupdUpdateList();
  const int r = vupdDecodeUpdateList(0, buffer, position, &list);
  if (r < 0) {
    svcDropLine(kCommService, "position update", connection, r);
    return r;
  }
  // The list counts its records that fail their own checks (its receiver weighs its world time by
  // them); a record the vehicles refuse for this client's own limits is no sign of a bad list.
  for (int i = 0; i < list.decoded; ++i) {
    noteRemoteVehicle(list.entries[i]);
    // The check only counts; the entry goes to vehicleState either way. Of 5 entries with 2
    // faulty, refused rises by 2 and all 5 are handed over.
    if (vupdRecordFault(list.entries[i], list.entries[i].absolute) != VUPD_RECORD_SOUND)
      ++list.refused;
    if (netHandlersService().vehicles.vehicleState)
      netHandlersService().vehicles.vehicleState(list.entries[i]);
  }
  for (int i = 0; i < list.removalCount; ++i)
    if (netHandlersService().vehicles.vehicleRemoved)
      netHandlersService().vehicles.vehicleRemoved(int(list.removals[i].handle), int(list.removals[i].reason));
  // Must come last: by now `refused` has its final value, and the entries and removals have
  // already reached the vehicle handlers.
  routeUpdateList(connection, list);
  return r;
}

// ---- senders ----------------------------------------------------------------------------------------

int commSendVehicleRequest(int connection, VEHICLE_REQUEST& request)
{
  // Goes out as message 44; message 30 has the same packer under its own handle.
  return dorvSend(connection, gCommHandles.request, &request);
}

int commSendWorldExit(int connection, uint32_t word1, uint32_t word2, const FULL_OBJ_ID& object)
{
  CommWorldExit exit;
  exit.word1 = word1;
  exit.word2 = word2;
  exit.object = object;
  return dorvSend(connection, gCommHandles.worldExit, &exit);
}

int commSendCaptureStart(int connection, const FULL_OBJ_ID& object)
{
  // Flag and value keep their defaults of 0, which is what marks the record as a start.
  CommCaptureReport report;
  report.object = object;
  return dorvSend(connection, gCommHandles.capture, &report);
}

int commSendCaptureReport(int connection, const FULL_OBJ_ID& object, uint32_t value)
{
  // Returns -1 rather than a DORV error code, so callers should test for a negative result, not a
  // particular one.
  if (value == 0)
    return -1;
  CommCaptureReport report;
  report.flag = 1;
  report.object = object;
  report.value = value;
  return dorvSend(connection, gCommHandles.capture, &report);
}

// Takes the record first and the connection second, the reverse of the other senders.
int commSendMobileSpawn(CommMobileSpawn& record, int connection)
{
  return dorvSend(connection, gCommHandles.mobileSpawn, &record);
}

// The record is the bare value, which sendValue32 reads back as a uint32_t; the parameter's type
// must stay 32 bits wide.
int commSendHitAck(int connection, uint32_t value) { return dorvSend(connection, gCommHandles.hitAck, &value); }

int commSendVehicleHit(int connection, VEHICLE_HIT& hit) { return dorvSend(connection, gCommHandles.hitOut, &hit); }

int commSendOwnState(int connection, const uint8_t* bytes, int byteCount)
{
  // Bounds the length before it reaches the packer. A count of 0 passes, but a null pointer is
  // refused even then.
  if (bytes == nullptr || byteCount < 0 || byteCount > VUPD_OWNSTATE_BYTES)
    return -DORV_EINVAL;
  OwnStateBytes state{bytes, byteCount};
  return dorvSend(connection, gCommHandles.ownState, &state);
}

int commSendStratHits(int connection, VUPD_STRAT_HITS& hits)
{
  return dorvSend(connection, gCommHandles.stratHits, &hits);
}
