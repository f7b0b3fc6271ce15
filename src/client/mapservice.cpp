// The map data service (208): the packers of its records, its senders, the receive callbacks that
// hand the answers to the client's routers, the high-command unit list and the arena description.
#include "client/mapservice.h"

#include <cstdio>
#include <iterator>
#include <map>
#include <vector>

#include "client/hcunit.h"
#include "client/missionservice.h"
#include "client/netmsg.h"
#include "client/route.h"
#include "client/svcrecv.h"
#include "dorv/names.h"
#include "dorv/register.h"

namespace {

using hcfields::packUnitId;
using hcfields::packWord;

constexpr const char* kMapService = "map";

// Filled by mapInstallClientCallbacks, which passes each field's address to the registration, and
// read by the senders. Until then, and after mapForgetHandles, a sender hands dorvSend a null
// handle.
struct MapHandles {
  DorvHandle noBody = nullptr, unitList = nullptr, cpUpdates = nullptr, arena = nullptr, personas = nullptr;
  DorvHandle personaStatus = nullptr, brigades = nullptr, brigadeSelection = nullptr, missions = nullptr;
  DorvHandle tutorial = nullptr;
};
MapHandles gMapHandles;

// The unit list of message 0: two flags, a count (6 bits) and at most 14 units. `whole` counts the
// units that unpacked completely.
struct HCUnitList {
  uint8_t flag1 = 0;
  uint8_t flag2 = 0;
  uint32_t count = 0;
  HCUnit units[kHCUnitListMax];
  int whole = 0;

  // One routine serves both ways: direction 0 unpacks and 1 packs. The order and widths of the
  // calls are the message layout, so moving one changes what is sent as well as what is
  // understood.
  int packer(int direction, ACTION_OBJECT* action)
  {
    DorvFields f(direction, action);
    f.flag(flag1);
    f.flag(flag2);
    f.u32(count, 6);
    // The 6-bit count can say up to 63, but units has room for 14. A count of 20 therefore handles
    // 14 units, while count itself keeps 20; loops over the result must use whole.
    const int n = count < uint32_t(kHCUnitListMax) ? int(count) : kHCUnitListMax;
    whole = 0;
    for (int i = 0; i < n && f.ok(); ++i)
      if (units[i].Serialize(direction, action) >= 0)
        ++whole;
    return f.position();
  }
};

// The tutorial progress record of message 16 takes 128 bits.
constexpr int kTutorialBits = 128;

// ---- receive callbacks --------------------------------------------------------------------------

// The receive callback of a record handed whole to its router (`What` names it in log lines).
template <class T, int (*Route)(int, const T&), const char* What>
int recvRouted(ACTION_OBJECT* action)
{
  return svcReceive<T>(action, kMapService, What, [](int connection, T& record) { Route(connection, record); });
}
// These names are arrays because a string literal cannot be a template argument, while an array
// with static storage can.
constexpr char kCPList[] = "control-point list";
constexpr char kPersonaList[] = "persona list";
constexpr char kPersonaStatus[] = "persona status";
constexpr char kBrigadeList[] = "brigade summaries";
constexpr char kBrigadeSelection[] = "brigade selection";
constexpr char kMissionList[] = "mission list";
constexpr DorvActionFn recvCPUpdates = recvRouted<CPUpdateList, routeCPUpdateList, kCPList>;
constexpr DorvActionFn recvPersonas = recvRouted<PersonaSummaries, routePersonaList, kPersonaList>;
constexpr DorvActionFn recvPersonaStatus = recvRouted<PersonaStatus, routePersonaSelect, kPersonaStatus>;
constexpr DorvActionFn recvBrigades = recvRouted<BrigadeSummaries, routeBrigadeSummaries, kBrigadeList>;
constexpr DorvActionFn recvBrigadeSelection = recvRouted<BrigadeSelection, routeBrigadeSelection, kBrigadeSelection>;
constexpr DorvActionFn recvMissions = recvRouted<MissionList, routeMissionList, kMissionList>;

// Registers the units of a unit list that unpacked whole; a broken unit and those after it are dropped.
int recvUnitList(ACTION_OBJECT* action)
{
  return svcGuard(kMapService, "unit list", [&] {
    HCUnitList list;
    const int r = list.packer(0, action);
    // This runs before the result is looked at, so the units ahead of a break are still
    // registered. If the third unit fails, whole is 2 and two units are registered.
    for (int i = 0; i < list.whole; ++i)
      hcRegisterUnit(list.units[i]);
    if (r < 0)
      std::printf("[%s] unit list on connection %d broken after %d whole units (%d); the rest dropped\n", kMapService,
                  action->connection, list.whole, r);
    return r;
  });
}

// Adds the arena's key and value pairs once the whole message has been read.
int recvArena(ACTION_OBJECT* action)
{
  return svcGuard(kMapService, "arena description", [&] {
    DorvFields f(0, action);
    uint32_t count = 0;
    f.u32(count, 8);
    // Pairs are gathered here first, so a message that breaks halfway adds nothing to the
    // process-wide map.
    std::vector<std::pair<std::string, std::string>> pairs;
    for (uint32_t i = 0; i < count && f.ok(); ++i) {
      // The widths bound the allocations below: a key has at most 31 characters and a value at
      // most 255. The lengths come before the text, so both strings are sized before bytes fills
      // them.
      uint32_t keyLength = 0, valueLength = 0;
      f.u32(keyLength, 5);
      f.u32(valueLength, 8);
      std::string key(keyLength, '\0'), value(valueLength, '\0');
      f.bytes(key.data(), int(keyLength));
      f.bytes(value.data(), int(valueLength));
      pairs.emplace_back(std::move(key), std::move(value));
    }
    if (!f.ok()) {
      svcDropLine(kMapService, "arena description", action->connection, f.position());
      return f.position();
    }
    // Add's result is ignored: a key that is already present, from this message or an earlier one,
    // keeps its old value and the remaining pairs are still tried.
    for (const auto& [key, value] : pairs)
      ArenaDescription::Add(key, value);
    return f.position();
  });
}

// Routes every whole progress record of the message, back to back up to its end.
int recvTutorial(ACTION_OBJECT* action)
{
  return svcGuard(kMapService, "tutorial progress", [&] {
    // Positions count bits, and a negative one means an earlier failure. With a limit of 300 and a
    // start at 0, records are read at 0 and 128; at 256 the next would end at 384, so the loop
    // stops there.
    while (action->position >= 0 && action->position + kTutorialBits <= action->buffer.limit) {
      TutorialCompletion record;
      if (record.packer(0, action) < 0)
        break;
      // Each record is routed as soon as it is read, so records ahead of a broken one have already
      // taken effect.
      routeTutorialCompletion(action->connection, record);
    }
    return action->position;
  });
}

// ---- send callbacks -----------------------------------------------------------------------------

// The client only ever asks for a detail (1) or selects (2).
int sendBrigadeSelection(ACTION_OBJECT* action)
{
  auto* selection = static_cast<BrigadeSelection*>(action->record);
  // The check runs before anything is packed. It matters because BrigadeSelection::packer accepts
  // other statuses too and would write the short form for them.
  if (selection == nullptr || (selection->status != 1 && selection->status != 2))
    return -DORV_EINVAL;
  return selection->packer(1, action);
}

}  // namespace

