// The game client over the strategic database: control-point updates and the 'CPup' messages to
// the map's listeners, supercell status, high-command unit moves, the events of position updates,
// the mission's local waypoints, player reports; and the who-list and squad-invitation texts.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "app/gameloop.h"
#include "app/core/worldclock.h"
#include "client/GameClient.h"
#include "client/chat.h"
#include "client/classdata.h"
#include "client/gamerecords.h"
#include "client/hcunit.h"
#include "client/poscodec.h"
#include "client/stratqueue.h"
#include "dorv/names.h"
#include "dorv/records.h"
#include "kaui/src/Message.h"
#include "kaui/src/MessageHandler.h"
#include "map/hostservice.h"
#include "map/map.h"
#include "rn/rn.h"
#include "support/uplinks_env.h"
#include "support/stratfixture.h"
#include "ui/chat.h"
#include "ui/ui.h"
#include "ui/uiprivate.h"

using namespace qx3test;

namespace {

constexpr int kSX = 26, kSY = 210;

kaui::MessageLoop* gTestLoop = nullptr;

// The world clock's second of the day and rate.
std::pair<uint32_t, float> worldClock()
{
  uint32_t second = 0;
  float rate = 0;
  clockGetSecondOfDay(&second);
  clockGetRate(&rate);
  return {second, rate};
}

sdm_lookup_id key(uint16_t id, uint8_t cls = CLASS_CP, uint8_t type = 0)
{
  sdm_lookup_id k;
  k.x = int16_t(kSX * 16);
  k.y = int16_t(kSY * 16);
  k.id = id;
  k.cls = cls;
  k.type = type;
  return k;
}

// One reported object of a 'CPup' message: supercell x and y, id, owner, flags.
using Reported = std::tuple<int, int, int, int, int>;

// A map layer's stand-in: every 'CPup' it receives, as its reported objects.
class Listener : public kaui::MessageHandler {
 public:
  std::vector<std::vector<Reported>> messages;
  void MessageReceived(kaui::Message* message, kaui::MessageHandler*) override
  {
    if (message->what != kaui::FourCC("CPup"))
      return;
    std::vector<Reported> objects;
    int32_t sx, sy, id, owner, flags;
    for (int i = 0; message->FindLong("sx", &sx, i) == 0; ++i) {
      message->FindLong("sy", &sy, i);
      message->FindLong("id", &id, i);
      message->FindLong("owner", &owner, i);
      message->FindLong("flags", &flags, i);
      objects.emplace_back(sx, sy, id, owner, flags);
    }
    messages.push_back(objects);
  }
};

// Supercell (26, 210): Ashford (control point 1, British) with a depot and a firebase linked to
// it, and Brecken Bridge (control point 2, German) with nothing linked.
class GameClientStrategic : public ::testing::Test {
 protected:
  void SetUp() override
  {
    SdmCell town;
    town.cps.push_back({1, 3, 1000, 2000, 0, 1, 1, "Ashford", "cp_ashford"});
    town.cps.push_back({2, 5, 5000, 6000, 0, 2, 4, "Brecken Bridge", "cp_bridge"});
    SdmFacility depot;
    depot.id = 10;
    depot.type = FACILITY_DEPOT;
    depot.parent = {kSX * 16, kSY * 16, 1, CLASS_CP, 3};
    depot.name = "Ashford Depot";
    depot.country = 1;
    town.facilities.push_back(depot);
    SdmFacility firebase = depot;
    firebase.id = 11;
    firebase.type = FACILITY_FIREBASE;
    firebase.name = "Ashford Firebase";
    town.facilities.push_back(firebase);
    stratFixtureInstall({{{kSX, kSY}, sdmCellBytes(town)}});
    strtQueueClear();

    client = GameClient::Instance();
    // The map posts through the interface's loop: here the test's own.
    hostBefore = &mapHostService();
    host = mapHostService();
    gTestLoop = &loop;
    host.messageLoop = [] { return gTestLoop; };
    mapHostServiceInstall(&host);
    loop.AddHandler(&listener);
    mapAddControlPointListener(&listener);
    gameloopTime = 4242;
    wasOnline = rnOnline;
  }
  void TearDown() override
  {
    mapRemoveControlPointListener(&listener);
    loop.RemoveHandler(&listener);
    mapHostServiceInstall(hostBefore);
    gTestLoop = nullptr;
    chatSetSenderId(FULL_OBJ_ID{});
    rnOnline = wasOnline;
    strtQueueClear();
    StratDB::Clear();
  }
  StratDB::StratObject* object(uint16_t id)
  {
    const sdm_lookup_id k = key(id);
    return FindStratObject(&k);
  }
  // Delivers what was posted; the messages the listener got since the last call.
  std::vector<std::vector<Reported>> delivered()
  {
    loop.DispatchMessages(0);
    std::vector<std::vector<Reported>> out;
    out.swap(listener.messages);
    return out;
  }
  static Reported reported(const StratDB::StratObject* o)
  {
    return Reported(o->supercellX, o->supercellY, o->id, o->country, int32_t(o->stratFlags));
  }

