// The mission service (238): record packers, registration, receive callbacks and senders.
#include "client/missionservice.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <iterator>

#include "client/netmsg.h"
#include "client/route.h"
#include "client/svcrecv.h"
#include "dorv/register.h"

namespace {

// Packs the mission service's records, registers its messages and sends the client's requests.
// Registration stores a handle for each message, either in gMissionHandles or in the callback()
// slot of the two envelope message types, and the senders pass these handles to dorvSend, so
// missionInstallCallbacks has to run before them. Incoming messages reach a receive callback,
// which names the record type and the route that gets the unpacked record. The packers serve both
// directions, and their order of calls and bit widths are the wire format itself: a change to
// either breaks agreement with the server.
struct MissionHandles {
  DorvHandle post = nullptr, join = nullptr, spawnSelect = nullptr, value16 = nullptr, noBody = nullptr;
  DorvHandle postReply = nullptr, weaponList = nullptr, results = nullptr, rooms = nullptr, status = nullptr;
};
// Shared by the whole process: registration fills it, the senders read it and missionForgetHandles
// empties it.
MissionHandles gMissionHandles;

constexpr const char* kMissionService = "mission";
// Must stay within the 10 bits a counter gets on the wire, which hold at most 1023.
constexpr uint16_t kCounterMax = 999;

using DetailMsg = dorv_network_msg<MissionDetail>;
using ListUpdateMsg = dorv_network_msg<MissionListUpdateMsg>;

// A briefing text: 16-bit length (at most kBriefingMax; packing cuts, unpacking refuses a longer
// one with -22), then the bytes; unpacking terminates the text.
void packBriefing(DorvFields& f, char (&text)[kBriefingMax + 1])
{
  // strnlen stops at kBriefingMax, so a text without a terminator is not read past its array.
  uint16_t length = f.packing() ? uint16_t(strnlen(text, kBriefingMax)) : 0;
  // Emptied before anything is read, so a refused briefing leaves an empty string and not the
  // previous text.
  if (!f.packing())
    text[0] = 0;
  f.u16(length);
  // The check stands before the read because the array has only kBriefingMax + 1 bytes; a longer
  // length would write past its end.
  if (!f.packing() && f.ok() && length > kBriefingMax) {
    std::printf("[%s] briefing text of %u bytes refused (at most %d)\n", kMissionService, unsigned(length), kBriefingMax);
    f.action()->position = -DORV_EINVAL;
    return;
  }
  f.bytes(text, length);
  // At the largest accepted length the terminator lands in the array's extra last byte.
  if (!f.packing() && f.ok())
    text[length] = 0;
}

// A 16-bit value that travels clamped to a maximum.
void packClamped(DorvFields& f, uint16_t& value, uint16_t maximum, int width)
{
  // The clamp works on a copy, so sending leaves the record alone: a capacity of 1200 goes out as
  // 999 and stays 1200 here.
  uint16_t v = f.packing() ? std::min(value, maximum) : 0;
  f.u16(v, width);
  if (!f.packing())
    value = v;
}

// Send callback of a plain value of `width` bits packed by `pack`; a null record fails with -22.
template <class T, auto pack, int width>
int sendValue(ACTION_OBJECT* action)
{
  if (action->record == nullptr)
    return action->position = -DORV_EINVAL;
  // The record is an untyped pointer, so T in the registration must be the type whose address the
  // sender passes: uint32_t for 211, int16_t for 206. With another type the wrong bytes would be
  // read.
  return action->position = pack(1, action->buffer, action->position, static_cast<T*>(action->record), width);
}

// Adds the service name for all receivers below, which supply only the record type, a label for
// the message and the route.
template <class T, class Route>
int receiveMissionRecord(ACTION_OBJECT* action, const char* what, Route route)
{
  return svcReceive<T>(action, kMissionService, what, route);
}

int recvPostReply(ACTION_OBJECT* action)
{
  return receiveMissionRecord<MissionPostReply>(action, "mission post reply", routeMissionPostReply);
}

int recvWeaponList(ACTION_OBJECT* action)
{
  return receiveMissionRecord<FacilityWeaponList>(action, "facility weapon list", routeWeaponList);
}

int recvResults(ACTION_OBJECT* action)
{
  return receiveMissionRecord<MissionResults>(action, "mission results", routeMissionResults);
}

int recvRooms(ACTION_OBJECT* action)
{
  return receiveMissionRecord<RoomList>(action, "room list", routeRoomListChanges);
}

int recvStatus(ACTION_OBJECT* action)
{
  return receiveMissionRecord<MissionStatus>(action, "mission status", routeMissionStatus);
}

// A mission detail answer; the envelope's default kind (2) carries nothing and is refused.
struct DetailAnswer : DetailMsg {
  // Stands in front of the base packer when the receive helper unpacks a DetailAnswer. The kind is
  // known only after unpacking, so it is tested afterwards, and an error the base already returned
  // is passed on unchanged.
  int packer(int direction, ACTION_OBJECT* action)
  {
    const int r = DetailMsg::packer(unsigned(direction), action);
    return r >= 0 && kind == ACTION_DEFAULT ? action->position = -DORV_EINVAL : r;
  }
};

int recvDetail(ACTION_OBJECT* action)
{
  // The answer is routed as its base type, so DetailAnswer stays a private matter of this
  // callback.
  return receiveMissionRecord<DetailAnswer>(action, "mission detail", [](int connection, DetailAnswer& answer) {
    netRoute(connection, static_cast<DetailMsg&>(answer));
  });
}

int recvListUpdate(ACTION_OBJECT* action)
{
  return receiveMissionRecord<ListUpdateMsg>(action, "mission list update",
                                      [](int connection, ListUpdateMsg& message) { netRoute(connection, message); });
}

}  // namespace

