// The eye view: where the eye is, the view keys, field-of-view steps, shakes and the G-load view.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "app/core/cfg.h"
#include "app/core/localplayer.h"
#include "pers/persprivate.h"
#include "pers_fixture.h"
#include "imap/src/imap.h"
#include "rn/rn.h"
#include "sky/sky.h"
#include "ui/chat.h"
#include "ui/input.h"
#include "veh/vehanim.h"
#include "veh/veh.h"

using namespace perstest;

namespace {

int gForcedDetailPasses = 0;
int gDetailPasses = 0;
std::vector<vehVehicle*> gAnimationSetUps;

// A roof over a wreck (its height; NaN: none) for the terrain's segment test: a level surface
// facing up, which stops a segment coming down onto it. The test works in the drawing's frame,
// where the altitude is negated. Without a roof the real test answers.
float gRoofHeight = NAN;
// The ground's height for the terrain's ground query (NaN: the real query answers), which like the
// segment test works in the drawing's frame.
float gGroundHeight = NAN;

}  // namespace

extern "C" int __real__Z17trnGetGroundPointPfPiPKf(float* out, int* triangle, const float* point);
extern "C" int __wrap__Z17trnGetGroundPointPfPiPKf(float* out, int* triangle, const float* point) {
  if (std::isnan(gGroundHeight)) return __real__Z17trnGetGroundPointPfPiPKf(out, triangle, point);
  out[0] = point[0];
  out[1] = point[1];
  out[2] = -gGroundHeight;
  if (triangle) *triangle = 0;
  return 1;
}

extern "C" uint64_t __real__Z21trncdIntersectSegmentPKfPf(const float* start, float* end);
extern "C" uint64_t __wrap__Z21trncdIntersectSegmentPKfPf(const float* start, float* end) {
  if (std::isnan(gRoofHeight)) return __real__Z21trncdIntersectSegmentPKfPf(start, end);
  const float level = -gRoofHeight;
  if (!(start[2] < level && end[2] >= level)) return 0;
  const float t = (level - start[2]) / (end[2] - start[2]);
  for (int j = 0; j < 3; j++) end[j] = start[j] + t * (end[j] - start[j]);
  return 1;
}

// The terrain's building pass and the vehicle's animation set-up, counted (the linker sends the
// persona's calls here).
extern "C" int __real__Z20trncdDestroyBuildingi(int force);
extern "C" int __wrap__Z20trncdDestroyBuildingi(int force) {
  ++gDetailPasses;
  if (force) ++gForcedDetailPasses;
  return __real__Z20trncdDestroyBuildingi(force);
}
extern "C" int __real__Z11vehanimInitP10vehVehicle(vehVehicle* vehicle);
extern "C" int __wrap__Z11vehanimInitP10vehVehicle(vehVehicle* vehicle) {
  gAnimationSetUps.push_back(vehicle);
  return __real__Z11vehanimInitP10vehVehicle(vehicle);
}