// ---- record packers -----------------------------------------------------------------------------

const char* PersonaSummary::availability() const
{
  // The position in this table is the code in the record: 0 is "available", 5 is "arenalock", and
  // 6 or more gives "invalid". New texts must go at the end.
  static const char* const kTexts[] = {"available", "onleave", "banned", "delayed", "noswap", "arenalock"};
  return availabilityCode < std::size(kTexts) ? kTexts[availabilityCode] : "invalid";
}

int PersonaSummary::packer(int direction, ACTION_OBJECT* action)
{
  DorvFields f(direction, action);
  f.u32(personaId);
  f.u32(lockedThrough);
  packUnitId(f, brigade);
  f.u32(lastUsed);
  f.u8(country, 5);
  f.u8(branch, 3);
  f.u8(rank);
  f.u8(rankPercent);
  f.u8(availabilityCode);
  return f.position();
}

// Country takes 4 bits here but 5 in PersonaSummary, so the two layouts are not interchangeable.
int PersonaRef::packer(int direction, ACTION_OBJECT* action)
{
  DorvFields f(direction, action);
  f.u32(personaId);
  // An id of 0 means no persona, and nothing follows it in the message. When unpacking, the other
  // fields are cleared so that a reused record does not keep the previous persona's values.
  if (personaId != 0) {
    f.u8(country, 4);
    f.u8(branch, 3);
    packUnitId(f, brigade);
  } else if (!f.packing()) {
    country = branch = 0;
    brigade = 0;
  }
  return f.position();
}