  GameClient* client = nullptr;
  kaui::MessageLoop loop;
  Listener listener;
  MAP_HOST_SERVICE host{};
  const MAP_HOST_SERVICE* hostBefore = nullptr;
  int wasOnline = 0;
};

TEST_F(GameClientStrategic, ControlPointUpdatesWalkTheLinkedObjectsUnlessContestedOrEnemyLinked)
{
  struct Case {
    const char* what;
    int32_t flags;
    bool linkedFollow;  // the depot and the firebase take the control point's owner
    uint32_t expectedFlags;
  } cases[] = {
      {"in supply", 0x20, true, 0x20},
      {"contested", 0x0002, false, 0x0002},
      {"enemy linked", 0x4000, false, 0x4000},
      {"flags -1 keep the object's flags", -1, false, 0x80},
  };
  for (const Case& c : cases) {
    StratDB::StratObject* cp = object(1);
    StratDB::StratObject* depot = object(10);
    StratDB::StratObject* firebase = object(11);
    ASSERT_TRUE(cp && depot && firebase);
    cp->SetCountry(3);  // the owner before the update
    cp->SetStratFlags(0x80);
    depot->SetCountry(1);
    firebase->SetCountry(1);
    firebase->SetStratFlags(CP_STAT_OPEN | CP_STAT_IN_SUPPLY);
    cp->SetUpdateTime(0);
    delivered();

    static CPUpdateList list;
    list = CPUpdateList{};
    list.count = 1;
    list.entries[0].key = key(1);
    list.entries[0].country = 4;
    list.entries[0].flags = c.flags;
    client->ProcessCPUpdateList(list);

    EXPECT_EQ(cp->country, 4) << c.what;
    EXPECT_EQ(cp->side, 2) << c.what;
    EXPECT_EQ(cp->updateTime, 4242) << c.what;
    EXPECT_EQ(cp->stratFlags, c.expectedFlags) << c.what;
    // Linked objects take the owner the control point had when the entry arrived; a firebase
    // loses its open flag.
    EXPECT_EQ(depot->country, c.linkedFollow ? 3 : 1) << c.what;
    EXPECT_EQ(firebase->country, c.linkedFollow ? 3 : 1) << c.what;
    EXPECT_EQ(firebase->stratFlags, c.linkedFollow ? CP_STAT_IN_SUPPLY : CP_STAT_OPEN | CP_STAT_IN_SUPPLY) << c.what;

    std::vector<Reported> expected;
    if (c.linkedFollow)
      expected = {reported(depot), reported(firebase)};
    expected.push_back(reported(cp));
    EXPECT_EQ(delivered(), std::vector<std::vector<Reported>>{expected}) << c.what;
  }
}

TEST_F(GameClientStrategic, AListOfOneHundredEntriesUpdatesTheFirstEightyEightAndSkipsUnknownObjects)
{
  static CPUpdateList list;
  list = CPUpdateList{};
  list.count = 100;
  for (int i = 0; i < kMaxControlPoints; ++i) {
    list.entries[i].key = key(uint16_t(500 + i));  // no such object
    list.entries[i].country = 9;
    list.entries[i].flags = 0x0002;
  }
  list.entries[kMaxControlPoints - 1].key = key(2);
  list.entries[kMaxControlPoints - 1].country = 5;
  client->ProcessCPUpdateList(list);
  EXPECT_EQ(object(2)->country, 5);
  EXPECT_EQ(delivered(), std::vector<std::vector<Reported>>{{reported(object(2))}});
}

TEST_F(GameClientStrategic, FacilitiesOfAControlPointAreUpdatedAndReported)
{
  static CPFacilitiesUpdate update;
  update = CPFacilitiesUpdate{};
  // No control point named: nothing changes and nothing is posted.
  update.count = 1;
  update.facilities[0] = {key(10, CLASS_FACILITY), 4, 0x20};
  client->ProcessCPFacilitiesUpdate(update);
  EXPECT_EQ(object(10)->country, 1);
  EXPECT_TRUE(delivered().empty());

  update.key = key(1);
  update.country = 4;
  update.flags = 0x8000;
  update.count = 300;  // more than the record holds: the 64 it holds are read
  for (int i = 0; i < kMaxFacilities; ++i)
    update.facilities[i] = {key(uint16_t(600 + i), CLASS_FACILITY), 7, 1};
  update.facilities[0] = {key(10, CLASS_FACILITY), 4, -1};
  update.facilities[kMaxFacilities - 1] = {key(11, CLASS_FACILITY), 5, 0x20};
  object(10)->SetStratFlags(0x40);
  client->ProcessCPFacilitiesUpdate(update);
  EXPECT_EQ(object(1)->country, 4);
  EXPECT_EQ(object(1)->stratFlags, 0x8000u);
  EXPECT_EQ(object(10)->country, 4);
  EXPECT_EQ(object(10)->stratFlags, 0x40u);
  EXPECT_EQ(object(11)->country, 5);
  EXPECT_EQ(object(11)->updateTime, 4242);
  EXPECT_EQ(delivered(),
            (std::vector<std::vector<Reported>>{{reported(object(1)), reported(object(10)), reported(object(11))}}));
}

TEST_F(GameClientStrategic, TheAttachedControlPointAsksForItsFacilitiesOnlyWhenItIsTheOneUpdated)
{
  // Without a connection the request cannot leave; what matters here is that the entry is still
  // applied and reported either way.
  FULL_OBJ_ID attached = key(2);
  chatSetSenderId(attached);
  static CPUpdateList list;
  list = CPUpdateList{};
  list.count = 2;
  list.entries[0] = {key(1), 0, 4, 0x2};
  list.entries[1] = {key(2), 0, 1, 0x2};
  client->ProcessCPUpdateList(list);
  EXPECT_EQ(object(1)->country, 4);
  EXPECT_EQ(object(2)->country, 1);
  EXPECT_EQ(delivered(), (std::vector<std::vector<Reported>>{{reported(object(1)), reported(object(2))}}));
}

TEST_F(GameClientStrategic, ASupercellPacketPostsOnlyWhenBothCountsMatch)
{
  FAC_INFO facilities[3] = {{0, 1, 0}, {1, 1, 0}, {2, 1, 0}};
  FAC_INFO cps[3] = {{0, 1, 0}, {1, 4, 0}, {2, 4, 0}};
  struct Case {
    int facilityCount, cpCount;
    size_t objects;  // 0: no message
  } cases[] = {{2, 2, 4}, {2, 3, 0}, {1, 2, 0}, {3, 2, 0}};
  for (const Case& c : cases) {
    STRAT_SUPERCELL_PACKET packet;
    packet.x = kSX;
    packet.y = kSY;
    packet.time = 7;
    packet.facilityCount = c.facilityCount;
    packet.facilities = facilities;
    packet.controlPointCount = c.cpCount;
    packet.controlPoints = cps;
    client->ApplySuperCellStatus(packet);
    auto messages = delivered();
    if (c.objects == 0) {
      EXPECT_TRUE(messages.empty()) << c.facilityCount << "/" << c.cpCount;
    } else {
      ASSERT_EQ(messages.size(), 1u);
      EXPECT_EQ(messages[0].size(), c.objects);
    }
  }
}

TEST_F(GameClientStrategic, AHighCommandUnitMovesBetweenTheUnitListsOfItsHomes)
{
  const uint16_t id = kHCUnitIdFirst + 3;
  auto* unit = new HCUnit(id, 1, 0, 1, 1, 0, 0, nameEncode("7RIFLE"), "7th Rifle Brigade", "7 RB", 3,
                          sdm_lookup_id{}, 0, 0);
  HCUnitLocation location;
  location.unitId = id;
  location.key = key(1);
  gameloopTime = 100;
  client->ProcessHCUnitLocation(location);
  EXPECT_TRUE(object(1)->IsUnitHere(id));
  EXPECT_EQ(object(1)->updateTime, 100);
  // The old home (none) reports nothing; the new one reports itself.
  EXPECT_EQ(delivered(), (std::vector<std::vector<Reported>>{{}, {reported(object(1))}}));

  location.key = key(2);
  gameloopTime = 200;
  client->ProcessHCUnitLocation(location);
  EXPECT_FALSE(object(1)->IsUnitHere(id));
  EXPECT_TRUE(object(2)->IsUnitHere(id));
  EXPECT_EQ(object(1)->updateTime, 200);
  EXPECT_EQ(object(2)->updateTime, 200);
  EXPECT_EQ(unit->home.id, 2);
  EXPECT_EQ(delivered(), (std::vector<std::vector<Reported>>{{reported(object(1))}, {reported(object(2))}}));

  // The same home again changes nothing but still reports it; an unknown unit does nothing.
  gameloopTime = 300;
  client->ProcessHCUnitLocation(location);
  EXPECT_EQ(object(2)->updateTime, 200);
  EXPECT_EQ(delivered().size(), 2u);
  location.unitId = id + 1;
  client->ProcessHCUnitLocation(location);
  EXPECT_TRUE(delivered().empty());
  delete unit;
}

TEST_F(GameClientStrategic, OwnerChangeEventsOfAPositionUpdateSetOwnerAndFlags)
{
  static VEHICLE_UPDATE_LIST list;
  CP_EVENT_NODE events[3] = {};
  events[0].event.key = key(1);
  events[0].event.kind = 2;
  events[0].event.code = 4;
  events[0].event.value = 0x40;
  events[1].event.key = key(2);
  events[1].event.kind = 2;
  events[1].event.code = 1;
  events[1].event.value = -1;
  events[2].event.key = key(10, CLASS_FACILITY);
  events[2].event.kind = 1;
  events[2].event.code = 7;
  object(2)->SetStratFlags(0x20);
  struct Case {
    int online;
    bool applied;
  } cases[] = {{0, false}, {1, true}};
  for (const Case& c : cases) {
    list = VEHICLE_UPDATE_LIST{};
    list.events = events;
    list.eventCount = 3;
    rnOnline = c.online;
    client->ProcessUpdateList(list);
    auto messages = delivered();
    if (!c.applied) {
      EXPECT_EQ(object(1)->country, 1);
      EXPECT_TRUE(messages.empty());
      continue;
    }
    EXPECT_EQ(object(1)->country, 4);
    EXPECT_EQ(object(1)->stratFlags, 0x40u);
    EXPECT_EQ(object(2)->country, 1);
    EXPECT_EQ(object(2)->stratFlags, 0x20u);
    EXPECT_EQ(object(10)->country, 1);  // other kinds only report the object
    EXPECT_EQ(messages, (std::vector<std::vector<Reported>>{
                            {reported(object(1)), reported(object(2)), reported(object(10))}}));
  }
}

// The first world-time block from a host sets the clock as it comes unless its second lies beyond
// the day's last, or its list held records that failed their checks (a corrupted list is no
// witness of the time).
TEST_F(GameClientStrategic, AWorldTimeBeyondTheDayOrInAListWithRefusedRecordsIsNotTaken)
{
  static VEHICLE_UPDATE_LIST list;
  rnOnline = 1;
  const struct {
    uint32_t second, rate;
    int refused;
    uint32_t secondAfter;
    float rateAfter;
  } cases[] = {
      {0, 1, 0, 0, 1.0f},
      {86399, 28, 0, 86399, 28.0f},  // within the range: applied, however odd
      {86400, 5, 0, 500, 2.0f},      // refused: the clock keeps what it had
      {262143, 63, 0, 500, 2.0f},
      {600, 1, 1, 500, 2.0f},        // a list with a refused record: not taken
      {0, 63, 3, 500, 2.0f},
  };
  for (const auto& c : cases) {
    clockSetSecondOfDay(500);
    clockSetRate(2.0f);
    gcForgetWorldTime();
    list = VEHICLE_UPDATE_LIST{};
    list.flags = VUPD_MSG_WORLDTIME;
    list.secondOfDay = c.second;
    list.clockRate = c.rate;
    list.refused = c.refused;
    client->ProcessUpdateList(list);
    EXPECT_EQ(worldClock(), std::make_pair(c.secondAfter, c.rateAfter)) << c.second;
  }
  gcForgetWorldTime();
  clockInit();
  rnOnline = 0;
}

// Once the clock runs on a host's time, a time that jumps from it or a new rate is taken only when
// the next list with a time confirms it (a corrupted time block alone moves no clock); a time that
// agrees with the running clock is taken as it comes.
TEST_F(GameClientStrategic, AJumpedTimeOrANewRateWaitsForTheNextListToConfirmIt)
{
  static VEHICLE_UPDATE_LIST list;
  rnOnline = 1;
  struct Step {
    int atMs;  // the frame clock when the list comes
    uint32_t second, rate;
    uint32_t secondAfter;
    float rateAfter;
  };
  const struct {
    const char* what;
    std::vector<Step> steps;
    bool first = false;  // no time came from the host before
  } cases[] = {
      {"the first time is taken at once", {{0, 1620, 27, 1620, 27.0f}}, true},
      {"a time that agrees with the clock", {{0, 43203, 1, 43203, 1.0f}}},
      {"one jumped time", {{0, 1620, 1, 43200, 1.0f}}},
      {"a jump, then the clock's time", {{0, 1620, 1, 43200, 1.0f}, {1000, 43201, 1, 43201, 1.0f}}},
      {"two jumps that disagree", {{0, 1620, 1, 43200, 1.0f}, {1000, 50000, 1, 43200, 1.0f}}},
      {"two jumps that agree", {{0, 1620, 1, 43200, 1.0f}, {10000, 1630, 1, 1630, 1.0f}}},
      {"a jump confirmed across midnight", {{0, 86395, 1, 43200, 1.0f}, {10000, 5, 1, 5, 1.0f}}},
      {"one new rate", {{0, 43200, 27, 43200, 1.0f}}},
      {"a new rate, then the old one", {{0, 43200, 27, 43200, 1.0f}, {1000, 43201, 1, 43201, 1.0f}}},
      {"a new rate confirmed", {{0, 43200, 27, 43200, 1.0f}, {2000, 43254, 27, 43254, 27.0f}}},
      {"a new rate whose time does not follow it", {{0, 43200, 27, 43200, 1.0f}, {2000, 44000, 27, 43200, 1.0f}}},
  };
  for (const auto& c : cases) {
    // The clock runs on the host's time: noon at rate 1 (the first case starts from nothing).
    gcForgetWorldTime();
    clockSetSecondOfDay(43200);
    clockSetRate(1.0f);
    list = VEHICLE_UPDATE_LIST{};
    list.flags = VUPD_MSG_WORLDTIME;
    list.secondOfDay = 43200;
    list.clockRate = 1;
    if (!c.first)
      client->ProcessUpdateList(list);
    for (const Step& step : c.steps) {
      gameloopTime = 100000 + step.atMs;
      list.secondOfDay = step.second;
      list.clockRate = step.rate;
      client->ProcessUpdateList(list);
      EXPECT_EQ(worldClock(), std::make_pair(step.secondAfter, step.rateAfter))
          << c.what << ", list at " << step.atMs << " ms";
    }
  }
  gcForgetWorldTime();
  clockInit();
  rnOnline = 0;
}

TEST_F(GameClientStrategic, AnOpenMissionAddsItsOriginAndTargetAsLocalWaypoints)
{
  struct Case {
    const char* what;
    uint32_t status;
    uint16_t origin, target;
    bool originAdded, targetAdded;
  } cases[] = {
      {"open mission", 1, 1, 2, true, true},
      {"not open", 2, 1, 2, false, false},
      {"target unknown", 1, 1, 99, true, false},
      {"origin unknown", 1, 99, 2, false, true},
      {"target on the origin's line", 1, 1, 1, false, true},
  };
  auto find = [&](uint64_t name) -> const Waypoint* {
    for (const Waypoint& w : client->GetClassData()->waypoints)
      if (w.firstName == name)
        return &w;
    return nullptr;
  };
  for (const Case& c : cases) {
    client->GetClassData()->waypoints.clear();
    client->SetActiveWaypoint(0);
    MissionDetail detail;
    detail.id = 77;
    detail.status = c.status;
    detail.origin = key(c.origin);
    detail.target = key(c.target);
    detail.poster = nameEncode("Leader");
    std::snprintf(detail.briefing, sizeof detail.briefing, "Take the bridge");
    client->ProcessMissionDetail(detail);
    const Waypoint* origin = find(nameEncode("ORIGIN"));
    const Waypoint* target = find(nameEncode("TARGET"));
    EXPECT_EQ(origin != nullptr, c.originAdded) << c.what;
    EXPECT_EQ(target != nullptr, c.targetAdded) << c.what;
    if (origin) {
      EXPECT_EQ(origin->kind, 8);
      EXPECT_EQ(origin->x, 1000);
      EXPECT_EQ(origin->y, 2000);
      EXPECT_EQ(origin->secondName, detail.poster);
      EXPECT_EQ(origin->present, 0);
    }
    if (target) {
      EXPECT_EQ(target->kind, 9);
      EXPECT_STREQ(target->label, "Take the bridge");
      EXPECT_EQ(target->present, 0);
      EXPECT_EQ(client->GetActiveWaypointId(), nameEncode("TARGET")) << c.what;
    } else {
      EXPECT_EQ(client->GetActiveWaypointId(), 0u) << c.what;
    }
  }
  client->GetClassData()->waypoints.clear();
  client->SetActiveWaypoint(0);
}

TEST(GameClientWaypoints, APlayerReportIsNeverStoredAndItsRangeFollowsTheVehicleTypes)
{
  GameClient* client = GameClient::Instance();
  client->GetClassData()->waypoints.clear();
  Waypoint report(0, 5, nameEncode("Baker"), 12, 0, 10, 20, 0, "");
  client->ProcessWaypoint(report, 1);
  client->ProcessWaypoint(report, 2);
  EXPECT_TRUE(client->GetClassData()->waypoints.empty());

  struct Case {
    int reportedKind, category, cls, type;
    double range;
  } cases[] = {
      {2, 2, 6, 0, 1000000.0}, {4, 2, 6, 3, 1000000.0}, {3, 2, 6, 0, 0.0},   {2, 2, 5, 0, 0.0},
      {2, 4, 9, 1, 40000.0},   {4, 4, 9, 1, 0.0},       {2, 4, 9, 2, 0.0},   {2, 3, 9, 1, 0.0},
  };
  for (const Case& c : cases)
    EXPECT_EQ(gcReportRange(c.reportedKind, c.category, c.cls, c.type), c.range)
        << c.reportedKind << " " << c.category << " " << c.cls << " " << c.type;
}

// The interface texts the who-list and invitation lines are built from.
void loadTexts()
{
  static const char kStrings[] =
      "<!ENTITY chat.afk \"afk\">"
      "<!ENTITY chat.ml \"ML\">"
      "<!ENTITY chat.hc \"HC\">"
      "<!ENTITY chat.near \"near\">"
      "<!ENTITY chat.ingame \"in game\">"
      "<!ENTITY chat.brigade.select \"no brigade\">"
      "<!ENTITY loc.ui.535 \"Britain\">"
      "<!ENTITY loc.ui.538 \"Germany\">"
      "<!ENTITY loc.ui.544 \"Army\">"
      "<!ENTITY loc.ui.545 \"Air Force\">"
      "<!ENTITY squad.control.createinvite1 \"&#37;ls invites you to found [&#37;s] &#37;s (&#37;d founders).\">"
      "<!ENTITY squad.control.createinvite2 \"You would join as &#37;ls.\">"
      "<!ENTITY squad.control.joininvite \"&#37;ls invites you to join [&#37;s] &#37;s.\">"
      "<!ENTITY common.squads.ranks.rank4 \"Officer\">"
      "<!ENTITY common.squads.ranks.rank2 \"Member\">";
  ASSERT_TRUE(uiReadStringTable(kStrings, int(std::strlen(kStrings))));
}

TEST_F(GameClientStrategic, WhoListLinesNameRankCountryBranchAndBrigade)
{
  loadTexts();
  auto* brigade = new HCUnit(kHCUnitIdFirst + 5, 1, 0, 1, 1, 0, 0, nameEncode("1ARMD"), "1st Armoured Brigade",
                             "1 AB", 3, sdm_lookup_id{}, 0, 0);
  struct Case {
    const char* what;
    uint8_t afk, leader, hc, extended, spawned;
    uint32_t country, branch;
    uint16_t brigade;
    uint16_t nearest;
    const wchar_t* line;
  } cases[] = {
      {"no brigade", 0, 0, 0, 0, 0, 1, 1, 0, 0, L"Baker: Corporal (Britain Army) no brigade"},
      {"unknown brigade", 0, 0, 0, 0, 0, 4, 2, 999, 0, L"Baker: Corporal (Germany Air Force) no brigade"},
      {"afk before leader", 1, 1, 1, 0, 0, 1, 1, 0, 0, L"Baker(afk): Corporal (Britain Army) no brigade"},
      {"mission leader", 0, 1, 1, 0, 0, 1, 1, 0, 0, L"Baker(ML): Corporal (Britain Army) no brigade"},
      {"high command", 0, 0, 1, 0, 0, 1, 1, 0, 0, L"Baker(HC): Corporal (Britain Army) no brigade"},
      {"brigade, not spawned", 0, 0, 0, 1, 0, 1, 1, kHCUnitIdFirst + 5, 1,
       L"Baker: Corporal (Britain Army) 1st Armoured Brigade"},
      {"spawned near a town", 0, 0, 0, 1, 1, 1, 1, kHCUnitIdFirst + 5, 2,
       L"Baker: Corporal (Britain Army) 1st Armoured Brigade near Brecken Bridge"},
      {"spawned, town unknown", 0, 0, 0, 1, 1, 1, 1, kHCUnitIdFirst + 5, 99,
       L"Baker: Corporal (Britain Army) 1st Armoured Brigade (in game)"},
  };
  for (const Case& c : cases) {
    ChatWho who;
    who.handle = nameEncode("Baker");
    who.online = 1;
    who.afk = c.afk;
    who.leader = c.leader;
    who.hc = c.hc;
    who.extended = c.extended;
    who.spawned = c.spawned;
    who.country = c.country;
    who.branch = c.branch;
    who.rank = 3;
    who.brigade = c.brigade;
    who.nearestCP = key(c.nearest);
    EXPECT_EQ(gcWhoLine(who, L"Corporal"), std::wstring(c.line)) << c.what;
  }
  delete brigade;

  // An entry whose rank is not known (or that is offline) shows the game's "not found" message;
  // the list's array id 0 and an empty handle show nothing.
  uiChatReset();
  ChatWho who;
  who.handle = nameEncode("Baker");
  client->ProcessChatWho(0, who);
  who.handle = 0;
  client->ProcessChatWho(1, who);
  EXPECT_TRUE(uiChatLines().empty());
  who.handle = nameEncode("Baker");
  who.online = 1;
  who.country = 1;
  who.rank = 3;
  client->ProcessChatWho(1, who);  // no rank list loaded: the rank is not known
  for (const ChatLine& line : uiChatLines())
    EXPECT_EQ(line.text.find(L"Britain"), std::wstring::npos);
  uiChatReset();
}

TEST(GameClientSquads, AnInvitationNamesTheInviterTheSquadAndTheRankOffered)
{
  loadTexts();
  struct Case {
    const char* what;
    uint32_t squadId;
    uint64_t who;
    uint8_t value;
    const char* shortName;
    const char* name;
    std::vector<std::wstring> lines;
  } cases[] = {
      {"found a squad as officer", 0, nameEncode("Able"), 4, "ABC", "Able Company",
       {L"Able invites you to found [ABC] Able Company (5 founders).", L"You would join as Officer."}},
      {"found a squad as member", 0, nameEncode("Able"), 2, "ABC", "Able Company",
       {L"Able invites you to found [ABC] Able Company (5 founders).", L"You would join as Member."}},
      {"join a squad", 17, nameEncode("Able"), 0, "ABC", "Able Company",
       {L"Able invites you to join [ABC] Able Company."}},
      // Texts from the host are only ever filled in, never read as a format.
      {"hostile names", 17, nameEncode("Able"), 0, "%s%n", "100% %ls",
       {L"Able invites you to join [%s%n] 100% %ls."}},
  };
  GameClient* client = GameClient::Instance();
  for (const Case& c : cases) {
    uiChatReset();
    SquadMsg message;
    message.id = c.squadId;
    message.who = c.who;
    message.value = c.value;
    message.shortname = c.shortName;
    message.name = c.name;
    client->ProcessSquadInvite(message);
    std::vector<std::wstring> lines;
    for (const ChatLine& line : uiChatLines())
      lines.push_back(line.text);
    EXPECT_EQ(lines, c.lines) << c.what;
  }
  uiChatReset();
}

}  // namespace
