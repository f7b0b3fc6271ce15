// Bullet holes and scorch marks pressed onto a box: kept, projected onto its face, the oldest
// record stolen when all 128 are busy, and every one dropped when the box is freed under them.
#include <gtest/gtest.h>

#include <cmath>

#include "../trn/model_fixture.h"
#include "fx/fx.h"
#include "fx/fxfamily.h"
#include "ob/ob.h"
#include "veh/vehicle.h"
#include "veh/vehtype.h"

namespace {

class Marks : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(fxBulletInit(), 1);
    ASSERT_EQ(fxScorchInit(), 1);
    // A box of half-size 5 around x = y = 0, render z from 0 to -10 (world z 0 to 10).
    box_ = trntest::node(nullptr, "box", nullptr);
    trntest::makeBox(box_, 0, 0, 5);
    std::memset(box_->matrix.e, 0, sizeof box_->matrix.e);
    box_->matrix.e[0] = box_->matrix.e[5] = box_->matrix.e[10] = box_->matrix.e[15] = 1.0f;
  }
  void TearDown() override {
    if (box_) obFreeTreeNodes(box_);
    fxScorchShutdown();
    fxBulletShutdown();
  }
  // A round flying along +y strikes the box's near face at height z (world) and across position x.
  int shoot(double x, double z, int kind = 0) {
    FXBULLETHIT hit{};
    hit.size = 0.01f;
    hit.object = box_;
    hit.face = -1;
    hit.direction[1] = 1.0f;
    hit.kind = kind;
    hit.position = FLOAT64VECTOR{x, -5.0, z};
    return fxBulletStart(&hit);
  }
  int scorchAt(double x, double z, float energySize) {
    const int mark = fxScorchAlloc();
    EXPECT_GE(mark, 1);
    fxScorchSetEnergySize(mark, energySize);
    fxScorchSetSize(mark, 0.004f * energySize);
    fxScorchSetDirection(mark, 0.0f, 1.0f, 0.0f);
    fxScorchSetPosition(mark, x, -5.0, z);
    fxScorchAttachObject(mark, box_);
    fxScorchStart(mark);
    return mark;
  }
  OBJECT* box_ = nullptr;
};

TEST_F(Marks, HolesStayOnTheBoxAndTheOldestIsStolen) {
  EXPECT_EQ(fxBulletStart(nullptr), 0);
  ASSERT_EQ(shoot(0.0, 5.0), 1);
  EXPECT_EQ(fxBulletCount(), 1);
  EXPECT_TRUE(box_->flags2 & 0x80000u);
  // Beside the box every corner misses: no hole is kept.
  EXPECT_EQ(shoot(40.0, 5.0), 0);
  EXPECT_EQ(fxBulletCount(), 1);
  // A knife leaves no hole but is handled.
  EXPECT_EQ(shoot(1.0, 5.0, 8), 1);
  EXPECT_EQ(fxBulletCount(), 1);
  // A hidden-from-decals surface keeps none.
  box_->flags2 |= 0x10000000u;
  EXPECT_EQ(shoot(1.0, 5.0), 0);
  box_->flags2 &= ~0x10000000u;
  // 200 more holes: the pool holds 128, each new one taking the oldest record.
  for (int i = 0; i < 200; ++i) ASSERT_EQ(shoot(-4.0 + 0.04 * (i % 200), 1.0 + 0.04 * (i % 200)), 1) << i;
  EXPECT_EQ(fxBulletCount(), 128);
  fxBulletClear();
  EXPECT_EQ(fxBulletCount(), 0);
}

// A soldier wears no hole: his hit is handled (the impact effect shows) and keeps no record, so
// hits on soldiers never push the holes in walls out of the pool.
TEST_F(Marks, ASoldiersHitKeepsNoRecord) {
  vehType soldierType{};
  soldierType.Type = VEH_TYPE_PERSON;
  vehVehicle soldier{};
  soldier.type = &soldierType;
  ASSERT_EQ(shoot(0.0, 5.0), 1);
  for (int i = 0; i < 200; ++i) {
    FXBULLETHIT hit{};
    hit.size = 0.01f;
    hit.object = box_;
    hit.face = -1;
    hit.direction[1] = 1.0f;
    hit.position = FLOAT64VECTOR{0.5, -5.0, 5.0};
    hit.vehicle = &soldier;
    ASSERT_EQ(fxBulletStart(&hit), 1) << i;
  }
  EXPECT_EQ(fxBulletCount(), 1);
}

TEST_F(Marks, ScorchMarksSizeAndPool) {
  const float energySize = std::cbrt(1e8f);
  // Off the face's diagonals, where the two triangles meet.
  const int mark = scorchAt(0.3, 5.2, energySize);
  EXPECT_EQ(fxScorchIsActive(mark), 1);
  // Off the box: freed at once.
  const int miss = scorchAt(40.0, 5.0, 1.0f);
  EXPECT_EQ(fxScorchIsActive(miss), 0);
  // Numbers outside 1..128 are ignored.
  fxScorchSetSize(0, 1.0f);
  fxScorchSetSize(129, 1.0f);
  fxScorchStart(0);
  fxScorchStart(129);
  for (int i = 0; i < 130; ++i) scorchAt(0.3, 5.2, 1.0f);
  EXPECT_GE(fxScorchAlloc(), 1);  // always one to steal
}

TEST_F(Marks, FreeingTheObjectDropsEveryHoleAndMark) {
  for (int i = 0; i < 5; ++i) ASSERT_EQ(shoot(-2.0 + i, 5.0), 1);
  const int mark = scorchAt(0.3, 5.2, 10.0f);
  ASSERT_EQ(fxScorchIsActive(mark), 1);
  ASSERT_EQ(obFreeObject(box_), 1);
  box_ = nullptr;
  EXPECT_EQ(fxBulletCount(), 0);
  EXPECT_EQ(fxScorchIsActive(mark), 0);
  // The steps and a new start touch nothing of the freed box.
  fxBulletUpdate();
  fxScorchUpdate();
  EXPECT_GE(fxScorchAlloc(), 1);
}

}  // namespace
