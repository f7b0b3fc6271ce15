// The vehicle request: the offline answer, the checks of a reply, the latch and the creation of
// the own vehicle at the next manager frame, and the records on the wire against the loopback
// host.
#include <unistd.h>

#include <string>
#include <vector>

#include "app/core/localplayer.h"
#include "client/test_comm_loop.h"
#include "vehfixture.h"

namespace {

using namespace vehtest;

class VehicleRequest : public Manager {};

// Builds the reply a server would send. The id travels as ref.serial and comes back as the key for
// vehmainFindVehicle, value16 carries the rank, and the last trailing byte carries the crew
// position. The default code of 0 is a grant; the refusals below pass negative codes.
VEHICLE_REQUEST grantOf(const char* typeId, int32_t id, int crew = 0, int rank = 0, int code = 0) {
  VEHICLE_REQUEST r;
  r.stamp = 5;
  r.ref.spec = type(typeId)->WeaponSpec;
  r.ref.serial = uint32_t(id);
  // Read back as spawnId.id once the vehicle exists.
  r.ref.key.id = 12;
  r.replyCode = code;
  r.value16 = uint16_t(rank);
  r.trailing[0] = 3;  // spawn info
  r.trailing[1] = r.ref.spec.wCountry;
  r.trailing[2] = uint8_t(crew);
  return r;
}

TEST_F(VehicleRequest, OfflineTheRequestAnswersItselfAtTheNextFrame) {
  const vehType* t = type("Falke_A");
  vehcommRequestVehicle(t->VehicleTypeNum, nullptr);
  EXPECT_EQ(vehmainVehicleCount(), 0);  // latched, not yet applied
  vehmainUpdate();
  // No server gave an id, so the offline vehicle is found under 0.
  vehVehicle* v = vehmainFindVehicle(0);
  ASSERT_NE(v, nullptr);
  EXPECT_EQ(v, localPlayer().vehicle);
  EXPECT_EQ(v->type, t);
  EXPECT_EQ(v->rank, 0);
  EXPECT_EQ(v->country, t->WeaponSpec.wCountry);
  EXPECT_EQ(v->side, 2u);  // a German type
  EXPECT_STREQ(v->handle, "self");
  EXPECT_EQ(v->chatHandle, 0u);
  EXPECT_EQ(v->spec, t->WeaponSpec);
  ASSERT_NE(v->ml, nullptr);
  EXPECT_EQ(fake(v->ml)->crew, 0);
  EXPECT_EQ(fake(v->ml)->placed, 1);
  EXPECT_EQ(v->flags & VEH_FLAG_PHYSICS, VEH_FLAG_PHYSICS);
  // Nothing more is latched.
  vehmainUpdate();
  EXPECT_EQ(vehmainVehicleCount(), 1);
  // The count alone would not show a second creation, because a reply for a live id replaces the
  // vehicle and the count stays 1.
  EXPECT_EQ(gCreated, 1);
}

// What a server sends never ends the client: a refused, unknown or floater grant is logged and
// dropped, nothing is latched, and a good reply after it still works.
TEST_F(VehicleRequest, RepliesThatFailTheirChecksAreDropped) {
  VEHICLE_REQUEST unknown = grantOf("Warden_Mk1", 4);
  // Only the spec is changed, so the reply code is still a grant and the type lookup is what must
  // turn it down.
  unknown.ref.spec = WEAPON_SPEC{9, 5, 31, 200};
  const VEHICLE_REQUEST refused = grantOf("Warden_Mk1", 4, 0, 0, -1);
  const VEHICLE_REQUEST fuzzed = grantOf("Warden_Mk1", 4, 0, 0, -3);
  const VEHICLE_REQUEST worst = grantOf("Warden_Mk1", 4, 0, 0, -8);
  const VEHICLE_REQUEST* cases[] = {nullptr, &refused, &fuzzed, &worst, &unknown};
  for (const VEHICLE_REQUEST* reply : cases) {
    vehcommProcessVehicleRequestResponse(reply);
    // The frame runs after each reply, because a reply latched by mistake would otherwise be
    // overwritten by the next one and go unnoticed.
    vehmainUpdate();
    EXPECT_EQ(vehmainVehicleCount(), 0) << (reply ? reply->replyCode : 99);
  }
  const VEHICLE_REQUEST good = grantOf("Warden_Mk1", 4);
  vehcommProcessVehicleRequestResponse(&good);
  vehmainUpdate();
  EXPECT_NE(vehmainFindVehicle(4), nullptr);
}

TEST_F(VehicleRequest, AReplyCodeOfSevenIsGrantedAndOnlyTheLastLatchedReplyCounts) {
  const VEHICLE_REQUEST first = grantOf("Warden_Mk1", 40, 0, 9, 7);
  const VEHICLE_REQUEST second = grantOf("UK_Rifleman", 41, 1, 3, 0);
  // Both replies arrive before a single frame. The latch holds one, so 41 overwrites 40 and only
  // 41 is created.
  vehcommProcessVehicleRequestResponse(&first);
  vehcommProcessVehicleRequestResponse(&second);
  vehmainUpdate();
  EXPECT_EQ(vehmainVehicleCount(), 1);
  EXPECT_EQ(vehmainFindVehicle(40), nullptr);
  vehVehicle* v = vehmainFindVehicle(41);
  ASSERT_NE(v, nullptr);
  EXPECT_EQ(v->rank, 3);
  EXPECT_EQ(v->spawnInfo, 3u);
  EXPECT_EQ(v->spawnVehicleId, 41u);
  EXPECT_EQ(v->spawnId.id, 12);
  EXPECT_EQ(fake(v->ml)->crew, 1);
}

TEST_F(VehicleRequest, AReplyForALiveIdReplacesThatVehicle) {
  vehVehicle* old = remote(8, "Falke_A");
  // A rank no reply here carries marks the old vehicle. The pointer must not be used after the
  // update, which replaces what it points to.
  old->rank = 99;
  const VEHICLE_REQUEST reply = grantOf("Warden_Mk1", 8, 2, 4);
  vehcommProcessVehicleRequestResponse(&reply);
  vehmainUpdate();
  EXPECT_EQ(vehmainVehicleCount(), 1);
  vehVehicle* v = vehmainFindVehicle(8);
  ASSERT_NE(v, nullptr);
  EXPECT_EQ(v->type, type("Warden_Mk1"));
  EXPECT_EQ(v->rank, 4);
  EXPECT_EQ(fake(v->ml)->crew, 2);
}

TEST_F(VehicleRequest, OfflineRequestsForUnknownTypesAreDropped) {
  // One below the first index, one past the last, and one far beyond the table.
  for (int index : {-1, vehtypeGetCount(), 1 << 30}) {
    vehcommRequestVehicle(index, nullptr);
    vehmainUpdate();
    EXPECT_EQ(vehmainVehicleCount(), 0) << index;
  }
}

TEST_F(VehicleRequest, WithoutAPhysicsModelTheVehicleStillComes) {
  gRefuseModels = true;
  vehVehicle* v = own("Warden_Mk1");
  ASSERT_NE(v, nullptr);
  EXPECT_EQ(v->ml, nullptr);
  // The flag is set even with no model behind it, so it does not prove that ml can be used.
  EXPECT_EQ(v->flags & VEH_FLAG_PHYSICS, VEH_FLAG_PHYSICS);
}

// ---- on the wire ----------------------------------------------------------------------------

// The bytes of a received payload.
std::vector<uint8_t> payloadBytes(ACTION_OBJECT* a) {
  // A negative length counts as empty, and an empty payload skips the copy.
  std::vector<uint8_t> bytes(size_t(a->length > 0 ? a->length : 0));
  if (!bytes.empty()) dorvPackBytes(0, a->buffer, a->position, bytes.data(), int(bytes.size()));
  return bytes;
}

class VehicleRequestWire : public commloop::ServiceLoop {
 protected:
  // As a member it is set up after the loop's base class and torn down before it.
  ManagerEnv env_;
};

TEST_F(VehicleRequestWire, TheRequestTravelsFieldByField) {
  struct Case {
    const char* name;
    SpawnRef spawn;
    std::vector<uint8_t> bytes;
  };
  SpawnRef withObject;
  withObject.serial = 0x12345678;
  withObject.key.id = 0x0102;
  withObject.key.x = -16;
  withObject.key.y = 0x0230;
  withObject.spec = WEAPON_SPEC{1, 2, 2, 1};
  SpawnRef noObject = withObject;
  noObject.key.id = 0;  // x and y are not sent
  // Numbers go high byte first: x = -16 becomes ff f0 and y = 0x0230 becomes 02 30. An id of 0
  // drops those four bytes, leaving 13 instead of 17, so a reader must look at the id before it
  // knows where the spec starts.
  const Case cases[] = {
      {"object", withObject,
       {0x00, 0x00, 0x03, 0xe8, 0x12, 0x34, 0x56, 0x78, 0x01, 0x02, 0xff, 0xf0, 0x02, 0x30, 0x14, 0x41, 0x00}},
      {"no object", noObject, {0x00, 0x00, 0x03, 0xe8, 0x12, 0x34, 0x56, 0x78, 0x00, 0x00, 0x14, 0x41, 0x00}},
  };
  std::vector<std::vector<uint8_t>> received;
  qx3test::LoopHost::route(140, 44, nullptr);
  // The handler has to be in place before the first send, and it keeps payloads in order of
  // arrival.
  host_.onHost(140, 44, [&](qx3test::LoopHost&, int, ACTION_OBJECT* a) { received.push_back(payloadBytes(a)); });
  for (const Case& c : cases) ASSERT_GT(vehcommSendRequest(client_, c.spawn), 0) << c.name;
  // Must stop the test on failure, since the loop below indexes both payloads and matches them to
  // the cases by position.
  ASSERT_TRUE(pumpUntil([&] { return received.size() == 2; }));
  for (size_t i = 0; i < 2; ++i) EXPECT_EQ(received[i], cases[i].bytes) << cases[i].name;
}

}  // namespace