int PersonaSummaries::packer(int direction, ACTION_OBJECT* action)
{
  DorvFields f(direction, action);
  uint8_t requestBit = uint8_t(request != 0);
  f.flag(requestBit);
  request = requestBit;
  // Packing trims an oversized list, whereas unpacking refuses one through svcCountFits. Reading
  // only some of the entries would leave the rest to be taken for sideLock and current, which come
  // after them.
  if (f.packing() && count > uint32_t(kMaxPersonas))
    count = kMaxPersonas;
  f.u32(count, 7);
  if (!svcCountFits(f, kMapService, "persona list", count, kMaxPersonas))
    return f.position();
  f.u64(handle);
  for (uint32_t i = 0; i < count && f.ok(); ++i)
    personas[i].packer(direction, action);
  f.u32(sideLock, 4);
  if (f.ok())
    current.packer(direction, action);
  uint8_t last = uint8_t(finalFlag != 0);
  f.flag(last);
  finalFlag = last;
  return f.position();
}

int PersonaStatus::packer(int direction, ACTION_OBJECT* action)
{
  DorvFields f(direction, action);
  packWord(f, kind, 8);
  packWord(f, personaId, 32);
  packWord(f, country, 5);
  packWord(f, branch, 3);
  // The two halves travel as one 64-bit value. The request constant 0x0000000100000208 is held as
  // valueHigh 1 and valueLow 0x208, joined here and split again below.
  uint64_t value = (uint64_t(valueHigh) << 32) | valueLow;
  f.u64(value);
  valueHigh = uint32_t(value >> 32);
  valueLow = uint32_t(value);
  packWord(f, value8, 8);
  packWord(f, value16, 16);
  return f.position();
}

int BrigadeSummaries::packer(int direction, ACTION_OBJECT* action)
{
  DorvFields f(direction, action);
  uint8_t flagBit = uint8_t(flag != 0);
  f.flag(flagBit);
  flag = flagBit;
  // A set flag ends the message after one bit. Count is zeroed in both directions so that the
  // record then reads as an empty list.
  if (flag) {
    count = 0;
    return f.position();
  }
  if (count > uint32_t(kMaxBrigades))
    count = kMaxBrigades;  // packing sends at most 40; unpacking reads at most 40
  f.u32(count, 7);
  // The 7-bit count can say up to 127, so it is trimmed again after reading and before it indexes
  // summaries: 100 becomes 40. The entries are the last part of this message, so no later field
  // depends on reading the surplus.
  if (count > uint32_t(kMaxBrigades))
    count = kMaxBrigades;
  for (uint32_t i = 0; i < count && f.ok(); ++i)
    summaries[i].Serialize(direction, action);
  return f.position();
}

int BrigadeSelection::packer(int direction, ACTION_OBJECT* action)
{
  DorvFields f(direction, action);
  packWord(f, status, 8);
  // The status decides which form follows, so a failed read must stop here and not choose a form
  // from a stale value.
  if (!f.ok())
    return f.position();
  // Statuses 1 and 2 carry the whole brigade detail; any other status carries just the unit id,
  // and the rest of detail is left as it was.
  if (status == 1 || status == 2)
    detail.Serialize(direction, action);
  else
    packUnitId(f, detail.id);
  return f.position();
}

int MissionList::packer(int direction, ACTION_OBJECT* action)
{
  DorvFields f(direction, action);
  f.u32(listFlag, 2);
  // Only a list flag of 0 is followed by missions and the two list bits. The posting bit and the
  // current entry come after either form.
  if (listFlag == 0) {
    if (count > uint32_t(kMaxMissions))
      count = kMaxMissions;
    f.u32(count, 6);
    if (count > uint32_t(kMaxMissions))
      count = kMaxMissions;
    for (uint32_t i = 0; i < count && f.ok(); ++i) {
      if (!f.packing())
        missions[i] = MissionDetail();
      missPackMissionCore(f, missions[i]);
    }
    uint8_t replaceBit = uint8_t(replace != 0), completeBit = uint8_t(complete != 0);
    f.flag(replaceBit);
    f.flag(completeBit);
    replace = replaceBit;
    complete = completeBit;
  } else if (!f.packing()) {
    // Without a list, the reader records an empty one that is complete and replaces what came
    // before.
    replace = complete = 1;
    count = 0;
  }
  uint8_t canPost = uint8_t(canPostMission != 0);
  f.flag(canPost);
  canPostMission = canPost;
  if (f.ok())
    current.packer(direction, action);
  return f.position();
}

