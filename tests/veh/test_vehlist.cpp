// The vehicle pool and list: allocation limits, release, the look-ups and the record's script
// readers.
#include "app/core/localplayer.h"
#include "dorv/names.h"
#include "vehfixture.h"

namespace {

using namespace vehtest;

class VehicleList : public Manager {};

TEST_F(VehicleList, DuplicateIdsUnknownTypesAndTheFullPoolAreRefused) {
  vehVehicle* first = remote(7, "Warden_Mk1");
  ASSERT_NE(first, nullptr);
  std::snprintf(first->handle, sizeof first->handle, "%s", "keep");
  // Id 7 is already held by first. The other three ids are free, so only the type index can refuse
  // them: -1 lies below the range, the type count is one past the last index, and 100000 is far
  // beyond it.
  const struct {
    int32_t id;
    int typeIndex;
  } refused[] = {{7, typeIndex("Falke_A")}, {8, -1}, {9, vehtypeGetCount()}, {10, 100000}};
  for (const auto& c : refused) {
    // The pointer starts at a real record, so the null check below passes only if the refused call
    // itself clears it.
    vehVehicle* out = first;
    EXPECT_EQ(vehmainAllocVehicle(&out, c.id, c.typeIndex), 1) << c.id;
    EXPECT_EQ(out, nullptr) << c.id;
  }
  // A refused duplicate must neither join the list nor reset the record that holds the id, so the
  // count, the handle and the type are all checked.
  EXPECT_EQ(vehmainVehicleCount(), 1);
  EXPECT_STREQ(first->handle, "keep");
  EXPECT_EQ(first->type, type("Warden_Mk1"));
  EXPECT_EQ(first->relations & VEH_REL_POOLED, VEH_REL_POOLED);
}

TEST_F(VehicleList, ThePoolHoldsTwoHundredFiftySixAndHandsOutTheOldestFreedFirst) {
  const int t = typeIndex("UK_Rifleman");
  vehVehicle* taken[VEH_MAX_VEHICLES] = {};
  // Record i gets id i + 1, so ids 1 to 256 are in use. Id 1000 is therefore no duplicate, and its
  // refusal below comes from the full pool alone.
  for (int i = 0; i < VEH_MAX_VEHICLES; ++i) ASSERT_EQ(vehmainAllocVehicle(&taken[i], i + 1, t), 0) << i;
  vehVehicle* out = nullptr;
  EXPECT_EQ(vehmainAllocVehicle(&out, 1000, t), 1);
  EXPECT_EQ(vehmainVehicleCount(), VEH_MAX_VEHICLES);
  // The higher index is freed first, so getting taken[10] back before taken[3] shows that the
  // order of release decides, not the place in the array.
  vehmainFreeVehicle(taken[10]);
  vehmainFreeVehicle(taken[3]);
  ASSERT_EQ(vehmainAllocVehicle(&out, 1000, t), 0);
  EXPECT_EQ(out, taken[10]);
  EXPECT_EQ(out->id, 1000);
  ASSERT_EQ(vehmainAllocVehicle(&out, 1001, t), 0);
  EXPECT_EQ(out, taken[3]);
}

TEST_F(VehicleList, FreeingTwiceIsHarmlessAndTheListStaysLinked) {
  vehVehicle* a = remote(1, "Warden_Mk1");
  vehVehicle* b = remote(2, "Falke_A");
  vehVehicle* c = remote(3, "UK_Rifleman");
  vehVehicle* head = nullptr;
  vehmainGetFirstVehicle(&head);
  EXPECT_EQ(head, c);  // new records go to the head
  // The id is copied while the record is still taken, because the look-up after the release needs
  // it.
  const int32_t bId = b->id;
  EXPECT_EQ(vehmainFreeVehicle(b), 0);
  // The second release also returns 0 but must not count again: three vehicles less one leaves
  // two.
  EXPECT_EQ(vehmainFreeVehicle(b), 0);
  EXPECT_EQ(vehmainFreeVehicle(nullptr), 0);
  EXPECT_EQ(vehmainVehicleCount(), 2);
  // The list was c, b, a, so taking out the middle record has to join c directly to a.
  EXPECT_EQ(c->next, a);
  EXPECT_EQ(a->next, nullptr);
  EXPECT_EQ(vehIsLiveVehicle(b), 0);
  EXPECT_EQ(vehIsLiveVehicle(a), 1);
  EXPECT_EQ(vehmainFindVehicle(bId), nullptr);  // the freed record itself is not read
  // The head itself goes.
  vehmainFreeVehicle(c);
  vehmainGetFirstVehicle(&head);
  EXPECT_EQ(head, a);
  EXPECT_EQ(vehmainFindVehicle(3), nullptr);
  EXPECT_EQ(vehmainFindVehicle(1), a);
}

TEST_F(VehicleList, ATakenRecordStartsClearedAndReleasesItsPhysicsModel) {
  vehVehicle* v = own("Warden_Mk1");
  ASSERT_NE(v, nullptr);
  ASSERT_NE(v->ml, nullptr);
  v->blendTime = 77;
  // Zones count from 1, so 128 is the last one and shows that clearing reaches the end of the
  // array.
  v->zoneEnergy[128] = 5;
  std::snprintf(v->unitName, sizeof v->unitName, "%s", "unit");
  // Static, so the weapon pointer left in the record stays valid after the release.
  static weaponType gun{};
  v->weapons[3][1].type = &gun;
  v->weapons[3][1].roundsLoaded[0] = 9;
  vehmainFreeVehicle(v);
  EXPECT_EQ(vehtest::gReleased, 1);  // the freed record itself is not read
  // A record given back is taken before those never taken: the freed record is the next one.
  vehVehicle* again = remote(100, "Falke_A");
  // The checks below mean something only if this is the same memory that was filled above, so a
  // different record ends the test here.
  ASSERT_EQ(again, v);
  EXPECT_EQ(again->ml, nullptr);
  EXPECT_EQ(again->blendTime, 0);
  EXPECT_EQ(again->zoneEnergy[128], 0);
  EXPECT_STREQ(again->unitName, "");
  EXPECT_EQ(again->weapons[3][1].type, nullptr) << "a station keeps the weapon of the record's last use";
  EXPECT_EQ(again->weapons[3][1].roundsLoaded[0], 0);
  EXPECT_EQ(again->flags, 0u);
  EXPECT_EQ(localPlayer().vehicle, nullptr);  // the manager forgot its own vehicle
}

TEST_F(VehicleList, LookUpsByNameRiderPlaceAndMarkerWord) {
  vehVehicle* a = remote(1, "UK_Rifleman");
  vehVehicle* b = remote(2, "Warden_Mk1");
  // The handle is encoded from mixed case and found from upper and lower case alike, so letter
  // case does not matter to the look-up.
  a->chatHandle = nameEncode("Tommy");
  b->chatHandle = nameEncode("other");
  EXPECT_EQ(vehmainFindVehicleByChatHandle(nameEncode("TOMMY")), a);
  EXPECT_EQ(vehmainFindVehicleByChatHandle(nameEncode("tommy")), a);
  EXPECT_EQ(vehmainFindVehicleByChatHandle(nameEncode("nobody")), nullptr);
  // Carrier id, position and category must all match: the same place asked for as a ground vehicle
  // finds nothing, nor does position 4.
  a->carrierId = 2;
  a->riderPosition = 3;
  EXPECT_EQ(vehmainFindVehicleAtPosition(2, 3, VEH_TYPE_PERSON), a);
  EXPECT_EQ(vehmainFindVehicleAtPosition(2, 3, VEH_TYPE_GROUND), nullptr);
  EXPECT_EQ(vehmainFindVehicleAtPosition(2, 4, VEH_TYPE_PERSON), nullptr);
  // The second argument holds the bits to set and the third those to clear. Bit 0x1 is not kept,
  // so 0xc01 reads back as 0xc00; clearing 0x800 then leaves 0x400.
  vehSetMarkerFlags(a, 0x400 | 0x800 | 0x1, 0);
  EXPECT_EQ(vehGetMarkerFlags(a), 0xc00u);
  EXPECT_TRUE(a->IsMissLeader());
  EXPECT_TRUE(a->IsMyMissLeader());
  vehSetMarkerFlags(a, 0, 0x800);
  EXPECT_EQ(vehGetMarkerFlags(a), 0x400u);
}

TEST_F(VehicleList, DistanceOfTheOwnVehicleComesFromItsPhysicsModel) {
  vehVehicle* v = own("Warden_Mk1");
  ASSERT_NE(v, nullptr);
  vehtest::fake(v->ml)->motion.position[0] = 3;
  vehtest::fake(v->ml)->motion.position[1] = 4;
  // Had the distance come from target, it would be at least 500 instead of the 5 that the model's
  // 3 and 4 give.
  v->target[0] = 500;  // stale
  EXPECT_DOUBLE_EQ(v->DistanceTo(0, 0, 0), 5.0);
  vehVehicle* r = remote(9, "Falke_A");
  // A vehicle without a physics model is measured from target; the other two coordinates are still
  // zero from allocation, so the distance is the height's size, 12.
  r->target[2] = -12;
  EXPECT_DOUBLE_EQ(r->DistanceTo(0, 0, 0), 12.0);
}

// The local player's record follows his own vehicle: a granted vehicle is his with its physics
// model and category, another vehicle freed leaves it, his own freed clears it (his guns'
// convergence stays his).
TEST_F(VehicleList, TheLocalPlayersRecordFollowsHisOwnVehicle) {
  // The convergence outlives the vehicle, so the earlier value is kept here and put back at the
  // end; otherwise 450 would carry over into later tests.
  const float convergence = localPlayer().crew.convergence;
  localPlayerSetConvergence(450.0f);
  vehVehicle* v = own("Warden_Mk1");
  ASSERT_NE(v, nullptr);
  ASSERT_NE(v->ml, nullptr);
  EXPECT_EQ(localPlayer().vehicle, v);
  EXPECT_EQ(localPlayer().model, v->ml);
  EXPECT_TRUE(localPlayerCategoryIs(VEH_TYPE_GROUND));
  EXPECT_FALSE(localPlayerCategoryIs(VEH_TYPE_AIR));
  vehmainFreeVehicle(remote(9, "Falke_A"));
  EXPECT_EQ(localPlayer().vehicle, v);
  vehmainFreeVehicle(v);
  EXPECT_EQ(localPlayer().vehicle, nullptr);
  EXPECT_EQ(localPlayer().model, nullptr);
  EXPECT_FALSE(localPlayerCategoryIs(VEH_TYPE_GROUND));
  EXPECT_EQ(localPlayer().crew.convergence, 450.0f);
  localPlayerSetConvergence(convergence);
}

TEST(VehicleSides, CountriesGiveSides) {
  // The index is the country number: country 4 gives side 2 and country 8 gives side 3. Number
  // 255, far past the table, also gives side 3.
  const uint32_t sides[] = {0, 1, 1, 1, 2, 2, 2, 1, 3, 1, 3, 3, 3};
  for (uint32_t c = 0; c < sizeof sides / sizeof sides[0]; ++c) EXPECT_EQ(vehSideOfCountry(c), sides[c]) << c;
  EXPECT_EQ(vehSideOfCountry(255), 3u);
}

}  // namespace
