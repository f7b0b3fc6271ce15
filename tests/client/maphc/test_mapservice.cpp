// The map data service against the loopback host: the host sends what a server sends (and what a
// hostile one could), the client's handlers receive the records; the client's requests arrive at
// the host, whose side of the connection has a client object of its own to receive them.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "client/GameClient.h"
#include "client/classdata.h"
#include "client/hcunit.h"
#include "client/mapservice.h"
#include "client/netmsg.h"
#include "dorv/names.h"
#include "support/gamehost.h"
#include "support/loophost.h"

namespace {

// A client object that counts and keeps what reaches the map service's handlers.
struct MapClient : qx3::Client {
  // The counters tell pumpUntil that a message got through. Handlers that call the base class let
  // it store the record, which the tests then read through the class data or the getters; the
  // others only keep a copy here.
  int personaLists = 0, personaSelects = 0, brigadeSummaries = 0, selections = 0, missionLists = 0;
  int cpLists = 0, swingMeters = 0;
  PersonaStatus lastStatus;
  BrigadeSelection lastSelection;
  MissionList lastMissions;
  CPUpdateList lastCP;
  std::vector<HCUnitLocation> locations;

  void ProcessPersonaList(const PersonaSummaries& list) override
  {
    ++personaLists;
    qx3::Client::ProcessPersonaList(list);
  }
  void ProcessPersonaSelect(const PersonaStatus& status) override
  {
    ++personaSelects;
    lastStatus = status;
  }
  void ProcessBrigadeSummaries(const BrigadeSummaries& list) override
  {
    ++brigadeSummaries;
    qx3::Client::ProcessBrigadeSummaries(list);
  }
  void ProcessBrigadeSelection(const BrigadeSelection& selection) override
  {
    ++selections;
    lastSelection = selection;
  }
  void ProcessMissionList(const MissionList& list) override
  {
    ++missionLists;
    lastMissions = list;
    qx3::Client::ProcessMissionList(list);
  }
  void ProcessCPUpdateList(const CPUpdateList& list) override
  {
    ++cpLists;
    lastCP = list;
  }
  void ProcessSwingMeter(const SwingMeter& meter) override
  {
    ++swingMeters;
    qx3::Client::ProcessSwingMeter(meter);
  }
  void ProcessHCUnitLocation(const HCUnitLocation& location) override { locations.push_back(location); }
};

// Connecting takes a callback, but the fixture watches the host's list of connections instead, so
// nothing is done here.
void onConnect(int) {}

class MapService : public ::testing::Test {
 protected:
  void SetUp() override
  {
    ASSERT_EQ(qx3test::startLibrary(), 0);
    // Each test starts and stops the library, so handles remembered from an earlier run are
    // dropped before the callbacks are installed.
    mapForgetHandles();
    ASSERT_EQ(mapInstallClientCallbacks(), 0);
    ASSERT_TRUE(host_.start());
    client_ = dorvConnect(0x7F000001, host_.port(), onConnect, 30000, DORV_KIND_TCP, nullptr);
    ASSERT_GT(client_, 0);
    // The client's handle is returned before the host has accepted. The host's own handle is
    // needed below, so events are pumped until its connection shows up.
    ASSERT_TRUE(qx3test::LoopHost::pumpUntil([&] { return host_.connections().size() == 1; }));
    hostConnection_ = host_.connections()[0];
    // The user data ties each end of the connection to the client object that receives its
    // messages: what the host sends reaches client, and what the client requests reaches hostSide.
    dorvSetUserData(client_, &client);
    dorvSetUserData(hostConnection_, &hostSide);
    // The request methods take no connection argument; they send on the handle stored here.
    client.GetData()->hostConnection = client_;
  }
  void TearDown() override
  {
    // The client objects end with the fixture, so the connections have to let go of them first. If
    // SetUp failed early the library may not be running, and then the handles are not touched.
    if (dorvIsInitialized()) {
      dorvSetUserData(client_, nullptr);
      dorvSetUserData(hostConnection_, nullptr);
    }
    // Set back to no connection, so that the client does not keep a handle that is closed below.
    client.GetData()->hostConnection = -1;
    host_.stop();
    qx3test::stopLibrary();
    mapForgetHandles();
  }