// ---- record parts -------------------------------------------------------------------------------

sdm_lookup_id* sdmLookupIdSet(sdm_lookup_id* key, int supercellX, int supercellY, uint32_t id)
{
  if (key == nullptr)
    return nullptr;
  // Supercells from -2048 to 2047 fit: times 16 they give -32768 to 32752, the range of an int16_t
  // at this step.
  key->x = int16_t(supercellX * 16);
  key->y = int16_t(supercellY * 16);
  // An id of 0x05020007 splits into id 0x0007, cls 0x02 and type 0x05.
  key->id = uint16_t(id & 0xFFFF);
  key->cls = uint8_t((id >> 16) & 0xFF);
  key->type = uint8_t((id >> 24) & 0xFF);
  return key;
}

int missPackSecondsFromNow(DorvFields& f, uint32_t& time, int width)
{
  const uint32_t now = dorvClockSeconds();
  uint32_t v = 0;
  // v stays 0 for a past time, while a time equal to now gives 1, so the two remain distinct on
  // the wire.
  if (f.packing() && time >= now) {
    const uint64_t largest = width >= 32 ? 0xFFFFFFFFull : (1ull << width) - 1;
    // With now at 1000, a time of 1030 travels as 31; in 16 bits anything above 65535 goes as
    // 65535. The 64-bit sum keeps the + 1 from wrapping for times near the top of the 32-bit
    // range.
    v = uint32_t(std::min<uint64_t>(uint64_t(time) - now + 1, largest));
  }
  f.u32(v, width);
  // The result is on the receiver's clock, and a past time arrives as the moment of unpacking. A
  // failed read leaves time untouched.
  if (!f.packing() && f.ok())
    time = now + v;
  return f.position();
}

// MissionDetail::packer and the map service's mission list both depend on this layout, so a field
// or width changed here alters both messages.
int missPackMissionCore(DorvFields& f, MissionDetail& d)
{
  f.u32(d.id);
  f.u8(d.current, 1);
  f.u8(d.mobileSpawn, 1);
  f.u32(d.type, 6);
  f.i8(d.subtype, 4);
  f.u8(d.population, 4);
  f.objectId(d.origin);
  f.objectId(d.target);
  f.u64(d.poster);
  return f.position();
}