namespace {

class EyeView : public PersonaTest {
 protected:
  void SetUp() override {
    PersonaTest::SetUp();
    persGetPersonaState()->externalFov = 90.0f;
    // Inside, where the range key works (a test may have ended outside).
    persSelectCrewView(1);
    // Four presses of the internal range key bring the scale back to 1.
    while (persGetViewRangeScale() != 1.0f) persOnChangeFov(1, IMAP_TMP_CHANGE_FOV);
  }
  TestVehicle& enter(int category) {
    TestVehicle& v = vehicleWithEye(category, kEye);
    persEnterVehicle(asVehicle(&v), 0);
    return v;
  }
  static constexpr float kEye[3] = {1.0f, 2.0f, 3.0f};
};

TEST_F(EyeView, TheEyeIsTheEyeNodesPivot) {
  TestVehicle& v = enter(VEH_TYPE_GROUND);
  v.dropPhysics();  // without physics the angles stay level
  piVECTOR eye, angles;
  persComputeEyeView(&eye, &angles);
  EXPECT_FLOAT_EQ(eye.x, -1.0f);
  EXPECT_FLOAT_EQ(eye.y, -2.0f);
  EXPECT_FLOAT_EQ(eye.z, -3.0f);
  EXPECT_NEAR(angles.x, -1.5707964f, 1e-6f);  // the crew view turns the heading by -pi/2
  EXPECT_EQ(angles.y, 0.0f);
  EXPECT_EQ(angles.z, 0.0f);
}

TEST_F(EyeView, NoVehicleLooksFromTheOrigin) {
  piVECTOR eye{5, 5, 5}, angles{5, 5, 5};
  persComputeEyeView(&eye, &angles);
  EXPECT_EQ(eye.x, 0.0f);
  EXPECT_EQ(eye.z, 0.0f);
  EXPECT_EQ(angles.x, 0.0f);
  persComputeEyeView(nullptr, nullptr);
}

TEST_F(EyeView, TheGunsightKeyStepsThroughTheZoomLevels) {
  TestVehicle& v = vehicleWithEye(VEH_TYPE_GROUND, kEye);
  OBJECT* sight = tree_.dof(60, v.root, "gview1");
  tree_.node("glass", sight);
  sight->text = const_cast<char*>("sight\n0,0,0\n22.5\n11.25\n5\n0");
  std::strcpy(v.type->GunsightFile[0], "sight.txt");  // two levels
  persEnterVehicle(asVehicle(&v), 0);
  const persPersonaState& s = *persGetPersonaState();
  struct Press {
    int mode;
    float fov;
    bool shown;
  } presses[] = {{2, 22.5f, true}, {2, 11.25f, true}, {0, 90.0f, false}, {2, 22.5f, true}};
  for (const Press& p : presses) {
    persOnGunsightView(1);
    EXPECT_EQ(s.viewMode, p.mode);
    EXPECT_FLOAT_EQ(engConfig.fieldOfView, p.fov);
    EXPECT_EQ((sight->flags & OBJECT_VISIBLE) != 0, p.shown);
  }
  // A release does nothing; the crew view resets the zoom.
  persOnGunsightView(0);
  EXPECT_EQ(s.gunsight.zoom, 1);
  persSelectCrewView(1);
  EXPECT_EQ(s.gunsight.zoom, 0);
  EXPECT_EQ(s.viewMode, 0);
}

TEST_F(EyeView, TheSightViewLooksFromTheSightNode) {
  TestVehicle& v = vehicleWithEye(VEH_TYPE_GROUND, kEye);
  v.dropPhysics();
  OBJECT* sight = tree_.dof(60, v.root, "iview1");
  OBJECT* glass = tree_.node("glass", sight);
  glass->matrix.e[12] = 10.0f;
  sight->text = const_cast<char*>("sight\n0,0,0\n30\n0\n0\n0");
  persEnterVehicle(asVehicle(&v), 0);
  persOnInstrumentView(1);
  piVECTOR eye, angles;
  persComputeEyeView(&eye, &angles);
  EXPECT_FLOAT_EQ(eye.x, -10.0f);
  EXPECT_NEAR(angles.x, 1.5707964f, 1e-6f);  // sight views turn the heading by +pi/2
}

TEST_F(EyeView, FieldOfViewKeys) {
  struct Case {
    int external;
    int category;
    uint32_t code;
    float fovBefore, fovAfter;
  } cases[] = {
      {1, VEH_TYPE_AIR, IMAP_TMP_CHANGE_FOV, 90.0f, 2.5f},      // wraps from 90
      {1, VEH_TYPE_AIR, IMAP_TMP_CHANGE_FOV, 45.0f, 60.0f},
      {1, VEH_TYPE_AIR, IMAP_TMP_CHANGE_FOV_DOWN, 90.0f, 90.0f},  // at most 90
      {1, VEH_TYPE_AIR, IMAP_TMP_CHANGE_FOV_DOWN, 100.0f, 100.0f},
      {1, VEH_TYPE_AIR, IMAP_TMP_CHANGE_FOV_UP, 90.0f, 75.0f},
      {1, VEH_TYPE_AIR, IMAP_TMP_CHANGE_FOV_UP, 2.5f, 2.5f},      // at least 2.5
      {1, VEH_TYPE_AIR, IMAP_TMP_CHANGE_FOV_UP, 12.0f, 10.0f},    // off the steps
      {0, VEH_TYPE_GROUND, IMAP_TMP_CHANGE_FOV, 45.0f, 45.0f},    // range only
      {0, VEH_TYPE_FLOATER, IMAP_TMP_CHANGE_FOV, 45.0f, 60.0f},
  };
  for (const Case& c : cases) {
    enter(c.category);
    if (c.external) persEnterExternalView(1);
    persGetPersonaState()->externalFov = c.fovBefore;
    persOnChangeFov(1, c.code);
    EXPECT_FLOAT_EQ(persGetPersonaState()->externalFov, c.fovAfter) << c.code << " " << c.fovBefore;
  }
}

// The zoom keys ("zoomin", "zoomout") answer once the player sits in a vehicle, inside and
// outside, stepping the field of view as the wheel does.
TEST_F(EyeView, TheZoomKeysStepTheFieldOfView) {
  imapInit();
  for (uint32_t code : {uint32_t(IMAP_HOLD_ZOOMIN), uint32_t(IMAP_HOLD_ZOOMOUT)}) imapRegisterFunction(code, 0);
  enter(VEH_TYPE_GROUND);
  for (int external : {0, 1}) {
    if (external) persEnterExternalView(1);
    persGetPersonaState()->externalFov = 60.0f;
    imapCallFunction(IMAP_HOLD_ZOOMIN, 1);
    imapCallFunction(IMAP_HOLD_ZOOMIN, 0);  // the release steps nothing
    EXPECT_FLOAT_EQ(persGetPersonaState()->externalFov, 45.0f) << "zoom in, external " << external;
    imapCallFunction(IMAP_HOLD_ZOOMOUT, 1);
    imapCallFunction(IMAP_HOLD_ZOOMOUT, 1);
    EXPECT_FLOAT_EQ(persGetPersonaState()->externalFov, 75.0f) << "zoom out, external " << external;
  }
  imapShutdown();
}

TEST_F(EyeView, TheRangeKeyCyclesTheViewRangeInsideATank) {
  enter(VEH_TYPE_GROUND);
  const float scales[] = {0.75f, 0.5f, 0.25f, 1.0f};
  for (float scale : scales) {
    persOnChangeFov(1, IMAP_TMP_CHANGE_FOV);
    EXPECT_EQ(persGetViewRangeScale(), scale);
    EXPECT_EQ(trnSkyGetViewRangeScale(), scale) << "the sky's fog takes the range at once";
  }
  persOnChangeFov(0, IMAP_TMP_CHANGE_FOV);
  EXPECT_EQ(persGetViewRangeScale(), 1.0f);
  // Outside the vehicle the range stays.
  persEnterExternalView(1);
  persOnChangeFov(1, IMAP_TMP_CHANGE_FOV);
  EXPECT_EQ(persGetViewRangeScale(), 1.0f);
}

// Every projection change and every range step makes the terrain choose its objects' levels of
// detail again at once; going outside sets the outside model's animation up.
TEST_F(EyeView, ViewChangesRefreshTheTerrainDetailAndTheOutsideModel) {
  TestVehicle& v = enter(VEH_TYPE_GROUND);
  struct Step {
    const char* what;
    void (*act)();
    int forced;
    int setUps;
  } steps[] = {
      {"the crew view", [] { persSelectCrewView(1); }, 1, 0},
      {"a wider view", [] { persOnChangeFov(1, IMAP_TMP_CHANGE_FOV_DOWN); }, 2, 0},  // and the range
      {"the range key", [] { persOnChangeFov(1, IMAP_TMP_CHANGE_FOV); }, 1, 0},
      {"a set field of view", [] { persSetFieldOfView(60.0f); }, 1, 0},
      {"the outside view", [] { persEnterExternalView(1); }, 1, 1},
      {"a key released", [] { persEnterExternalView(0); }, 0, 0},
  };
  for (const Step& step : steps) {
    gForcedDetailPasses = gDetailPasses = 0;
    gAnimationSetUps.clear();
    step.act();
    EXPECT_EQ(gForcedDetailPasses, step.forced) << step.what;
    EXPECT_EQ(gDetailPasses, step.forced) << step.what;
    ASSERT_EQ(int(gAnimationSetUps.size()), step.setUps) << step.what;
    if (step.setUps) {
      EXPECT_EQ(gAnimationSetUps[0], asVehicle(&v)) << step.what;
    }
  }
}

TEST_F(EyeView, TheToggleSwitchesBetweenInsideAndOutsideOffline) {
  enter(VEH_TYPE_AIR);
  EXPECT_EQ(persIsInternalView(), 1);
  persOnToggleView(1);
  EXPECT_EQ(persIsInternalView(), 0);
  EXPECT_FLOAT_EQ(engConfig.fieldOfView, 90.0f);
  persOnToggleView(0);
  EXPECT_EQ(persIsInternalView(), 0);
  persOnToggleView(1);
  EXPECT_EQ(persIsInternalView(), 1);
}

// Online the crew of a vehicle keeps its seat's view: the toggle tells the player so in the chat,
// once a press, and leaves the view inside.
TEST_F(EyeView, TheToggleOnlineKeepsTheCrewViewAndSaysWhy) {
  enter(VEH_TYPE_AIR);
  const int online = rnOnline;
  rnOnline = 1;
  uiChatReset();
  persOnToggleView(1);
  persOnToggleView(0);
  EXPECT_EQ(persIsInternalView(), 1);
  EXPECT_EQ(uiChatLines().size(), 1u);
  rnOnline = online;
}

TEST_F(EyeView, AHeadShakeDoesNotRestartWithinItsTime) {
  enter(VEH_TYPE_GROUND);
  persShakeHead();
  const int first = persGetPersonaState()->headShakeStart;
  struct Step {
    int after;
    bool restarts;
  } steps[] = {{1000, false}, {300, true}};
  int start = first;
  for (const Step& s : steps) {
    gameloopTime += s.after;
    persShakeHead();
    if (s.restarts) start = gameloopTime;
    EXPECT_EQ(persGetPersonaState()->headShakeStart, start) << s.after;
  }
  // A quarter into the shake the roll swings by 0.1.
  gameloopTime = start + 300;
  piVECTOR eye, angles;
  TestVehicle* v = vehicles_.back().get();
  v->dropPhysics();
  persComputeEyeView(&eye, &angles);
  EXPECT_NEAR(angles.z, 0.1f, 1e-5f);
}

TEST_F(EyeView, CameraShakeKeepsTheLargestAmountUntilCleared) {
  persAddCameraShake(0.2f);
  persAddCameraShake(0.1f);
  EXPECT_FLOAT_EQ(persGetPersonaState()->cameraShake, 0.2f);
  persAddCameraShake(-1.0f);
  EXPECT_EQ(persGetPersonaState()->cameraShake, 0.0f);
}

TEST_F(EyeView, GLoadScalesTheViewAlongTheApparentGravity) {
  struct Case {
    float ax, ay, az;
    float g;  // apparent gravity in g
  } cases[] = {
      {0.0f, 0.0f, 9.8f, 0.0f},         // free fall
      {0.0f, 0.0f, 0.0f, 1.0f},         // standing
      {0.0f, 27.72f, 0.0f, 3.0f},       // a steady 3 g turn: 9.8 x sqrt(8) sideways
      {5.0f, -3.0f, 20.0f, 1.2014f},
  };
  for (const Case& c : cases) {
    piMATRIX m;
    persGLoadMatrix(&m, c.ax, c.ay, c.az);
    float a[3] = {-c.ax, c.ay, c.az - 9.8f};
    const float len = std::sqrt(a[0] * a[0] + a[1] * a[1] + a[2] * a[2]);
    const float scale = 0.995f + 0.002f * c.g;
    if (len > 0.0f) {
      for (float& x : a) x /= len;
      for (int j = 0; j < 3; j++) {
        const float out = a[0] * m.e[j] + a[1] * m.e[4 + j] + a[2] * m.e[8 + j];
        EXPECT_NEAR(out, scale * a[j], 1e-4f) << c.ay;
      }
    }
    // A direction across the gravity keeps its length.
    const float across[3] = {a[1], -a[0], 0.0f};
    if (std::fabs(across[0]) + std::fabs(across[1]) > 0.1f)
      for (int j = 0; j < 3; j++) {
        const float out = across[0] * m.e[j] + across[1] * m.e[4 + j] + across[2] * m.e[8 + j];
        EXPECT_NEAR(out, across[j], 1e-4f);
      }
  }
  piMATRIX identity;
  persGetGLoadViewMatrix(&identity);  // no vehicle: identity
  EXPECT_EQ(identity.e[0], 1.0f);
  EXPECT_EQ(identity.e[5], 1.0f);
}

}  // namespace

