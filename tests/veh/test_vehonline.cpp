// Online, the vehicle request goes to the game host on the world connection and the host's grant
// becomes the player's vehicle at the next manager frame.
#include <vector>

#include "app/core/localplayer.h"
#include "client/GameClient.h"
#include "client/comm.h"
#include "client/test_client_fixture.h"
#include "client/classdata.h"
#include "dorv/names.h"
#include "support/uplinks_env.h"
#include "vehfixture.h"
#include "vehgrant.h"

namespace {

using namespace vehtest;

class OnlineRequest : public clienttest::HostTest {
 protected:
  void SetUp() override {
    HostTest::SetUp();
    ASSERT_TRUE(vehgrant::install(host));
    client = GameClient::Instance();
    client->SetNoReconnect(1);
  }
  void TearDown() override {
    letGo(*client);
    HostTest::TearDown();
  }
  ManagerEnv env_;
  GameClient* client = nullptr;
};

TEST_F(OnlineRequest, TheTestHostsGrantBecomesThePlayersVehicle) {
  ASSERT_EQ(login(*client), 0);
  rnOnline = 1;
  gameloopTime = 777;
  SpawnRef spawn;
  spawn.key.id = 5;
  spawn.key.x = 32;
  spawn.serial = 0xabcdef;
  spawn.spec = type("Warden_Mk1")->WeaponSpec;
  vehcommRequestVehicle(typeIndex("Warden_Mk1"), nullptr);  // online without a spawn record: nothing
  vehcommRequestVehicle(typeIndex("Warden_Mk1"), &spawn);
  ASSERT_TRUE(host.pumpUntil([] {
    vehmainUpdate();
    return vehmainFindVehicle(5001) != nullptr;
  }, 400));
  vehVehicle* v = vehmainFindVehicle(5001);
  EXPECT_EQ(v, localPlayer().vehicle);
  EXPECT_EQ(v->type, type("Warden_Mk1"));
  EXPECT_EQ(v->rank, 12);
  EXPECT_EQ(v->spawnId.id, 5);  // the request's spawn object, echoed
  EXPECT_EQ(v->spawnId.x, 32);
  EXPECT_EQ(v->spawnVehicleId, 5001u);
  EXPECT_EQ(v->country, 1u);
  EXPECT_EQ(v->side, 1u);
  // The own vehicle carries the player's own name, so that marks by name find it.
  const uint64_t self = client->GetClassData()->personas.handle;
  EXPECT_EQ(v->chatHandle, self);
  char text[32] = {};
  if (self) nameToText(text, self);
  EXPECT_STREQ(v->handle, text);
  ASSERT_NE(v->ml, nullptr);
  EXPECT_EQ(fake(v->ml)->crew, 0);

  // Hits on the player's own vehicle: the driver's client applies them itself; from any other
  // crew position the report goes to the host (message 42), which passes it to the owner.
  static std::vector<VEHICLE_HIT> received;
  received.clear();
  ASSERT_TRUE(host.onReceive(COMM_SERVICE, 42, [](qx3test::GameHost&, int, ACTION_OBJECT* action) {
    VEHICLE_HIT hit;
    if (hit.packer(0, action) >= 0) received.push_back(hit);
  }));
  for (float& minimum : v->type->ZoneMinEnergy) minimum = 0;
  const struct {
    int crew, zone;
    size_t stored;  // reports applied here
  } seats[] = {{0, 3, 1}, {2, 7, 1}};
  for (const auto& seat : seats) {
    fake(v->ml)->crew = seat.crew;
    vehRecordHit(v, seat.zone, 5000.0, seat.zone);
    gameloopTime += 300;
    vehFlushHits(v);
    EXPECT_EQ(vehStoredHitCount(), seat.stored) << seat.crew;
  }
  ASSERT_TRUE(host.pumpUntil([] { return !received.empty(); }, 400));
  const VEHICLE_HIT& sent = received.front();  // the driver's report never left
  EXPECT_EQ(sent.value3, 5001u);
  EXPECT_EQ(sent.value2, 5001u);
  EXPECT_EQ(sent.count, 1u);
  EXPECT_EQ(sent.part[0], 0x80 | 7);  // the own vehicle's zones all count
  EXPECT_EQ(sent.hits[0], 1);
  EXPECT_EQ(sent.amount[0], vehHitCodeOfEnergy(5000.0f));
}

}  // namespace