int missPackWeaponCounter(DorvFields& f, WeaponCounter& counter)
{
  // Capacity and current are clamped separately, whereas status is packed as it stands.
  packClamped(f, counter.capacity, kCounterMax, 10);
  packClamped(f, counter.current, kCounterMax, 10);
  f.u16(counter.status, 4);
  return f.position();
}

const char* missionTypeName(uint32_t type)
{
  // The position in the table is the code, so 2 gives "Area Attack"; inserting a name in the
  // middle would rename every later code.
  static const char* const kNames[] = {"Point Attack", "Point Defense", "Area Attack", "Area Defense", "Recon", "Resupply"};
  return type < std::size(kNames) ? kNames[type] : nullptr;
}

const char* missionSpawnStatusName(uint32_t status)
{
  static const char* const kNames[] = {"spawnable", "notdeployed", "notpresent", "notpermitted"};
  return status < std::size(kNames) ? kNames[status] : "invalid";
}

const char* missionSpawnListStatusName(uint32_t status)
{
  // Code 0 is itself "invalid", so callers cannot tell it from a code past the table's end, 17 or
  // more. Code 6 gives "normal".
  static const char* const kNames[] = {"invalid",    "cut",         "cutbyfb",      "cutnolinks", "cutbymate",
                                       "supplyotw",  "normal",      "nmeowns",      "nmeownscp",  "nmecontrols",
                                       "closed",     "notlinked",   "empty",        "notspawnable",
                                       "supplyclosed", "wrongsupply", "wrongowner"};
  return status < std::size(kNames) ? kNames[status] : "invalid";
}

// ---- records ----------------------------------------------------------------------------------------

int MissionDetail::packer(int direction, ACTION_OBJECT* action)
{
  DorvFields f(direction, action);
  f.u32(status, 8);
  // Only status 0 and 1 are followed by a mission; with another status the message ends after
  // these 8 bits and the remaining fields keep what they held.
  if (!f.ok() || status > 1)
    return f.position();
  missPackMissionCore(f, *this);
  missPackSecondsFromNow(f, launchTime, 16);
  packBriefing(f, briefing);
  // The returned position overwrites the action's, so the call is made only while no field has
  // failed; otherwise it could replace the error code.
  if (f.ok())
    action->position = hcPackUnitId(direction, action->buffer, action->position, &brigade);
  return f.position();
}

int MissionRequest::packer(int direction, ACTION_OBJECT* action)
{
  DorvFields f(direction, action);
  f.objectId(origin);
  f.objectId(target);
  // textLength travels just as the record holds it; the length that governs the text is a separate
  // one, which packBriefing works out and writes.
  f.i16(textLength);
  packBriefing(f, text);
  f.i8(values[0], 4);
  f.i8(values[1], 4);
  return f.position();
}

int MissionSpawnSelect::packer(int direction, ACTION_OBJECT* action)
{
  DorvFields f(direction, action);
  f.objectId(facility);
  f.flag(flags[0]);
  f.flag(flags[1]);
  return f.position();
}

int MissionPostReply::packer(int direction, ACTION_OBJECT* action)
{
  DorvFields f(direction, action);
  f.i32(words[0]);
  f.i32(words[1]);
  // The third word has only 8 signed bits on the wire: -1 arrives as -1, but 200 would arrive as
  // -56.
  int8_t last = int8_t(words[2]);
  f.i8(last);
  if (!f.packing())
    words[2] = last;
  return f.position();
}

int FacilityWeaponList::packer(int direction, ACTION_OBJECT* action)
{
  DorvFields f(direction, action);
  f.u32(status, 8);
  f.objectId(facility);
  f.u16(count);
  f.u16(value8, 8);
  // count indexes the fixed arrays below, in both directions, so it has to be accepted before the
  // loop.
  if (!svcCountFits(f, kMissionService, "facility weapon list", count, kMaxFacilities))
    return f.position();
  for (int i = 0; i < count && f.ok(); ++i) {
    packWeaponSpec(f, types[i]);
    missPackWeaponCounter(f, counters[i]);
  }
  // The ranks are not interleaved with the weapons: they follow as one block, a byte for each
  // entry.
  f.bytes(minimumRank, count);
  // nextSupply is on the wire only up to status 6; otherwise the receiver zeroes it so that no
  // earlier value remains.
  if (status <= 6)
    f.u16(nextSupply);
  else if (!f.packing())
    nextSupply = 0;
  return f.position();
}