namespace {

// The locked outside camera stands behind the vehicle as its drawn model faces, twice its hit
// radius away and half its radius (plus 1.5) above its reference, whichever way the vehicle has
// turned (the model root is a group without bounds of its own); a model without a hit radius
// counts as 50 across. It once stood off by the radius on each world axis, whatever the heading,
// and so looked at a turned vehicle from its side, its front or from inside it.
TEST_F(EyeView, TheLockedCameraStandsBehindTheVehicleAsItFaces) {
  TestVehicle& v = enter(VEH_TYPE_GROUND);
  v.physics->position = {10.0, 20.0, 5.0};
  persOnToggleView(1);
  ASSERT_EQ(persIsInternalView(), 0);
  ASSERT_NE(v.root, nullptr);
  struct Case {
    float radius;
    float ahead[2];  // the drawn model's forward axis (its matrix's second row)
  } cases[] = {{4.0f, {0.0f, 1.0f}}, {0.0f, {0.0f, 1.0f}}, {4.0f, {1.0f, 0.0f}}, {4.0f, {-0.6f, -0.8f}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "radius " << c.radius << ", facing " << c.ahead[0] << " " << c.ahead[1]);
    v.objectData->hitRadius = c.radius;
    v.root->matrix.e[4] = c.ahead[0];
    v.root->matrix.e[5] = c.ahead[1];
    const float d = c.radius > 0.0f ? c.radius : 50.0f;
    float ref[3], att[3];
    persGetCameraReference(ref, att);
    piVECTOR eye, angles;
    persComputeEyeView(&eye, &angles);
    EXPECT_NEAR(eye.x, ref[0] + 2.0f * d * c.ahead[0], 1e-3f);
    EXPECT_NEAR(eye.y, ref[1] + 2.0f * d * c.ahead[1], 1e-3f);
    EXPECT_NEAR(eye.z, ref[2] + 0.5f * d + 1.5f, 1e-3f);
  }
  persOnToggleView(1);
}

// The locked outside camera under a surface that faces up (a dock's deck over it in the terrain's
// segment test, the ground of a rise behind the vehicle in its ground query) comes up over it;
// over it, it stays where it is. The camera's point is negated for the terrain's queries (the
// drawing's frame): taken as it was, they looked up for the ground under it, at the point
// mirrored through the world's origin, and never lifted it.
TEST_F(EyeView, TheLockedCameraComesUpOverASurfaceItIsUnder) {
  TestVehicle& v = enter(VEH_TYPE_GROUND);
  v.physics->position = {10.0, 20.0, 5.0};
  v.objectData->hitRadius = 4.0f;
  persOnToggleView(1);
  ASSERT_EQ(persIsInternalView(), 0);
  float ref[3], att[3];
  persGetCameraReference(ref, att);
  const float height = ref[2] + 0.5f * 4.0f + 1.5f;  // where the camera stands in the open
  const struct {
    float* surfaceHeight;
    float over;  // metres over the camera's height in the open
  } cases[] = {{&gRoofHeight, 2.0f}, {&gRoofHeight, -2.0f}, {&gGroundHeight, 2.0f}, {&gGroundHeight, -2.0f}};
  for (const auto& c : cases) {
    const float surface = height + c.over;
    SCOPED_TRACE(testing::Message() << (c.surfaceHeight == &gRoofHeight ? "an object's surface " : "the ground ")
                                    << c.over << " m over the camera's height");
    *c.surfaceHeight = surface;
    piVECTOR eye, angles;
    persComputeEyeView(&eye, &angles);
    *c.surfaceHeight = NAN;
    if (surface > height)
      EXPECT_GT(eye.z, surface);
    else
      EXPECT_FLOAT_EQ(eye.z, height);
  }
  persOnToggleView(1);
}

TEST_F(EyeView, TheFixedCameraIsTakenOnceAndRetakenOnRequest) {
  TestVehicle& v = enter(VEH_TYPE_GROUND);
  v.physics->position = {10.0, 20.0, 5.0};
  persOnToggleView(1);
  ASSERT_EQ(persIsInternalView(), 0);
  persPersonaState& s = *persGetPersonaState();
  s.fixedPointTaken = 0;
  persOnExternalFixed(0);  // a release acts too
  EXPECT_EQ(s.externalMode, 2);
  const float first[3] = {s.fixedPoint[0], s.fixedPoint[1], s.fixedPoint[2]};
  EXPECT_FLOAT_EQ(first[2], 6.0f);  // the reference point, one higher
  v.physics->position = {110.0, 20.0, 5.0};
  persOnExternalFixed(1);
  EXPECT_EQ(s.fixedPoint[0], first[0]);
  persOnSetFixedCamera(1);
  EXPECT_NE(s.fixedPoint[0], first[0]);
  // The fixed camera stays where it is and looks at the vehicle.
  piVECTOR eye, angles;
  persComputeEyeView(&eye, &angles);
  EXPECT_FLOAT_EQ(eye.x, s.fixedPoint[0]);
  EXPECT_FLOAT_EQ(eye.z, s.fixedPoint[2]);
  persOnExternalLocked(0);
  EXPECT_EQ(s.externalMode, 0);
  persOnToggleView(1);
  EXPECT_EQ(persIsInternalView(), 1);
}


TEST_F(EyeView, TheDeathViewWatchesFromAClimbingFixedPoint) {
  TestVehicle& v = enter(VEH_TYPE_GROUND);
  v.physics->position = {100.0, 200.0, 10.0};
  v.record->crashed = 1;
  v.record->destroyedTime = gameloopTime > 0 ? gameloopTime : 1;  // destroyed just now
  persPersonaState& s = *persGetPersonaState();
  persDeathViewTick();
  EXPECT_EQ(persIsInternalView(), 0);
  EXPECT_EQ(s.externalMode, 2);
  EXPECT_TRUE(localPlayer().deathView);
  EXPECT_FLOAT_EQ(engConfig.fieldOfView, 90.0f);
  EXPECT_EQ(s.deathClimb, 1);  // a vehicle standing still: the camera climbs
  const float height = s.fixedPoint[2];
  persDeathViewTick();
  persDeathViewTick();
  EXPECT_GT(s.fixedPoint[2], height);
  persSelectCrewView(1);
  localPlayerSetDeathView(false);
}

// A wreck that stays in the world past the climb's 4 s (online, until the player leaves): the
// camera holds where the climb ended instead of drifting on.
TEST_F(EyeView, TheDeathViewHoldsOverAWreckThatStays) {
  TestVehicle& v = enter(VEH_TYPE_GROUND);
  v.physics->position = {100.0, 200.0, 10.0};
  v.record->crashed = 1;
  const auto savedTime = gameloopTime;
  gameloopTime = 50000;
  v.record->destroyedTime = gameloopTime - 3000;
  persPersonaState& s = *persGetPersonaState();
  persDeathViewTick();
  persDeathViewTick();
  gameloopTime += 2000;  // 5 s after the destruction
  persDeathViewTick();
  // The climb goes on a step a frame up to its ceiling (so a slow machine's few frames still
  // clear what stands around), and then holds, however long the wreck stays.
  for (int i = 0; i < 600; ++i) persDeathViewTick();
  const float held[3] = {s.fixedPoint[0], s.fixedPoint[1], s.fixedPoint[2]};
  for (int i = 0; i < 600; ++i) persDeathViewTick();
  gameloopTime += 60000;
  persDeathViewTick();
  EXPECT_LT(held[2], 100.0f) << "the camera climbed on without end";
  EXPECT_FLOAT_EQ(s.fixedPoint[0], held[0]);
  EXPECT_FLOAT_EQ(s.fixedPoint[1], held[1]);
  EXPECT_FLOAT_EQ(s.fixedPoint[2], held[2]);
  persSelectCrewView(1);
  localPlayerSetDeathView(false);
  gameloopTime = savedTime;
}

// A tank killed under a roof 6 m over it (in its hangar): however long the wreck stays, the
// death view's camera stays under the roof, where it sees the wreck, and not on top of it.
TEST_F(EyeView, TheDeathViewStaysUnderTheRoofOverTheWreck) {
  TestVehicle& v = enter(VEH_TYPE_GROUND);
  v.physics->position = {100.0, 200.0, 10.0};
  v.record->crashed = 1;
  const auto savedTime = gameloopTime;
  gameloopTime = 50000;
  v.record->destroyedTime = gameloopTime;
  persPersonaState& s = *persGetPersonaState();
  persDeathViewTick();  // outside now: the camera's reference is the wreck
  float wreck[3], angles[3];
  persGetCameraReference(wreck, angles);
  gRoofHeight = wreck[2] + 6.0f;
  float highest = -1e9f, farthest = 0.0f;
  for (int i = 0; i < 400; ++i) {
    gameloopTime += 50;  // 20 s in all: the climb's 4 s and the hold after it
    persDeathViewTick();
    highest = std::max(highest, s.fixedPoint[2]);
    const float d[3] = {s.fixedPoint[0] - wreck[0], s.fixedPoint[1] - wreck[1], s.fixedPoint[2] - wreck[2]};
    farthest = std::max(farthest, std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]));
  }
  gRoofHeight = NAN;
  EXPECT_LT(highest, wreck[2] + 6.0f) << "the camera climbed through the roof";
  EXPECT_GT(highest, wreck[2] + 3.0f) << "the camera did not climb under the roof";
  EXPECT_LT(farthest, 15.0f) << "the camera backed away from the wreck";
  persSelectCrewView(1);
  localPlayerSetDeathView(false);
  gameloopTime = savedTime;
}

