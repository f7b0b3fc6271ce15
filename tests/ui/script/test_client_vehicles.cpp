// The client object's values that show vehicle types (spawn lists, sortie results, reserved
// weapons, mission rooms), the active mission and account flag, and the mobile-spawn and
// server-tracked-object answers of the vehicle manager, read from a script.
#include <gtest/gtest.h>

#include <string>

#include "client/Client.h"
#include "client/classdata.h"
#include "client/missionrecords.h"
#include "dorv/names.h"
#include "dorv/records.h"
#include "test_client_vehtype.h"
#include "ui/js_client.h"
#include "ui/ui.h"
#include "app/core/localplayer.h"
#include "client/vehcategory.h"
#include "veh/vehicle.h"
#include "veh/vehspawn.h"
#include "veh/vehtype.h"

namespace {

using clienttest::spec;

class ClientVehicles : public ::testing::Test {
protected:
    void SetUp() override {
        if (!uiGetGameObject()) GTEST_SKIP() << "no interface";
        jsclient::SetCurrentClient(&client);
        jsclient::SetWaitCap(0);
        object = new jsClient(&client);
    }
    void TearDown() override {
        object = nullptr;
        jsclient::SetCurrentClient(nullptr);
        jsclient::SetWaitCap(-1);
    }
    std::string eval(kaui::js::Object* o, const std::string& script) {
        kaui::js::jsval v;
        return o->Evaluate(script.c_str(), &v) ? kaui::js::ToUTF8(v) : std::string("<error>");
    }
    std::string eval(const std::string& script) { return eval(object.get(), script); }

    struct Case {
        const char* script;
        const char* value;
    };
    void expectAll(kaui::js::Object* o, std::initializer_list<Case> cases) {
        for (const Case& c : cases) EXPECT_EQ(eval(o, c.script), c.value) << c.script;
    }

    qx3::Client client;
    kaui::js::root_ptr<jsClient> object;
};

}  // namespace

TEST_F(ClientVehicles, SpawnListKeepsEachEntryAtItsIndex) {
    FacilityWeaponList list;
    list.status = 6;
    list.count = 3;
    list.types[0] = spec(1, 1), list.counters[0] = {4, 3, 0}, list.minimumRank[0] = 2;
    list.types[1] = spec(1, 9), list.counters[1] = {9, 9, 0};  // names no vehicle type
    list.types[2] = spec(4, 2), list.counters[2] = {7, 0, 2}, list.minimumRank[2] = -1;
    list.nextSupply = 300;

    // Without the vehicle type class no entry has a type: both arrays stay empty.
    object->SetWeaponList(list);
    EXPECT_EQ(eval("spawnablevehicles.length + ',' + weaponcounter.length"), "0,0");

    clienttest::FakeVehtypes types;
    object->SetWeaponList(list);
    expectAll(object.get(), {
        {"spawnablevehicles.length + ',' + weaponcounter.length", "3,3"},
        {"spawnablevehicles[0].id + ',' + spawnablevehicles[0].capacity", "tank,4"},
        {"spawnablevehicles[2].id + ',' + spawnablevehicles[2].capacity", "truck,7"},
        {"(1 in spawnablevehicles) + ',' + (1 in weaponcounter)", "false,false"},
        {"var w = weaponcounter[0]; [w.capacity, w.current, w.minimumrank, w.index, w.spawnable].join()",
         "4,3,2,101,spawnable"},
        {"var w = weaponcounter[2]; [w.capacity, w.minimumrank, w.index, w.spawnable].join()",
         "7,-1,102,notpresent"},
        {"lastspawnliststatus + ',' + nextsupply", "normal,300"},
    });
    // A second list replaces the first in the same arrays.
    list.count = 1;
    EXPECT_EQ(eval("var s = spawnablevehicles; s.length"), "3");
    object->SetWeaponList(list);
    EXPECT_EQ(eval("s === spawnablevehicles && s.length == 1"), "true");
}