int RoomListEntry::packer(int direction, ACTION_OBJECT* action)
{
  DorvFields f(direction, action);
  f.u32(change, 3);
  f.u16(flags, 5);
  f.u64(callsign);
  packWeaponSpec(f, weapon);
  // serial is sent only with a real weapon type, so the weapon must be unpacked first.
  if (weapon.wType != 0)
    f.u32(serial);
  else if (!f.packing())
    serial = 0;
  f.u8(rank);
  return f.position();
}

int RoomList::packer(int direction, ACTION_OBJECT* action)
{
  DorvFields f(direction, action);
  // The list holds 63 entries: a larger count reads (or writes) the first 63 and stops there.
  uint32_t wire = std::min<uint32_t>(count, kMaxRoomEntries);
  f.u32(wire, 8);
  if (!f.ok())
    return f.position();
  // The limit above serves packing; this one is for a received count, which can be as high as 255
  // in 8 bits.
  const uint32_t used = std::min<uint32_t>(wire, kMaxRoomEntries);
  if (!f.packing())
    count = used;
  // Each entry makes its own DorvFields over the same action, and the shared position carries on
  // from entry to entry.
  for (uint32_t i = 0; i < used && f.ok(); ++i)
    entries[i].packer(direction, action);
  return f.position();
}

int MissionStatus::packer(int direction, ACTION_OBJECT* action)
{
  DorvFields f(direction, action);
  uint32_t values[4];
  // The words are signed but the field calls work on uint32_t, so they pass through unsigned
  // locals and are stored back after unpacking.
  for (int i = 0; i < 4; ++i)
    values[i] = uint32_t(words[i]);
  f.u32(values[0]);
  // The second word is a time: it travels as seconds from now and is stored as a time on the
  // receiver's clock.
  missPackSecondsFromNow(f, values[1], 16);
  f.u32(values[2], 3);
  f.u32(values[3], 1);
  if (!f.packing())
    for (int i = 0; i < 4; ++i)
      words[i] = int32_t(values[i]);
  return f.position();
}

int MissionResults::packer(int direction, ACTION_OBJECT* action)
{
  DorvFields f(direction, action);
  f.u64(handle);
  f.u32(missionId);
  f.u32(elapsedTime, 24);
  f.u16(kills);
  f.u16(count);
  // The same count sizes typeHit, numHit and numKilled, so one check covers all three before the
  // loop.
  if (!svcCountFits(f, kMissionService, "mission results", count, kEntriesMax))
    return f.position();
  for (int i = 0; i < count && f.ok(); ++i) {
    packWeaponSpec(f, typeHit[i]);
    f.u16(numHit[i], 12);
    f.u16(numKilled[i], 12);
  }
  // The fields from here on carry no tags or lengths, so one wrong width shifts everything after
  // it. 12 bits hold at most 4095 and 20 bits at most 1048575.
  f.u8(missionSuccess, 1);
  f.u8(promoted, 1);
  f.u8(missionInvalid, 1);
  f.u32(value2, 2);
  f.u32(rtbCode, 3);
  f.objectId(rtbFacility);
  commPackSpawnRef(f, spawn);
  f.u8(rank);
  f.u16(captureEvents, 12);
  f.u32(mobileSpawnees, 12);
  f.u32(aisHit, 12);
  f.u32(bridgesHit, 12);
  f.u32(bridgesRepaired, 12);
  f.u32(factoriesHit, 16);
  f.u32(firebasesHit, 12);
  f.u32(flag1, 1);
  f.u32(pointsScored, 20);
  f.u32(pointsAccumulated, 20);
  f.u32(pointsNextRank, 20);
  f.u8(nextRank);
  f.u32(resupplies, 16);
  f.u32(scoredResupplies, 16);
  f.u16(captureAssists, 12);
  f.u16(guardingKills, 12);
  f.u16(capperKills, 12);
  // A single bit tells whether the 64-bit name follows; a killedBy of 0 means there is none, and
  // guardingPoints then comes directly after the bit.
  uint8_t killed = f.packing() ? uint8_t(killedBy != 0) : 0;
  f.flag(killed);
  if (killed)
    f.u64(killedBy);
  else if (!f.packing())
    killedBy = 0;
  f.u16(guardingPoints);
  return f.position();
}