// The death view's camera over a wreck, 400 ticks of 50 ms (the climb's 4 s and the hold after
// it): its highest point, and how far it stands off the wreck across the ground then.
struct DeathCamera {
  float highest = -1e9f, across = 0.0f;
};
DeathCamera watchTheWreck(const float wreck[3]) {
  persPersonaState& s = *persGetPersonaState();
  DeathCamera c;
  for (int i = 0; i < 400; ++i) {
    gameloopTime += 50;
    persDeathViewTick();
    if (s.fixedPoint[2] >= c.highest) {
      c.highest = s.fixedPoint[2];
      c.across = std::hypot(s.fixedPoint[0] - wreck[0], s.fixedPoint[1] - wreck[1]);
    }
  }
  return c;
}

// A tank killed in a hangar whose roof stands 16 m over it, sloping down to its eaves: the camera
// climbs no higher than 2 m under the roof over the wreck (from higher up, the roof sloping down
// beside it would come under the camera and show its dark underside across the top of the view),
// and it keeps looking steeply down at the wreck (no farther off across the ground than it is
// high, as the climb's slope has it in the open).
TEST_F(EyeView, TheDeathViewUnderATallRoofStaysClearOfIt) {
  TestVehicle& v = enter(VEH_TYPE_GROUND);
  v.objectData->hitRadius = 4.0f;
  v.physics->position = {100.0, 200.0, 10.0};
  v.record->crashed = 1;
  const auto savedTime = gameloopTime;
  gameloopTime = 50000;
  v.record->destroyedTime = gameloopTime;
  persDeathViewTick();
  float wreck[3], angles[3];
  persGetCameraReference(wreck, angles);
  gRoofHeight = wreck[2] + 16.0f;
  const DeathCamera c = watchTheWreck(wreck);
  gRoofHeight = NAN;
  EXPECT_LE(c.highest, wreck[2] + 14.0f + 1e-3f) << "the camera climbed up close under the roof";
  EXPECT_GT(c.highest, wreck[2] + 8.0f) << "the camera did not climb";
  EXPECT_LE(c.across, 1.2f * (c.highest - wreck[2])) << "the camera looks at the wreck too flat";
  persSelectCrewView(1);
  localPlayerSetDeathView(false);
  gameloopTime = savedTime;
}

