// The client object over a client logged in to the loopback game host: the persona list the host
// sends is what a script reads, and the squad join's wait ends when the chat connection drops.
#include <gtest/gtest.h>

#include "../../client/test_client_fixture.h"
#include "client/mapservice.h"
#include "dorv/names.h"
#include "ui/js_client.h"
#include "ui/ui.h"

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