// ---- registration ---------------------------------------------------------------------------------

int missionInstallCallbacks()
{
  return dorvInstall([] {
    CallBackRegister run(MISSION_SERVICE, 0, 0);
    // The second argument is the send callback and the third the receive callback; a null one
    // marks a message that goes only the other way.
    run.dorvRegisterCallback(202, svcSendRecord<MissionRequest>, nullptr, &gMissionHandles.post);
    run.dorvRegisterCallback(211, sendValue<uint32_t, dorvPackU32, 32>, nullptr, &gMissionHandles.join);
    run.dorvRegisterCallback(204, svcSendRecord<MissionSpawnSelect>, nullptr, &gMissionHandles.spawnSelect);
    run.dorvRegisterCallback(206, sendValue<int16_t, dorvPackInt16, 16>, nullptr, &gMissionHandles.value16);
    run.dorvRegisterCallback(207, CallBackRegister::NoDataHandler, nullptr, &gMissionHandles.noBody);
    run.dorvRegisterCallback(203, nullptr, recvPostReply, &gMissionHandles.postReply);
    run.dorvRegisterCallback(205, nullptr, recvWeaponList, &gMissionHandles.weaponList);
    run.dorvRegisterCallback(208, nullptr, recvResults, &gMissionHandles.results);
    run.dorvRegisterCallback(209, nullptr, recvRooms, &gMissionHandles.rooms);
    run.dorvRegisterCallback(210, nullptr, recvStatus, &gMissionHandles.status);
    // 201 is used in both directions: the request goes out as a plain DetailMsg, and the answer
    // comes in through recvDetail with its extra check on the kind.
    run.dorvRegisterCallback(201, svcSendRecord<DetailMsg>, recvDetail, DetailMsg::callback());
    run.dorvRegisterCallback(212, nullptr, recvListUpdate, ListUpdateMsg::callback());
  });
}

void missionForgetHandles()
{
  // Handles live in three places, and all are cleared together; a new message that keeps its
  // handle elsewhere must be reset here as well.
  gMissionHandles = MissionHandles{};
  *DetailMsg::callback() = nullptr;
  *ListUpdateMsg::callback() = nullptr;
}

// ---- senders ----------------------------------------------------------------------------------------

int missionSendPost(int connection, MissionRequest& request) { return dorvSend(connection, gMissionHandles.post, &request); }

int missionSendJoin(int connection, uint32_t missionId) { return dorvSend(connection, gMissionHandles.join, &missionId); }

int missionSendSpawnSelect(int connection, const sdm_lookup_id& facility, int flag1, int flag2)
{
  // Comparing with 0 before narrowing matters: 256 cast straight to uint8_t would become 0 and
  // lose the flag.
  MissionSpawnSelect request{facility, {uint8_t(flag1 != 0), uint8_t(flag2 != 0)}};
  return dorvSend(connection, gMissionHandles.spawnSelect, &request);
}

int missionSendValue16(int connection, int16_t value) { return dorvSend(connection, gMissionHandles.value16, &value); }

// There is no record to pack, which is why 207 is registered with NoDataHandler.
int missionSendNoBody(int connection) { return dorvSend(connection, gMissionHandles.noBody, nullptr); }

int missionRequestDetail(int connection, uint32_t missionId, uint32_t flag)
{
  DetailMsg request;
  request.id = missionId;
  request.value = flag;
  // The kind has to be set: it marks the envelope as a request, in which only id and value matter.
  request.kind = ACTION_REQUEST;
  return dorvSend(connection, *DetailMsg::callback(), &request);
}