  // Sends map message `message` from the host with a payload written by `pack`.
  int hostSend(uint8_t message, const qx3test::GameHost::Packer& pack)
  {
    // The packer returns the bit position at which the message ends. A test cuts a message short
    // by returning less than it wrote.
    return sender_.send(hostConnection_, MAP_SERVICE, message, pack);
  }
  template <class Record>
  int hostSendRecord(uint8_t message, Record& record)
  {
    return sender_.sendRecord(hostConnection_, MAP_SERVICE, message, record);
  }
  bool pumpUntil(const std::function<bool()>& done) { return qx3test::LoopHost::pumpUntil(done); }
  // The condition is never true, so the pump runs to its limit. Tests call this before they check
  // that something did not arrive or was not stored; checking at once could pass merely because
  // the message was still on its way.
  void settle() { qx3test::LoopHost::pumpUntil([] { return false; }, 20, 1); }

  qx3test::LoopHost host_;
  qx3test::GameHost sender_;  // only its packing send; never started
  int client_ = -1;
  int hostConnection_ = -1;
  MapClient client;
  MapClient hostSide;
};

// A unit of the unit list as the server would describe it.
HCUnit listUnit(uint16_t id, uint16_t parentId = 0)
{
  // This constructor does not register the unit. The tests rely on that: a unit found by id
  // afterwards came through the received list and not from the local object.
  HCUnit unit(id, 1);
  unit.parentId = parentId;
  unit.callsignCode = nameEncode(("unit" + std::to_string(id)).c_str());
  std::snprintf(unit.name, sizeof unit.name, "Unit %u", unsigned(id));
  std::strcpy(unit.shortName, "U");
  return unit;
}

// Writes a unit list header and units; the count on the wire may exceed the units written.
int packUnitList(ACTION_OBJECT* a, uint32_t count, std::vector<HCUnit>& units)
{
  // The list starts with two flags and a 6-bit count, followed by the units back to back. The
  // count is written as given, so it can be tested apart from the number of units that really
  // follow.
  DorvFields f(1, a);
  uint8_t flag = 1;
  f.flag(flag);
  f.flag(flag);
  f.u32(count, 6);
  for (HCUnit& u : units)
    u.Serialize(1, a);
  return f.position();
}

// ---- high-command unit list (message 0) ---------------------------------------------------------

TEST_F(MapService, UnitListOfTwentyRegistersFourteen)
{
  // The unit with id 1000 comes first and is the parent of all the others, so it is already
  // registered when their parent links are looked up.
  std::vector<HCUnit> units;
  for (uint16_t id = 1000; id < 1020; ++id)
    units.push_back(listUnit(id, id == 1000 ? 0 : 1000));
  ASSERT_GT(hostSend(0, [&](ACTION_OBJECT* a) { return packUnitList(a, 20, units); }), 0);
  // Id 1013 belongs to the fourteenth unit, the last one kept. Once it is there, settling gives a
  // wrongly accepted fifteenth the time to appear.
  ASSERT_TRUE(pumpUntil([] { return HCUnit::FindById(1013) != nullptr; }));
  settle();
  // Fourteen units from 1000 on end at 1013, so 1014 to 1019 must be missing although the message
  // carried them in full.
  for (uint16_t id = 1000; id < 1020; ++id)
    EXPECT_EQ(HCUnit::FindById(id) != nullptr, id < 1014) << id;
  HCUnit* division = HCUnit::FindById(1000);
  HCUnit* brigade = HCUnit::FindById(1007);
  ASSERT_NE(brigade, nullptr);
  EXPECT_TRUE(brigade->registered);
  EXPECT_EQ(brigade->parent, division);
  EXPECT_STREQ(brigade->name, "Unit 1007");
  EXPECT_EQ(HCUnit::Lookup("UNIT1007"), brigade);
  EXPECT_EQ(brigade->home.id, 0);
}

TEST_F(MapService, BrokenUnitListKeepsOnlyTheWholeUnits)
{
  // Behind the name of the last unit come 16 bits, the length and single letter of its short name.
  // Cutting 60 bits therefore removes these and 44 bits of the name, so 28 of its 72 bits remain,
  // three and a half characters.
  std::vector<HCUnit> units = {listUnit(1030), listUnit(1031), listUnit(1032)};
  // The third unit is cut inside its name.
  ASSERT_GT(hostSend(0, [&](ACTION_OBJECT* a) { return packUnitList(a, 3, units) - 60; }), 0);
  ASSERT_TRUE(pumpUntil([] { return HCUnit::FindById(1031) != nullptr; }));
  settle();
  EXPECT_NE(HCUnit::FindById(1030), nullptr);
  // Units are registered one by one as they are read, so the first two stay. The broken one must
  // leave no entry, neither under its id nor under its callsign, which had arrived whole.
  EXPECT_EQ(HCUnit::FindById(1032), nullptr);
  EXPECT_EQ(HCUnit::Lookup("unit1032"), nullptr);
}

// ---- brigades (messages 3 and 4) ------------------------------------------------------------------

TEST_F(MapService, BrigadeSummariesReadFortyOfFiftyAndTakeTheRegisteredUnit)
{
  HCUnit record = listUnit(1040);
  std::strcpy(record.name, "Registered brigade");
  // Registered before the summaries arrive, since the base handler looks up the unit of each
  // summary when it stores the list.
  hcRegisterUnit(record);
  ASSERT_GT(hostSend(3,
                     [](ACTION_OBJECT* a) {
                       DorvFields f(1, a);
                       uint8_t flag = 0;
                       uint32_t count = 50;
                       f.flag(flag);
                       f.u32(count, 7);
                       // The ids run from 1040 to 1089 and the mission count repeats the index, so
                       // a stored entry shows which record it came from.
                       for (uint16_t i = 0; i < 50; ++i) {
                         BrigadeSummary s(uint16_t(1040 + i));
                         s.missions = i;
                         s.Serialize(1, a);
                       }
                       return f.position();
                     }),
            0);
  ASSERT_TRUE(pumpUntil([&] { return client.brigadeSummaries > 0; }));
  const BrigadeSummaries& stored = client.GetClassData()->brigadeSummaries;
  EXPECT_EQ(stored.count, 40u);
  // Forty records are kept, so the last index is 39 and its id 1040 + 39 = 1079; the ten behind it
  // are dropped.
  EXPECT_EQ(stored.summaries[39].id, 1079);
  EXPECT_EQ(stored.summaries[39].missions, 39);
  // The name is not part of a summary on the wire. It is taken from the registered unit, while the
  // mission count stays the one that was sent, and the stored copy stays unregistered.
  EXPECT_STREQ(stored.summaries[0].name, "Registered brigade");
  EXPECT_EQ(stored.summaries[0].missions, 0);
  EXPECT_FALSE(stored.summaries[0].registered);
  EXPECT_EQ(client.GetReplySlot(qx3::kReplyBrigadeSummaries), 0);
}

TEST_F(MapService, FlaggedBrigadeSummariesCarryNone)
{
  BrigadeSummaries list;
  list.flag = 1;
  // Claims seven summaries, but with the flag set neither the count nor the records travel, so the
  // receiver ends up with 0.
  list.count = 7;
  ASSERT_GT(hostSendRecord(3, list), 0);
  ASSERT_TRUE(pumpUntil([&] { return client.brigadeSummaries > 0; }));
  EXPECT_EQ(client.GetClassData()->brigadeSummaries.count, 0u);
  EXPECT_EQ(client.GetClassData()->brigadeSummaries.flag, 1u);
}

TEST_F(MapService, BrigadeSelectionsTravelBothWays)
{
  // The client's requests: select (2) and detail (1) carry the whole detail of the id.
  ASSERT_GT(client.SelectBrigade(1050), 0);
  ASSERT_TRUE(pumpUntil([&] { return hostSide.selections == 1; }));
  EXPECT_EQ(hostSide.lastSelection.status, 2);
  EXPECT_EQ(hostSide.lastSelection.detail.id, 1050);
  ASSERT_GT(client.RequestBrigadeDetail(1051), 0);
  ASSERT_TRUE(pumpUntil([&] { return hostSide.selections == 2; }));
  EXPECT_EQ(hostSide.lastSelection.status, 1);
  // Any other status is never sent.
  for (int32_t status : {0, 3, 6, 255})
    EXPECT_EQ(mapSendBrigadeSelection(client_, status, 1050), -22) << status;

  // The answers: a detail with its texts, and a refusal with only the id.
  BrigadeSelection answer(1, 1052);
  std::strcpy(answer.detail.motto, "Hold fast");
  answer.detail.officerCount = 1;
  answer.detail.officers[0].name = nameEncode("colonel");
  ASSERT_GT(hostSendRecord(4, answer), 0);
  ASSERT_TRUE(pumpUntil([&] { return client.selections == 1; }));
  EXPECT_EQ(client.lastSelection.detail.id, 1052);
  EXPECT_STREQ(client.lastSelection.detail.motto, "Hold fast");
  EXPECT_EQ(client.lastSelection.detail.officers[0].name, nameEncode("colonel"));
  BrigadeSelection refusal(5, 1053);
  ASSERT_GT(hostSendRecord(4, refusal), 0);
  // After a refusal the rest of the detail holds nothing from the host, so a handler must look at
  // the status before it uses texts or officers.
  ASSERT_TRUE(pumpUntil([&] { return client.selections == 2; }));
  EXPECT_EQ(client.lastSelection.status, 5);
  EXPECT_EQ(client.lastSelection.detail.id, 1053);
}

// ---- personas (messages 1 and 2) ------------------------------------------------------------------

TEST_F(MapService, PersonaListArrivesAndOverlongListsAreRefused)
{
  PersonaSummaries list;
  list.count = 2;
  list.handle = nameEncode("player");
  // Entry 0 keeps its defaults and entry 1 is filled, so a wrong record size in the packing would
  // show up as shifted values.
  list.personas[1].personaId = 77;
  // 17 needs at least five bits; in a field of four it would come back as 1.
  list.personas[1].country = 17;
  list.personas[1].branch = 2;
  list.personas[1].brigade = 1060;
  list.personas[1].lockedThrough = 10;
  list.personas[1].availabilityCode = 3;
  list.sideLock = 9;
  list.current.personaId = 77;
  list.current.country = 5;
  list.current.branch = 2;
  list.current.brigade = 1060;
  list.finalFlag = 1;
  ASSERT_GT(hostSendRecord(1, list), 0);
  ASSERT_TRUE(pumpUntil([&] { return client.personaLists == 1; }));
  const PersonaSummaries& stored = client.GetClassData()->personas;
  EXPECT_EQ(stored.count, 2u);
  EXPECT_EQ(stored.handle, nameEncode("player"));
  EXPECT_EQ(stored.personas[1].personaId, 77u);
  EXPECT_EQ(stored.personas[1].country, 17);
  EXPECT_EQ(stored.personas[1].brigade, 1060);
  EXPECT_STREQ(stored.personas[1].availability(), "delayed");
  EXPECT_EQ(stored.sideLock, 9u);
  EXPECT_EQ(stored.current.brigade, 1060);
  EXPECT_EQ(stored.finalFlag, 1u);

  // A list that claims 13 personas is refused whole.
  ASSERT_GT(hostSend(1,
                     [](ACTION_OBJECT* a) {
                       DorvFields f(1, a);
                       uint32_t header = 13;  // request bit 0, count 13
                       f.u32(header, 8);
                       // The filler gives the message a body of 60 words, 1920 bits, behind its
                       // claim, so it is not simply an empty message.
                       for (int i = 0; i < 60; ++i) {
                         uint32_t filler = 0;
                         f.u32(filler);
                       }
                       return f.position();
                     }),
            0);
  settle();
  // The handler was not called again and the two personas stored before are still there: a refused
  // list does not clear the old one.
  EXPECT_EQ(client.personaLists, 1);
  EXPECT_EQ(client.GetClassData()->personas.count, 2u);
}

TEST(PersonaSummaryText, AvailabilityAndTimes)
{
  const struct {
    uint8_t code;
    const char* text;
  } cases[] = {{0, "available"}, {1, "onleave"}, {2, "banned"}, {3, "delayed"},
               {4, "noswap"},    {5, "arenalock"}, {6, "invalid"}, {255, "invalid"}};
  for (const auto& c : cases) {
    PersonaSummary p;
    p.availabilityCode = c.code;
    EXPECT_STREQ(p.availability(), c.text) << int(c.code);
  }
  PersonaSummary p;
  p.lockedThrough = 10;
  p.lastUsed = 100;
  // The lock time counts from the moment of the list, so the time elapsed since is subtracted: 10
  // - 4 = 6.
  EXPECT_EQ(p.lockedAfter(4), 6u);
  EXPECT_EQ(p.lockedAfter(10), 0u);
  EXPECT_EQ(p.lockedAfter(12), 0u);  // the lock has passed: 0, never a wrapped count
  // The time since last use grows instead, by the same elapsed time: 100 + 61 = 161.
  EXPECT_EQ(p.lastUsedAfter(61), 161u);
}

TEST_F(MapService, PersonaStatusRequestCarriesTheProtocolValue)
{
  ASSERT_GT(client.SelectPersona(55, 3, 1), 0);
  ASSERT_TRUE(pumpUntil([&] { return hostSide.personaSelects == 1; }));
  EXPECT_EQ(hostSide.lastStatus.kind, 2);
  EXPECT_EQ(hostSide.lastStatus.personaId, 55);
  EXPECT_EQ(hostSide.lastStatus.country, 3);
  EXPECT_EQ(hostSide.lastStatus.branch, 1);
  // The 64-bit protocol value travels as two 32-bit halves and is put together again here; the
  // high half must be widened before the shift.
  EXPECT_EQ((uint64_t(hostSide.lastStatus.valueHigh) << 32) | hostSide.lastStatus.valueLow, kPersonaStatusProtocol);
  EXPECT_EQ(hostSide.lastStatus.value8, 0);
  // Persona id 0 selects no persona, and the request then goes out as kind 1 instead of 2.
  ASSERT_GT(client.SelectPersona(0, 0, 0), 0);
  ASSERT_TRUE(pumpUntil([&] { return hostSide.personaSelects == 2; }));
  EXPECT_EQ(hostSide.lastStatus.kind, 1);
  // The persona list request is an empty list.
  ASSERT_GT(client.RequestPersonaList(), 0);
  ASSERT_TRUE(pumpUntil([&] { return hostSide.personaLists == 1; }));
  EXPECT_EQ(hostSide.GetClassData()->personas.count, 0u);
}

// ---- missions (message 5) -------------------------------------------------------------------------

TEST_F(MapService, MissionListWithItsFlagSetCarriesNoMissions)
{
  // One stored mission is put in place first, so that the test can tell a list left alone from one
  // that was emptied.
  client.GetClassData()->missions.push_back(MissionDetail());
  client.GetClassData()->missions.back().id = 5;
  // A static record keeps its values between runs of the test in one process, so it is reset by
  // assignment before each use.
  static MissionList list;
  list = MissionList();
  list.listFlag = 1;
  list.count = 3;  // never travels with the flag set
  // Sent as 0 but expected as 1: with the flag set these two fields do not travel either, and the
  // reader fills them in itself.
  list.replace = list.complete = 0;
  ASSERT_GT(hostSendRecord(5, list), 0);
  ASSERT_TRUE(pumpUntil([&] { return client.missionLists == 1; }));
  EXPECT_EQ(client.lastMissions.count, 0u);
  EXPECT_EQ(client.lastMissions.replace, 1u);
  EXPECT_EQ(client.lastMissions.complete, 1u);
  ASSERT_EQ(client.GetClassData()->missions.size(), 1u);  // the stored list stays
  EXPECT_EQ(client.GetClassData()->missions[0].id, 5u);

  list = MissionList();
  list.listFlag = 0;
  list.count = 2;
  // Replacing drops the mission with id 5 stored above, so two missions remain and not three.
  list.replace = 1;
  list.complete = 0;
  list.missions[1].id = 902;
  list.missions[1].poster = nameEncode("leader");
  list.canPostMission = 1;
  ASSERT_GT(hostSendRecord(5, list), 0);
  ASSERT_TRUE(pumpUntil([&] { return client.missionLists == 2; }));
  ASSERT_EQ(client.GetClassData()->missions.size(), 2u);
  EXPECT_EQ(client.GetClassData()->missions[1].id, 902u);
  EXPECT_EQ(client.GetClassData()->missions[1].poster, nameEncode("leader"));
  EXPECT_EQ(client.GetClassData()->missions[1].status, 2u);  // a default detail under the core
  EXPECT_TRUE(client.GetCanPostMission());

  // The client's request is an empty list with its flag cleared.
  ASSERT_GT(client.RequestMissionList(), 0);
  ASSERT_TRUE(pumpUntil([&] { return hostSide.missionLists == 1; }));
  EXPECT_EQ(hostSide.lastMissions.listFlag, 0u);
  EXPECT_EQ(hostSide.lastMissions.count, 0u);
}

// ---- arena description (message 8) ----------------------------------------------------------------

// Writes an arena description of the given pairs; `count` may claim more pairs than follow.
int packArena(ACTION_OBJECT* a, uint32_t count, const std::vector<std::pair<std::string, std::string>>& pairs)
{
  // An 8-bit pair count is followed by each pair: a 5-bit key length, an 8-bit value length and
  // both texts without terminators. Keys can thus have at most 31 characters and values 255. The
  // pair max_waypoints and 10 takes 5 + 8 + 15 * 8 = 133 bits.
  DorvFields f(1, a);
  f.u32(count, 8);
  for (const auto& [key, value] : pairs) {
    uint32_t k = uint32_t(key.size()), v = uint32_t(value.size());
    f.u32(k, 5);
    f.u32(v, 8);
    // The same call reads and writes, so it takes a pointer to mutable data; with the fields
    // opened for writing the string is only copied from, which makes the cast acceptable.
    f.bytes(const_cast<char*>(key.data()), int(k));
    f.bytes(const_cast<char*>(value.data()), int(v));
  }
  return f.position();
}

TEST_F(MapService, ArenaDescriptionKeepsTheFirstValueOfAKey)
{
  // The description is shared by the whole process, and both the sizes and the first-value rule
  // below depend on starting empty.
  ArenaDescription::Clear();
  ASSERT_GT(hostSend(8, [](ACTION_OBJECT* a) {
              return packArena(a, 2, {{"max_waypoints", "10"}, {"dead_body_delay", "30"}});
            }), 0);
  ASSERT_TRUE(pumpUntil([] { return ArenaDescription::Size() == 2; }));
  ASSERT_GT(hostSend(8, [](ACTION_OBJECT* a) {
              return packArena(a, 2, {{"max_waypoints", "99"}, {"max_reports", "5"}});
            }), 0);
  // The second message brings one known key and one new one, so the size grows by one. Waiting for
  // 3 also proves that the message was handled before the old value is checked.
  ASSERT_TRUE(pumpUntil([] { return ArenaDescription::Size() == 3; }));
  EXPECT_STREQ(ArenaDescription::Get("max_waypoints"), "10");
  EXPECT_STREQ(ArenaDescription::Get("dead_body_delay"), "30");
  EXPECT_STREQ(ArenaDescription::Get("max_reports"), "5");
  EXPECT_EQ(ArenaDescription::Get("max_user_reports"), nullptr);
  EXPECT_EQ(ArenaDescription::Get(nullptr), nullptr);

  // A description that claims more pairs than it holds adds none of them.
  ASSERT_GT(hostSend(8, [](ACTION_OBJECT* a) { return packArena(a, 3, {{"max_user_reports", "4"}}); }), 0);
  settle();
  // The one pair that did arrive whole is not added either: the pairs are taken over only when the
  // complete description has been read.
  EXPECT_EQ(ArenaDescription::Get("max_user_reports"), nullptr);
  EXPECT_EQ(ArenaDescription::Size(), 3u);
}

TEST(ArenaDescriptionMap, StopsGrowingAtItsBound)
{
  ArenaDescription::Clear();
  for (size_t i = 0; i < ArenaDescription::kMaxEntries; ++i)
    ASSERT_TRUE(ArenaDescription::Add("k" + std::to_string(i), "v"));
  // At the bound a new key is turned away; the known key after it is refused too, and its first
  // value stays.
  EXPECT_FALSE(ArenaDescription::Add("one_more", "v"));
  EXPECT_FALSE(ArenaDescription::Add("k0", "other"));
  EXPECT_STREQ(ArenaDescription::Get("k0"), "v");
  // Leaves the shared map empty, or later tests in this process could not add a key.
  ArenaDescription::Clear();
}

// ---- control points, unit locations, side balance (messages 12, 13, 17) ---------------------------

TEST_F(MapService, ControlPointUpdatesArrive)
{
  static CPUpdateList list;
  list = CPUpdateList();
  list.count = 2;
  list.entries[0].key.id = 300;
  list.entries[0].key.x = 12;
  list.entries[0].country = 3;
  // All bits set must come back as -1, so the flags have to keep their sign; the second entry
  // checks a single bit.
  list.entries[0].flags = -1;
  list.entries[1].key.id = 301;
  list.entries[1].flags = 0x40;
  list.entries[1].value4 = 9;
  ASSERT_GT(hostSendRecord(12, list), 0);
  ASSERT_TRUE(pumpUntil([&] { return client.cpLists == 1; }));
  EXPECT_EQ(client.lastCP.count, 2u);
  EXPECT_EQ(client.lastCP.entries[0].key.x, 12);
  EXPECT_EQ(client.lastCP.entries[0].country, 3u);
  EXPECT_EQ(client.lastCP.entries[0].flags, -1);
  EXPECT_EQ(client.lastCP.entries[1].flags, 0x40);
  EXPECT_EQ(client.lastCP.entries[1].value4, 9u);
  // Cut inside its second entry: not handed over.
  ASSERT_GT(hostSend(12, [&](ACTION_OBJECT* a) { return list.packer(1, a) - 40; }), 0);
  // The packer returned 40 bits less than the list needs. A list is handed over whole or not at
  // all, so the counter below stays at 1.
  settle();
  EXPECT_EQ(client.cpLists, 1);
}

TEST_F(MapService, UnitLocationsAndSideBalanceArrive)
{
  dorv_network_array<HCUnitLocation> locations(7, 0);
  locations.kind = ACTION_RECORD;
  HCUnitLocation moved;
  moved.unitId = 1070;
  moved.key.id = 44;
  moved.key.x = -1;
  moved.key.y = 2;
  // The second location is all defaults. It still reaches the handler, which is called once for
  // each element and not once for the message, hence the wait for two.
  locations.items = {moved, HCUnitLocation{}};
  ASSERT_GT(hostSendRecord(13, locations), 0);
  ASSERT_TRUE(pumpUntil([&] { return client.locations.size() == 2; }));
  EXPECT_EQ(client.locations[0].unitId, 1070);
  // A negative coordinate has to be extended with its sign when it is read, or -1 would arrive as
  // a large positive number.
  EXPECT_EQ(client.locations[0].key.x, -1);
  EXPECT_EQ(client.locations[0].key.y, 2);
  EXPECT_EQ(client.locations[1].key.id, 0);

  SwingMeter meter;
  meter.sideBalance = -20;
  meter.sideDelay = 1;
  meter.spawnDelay = 200;
  dorv_network_object<SwingMeter> message(meter, ACTION_RECORD);
  ASSERT_GT(hostSendRecord(17, message), 0);
  ASSERT_TRUE(pumpUntil([&] { return client.swingMeters == 1; }));
  // Read through the client's getters, which works because the handler passes the meter on to the
  // base class. Any delay other than 0 counts as set, here 1 and 200.
  EXPECT_EQ(client.GetSideBalance(), -20);
  EXPECT_TRUE(client.GetSideDelay());
  EXPECT_TRUE(client.GetSpawnDelay());
}

// ---- tutorial progress (message 16) ---------------------------------------------------------------

TEST_F(MapService, TutorialProgressRecordsArriveBackToBack)
{
  // Progress is stored in the process-wide client instance and not in the fixture's client, so
  // entries from earlier tests have to be cleared.
  auto& tutorials = GameClient::Instance()->GetClassData()->tutorials;
  tutorials.clear();
  TutorialCompletion first, second;
  first.name = nameEncode("basics");
  first.maskLow = 0x7;
  second.name = nameEncode("flying");
  // Bit 31 of the high half becomes bit 63 of the stored mask; together with the low bits of the
  // first record this checks that the halves are not swapped.
  second.maskHigh = 0x80000000u;
  ASSERT_GT(hostSend(16, [&](ACTION_OBJECT* a) {
              // The records follow each other without a count. The second packer goes on where the
              // first stopped, so its result is the end of the whole message.
              first.packer(1, a);
              return second.packer(1, a);
            }), 0);
  ASSERT_TRUE(pumpUntil([&] { return tutorials.size() == 2; }));
  EXPECT_EQ(tutorials[nameEncode("basics")], 0x7u);
  EXPECT_EQ(tutorials[nameEncode("flying")], 0x8000000000000000ull);

  // The client's own progress report packs the name and the mask the same way.
  ASSERT_GT(mapSendTutorialProgress(client_, "gunnery", 0x0000000500000003ull), 0);
  // The report arrives at the host's end, but both ends live in this process and share the
  // instance, so it becomes the third entry of the same map.
  ASSERT_TRUE(pumpUntil([&] { return tutorials.size() == 3; }));
  EXPECT_EQ(tutorials[nameEncode("gunnery")], 0x0000000500000003ull);
}

}  // namespace