int CPUpdateList::packer(int direction, ACTION_OBJECT* action)
{
  DorvFields f(direction, action);
  if (count > uint32_t(kMaxControlPoints))
    count = kMaxControlPoints;
  f.u32(count, 8);
  // The count just read replaces the trimmed one, so it needs its own limit before the loop writes
  // into entries.
  if (count > uint32_t(kMaxControlPoints))
    count = kMaxControlPoints;
  for (uint32_t i = 0; i < count && f.ok(); ++i) {
    CPUpdateEntry& e = entries[i];
    f.objectId(e.key);
    f.i32(e.flags);
    f.u32(e.value4, 4);
    f.u32(e.country, 4);
  }
  return f.position();
}

int SwingMeter::packer(int direction, ACTION_OBJECT* action)
{
  DorvFields f(direction, action);
  f.i32(sideBalance, 7);
  f.flag(sideDelay);
  f.u8(spawnDelay);
  return f.position();
}

// This is the element of message 13, which dorv_network_array receives without a callback in this
// service.
int HCUnitLocation::packer(int direction, ACTION_OBJECT* action)
{
  DorvFields f(direction, action);
  f.u16(unitId);
  f.objectId(key);
  return f.position();
}

int TutorialCompletion::packer(int direction, ACTION_OBJECT* action)
{
  DorvFields f(direction, action);
  // Joined for the wire and split again afterwards: a maskHigh of 1 and a maskLow of 2 travel as
  // 0x0000000100000002. Packing leaves both halves unchanged.
  uint64_t mask = (uint64_t(maskHigh) << 32) | maskLow;
  f.u64(name);
  f.u64(mask);
  maskHigh = uint32_t(mask >> 32);
  maskLow = uint32_t(mask);
  return f.position();
}

// ---- the arena description ----------------------------------------------------------------------

namespace {
// A function-local static is built on first use, so the map exists even when it is called during
// start-up of other static objects.
std::map<std::string, std::string>& arenaEntries()
{
  static std::map<std::string, std::string> entries;
  return entries;
}
}  // namespace

const char* ArenaDescription::Get(const char* key)
{
  // The lookup builds a std::string from the key, which is undefined for a null pointer.
  if (key == nullptr)
    return nullptr;
  auto& entries = arenaEntries();
  auto it = entries.find(key);
  // The pointer refers to text inside the map. It stays valid while other keys are added, because
  // map nodes do not move and Add never overwrites a value, but Clear ends its life.
  return it == entries.end() ? nullptr : it->second.c_str();
}

bool ArenaDescription::Add(const std::string& key, const std::string& value)
{
  auto& entries = arenaEntries();
  // Testing for a duplicate before testing for space means that a repeated key in a full map
  // returns false without a log line.
  if (entries.count(key))
    return false;
  if (entries.size() >= kMaxEntries) {
    std::printf("[%s] arena description full (%zu keys); \"%s\" ignored\n", kMapService, entries.size(), key.c_str());
    return false;
  }
  entries.emplace(key, value);
  return true;
}

size_t ArenaDescription::Size() { return arenaEntries().size(); }
void ArenaDescription::Clear() { arenaEntries().clear(); }

// ---- registration -------------------------------------------------------------------------------

int mapInstallClientCallbacks()
{
  return dorvInstall([] {
    // In the calls below the second argument is the send callback and the third the receive
    // callback; null marks a direction this client does not register. The last argument is where
    // the handle is stored for the senders.
    CallBackRegister run(MAP_SERVICE, 0, 0);
    run.dorvRegisterCallback(11, CallBackRegister::NoDataHandler, nullptr, &gMapHandles.noBody);
    run.dorvRegisterCallback(0, nullptr, recvUnitList, &gMapHandles.unitList);
    run.dorvRegisterCallback(12, nullptr, recvCPUpdates, &gMapHandles.cpUpdates);
    run.dorvRegisterCallback(8, nullptr, recvArena, &gMapHandles.arena);
    run.dorvRegisterCallback(1, svcSendRecord<PersonaSummaries>, recvPersonas, &gMapHandles.personas);
    run.dorvRegisterCallback(2, svcSendRecord<PersonaStatus>, recvPersonaStatus, &gMapHandles.personaStatus);
    run.dorvRegisterCallback(3, svcSendRecord<BrigadeSummaries>, recvBrigades, &gMapHandles.brigades);
    // Message 4 has its own send callback in place of svcSendRecord, so that the status is checked
    // before packing.
    run.dorvRegisterCallback(4, sendBrigadeSelection, recvBrigadeSelection, &gMapHandles.brigadeSelection);
    run.dorvRegisterCallback(5, svcSendRecord<MissionList>, recvMissions, &gMapHandles.missions);
    run.dorvRegisterCallback(13, nullptr, dorv_network_array<HCUnitLocation>::callbackRecv,
                             dorv_network_array<HCUnitLocation>::callback());
    run.dorvRegisterCallback(17, nullptr, dorv_network_object<SwingMeter>::callbackRecv,
                             dorv_network_object<SwingMeter>::callback());
    run.dorvRegisterCallback(14, nullptr, dorv_network_object<OpinionPoll>::callbackRecv,
                             dorv_network_object<OpinionPoll>::callback());
    // A poll arrives as message 14 and the player's choice leaves as message 15, so each is
    // registered in one direction.
    run.dorvRegisterCallback(15, dorv_network_object<OpinionChoice>::callbackSend, nullptr,
                             dorv_network_object<OpinionChoice>::callback());
    run.dorvRegisterCallback(16, svcSendRecord<TutorialCompletion>, recvTutorial, &gMapHandles.tutorial);
  });
}