// An aircraft dived into the ground at 100 m/s, 45 degrees down: 1.5 s later it would be 106 m
// under the ground. The camera does not look along the ground from 106 m ahead: it climbs over the
// wreck where it lies and looks down at it.
TEST_F(EyeView, TheDeathViewOfACrashClimbsOverTheWreck) {
  TestVehicle& v = enter(VEH_TYPE_AIR);
  v.objectData->hitRadius = 6.0f;
  v.physics->position = {100.0, 200.0, 10.0};
  v.physics->exportedVelocity[0] = 70.7;
  v.physics->exportedVelocity[2] = -70.7;
  v.record->crashed = 1;
  const auto savedTime = gameloopTime;
  gameloopTime = 50000;
  v.record->destroyedTime = gameloopTime;
  persEnterExternalView(1);  // the camera's reference is the wreck itself
  float wreck[3], angles[3];
  persGetCameraReference(wreck, angles);
  gRoofHeight = wreck[2];  // the ground the wreck lies on
  persDeathViewTick();
  persPersonaState& s = *persGetPersonaState();
  EXPECT_EQ(s.deathClimb, 1);
  const DeathCamera c = watchTheWreck(wreck);
  gRoofHeight = NAN;
  EXPECT_GT(c.highest, wreck[2] + 10.0f) << "the camera stays down on the ground";
  EXPECT_LE(c.across, 1.2f * (c.highest - wreck[2])) << "the camera looks along the ground at a far wreck";
  persSelectCrewView(1);
  localPlayerSetDeathView(false);
  gameloopTime = savedTime;
}

}  // namespace

