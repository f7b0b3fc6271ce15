// The client object over a client logged in to the loopback game host: the persona list the host
// sends is what a script reads, the squad join's wait ends when the chat connection drops, an
// accepted mission and a weapon reservation wait for the host's answers.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <utility>
#include <vector>

#include "../../client/test_client_fixture.h"
#include "client/mapservice.h"
#include "client/missionservice.h"
#include "client/netmsg.h"
#include "client/playerservice.h"
#include "dorv/names.h"
#include "support/action_stream.h"
#include "test_client_vehtype.h"
#include "ui/js_client.h"
#include "ui/ui.h"
#include "ui/uimap.h"

namespace {

class OnlineClient : public clienttest::HostTest {
protected:
    void SetUp() override {
        if (!uiGetGameObject()) GTEST_SKIP() << "no interface";
        clienttest::HostTest::SetUp();
        ASSERT_EQ(login(client), 0);
        jsclient::SetCurrentClient(&client);
        object = new jsClient(&client);
    }
    void TearDown() override {
        object = nullptr;
        jsclient::SetCurrentClient(nullptr);
        jsclient::SetWaitFrame(nullptr);
        if (uiGetGameObject()) {
            letGo(client);
            clienttest::HostTest::TearDown();
        }
    }
    std::string eval(const std::string& script) {
        kaui::js::jsval v;
        if (!object->Evaluate(script.c_str(), &v)) return "<error>";
        return kaui::js::ToUTF8(v);
    }

    // A mission the host offers as current.
    static MissionDetail mission(uint32_t id, const DorvObjectId& origin, const DorvObjectId& target) {
        MissionDetail m;
        m.status = 1, m.id = id, m.current = 1, m.origin = origin, m.target = target;
        return m;
    }
    // acceptmission(id) while the host answers with the mission on the wait's first frame.
    std::string accept(const MissionDetail& m);

    qx3::Client client;
    kaui::js::root_ptr<jsClient> object;
};

}  // namespace

TEST_F(OnlineClient, PersonasComeFromTheHost) {
    PersonaSummaries list;
    list.count = 2;
    list.handle = nameEncode("Pilot");
    list.personas[0].personaId = 11, list.personas[0].country = 1, list.personas[0].branch = 2;
    list.personas[0].rankPercent = 50;
    list.personas[1].personaId = 12, list.personas[1].country = 4, list.personas[1].branch = 1;
    list.personas[1].availabilityCode = 1;
    const std::vector<int> game = host.connections("game");
    ASSERT_FALSE(game.empty());
    ASSERT_GT(host.sendRecord(game[0], MAP_SERVICE, 1, list), 0);
    ASSERT_TRUE(qx3test::GameHost::pumpUntil([&] { return client.GetClassData()->personas.count == 2; }));
    EXPECT_EQ(eval("handle"), "Pilot");
    EXPECT_EQ(eval("personas.map(function (p) { return p.id + ':' + p.country.code + ':' + p.branch"
                   " + ':' + p.availability; }).join()"),
              "11:UK:airforce:available,12:DE:army:onleave");
    EXPECT_EQ(eval("personas[0].rankpercent"), "50");
}

TEST_F(OnlineClient, JoinStopsWaitingWhenTheChatConnectionDrops) {
    static int frames;
    static qx3test::GameHost* theHost;
    frames = 0;
    theHost = &host;
    // The interface keeps drawing during the wait; the host drops chat after a few frames.
    jsclient::SetWaitFrame([] {
        if (++frames == 3) theHost->drop("chat");
    });
    Recruiter r;
    r.recruiter = nameEncode("Sarge");
    client.GetClassData()->recruitment.list.push_back(r);
    client.GetClassData()->recruitment.received = 1;
    EXPECT_EQ(eval("recruiters[0].join()"), "false");
    EXPECT_GE(frames, 3);
    EXPECT_LT(frames, 100000);
}

namespace {

// What the host answers while the client waits: one message sent on the wait's first frame.
std::function<void()> gAnswer;
void answerOnFirstFrame() {
    if (gAnswer) std::exchange(gAnswer, nullptr)();
}

// An object id as it travels: supercell and id (class and type stay behind).
DorvObjectId objectId(int16_t x, int16_t y, uint16_t id) {
    DorvObjectId o;
    o.x = x, o.y = y, o.id = id;
    return o;
}

}  // namespace

std::string OnlineClient::accept(const MissionDetail& m) {
    dorv_network_msg<MissionDetail> reply;
    reply.kind = ACTION_RECORD;
    reply.payload = m;
    const int game = host.connections("game").at(0);
    gAnswer = [&] { host.sendRecord(game, MISSION_SERVICE, 201, reply); };
    jsclient::SetWaitFrame(answerOnFirstFrame);
    return eval("acceptmission(" + std::to_string(m.id) + ")");
}

TEST_F(OnlineClient, AcceptedMissionBecomesCurrentAndItsPointsReachTheMap) {
    const MissionDetail m = mission(55, objectId(12, 34, 7), objectId(13, 35, 8));
    EXPECT_EQ(accept(m), "true");
    EXPECT_EQ(eval("currentmission.id"), "55");
    const DorvObjectId* points = uiMapMissionObjects();
    EXPECT_EQ(std::memcmp(&points[0], &m.origin, sizeof points[0]), 0);
    EXPECT_EQ(std::memcmp(&points[1], &m.target, sizeof points[1]), 0);
}

TEST_F(OnlineClient, ReserveWeaponSendsTheTypeAtTheMissionOriginAndHoldsTheAnswer) {
    clienttest::FakeVehtypes types;
    const MissionDetail current = mission(56, objectId(20, 21, 9), DorvObjectId{});
    ASSERT_EQ(accept(current), "true");

    // The host keeps the request's bytes and reserves serial 77 at the origin.
    std::vector<uint8_t> received;
    host.onReceive(PLAYER_SERVICE, 200, [&](qx3test::GameHost& h, int endpoint, ACTION_OBJECT* action) {
        received.assign(action->buffer.bytes, action->buffer.bytes + std::max(action->length, 0));
        PlayerWire<WeaponReserved> answer;
        answer.spawn.key = current.origin;
        answer.spawn.serial = 77;
        answer.spawn.spec = clienttest::spec(4, 2);
        h.sendRecord(endpoint, PLAYER_SERVICE, 201, answer);
    });
    client.GetData()->weaponSerial.serial = 3;
    client.GetData()->weaponSerial.spec = clienttest::spec(4, 2);
    EXPECT_EQ(eval("var t = reservedweapon.type; t.id"), "truck");
    EXPECT_EQ(eval("reserveweapon(t)"), "true");

    // The request as the client's packer writes it: the origin, the type's identity, flag 0.
    PlayerWire<PlayerReserveRequest> expected;
    expected.spawnPoint = current.origin;
    expected.spec = clienttest::spec(4, 2);
    ActionStream stream;
    const int bits = stream.pack(expected);
    ASSERT_GT(bits, 0);
    ASSERT_EQ(received.size(), size_t((bits + 7) / 8));
    EXPECT_EQ(std::memcmp(received.data(), stream.bytes, received.size()), 0);
    EXPECT_EQ(eval("reservedweapon.serial + ',' + reservedweapon.type.id"), "77,truck");
}