void mapForgetHandles()
{
  // The templated messages keep their handles outside MapHandles, so resetting the struct does not
  // reach them. A further dorv_network_array or dorv_network_object registration needs its own
  // line here.
  gMapHandles = MapHandles{};
  *dorv_network_array<HCUnitLocation>::callback() = nullptr;
  *dorv_network_object<SwingMeter>::callback() = nullptr;
  *dorv_network_object<OpinionPoll>::callback() = nullptr;
  *dorv_network_object<OpinionChoice>::callback() = nullptr;
}

// ---- senders ------------------------------------------------------------------------------------

int mapRequestPersonaList(int connection)
{
  PersonaSummaries request;
  return dorvSend(connection, gMapHandles.personas, &request);
}

int mapSendPersonaStatus(int connection, uint32_t personaId, uint32_t country, uint32_t branch)
{
  PersonaStatus request;
  // The kind follows from the id alone: 0 gives kind 1, and any other id gives kind 2.
  request.kind = personaId != 0 ? 2 : 1;
  request.personaId = int32_t(personaId);
  request.country = int32_t(country);
  request.branch = int32_t(branch);
  request.valueLow = uint32_t(kPersonaStatusProtocol);
  request.valueHigh = uint32_t(kPersonaStatusProtocol >> 32);
  return dorvSend(connection, gMapHandles.personaStatus, &request);
}

int mapRequestBrigadeSummaries(int connection)
{
  static BrigadeSummaries request;
  // The static record is shared by all calls, so it is reset before each send to carry nothing
  // over.
  request = BrigadeSummaries();
  return dorvSend(connection, gMapHandles.brigades, &request);
}

int mapSendBrigadeSelection(int connection, int32_t status, uint16_t brigadeId)
{
  // A wrong status is turned away before a record is built or the library is called;
  // sendBrigadeSelection checks again when packing.
  if (status != 1 && status != 2)
    return -DORV_EINVAL;
  BrigadeSelection request(status, brigadeId);
  return dorvSend(connection, gMapHandles.brigadeSelection, &request);
}

int mapRequestMissionList(int connection)
{
  static MissionList request;
  request = MissionList();
  // A flag of 0 makes the packer write the list form, with its count and list bits, and not the
  // short one.
  request.listFlag = 0;
  return dorvSend(connection, gMapHandles.missions, &request);
}

int mapSendNoBody(int connection) { return dorvSend(connection, gMapHandles.noBody, nullptr); }

int mapSendOpinionChoice(int connection, const OpinionChoice& choice)
{
  // The wrapper finds its handle through its own type, set when message 15 is registered, and not
  // through gMapHandles.
  dorv_network_object<OpinionChoice> message(choice, ACTION_RECORD);
  return message.send(connection);
}

int mapSendTutorialProgress(int connection, const char* tutorial, uint64_t mask)
{
  TutorialCompletion record;
  // The name goes out as the 64-bit code from nameEncode, not as text, which keeps the record at
  // its fixed length.
  record.name = nameEncode(tutorial);
  // A mask of 0x0000000300000001 is stored as maskLow 1 and maskHigh 3; the packer joins them
  // again.
  record.maskLow = uint32_t(mask);
  record.maskHigh = uint32_t(mask >> 32);
  return dorvSend(connection, gMapHandles.tutorial, &record);
}