namespace {

TEST_F(EyeView, SmokeFillsABurningVehicleAndDustFollowsSlowly) {
  TestVehicle& v = enter(VEH_TYPE_GROUND);
  persPersonaState& s = *persGetPersonaState();
  EXPECT_EQ(persEyeSmokeStep(0.1f), 0.0f);  // neither fire nor dust
  // Burning for 4 s: half the smoke; after 8 s all of it.
  v.record->anim.stateFlags |= VEH_ANIM_TANKFIRE;
  v.record->anim.tankFireStart = gameloopTime - 4000;
  EXPECT_FLOAT_EQ(persEyeSmokeStep(0.1f), 0.5f);
  v.record->anim.tankFireStart = gameloopTime - 20000;
  EXPECT_FLOAT_EQ(persEyeSmokeStep(0.1f), 1.0f);
  EXPECT_FLOAT_EQ(s.eyeSmoke, 1.0f);
  v.record->anim.stateFlags = 0;
  // Dust: it thins by 0.01 a second, the eye sees it rise by 0.1 a second, at most 0.5 of it.
  s.eyeDust = 0.71f;
  s.eyeDustShown = 0.0f;
  EXPECT_NEAR(persEyeSmokeStep(1.0f), 0.1f, 1e-6f);
  EXPECT_NEAR(s.eyeDust, 0.7f, 1e-6f);
  for (int i = 0; i < 10; i++) persEyeSmokeStep(1.0f);
  EXPECT_NEAR(persEyeSmokeStep(1.0f), 0.5f, 1e-6f);
  // Thinner dust shows at once; the gun sight's view sees none of it.
  s.eyeDust = 0.2f;
  EXPECT_NEAR(persEyeSmokeStep(0.0f), 0.2f, 1e-6f);
  s.viewMode = 2;
  EXPECT_EQ(persEyeSmokeStep(0.0f), 0.0f);
  s.viewMode = 0;
  // Bad time steps change nothing; no vehicle, no smoke.
  EXPECT_NEAR(persEyeSmokeStep(NAN), 0.2f, 1e-6f);
  persEnterVehicle(nullptr, 0);
  EXPECT_EQ(persEyeSmokeStep(1.0f), 0.0f);
}

// The dust before the crew's eye is raised by their own vehicle's gunfire: a tenth of the gun's
// shock-dust value a shot, at most 1; a vehicle that is no ground vehicle raises none.
TEST_F(EyeView, TheVehiclesOwnGunfireRaisesTheDustBeforeTheEye) {
  struct Case {
    int category;
    std::vector<float> shots;  // the shock-dust values of the guns fired
    float dust;                // the dust value after the shots
  } cases[] = {
      {VEH_TYPE_GROUND, {2.0f}, 0.2f},
      {VEH_TYPE_GROUND, {2.0f, 2.0f, 3.0f}, 0.7f},
      {VEH_TYPE_GROUND, {6.0f, 6.0f}, 1.0f},
      {VEH_TYPE_GROUND, {NAN, -4.0f}, 0.0f},
      {VEH_TYPE_AIR, {2.0f}, 0.0f},
  };
  persPersonaState& s = *persGetPersonaState();
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "category " << c.category << ", " << c.shots.size() << " shots");
    TestVehicle& v = enter(c.category);
    ASSERT_EQ(vehfxAlloc(v.record.get()), 1);
    s.eyeDust = s.eyeDustShown = 0.0f;
    for (float shot : c.shots) vehfxShockDust(v.record.get(), shot);
    // At once the eye sees nothing of it; after a second the first tenth of it (the dust thins
    // by 0.01 meanwhile).
    persEyeSmokeStep(0.0f);
    EXPECT_NEAR(s.eyeDust, c.dust, 1e-6f);
    EXPECT_NEAR(persEyeSmokeStep(1.0f), std::min(0.1f, std::max(c.dust - 0.01f, 0.0f)), 1e-6f);
    // Taken once: the next step finds no new dust.
    EXPECT_NEAR(s.eyeDust, std::max(c.dust - 0.01f, 0.0f), 1e-6f);
    vehfxFree(v.record.get());
    persEnterVehicle(nullptr, 0);
  }
}

}  // namespace