TEST(ClientVehicleCounters, StatusTexts) {
    if (!uiGetGameObject()) GTEST_SKIP() << "no interface";
    const struct {
        uint16_t status;
        const char* text;
    } cases[] = {{0, "spawnable"}, {1, "notdeployed"}, {2, "notpresent"}, {3, "notpermitted"},
                 {4, "invalid"},   {7, "invalid"},     {65535, "invalid"}};
    for (const auto& c : cases) {
        kaui::js::root_ptr<kaui::js::Object> o(jsclient::NewWeaponCounter(WeaponCounter{1, 1, c.status}, 5, 0));
        kaui::js::jsval v;
        ASSERT_TRUE(o->Evaluate("spawnable", &v));
        EXPECT_EQ(kaui::js::ToUTF8(v), c.text) << c.status;
    }
}

TEST_F(ClientVehicles, ResultsHitArraysLeaveEntriesWithoutTypeEmpty) {
    clienttest::FakeVehtypes types;
    MissionResults r;
    r.count = 3;
    r.typeHit[0] = spec(4, 1), r.numHit[0] = 5, r.numKilled[0] = 2;
    r.typeHit[1] = spec(4, 77), r.numHit[1] = 9, r.numKilled[1] = 9;
    r.typeHit[2] = spec(4, 2), r.numHit[2] = 1, r.numKilled[2] = 0;
    r.spawn.serial = 42, r.spawn.spec = spec(1, 2);
    kaui::js::root_ptr<kaui::js::Object> o(jsclient::NewMissionResults(r, 1, 1));
    expectAll(o.get(), {
        {"typehit.length + ',' + numhit.length + ',' + numkilled.length", "3,3,3"},
        {"typehit[0].id + ',' + numhit[0] + ',' + numkilled[0]", "tank,5,2"},
        {"typehit[2].id + ',' + numhit[2] + ',' + numkilled[2]", "truck,1,0"},
        {"(1 in typehit) + ',' + (1 in numhit) + ',' + (1 in numkilled)", "false,false,false"},
    });

    // A count above the record's 100 entries reads only the entries it has.
    r.count = 4000;
    for (int i = 0; i < MissionResults::kEntriesMax; ++i) r.typeHit[i] = spec(1, 1);
    o = jsclient::NewMissionResults(r, 1, 1);
    EXPECT_EQ(eval(o.get(), "typehit.length + ',' + numhit.length"), "100,100");
}

TEST_F(ClientVehicles, ReservedWeaponRoomAndMembersShowTheirTypes) {
    clienttest::FakeVehtypes types;
    qx3::Client::data& d = *client.GetData();
    d.weaponSerial.serial = 9, d.weaponSerial.spec = spec(4, 2);
    expectAll(object.get(), {{"reservedweapon.serial + ',' + reservedweapon.type.id", "9,truck"}});
    d.weaponSerial.serial = 10, d.weaponSerial.spec = spec(4, 5);  // a type the database lacks
    expectAll(object.get(), {{"reservedweapon.serial + ',' + ('type' in reservedweapon)", "10,false"}});

    RoomListEntry entry;
    entry.weapon = spec(1, 1);
    kaui::js::root_ptr<kaui::js::Object> room(jsclient::NewMissionRoomEntry(entry, 1, 1));
    EXPECT_EQ(eval(room.get(), "weapon.id"), "tank");
    entry.weapon = WEAPON_SPEC{};  // an all-zero identity names no type
    room = jsclient::NewMissionRoomEntry(entry, 1, 1);
    EXPECT_EQ(eval(room.get(), "'weapon' in this"), "false");

    MissionMember member;
    member.vehicle = spec(1, 2);
    kaui::js::root_ptr<kaui::js::Object> m(jsclient::NewMissionMember(member, 1, 1));
    EXPECT_EQ(eval(m.get(), "spawned + ',' + weapon.id"), "false,truck");  // no position: not spawned
    member.first = 1500, member.second = -250;
    m = jsclient::NewMissionMember(member, 1, 1);
    EXPECT_EQ(eval(m.get(), "spawned + ',' + position.x + ',' + position.y"), "true,1500,-250");
}

TEST_F(ClientVehicles, ActiveMissionAndAccountFlag) {
    PersonaSummaries& p = client.GetClassData()->personas;
    p.current.personaId = 3001, p.current.country = 4, p.current.branch = 1, p.current.brigade = 930;
    expectAll(object.get(), {
        {"var a = activemission; [a.mission, a.country, a.branch, a.brigade].join()", "3001,4,1,930"},
        {"activemission === activemission", "false"},  // built anew on every read
        {"isvestrum", "false"},
    });
    p.finalFlag = 1;
    EXPECT_EQ(eval("isvestrum"), "true");
    // Read-only: a write changes nothing.
    EXPECT_EQ(eval("isvestrum = false; activemission = 1; isvestrum + ',' + activemission.mission"), "true,3001");
}

// The vehicle manager answers for the player's own vehicle, as the local player's record names it:
// a ground vehicle whose mobile spawn is deployed, and that may place a tracked object while it
// carries one.
TEST_F(ClientVehicles, MobileSpawnAndServerTrackedObjects) {
    static vehType type;
    type.Type = VEH_TYPE_GROUND;
    static vehVehicle own;
    own.type = &type;
    localPlayerSetVehicle(&own, nullptr, VEH_TYPE_GROUND);
    const struct {
        uint32_t state;
        int32_t carrier;
        const char* value;
    } cases[] = {{VEH_MSPAWN_NONE, 0, "false,false"},
                 {VEH_MSPAWN_DEPLOYED, 0, "true,false"},
                 {VEH_MSPAWN_DEPLOYED, 7, "true,true"},
                 {VEH_MSPAWN_UNDEPLOYED, 7, "false,false"}};
    for (const auto& c : cases) {
        own.mobileSpawnState = c.state, own.carrierId = c.carrier;
        EXPECT_EQ(eval("ismobilespawn + ',' + cansto"), c.value) << c.state << " " << c.carrier;
    }
    own.mobileSpawnState = VEH_MSPAWN_DEPLOYED;
    EXPECT_EQ(eval("undeployms()"), "true");
    EXPECT_EQ(own.mobileSpawnState, uint32_t(VEH_MSPAWN_UNDEPLOYING));
    // The native does not look at its `this`.
    own.mobileSpawnState = VEH_MSPAWN_DEPLOYED;
    EXPECT_EQ(eval("undeployms.call(null)"), "true");
    EXPECT_EQ(own.mobileSpawnState, uint32_t(VEH_MSPAWN_UNDEPLOYING));
    // Without a vehicle of his own there is no mobile spawn.
    localPlayerSetVehicle(nullptr, nullptr, 0);
    EXPECT_EQ(eval("ismobilespawn + ',' + cansto"), "false,false");
}

TEST_F(ClientVehicles, ReserveWeaponNeedsAVehicleTypeAndACurrentMission) {
    clienttest::FakeVehtypes types;
    client.GetData()->weaponSerial.serial = 3, client.GetData()->weaponSerial.spec = spec(1, 1);
    EXPECT_EQ(eval("var t = reservedweapon.type; typeof t"), "object");
    // No current mission held yet: the call fails.
    EXPECT_EQ(eval("reserveweapon(t)"), "<error>");
    EXPECT_EQ(eval("exitmission(); reserveweapon({})"), "<error>");  // not a vehicle type
    EXPECT_EQ(eval("reserveweapon()"), "<error>");
    // No connection: the request goes nowhere, the serial is cleared and the answer is false.
    EXPECT_EQ(eval("reserveweapon(t)"), "false");
    EXPECT_EQ(client.GetWeaponSerial().serial, 0u);
}

TEST_F(ClientVehicles, MissionKnowsWhenASquadMateIsInIt) {
    squadSetSelfName(nameEncode("Tester"));
    ClientSquad& squad = client.GetClassData()->squad;
    auto add = [&](const char* name, uint32_t mission) {
        ChatWho w;
        w.handle = nameEncode(name);
        w.missionid = mission;
        squad.members[nameFold(w.handle)] = w;
    };
    add("Tester", 70);  // the player himself does not count
    add("Mate", 71);
    MissionDetail m;
    const struct {
        uint32_t mission;
        const char* value;
    } cases[] = {{70, "false"}, {71, "true"}, {72, "false"}};
    for (const auto& c : cases) {
        m.id = c.mission;
        kaui::js::root_ptr<kaui::js::Object> o(jsclient::NewMission(m));
        EXPECT_EQ(eval(o.get(), "issquadmission"), c.value) << c.mission;
    }
    squad.members.clear();
    squadSetSelfName(0);
}
