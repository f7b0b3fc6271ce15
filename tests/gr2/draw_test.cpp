// The demo soldier drawn: the skeleton plays a blend of the demo data, the body follows it skinned
// and is drawn in its side's colour.
#include <GL/glew.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "app/core/display.h"
#include "app/core/file.h"
#include "client/mapservice.h"
#include "fp/fpdata.h"
#include "gr2/gr2anim.h"
#include "gr2/gr2model.h"
#include "ml/mlrecords.h"
#include "ob/ob.h"
#include "pers/pers.h"
#include "ui/chat.h"
#include "veh/vehicle.h"
#include "ogl/pi.h"

namespace {

uint32_t drawMs = 0;
uint32_t drawClock() { return drawMs; }

constexpr int kDrawWidth = 320, kDrawHeight = 240;
// The camera 4 m in front of the soldier at chest height, in the drawing frame (z down): the view
// call takes the frame's up as (0, 0, 1) and turns its picture over.
const piVECTOR kEye{4, 0, -1}, kTarget{0, 0, -0.9f}, kUp{0, 0, 1};

class SoldierDraw : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!std::getenv("DISPLAY")) GTEST_SKIP() << "no display server";
    try {
      ddpCreateWnd(nullptr, nullptr, kDrawWidth, kDrawHeight, 32, 0, 1, 0);
    } catch (const char* text) {
      GTEST_SKIP() << text;
    }
    ASSERT_EQ(sysMakeCurrent(), 1);
    ASSERT_EQ(piInit(), 1);
    const char* src = std::getenv("QX3_SOURCE_DIR");
    const std::string data = (std::filesystem::path(src ? src : ".") / "data/demo/Data/").lexically_normal().string();
    oldPrefix = fileGetDataPrefix();
    oldMode = fileGetSourceMode();
    fileSetSourceMode(FILE_SOURCE_LOOSE);
    fileSetDataPrefix(data.c_str());
    gr2SetClockSource(drawClock);
  }
  void TearDown() override {
    if (IsSkipped()) return;
    gr2AnimShutdown();
    gr2SetClockSource(nullptr);
    fileSetDataPrefix(oldPrefix.c_str());
    fileSetSourceMode(oldMode);
    if (ddpHasWindow()) ddpDestroyWnd();
  }

  // Starts the soldier module at a game time, with the object store.
  static bool startModule(uint32_t ms) {
    drawMs = ms;
    if (gr2AnimInit() != 1) return false;
    obStoreInit();
    return true;
  }
  // A trooper object of the owner with the rifle in slot 0; its record and weapon class through
  // the pointers.
  static OBJECT* rifleman(vehVehicle* owner, gr2AnimModel** m, int* cls) {
    OBJECT* object = gr2AnimCreateTrooperObject(owner, nullptr);
    *m = gr2AnimGetModel(object);
    if (*m) {
      (*m)->slotWeapon[0] = ENFIELD;
      *cls = gr2AnimSlotClass(*m, 0);
    }
    return object;
  }
  // Releases a trooper object's soldier and the object.
  static void dropTrooper(OBJECT* object) {
    gr2AnimReleaseModel(gr2AnimGetModel(object));
    object->animBinding = nullptr;
    obFreeObject(object);
  }

  // Draws the soldier's object as the object renderer does (its draw callback), seen as below.
  static std::vector<uint8_t> drawnObject(OBJECT* object) {
    setView();
    piClear(PI_CLEAR_COLOR | PI_CLEAR_DEPTH);
    EXPECT_EQ(object->drawFn(object), 1);
    return readBack();
  }
  static void setView() {
    piMATRIX view, world{};
    piLookAt(&view, &kEye, &kTarget, &kUp, nullptr);
    piSetViewMatrix(&view);
    world.m[0][0] = world.m[1][1] = world.m[2][2] = world.m[3][3] = 1;
    piSetWorldMatrix(&world);
    piSetProjection(piFloatToDword(60.0f), 0.5f, 100.0f);
    piSetRenderState(PI_RS_LIGHTING, 0);
    piSetRenderState(PI_RS_ZENABLE, 1);
    piSetRenderState(PI_RS_CULLMODE, 0);
  }
  static std::vector<uint8_t> readBack() {
    std::vector<uint8_t> px(size_t(kDrawWidth) * kDrawHeight * 4);
    glReadPixels(0, 0, kDrawWidth, kDrawHeight, GL_RGBA, GL_UNSIGNED_BYTE, px.data());
    return px;
  }
  // The lowest and highest rows holding the colour (bottom up), or -1.
  static std::pair<int, int> rows(const std::vector<uint8_t>& px, int r, int g, int b) {
    int lo = -1, hi = -1;
    for (int y = 0; y < kDrawHeight; ++y)
      for (int x = 0; x < kDrawWidth; ++x) {
        const uint8_t* p = &px[size_t(y * kDrawWidth + x) * 4];
        if (std::abs(p[0] - r) <= 12 && std::abs(p[1] - g) <= 12 && std::abs(p[2] - b) <= 12) {
          if (lo < 0) lo = y;
          hi = y;
        }
      }
    return {lo, hi};
  }

  // Draws the model seen from 4 m in front (+x) at chest height and reads the frame back. The
  // drawing frame's vertical axis points down; the model is placed as the soldier draw places it,
  // with z mirrored.
  static std::vector<uint8_t> drawn(gr2Model* model) {
    piMATRIX view, world{};
    piLookAt(&view, &kEye, &kTarget, &kUp, nullptr);
    piSetViewMatrix(&view);
    world.m[0][0] = world.m[1][1] = world.m[3][3] = 1;
    world.m[2][2] = -1;
    piSetWorldMatrix(&world);
    piSetProjection(piFloatToDword(60.0f), 0.5f, 100.0f);
    piSetRenderState(PI_RS_LIGHTING, 0);
    piSetRenderState(PI_RS_ZENABLE, 1);
    piSetRenderState(PI_RS_CULLMODE, 0);
    piClear(PI_CLEAR_COLOR | PI_CLEAR_DEPTH);
    EXPECT_EQ(gr2DrawModel(model), 1);
    std::vector<uint8_t> px(size_t(kDrawWidth) * kDrawHeight * 4);
    glReadPixels(0, 0, kDrawWidth, kDrawHeight, GL_RGBA, GL_UNSIGNED_BYTE, px.data());
    return px;
  }
  // Pixels within 12 of the colour on every channel.
  static int count(const std::vector<uint8_t>& px, int r, int g, int b) {
    int n = 0;
    for (size_t i = 0; i + 3 < px.size(); i += 4)
      n += std::abs(px[i] - r) <= 12 && std::abs(px[i + 1] - g) <= 12 && std::abs(px[i + 2] - b) <= 12;
    return n;
  }

  std::string oldPrefix;
  int oldMode = 0;
};

TEST_F(SoldierDraw, TheDemoTablesLoadAndTheWalkingBodyIsDrawnSkinned) {
  drawMs = 1000;
  ASSERT_EQ(gr2AnimInit(), 1);
  EXPECT_EQ(gr2AnimInit(), 1);  // already running
  // Every stance the tables name has its blend.
  int named = 0, loaded = 0;
  for (int p = 0; p < TPS_NUM_POSETYPES; ++p)
    for (int m = 0; m < TPS_NUM_MOVETYPES; ++m)
      for (int c = 0; c < TPS_NUM_WEAPONTYPES; ++c)
        for (int t = 0; t < 11; ++t)
          if (fpTPSBlendNames[p][m][c][t] && *fpTPSBlendNames[p][m][c][t]) {
            ++named;
            loaded += fpTPSBlends[p][m][c][t] != nullptr;
          }
  EXPECT_GT(named, 300);
  EXPECT_EQ(loaded, named);
  EXPECT_NE(fpTPSDeaths[TPS_POSETYPE_STAND][1], nullptr);

  int bones = 0;
  gr2Model* skeleton = gr2LoadModel(fpTPSSkeletonName, nullptr, &bones, 1, -1);
  ASSERT_NE(skeleton, nullptr);
  EXPECT_GT(bones, 41);
  EXPECT_LT(bones, 250);
  for (const char* bone : {"Bip01 L Foot", "Bip01 R Foot", "lthand", "rthand", "riflemount", "ftmount2"})
    EXPECT_TRUE(gr2HasBone(skeleton, bone)) << bone;
  for (int w : {ENFIELD, KAR98K, WEBLEY, LUGER, BINOCS}) {
    gr2Model* weapon = gr2LoadModel(fpTPSWeaponModels[w][0], nullptr, nullptr, 1, -1);
    ASSERT_NE(weapon, nullptr) << fpTPSWeaponModels[w][0];
    for (const char* bone : {"firepoint", "ejectpoint", "StowedAttach"}) EXPECT_TRUE(gr2HasBone(weapon, bone)) << bone;
    gr2ReleaseModel(weapon);
  }
  gr2Model* bodies[2][TPS_NUM_LODS] = {};
  for (int k : {0, 1})
    for (int l = 0; l < TPS_NUM_LODS; ++l) {
      bodies[k][l] = gr2LoadModel(fpTPSSoldierMeshes[k][l], skeleton, nullptr, 1, -1);
      ASSERT_NE(bodies[k][l], nullptr) << fpTPSSoldierMeshes[k][l];
      EXPECT_EQ(bodies[k][l]->meshes[0].hasDeformer, 1);
    }

  // The colour texture is shared by the bodies of one side (one reference each) and carries the
  // normal map of its "_normal" image.
  const int uniform = piFindTexture("british_uniform");
  ASSERT_GE(uniform, 0);
  EXPECT_EQ(piGetTexture(uniform)->refCount, TPS_NUM_LODS);
  EXPECT_TRUE(piIsTextureValid(piGetTexture(uniform)->normalMap, 0));
  EXPECT_EQ(piFindTexture("british_uniform_normal"), piGetTexture(uniform)->normalMap);

  gr2BlendedAnimation* walk = fpTPSBlends[TPS_POSETYPE_STAND][TPS_MOVETYPE_WALK][TPS_WEAPONTYPE_RIFLE][3];
  ASSERT_NE(walk, nullptr);
  ASSERT_EQ(gr2StartBlendedAnimation(skeleton, walk, 1), 1);
  gr2BlendSetEaseIn(skeleton, walk, 0);
  gr2UpdateModel(skeleton, 1);
  const std::vector<uint8_t> first = drawn(bodies[0][0]);
  const int khaki = count(first, 150, 120, 60);
  EXPECT_GT(khaki, 500) << "the british body's colour";
  EXPECT_EQ(count(first, 95, 105, 90), 0);
  // A quarter of the stride later the legs have moved.
  drawMs += 250;
  gr2UpdateModel(skeleton, 1);
  const std::vector<uint8_t> second = drawn(bodies[0][0]);
  EXPECT_GT(count(second, 150, 120, 60), 500);
  EXPECT_NE(first, second);
  // The german body in its own colour; a hidden body draws nothing and succeeds.
  EXPECT_GT(count(drawn(bodies[1][0]), 95, 105, 90), 500);
  gr2SetModelVisible(bodies[1][0], 0);
  EXPECT_EQ(count(drawn(bodies[1][0]), 95, 105, 90), 0);

  for (auto& side : bodies)
    for (gr2Model* b : side) gr2ReleaseModel(b);
  gr2ReleaseModel(skeleton);
  gr2AnimShutdown();
  EXPECT_EQ(gr2AnimInit(), 1);  // and again after the end
}

TEST_F(SoldierDraw, ATrooperObjectWalksDiesAndLiesAsACorpse) {
  drawMs = 5000;
  ASSERT_EQ(gr2AnimInit(), 1);
  obStoreInit();
  EXPECT_EQ(gr2AnimCorpseDelay(), 120000);  // no arena delay given
  OBJECT* object = gr2AnimCreateTrooperObject(nullptr, nullptr);
  ASSERT_NE(object, nullptr);
  EXPECT_STREQ(object->name, "trooperObject");
  ASSERT_NE(object->child, nullptr);
  EXPECT_STREQ(object->child->name, "lod1");
  gr2AnimModel* m = gr2AnimGetModel(object);
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(m->currentSlot, -1);
  EXPECT_EQ(m->point, TPS_POINTTYPE_RELAXED);
  object->matrix = piMATRIX{};
  object->matrix.m[0][0] = object->matrix.m[1][1] = object->matrix.m[2][2] = object->matrix.m[3][3] = 1;

  // Standing and walking: the packed word round-trips and plays the walk.
  gr2AnimState walk{};
  walk.moveType = TPS_MOVETYPE_WALK;
  walk.point = TPS_POINTTYPE_RELAXED;
  const uint32_t word = gr2AnimPackState(walk);
  gr2AnimState back{};
  gr2AnimUnpackState(word, &back);
  EXPECT_EQ(back.moveType, TPS_MOVETYPE_WALK);
  EXPECT_EQ(back.point, TPS_POINTTYPE_RELAXED);
  ASSERT_EQ(gr2AnimSetStateBits(object, word), 1);
  EXPECT_EQ(m->moveType, TPS_MOVETYPE_WALK);
  gr2BlendedAnimation* walking = fpTPSBlends[0][TPS_MOVETYPE_WALK][m->point >= 11 ? 0 : gr2AnimSlotClass(m, 0)][m->point];
  // The same word again starts nothing: the walk keeps its progress and no idle time is drawn.
  drawMs += 300;
  gr2UpdateModel(m->skeleton, 1);
  const float progress = gr2GetBlendProgress(m->skeleton, walking);
  EXPECT_GT(progress, 0);
  const int idleAt = m->nextIdleTime;
  gr2AnimSetStateBits(object, word);
  EXPECT_FLOAT_EQ(gr2GetBlendProgress(m->skeleton, walking), progress);
  EXPECT_EQ(m->nextIdleTime, idleAt);
  // A forced re-application (slot 9999) applies the state again.
  gr2AnimSetState(object, 0, 0, TPS_MOVETYPE_WALK, TPS_POINTTYPE_RELAXED, 9999, 0, 0, 0, 0, 0, 0);
  EXPECT_GE(m->nextIdleTime, int(drawMs) + 5000);

  drawMs += 500;
  const std::vector<uint8_t> a = drawnObject(object);
  EXPECT_GT(count(a, 150, 120, 60), 500) << "the soldier is drawn in his side's colour";
  drawMs += 300;
  const std::vector<uint8_t> b = drawnObject(object);
  EXPECT_GT(count(b, 150, 120, 60), 500);
  EXPECT_NE(a, b) << "walking, two frames 0.3 s apart differ";
  const auto standing = rows(b, 150, 120, 60);

  // Dying: the death blend plays and holds; he ends up lying, lower than he stood.
  walk.death = 1;
  gr2AnimSetStateBits(object, gr2AnimPackState(walk));
  EXPECT_EQ(m->death, 1);
  int death = 0;
  EXPECT_EQ(gr2AnimIsDying(object, &death), 1);
  drawMs += 3000;
  drawnObject(object);
  drawMs += 100;
  const auto lying = rows(drawnObject(object), 150, 120, 60);
  EXPECT_GE(lying.first, 0);
  EXPECT_LT(lying.second, standing.second - 20) << "his figure lies lower";

  // The object goes: the body stays as a corpse, drawn by its own pass, for the delay, in the
  // colours the living soldier had though the pass runs with lighting on.
  gr2AnimMakeCorpse(object);
  EXPECT_EQ(object->animBinding, nullptr);
  EXPECT_EQ(gr2AnimCorpseCount(), 1);
  setView();
  piSetRenderState(PI_RS_LIGHTING, 1);
  piClear(PI_CLEAR_COLOR | PI_CLEAR_DEPTH);
  gr2AnimDrawCorpses();
  EXPECT_EQ(piGetRenderState(PI_RS_LIGHTING), 1u) << "the pass's lighting is given back";
  EXPECT_GT(count(readBack(), 150, 120, 60), 100) << "the corpse is drawn";
  drawMs += 120000 + 1;
  gr2AnimDrawCorpses();
  EXPECT_EQ(gr2AnimCorpseCount(), 0);
  obFreeObject(object);

  // A soldier whose object goes while alive leaves no corpse.
  OBJECT* alive = gr2AnimCreateTrooperObject(nullptr, nullptr);
  gr2AnimMakeCorpse(alive);
  EXPECT_EQ(gr2AnimCorpseCount(), 0);
  obFreeObject(alive);
}

// Detail levels by distance at a 90 degree view, and the body meshes that the skeleton's events
// hide and show.
TEST_F(SoldierDraw, DetailFollowsDistanceAndEventsSwitchMeshes) {
  ASSERT_TRUE(startModule(1000));
  piSetProjection(piFloatToDword(90.0f), 0.5f, 1000.0f);
  auto* owner = new vehVehicle();
  OBJECT* object = gr2AnimCreateTrooperObject(owner, nullptr);
  gr2AnimModel* m = gr2AnimGetModel(object);
  ASSERT_NE(m, nullptr);
  const float eye[3] = {0, 0, 0};
  obSetEyePosition(eye);
  for (const auto& [distance, level] : {std::pair{5.0f, 0}, {12.0f, 1}, {60.0f, 2}}) {
    object->matrix.m[3][0] = distance;
    drawMs += 16;
    EXPECT_EQ(gr2AnimUpdateSoldier(object, 0), 1);
    EXPECT_EQ(m->detailLevel, level) << distance << " m";
  }
  drawMs += 16;
  EXPECT_EQ(gr2AnimUpdateSoldier(object, 1), 1);
  EXPECT_EQ(m->detailLevel, 0) << "the own model keeps the first level";

  // Bullets: a segment through the chest hits the torso's box; one above his head, or one that
  // stops short of him, hits nothing.
  object->matrix.m[3][0] = 0;
  gr2UpdateModel(m->skeleton, 1);
  struct Shot {
    float from[3], to[3];
    int hit;
  } shots[] = {{{2, 0, -1.3f}, {-2, 0, -1.3f}, 1}, {{2, 0, -2.5f}, {-2, 0, -2.5f}, 0}, {{2, 0, -1.3f}, {1, 0, -1.3f}, 0}};
  for (const Shot& s : shots) {
    int bone = -1;
    float at[3] = {};
    EXPECT_EQ(gr2AnimRayHit(object, s.from, s.to, &bone, at), s.hit) << s.from[2];
    if (s.hit) {
      EXPECT_EQ(bone, 1) << "the torso";
      EXPECT_NEAR(at[0], 0.13f, 0.01f);
    }
  }

  gr2Model* body = m->body[0];
  ASSERT_TRUE(gr2IsMeshVisible(body, "pouch"));
  gr2Model* sk = m->skeleton;
  sk->eventCount = 1;
  sk->events[0].id = 2;
  std::snprintf(sk->events[0].name, sizeof sk->events[0].name, "Pouch");
  gr2AnimEventHandler(object, sk, 0);
  EXPECT_FALSE(gr2IsMeshVisible(body, "pouch"));
  sk->events[0].id = 3;
  gr2AnimEventHandler(object, sk, 0);
  EXPECT_TRUE(gr2IsMeshVisible(body, "pouch"));
  sk->events[0].id = 4;
  gr2AnimEventHandler(object, sk, 0);
  EXPECT_EQ(gr2IsModelVisible(sk), 0);
  // A footstep where no ground is loaded: the ray meets nothing, and there is no surface.
  m->surface = 7;
  gr2AnimFootstep(object, sk, "Bip01 L Foot", 0);
  EXPECT_EQ(m->surface, -1);
  EXPECT_EQ(gr2AnimGetSurface(owner, nullptr), -1);
  // A heading that is not a number turns nothing (and never hangs the draw).
  owner->velocity[0] = 1;
  owner->attitude[2] = std::nan("");
  m->turnState = 0;
  EXPECT_EQ(gr2AnimDrawSoldier(object), 1);
  EXPECT_EQ(m->turnState, 0);
  owner->attitude[2] = 0;
  owner->velocity[0] = -1;  // moving at right angles to his heading
  EXPECT_EQ(gr2AnimDrawSoldier(object), 1);
  EXPECT_EQ(m->turnState, 3);
  dropTrooper(object);
  delete owner;
}

// A remote soldier standing with a rifle who fires: the shot waits for his weapon to come up
// (fireSnapUpTime), he holds it up while firing (fireHoldTime) and lowers it after.
TEST_F(SoldierDraw, FireSnapRaisesTheWeaponBeforeTheShot) {
  ASSERT_TRUE(startModule(1000));
  const fpTPSParamsRecord saved = fpTPSParams;
  fpTPSParams.fireSnapUpTime = 0.3f;
  fpTPSParams.fireHoldTime = 2;
  fpTPSParams.fireSnapDownTime = 0.5f;
  auto* owner = new vehVehicle();
  OBJECT* object = gr2AnimCreateTrooperObject(owner, nullptr);
  mlObjectData data{};
  data.root = object;
  owner->model = &data;
  gr2AnimModel* m = gr2AnimGetModel(object);
  ASSERT_NE(m, nullptr);
  m->slotWeapon[0] = ENFIELD;
  auto apply = [&] { gr2AnimSetState(object, 0, 0, 0, TPS_POINTTYPE_RELAXED, 0, 0, 0, 0, 0, 0, 0); };
  apply();
  EXPECT_EQ(gr2AnimBeginFireSnap(owner), 1) << "the shot waits";
  apply();
  EXPECT_EQ(m->point, TPS_POINTTYPE_DOWN) << "the weapon comes up";
  EXPECT_EQ(m->raised, 0);
  drawMs += 400;
  apply();
  EXPECT_EQ(m->raised, 1);
  EXPECT_EQ(m->raiseDone, 1);
  EXPECT_EQ(gr2AnimIsFireSnapReady(owner), 0) << "the deferred shot has shown";
  owner->fireLoops.shotPending = 1;
  EXPECT_EQ(gr2AnimIsFireSnapReady(owner), 1) << "a shot waits on the vehicle";
  owner->fireLoops.shotPending = 0;
  EXPECT_EQ(gr2AnimBeginFireSnap(owner), 0) << "raised: further shots show at once";
  drawMs += 1500;
  apply();
  EXPECT_EQ(m->point, TPS_POINTTYPE_DOWN) << "held up while firing";
  drawMs += 2100;
  apply();
  EXPECT_EQ(m->point, TPS_POINTTYPE_RELAXED);
  EXPECT_EQ(m->raised, 0);
  drawMs += 600;
  apply();
  EXPECT_EQ(m->aiming, 0) << "the posture ends";
  gr2AnimEndFireSnap(owner);
  EXPECT_EQ(gr2AnimIsFireSnapReady(owner), 0);
  owner->fireLoops.shotPending = 1;
  EXPECT_EQ(gr2AnimIsFireSnapReady(owner), 1) << "not aiming: the vehicle's flag alone";
  fpTPSParams = saved;
  dropTrooper(object);
  owner->model = nullptr;
  delete owner;
}

// Another soldier's aim follows the pairs received for him, at most half its range a second, and
// his grenade leaves the fire point tipped by his pitch: 180 degrees about x when level, up to 80
// either way.
TEST_F(SoldierDraw, AimFollowsTheReceivedPairsAndTipsTheThrow) {
  ASSERT_TRUE(startModule(1000));
  auto* owner = new vehVehicle();
  OBJECT* object = gr2AnimCreateTrooperObject(owner, nullptr);
  gr2AnimModel* m = gr2AnimGetModel(object);
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(gr2AnimUpdateSoldier(object, 0), 1);
  owner->elevationTarget[0] = 1;
  owner->traverseTarget[0] = -1;
  owner->elevationTarget[1] = 1;
  drawMs += 500;
  EXPECT_EQ(gr2AnimUpdateSoldier(object, 0), 1);
  EXPECT_NEAR(m->aim[0], 0.75f, 1e-4f);
  EXPECT_NEAR(m->aim[1], 0.25f, 1e-4f);
  EXPECT_NEAR(m->aim[2], 0.75f, 1e-4f);
  drawMs += 1000;
  EXPECT_EQ(gr2AnimUpdateSoldier(object, 0), 1);
  EXPECT_NEAR(m->aim[0], 1.0f, 1e-4f);
  EXPECT_NEAR(m->aim[1], 0.0f, 1e-4f);
  EXPECT_NEAR(m->aim[2], 1.0f, 1e-4f);

  // A grenade in hand; the weapon model has no "firepoint" bone, so the point sits at its origin.
  const int savedType = fpFPSWeaponDataTable[MILLS36MK1].weaponType;
  fpFPSWeaponDataTable[MILLS36MK1].weaponType = FPS_WEAPONTYPE_GRENADE;
  m->slotWeapon[0] = MILLS36MK1;
  m->currentSlot = 0;
  m->detailLevel = 0;
  m->weapon[0][0] = m->skeleton;
  for (const auto& [pitch, degrees] : {std::pair{0.0f, 180.0}, {0.5f, 220.0}, {-1.0f, 100.0}, {3.0f, 260.0}}) {
    owner->elevationTarget[0] = pitch;
    float point[16] = {};
    ASSERT_EQ(gr2AnimGetFirepoint(object, point), 1);
    const double a = degrees * M_PI / 180;
    EXPECT_NEAR(point[5], std::cos(a), 1e-5) << pitch;
    EXPECT_NEAR(point[6], std::sin(a), 1e-5) << pitch;
    EXPECT_NEAR(point[9], -std::sin(a), 1e-5) << pitch;
    EXPECT_FLOAT_EQ(point[0], 1) << pitch;
    EXPECT_FLOAT_EQ(point[12], 0) << pitch;
  }
  m->weapon[0][0] = nullptr;
  fpFPSWeaponDataTable[MILLS36MK1].weaponType = savedType;
  dropTrooper(object);
  delete owner;
}

// A comrade's emotes show in the chat within their reach: upper-body (combat) emotes as far as
// emoteCombatMaxDistance, full-body emotes as far as emoteFullBodyMaxDistance.
TEST_F(SoldierDraw, EmotesOfANearComradeShowInTheChat) {
  ASSERT_TRUE(startModule(1000));
  const fpTPSParamsRecord saved = fpTPSParams;
  fpTPSParams.emoteCombatMaxDistance = 20;
  fpTPSParams.emoteFullBodyMaxDistance = 5;
  auto* local = new vehVehicle();
  auto* comrade = new vehVehicle();
  local->side = comrade->side = 1;
  comrade->position[0] = 10;
  std::snprintf(comrade->handle, sizeof comrade->handle, "Tommy");
  persEnterVehicle(local, 0);
  OBJECT* object = gr2AnimCreateTrooperObject(comrade, nullptr);
  uiChatReset();
  auto emote = [&](int e) { gr2AnimSetState(object, 0, 0, 0, TPS_POINTTYPE_RELAXED, 0, 0, e, 0, 0, 0, 0); };
  emote(0);
  emote(2);  // a combat emote at 10 m: within 20
  ASSERT_EQ(uiChatLines().size(), 1u);
  EXPECT_EQ(uiChatLines().back().text.rfind(L"Tommy ", 0), 0u);
  EXPECT_EQ(uiChatLines().back().colour, 0xFF00FF00u);
  emote(0);
  emote(9);  // a full-body emote at 10 m: beyond 5
  EXPECT_EQ(uiChatLines().size(), 1u);
  comrade->side = 2;
  emote(0);
  emote(2);  // the other side's emotes are not told
  EXPECT_EQ(uiChatLines().size(), 1u);
  persEnterVehicle(nullptr, 0);
  fpTPSParams = saved;
  dropTrooper(object);
  delete comrade;
  delete local;
}

// The arena's "dead_body_delay" replaces the corpse delay unless it is 0.
TEST_F(SoldierDraw, CorpseDelayComesFromTheArena) {
  struct Case {
    const char* value;
    int delay;
  } cases[] = {{nullptr, 120000}, {"0", 120000}, {"5000", 5000}, {"-1", -1}};
  for (const Case& c : cases) {
    ArenaDescription::Clear();
    if (c.value) ArenaDescription::Add("dead_body_delay", c.value);
    ASSERT_EQ(gr2AnimInit(), 1);
    EXPECT_EQ(gr2AnimCorpseDelay(), c.delay) << (c.value ? c.value : "none");
    gr2AnimShutdown();
  }
  ArenaDescription::Clear();
}

// The face a name picks: its byte sum plus (kind x 3 + variant - 1) times its alternating sum,
// modulo the face count.
TEST(SoldierFaces, TheNamePicksTheFace) {
  const int saved = fpTPSFaceCount;
  fpTPSFaceCount = 5;
  EXPECT_EQ(gr2PickFace("ab", 0, 1), 195 % 5);        // 97 + 98
  EXPECT_EQ(gr2PickFace("ab", 1, 1), (195 - 3) % 5);  // alternating sum 97 - 98, times 3
  EXPECT_EQ(gr2PickFace("ba", 1, 1), (195 + 3) % 5);
  EXPECT_EQ(gr2PickFace("", 0, 1), 0);
  fpTPSFaceCount = 0;
  EXPECT_EQ(gr2PickFace("ab", 0, 1), -1);
  fpTPSFaceCount = saved;
  gr2ApplyFace(nullptr, 0, 1, "ab", 1);  // nothing for no model
}

// The body-turn states: right angles to the heading turn half way, beyond 115 degrees he faces
// the other way.
TEST(SoldierTurn, StatesFollowTheTable) {
  gr2AnimModel m{};
  struct Case {
    int pose, point, from;
    double angle;
    int to;
  } cases[] = {{0, 1, 0, 90, 1},   {0, 1, 0, 120, 5},  {0, 1, 0, -70, 3},  {0, 1, 0, 30, 0},  {0, 1, 1, -70, 4},
               {0, 1, 2, 70, 1},   {0, 3, 2, 70, 2},   {0, 1, 3, 70, 2},   {0, 1, 3, -70, 4}, {0, 3, 3, -70, 3},
               {0, 1, 4, -70, 4},  {0, 1, 5, 120, 5},  {0, 1, 5, 70, 2},   {0, 1, 5, 0, 0},   {1, 1, 2, 70, 2}};
  for (const Case& c : cases) {
    m.pose = c.pose;
    m.point = c.point;
    m.turnState = c.from;
    EXPECT_EQ(gr2AnimTurnState(&m, c.angle), c.to) << c.from << " at " << c.angle;
  }
  EXPECT_EQ(m.turnDirection, 1);
  gr2AnimTurnState(&m, -100);
  EXPECT_EQ(m.turnDirection, -1);
  gr2AnimTurnState(&m, 30);
  EXPECT_EQ(m.turnDirection, 0);
}

}  // namespace

namespace {

float randomValue = 0;
float fixedRandom() { return randomValue; }

// The slot of a blend playing on the model, or null.
const gr2BlendSlot* slotOf(const gr2Model* model, const gr2BlendedAnimation* blend) {
  for (int i = 0; blend && i < GR2_MAX_BLENDS; ++i)
    if (model->playingBlends[i] == blend) return &model->blendSlots[i];
  return nullptr;
}

}  // namespace

// A soldier standing relaxed plays one of his idle variants whenever his next idle time has
// passed, and a random draw of 1 takes the last variant, never one past the table.
TEST_F(SoldierDraw, IdleVariantsComeOnTheirTimer) {
  ASSERT_TRUE(startModule(1000));
  auto* owner = new vehVehicle();
  gr2AnimModel* m = nullptr;
  int cls = -1;
  OBJECT* object = rifleman(owner, &m, &cls);
  ASSERT_TRUE(m && cls >= 0);
  gr2BlendedAnimation* relaxed = fpTPSBlends[0][0][cls][TPS_POINTTYPE_RELAXED];
  ASSERT_NE(relaxed, nullptr);
  // Eight variants, each played by the relaxed stance's blend.
  const int savedCount = fpTPSIdleVariantCounts[0][cls];
  gr2BlendedAnimation* savedVariants[8];
  for (int v = 0; v < 8; ++v) {
    savedVariants[v] = fpTPSBlends[0][0][cls][11 + v];
    fpTPSBlends[0][0][cls][11 + v] = relaxed;
  }
  fpTPSIdleVariantCounts[0][cls] = 8;
  gr2AnimSetRandomSource(fixedRandom);
  randomValue = 0.25f;  // no variant at the state change; the next idle time 8.75 s on
  gr2AnimSetState(object, 0, 0, 0, TPS_POINTTYPE_RELAXED, 0, 0, 0, 0, 0, 0, 0);
  EXPECT_EQ(m->point, TPS_POINTTYPE_RELAXED);
  EXPECT_EQ(m->nextIdleTime, 1000 + 5000 + 3750);
  drawMs = 9000;
  gr2AnimUpdateSoldier(object, 0);
  EXPECT_EQ(m->point, TPS_POINTTYPE_RELAXED) << "not yet time";
  randomValue = 1.0f;
  drawMs = 10000;
  gr2AnimUpdateSoldier(object, 0);
  EXPECT_EQ(m->point, 18) << "the last variant for a draw of 1";
  EXPECT_GE(m->nextIdleTime, 10000 + 5000);
  gr2AnimSetRandomSource(nullptr);
  fpTPSIdleVariantCounts[0][cls] = savedCount;
  for (int v = 0; v < 8; ++v) fpTPSBlends[0][0][cls][11 + v] = savedVariants[v];
  dropTrooper(object);
  delete owner;
}

// The fades of a new stance: an aiming soldier eases his new blends in at his weapon's pace: over
// the snap-down time when crouched (or standing relaxed), over the snap-up time (easing out over
// the snap-down time) otherwise; one not aiming over a second.
TEST_F(SoldierDraw, AimingSoldiersFadeAtTheSnapTimes) {
  ASSERT_TRUE(startModule(1000));
  const fpTPSParamsRecord saved = fpTPSParams;
  fpTPSParams.fireSnapUpTime = 0.3f;
  fpTPSParams.fireSnapDownTime = 0.7f;
  fpTPSParams.fireHoldTime = 5;
  auto* owner = new vehVehicle();
  OBJECT* object = gr2AnimCreateTrooperObject(owner, nullptr);
  mlObjectData data{};
  data.root = object;
  owner->model = &data;
  gr2AnimModel* m = gr2AnimGetModel(object);
  ASSERT_NE(m, nullptr);
  m->slotWeapon[0] = ENFIELD;
  const int cls = gr2AnimSlotClass(m, 0);
  gr2AnimSetRandomSource(fixedRandom);
  randomValue = 0.25f;  // no idle variant in the relaxed stance
  gr2AnimSetState(object, 0, 0, 0, TPS_POINTTYPE_RELAXED, 0, 0, 0, 0, 0, 0, 0);
  const struct {
    int pose, point;
    bool aiming;
    float in, out;
  } cases[] = {
      {TPS_POSETYPE_CROUCH, TPS_POINTTYPE_RELOAD, true, 0.7f, 1.0f},
      {TPS_POSETYPE_STAND, TPS_POINTTYPE_DOWN, true, 0.3f, 0.7f},
      {TPS_POSETYPE_STAND, TPS_POINTTYPE_RELOAD, false, 1.0f, 1.0f},
  };
  for (const auto& c : cases) {
    // In the pose at another point first, then the new point while aiming (or not): its blends
    // start afresh.
    drawMs += 100;
    m->aiming = 0;
    gr2AnimSetState(object, 0, c.pose, 0, c.point == TPS_POINTTYPE_RELAXED ? TPS_POINTTYPE_RELOAD : TPS_POINTTYPE_RELAXED,
                    0, 0, 0, 0, 0, 0, 0);
    drawMs += 100;
    m->aiming = c.aiming;
    m->raiseStart = m->lastShotHeld = int(drawMs);
    m->raiseDone = 1;
    gr2AnimSetState(object, 0, c.pose, 0, c.point, 0, 0, 0, 0, 0, 0, 0);
    // The aim blends of points 0 and 1: the corners, or up, mid and down, or up and down.
    int point = c.point;
    if (point < 2) point = fpTPSBlends[c.pose][0][cls][TPS_POINTTYPE_UP_LEFT] ? TPS_POINTTYPE_UP_LEFT : TPS_POINTTYPE_UP;
    gr2BlendedAnimation* entry = fpTPSBlends[c.pose][0][cls][point];
    ASSERT_NE(entry, nullptr) << c.pose << " " << point;
    const gr2BlendSlot* slot = slotOf(m->skeleton, entry);
    ASSERT_NE(slot, nullptr) << c.pose << " " << c.point;
    EXPECT_FLOAT_EQ(slot->easeIn, c.in) << c.pose << " " << c.point;
    EXPECT_FLOAT_EQ(slot->easeOut, c.out) << c.pose << " " << c.point;
    m->aiming = 0;
    gr2AnimSetState(object, 0, 0, 0, TPS_POINTTYPE_RELAXED, 0, 0, 0, 0, 0, 0, 0);
  }
  gr2AnimSetRandomSource(nullptr);
  fpTPSParams = saved;
  dropTrooper(object);
  owner->model = nullptr;
  delete owner;
}

// A new stance by pose, for a soldier not aiming: sitting down stops every blend at once and the
// seated stance starts at once, easing out over half a second; in any other pose the old blends
// fade over their own ease-outs and the new one eases in and out over a second. A reload plays
// once at weight 99, easing out over a second: lying down the whole entry, otherwise all but its
// base animation, which keeps looping.
TEST_F(SoldierDraw, ANewStanceFadesAndLoopsByPose) {
  ASSERT_TRUE(startModule(1000));
  auto* owner = new vehVehicle();
  gr2AnimModel* m = nullptr;
  int cls = -1;
  OBJECT* object = rifleman(owner, &m, &cls);
  ASSERT_TRUE(m && cls >= 0);
  gr2AnimSetRandomSource(fixedRandom);
  randomValue = 0.25f;  // no idle variant in a relaxed stance
  const struct {
    int pose, point;
    float in, out;
    bool atOnce;    // the old blends stop at once
    int baseLoops;  // the entry's base animation's loops (0: for ever), -1: not a reload
  } cases[] = {
      {TPS_POSETYPE_SIT, TPS_POINTTYPE_RELAXED, 0, 0.5f, true, -1},
      {TPS_POSETYPE_CROUCH, TPS_POINTTYPE_RELAXED, 1, 1, false, -1},
      {TPS_POSETYPE_PRONE, TPS_POINTTYPE_READY, 1, 1, false, 1},
      {TPS_POSETYPE_STAND, TPS_POINTTYPE_READY, 1, 1, false, 0},
  };
  for (const auto& c : cases) {
    const std::string what = "pose " + std::to_string(c.pose) + ", point " + std::to_string(c.point);
    // An entry the demo tables lack (the rifleman's ready point) is played by his reload blend.
    gr2BlendedAnimation*& entry = fpTPSBlends[c.pose][0][cls][c.point];
    gr2BlendedAnimation* const demoEntry = entry;
    if (!entry) entry = fpTPSBlends[c.pose][0][cls][TPS_POINTTYPE_RELOAD];
    // Standing relaxed first (from another point when the case stands too).
    drawMs += 100;
    gr2AnimSetState(object, 0, TPS_POSETYPE_STAND, 0, TPS_POINTTYPE_RELAXED, 0, 0, 0, 0, 0, 0, 0);
    const gr2BlendSlot* before = slotOf(m->skeleton, fpTPSBlends[TPS_POSETYPE_STAND][0][cls][TPS_POINTTYPE_RELAXED]);
    ASSERT_NE(before, nullptr) << what;
    ASSERT_GT(before->easeOut, 0.0f);
    const int64_t ownOut = int64_t(before->easeOut * 1000);
    drawMs += 100;
    gr2AnimSetState(object, 0, c.pose, 0, c.point, 0, 0, 0, 0, 0, 0, 0);
    EXPECT_EQ(before->active, 0) << what;
    EXPECT_EQ(before->endTime, int64_t(drawMs) + (c.atOnce ? 0 : ownOut)) << what;
    ASSERT_NE(entry, nullptr) << what;
    ASSERT_NE(entry, fpTPSBlends[TPS_POSETYPE_STAND][0][cls][TPS_POINTTYPE_RELAXED]) << what;
    const gr2BlendSlot* slot = slotOf(m->skeleton, entry);
    ASSERT_NE(slot, nullptr) << what;
    EXPECT_FLOAT_EQ(slot->easeIn, c.in) << what;
    EXPECT_FLOAT_EQ(slot->easeOut, c.out) << what;
    if (c.baseLoops >= 0) {
      ASSERT_NE(slot->controls[0].control, nullptr) << what;
      EXPECT_EQ(slot->controls[0].control->LoopCount, c.baseLoops) << what;
      EXPECT_EQ(slot->loopCount, 1) << what;
      EXPECT_FLOAT_EQ(slot->controls[0].control->Weight, 99) << what;
    }
    entry = demoEntry;
  }
  gr2AnimSetRandomSource(nullptr);
  dropTrooper(object);
  delete owner;
}

// A thrower's aim blends (class 4) play once: his throw never loops, at the state change and at
// every update after it.
TEST_F(SoldierDraw, AThrowersAimBlendsPlayOnce) {
  ASSERT_TRUE(startModule(1000));
  auto* owner = new vehVehicle();
  OBJECT* object = gr2AnimCreateTrooperObject(owner, nullptr);
  gr2AnimModel* m = gr2AnimGetModel(object);
  ASSERT_NE(m, nullptr);
  m->slotWeapon[0] = MILLS36MK1;
  const int savedType = fpFPSWeaponDataTable[MILLS36MK1].weaponType;
  fpFPSWeaponDataTable[MILLS36MK1].weaponType = FPS_WEAPONTYPE_GRENADE;
  ASSERT_EQ(gr2AnimSlotClass(m, 0), TPS_WEAPONTYPE_GRENADE);
  gr2AnimSetState(object, 0, 0, 0, TPS_POINTTYPE_DOWN, 0, 0, 0, 0, 0, 0, 0);
  int played = 0;
  for (int update = 0; update < 2; ++update) {
    for (int point : {TPS_POINTTYPE_UP, TPS_POINTTYPE_DOWN, TPS_POINTTYPE_MIDDLE}) {
      const gr2BlendSlot* slot = slotOf(m->skeleton, fpTPSBlends[0][0][TPS_WEAPONTYPE_GRENADE][point]);
      if (!slot) continue;
      ++played;
      EXPECT_EQ(slot->loopCount, 1) << "point " << point << ", update " << update;
      EXPECT_FLOAT_EQ(slot->easeIn, 0) << "point " << point;
    }
    drawMs += 50;
    gr2AnimUpdateSoldier(object, 0);
  }
  EXPECT_GT(played, 0) << "the demo thrower has aim blends";
  fpFPSWeaponDataTable[MILLS36MK1].weaponType = savedType;
  dropTrooper(object);
  delete owner;
}

// The demo's armour table gives every part of the hit model a value, the trunk most; a table
// with bad lines keeps the good ones and leaves the rest at 0.
TEST(SoldierArmour, TheTableIsReadWithItsBoundsChecked) {
  const char* src = std::getenv("QX3_SOURCE_DIR");
  const std::string data = (std::filesystem::path(src ? src : ".") / "data/demo/Data/").lexically_normal().string();
  const std::string oldPrefix = fileGetDataPrefix();
  const int oldMode = fileGetSourceMode();
  fileSetSourceMode(FILE_SOURCE_LOOSE);
  fileSetDataPrefix(data.c_str());
  EXPECT_EQ(gr2AnimLoadBodyArmour("gr2Data\\TPS\\bodyarmour.txt"), GR2_BODY_PARTS);
  for (int part = 0; part < GR2_BODY_PARTS; ++part) EXPECT_GT(gr2BodyPartArmour[part], 0.0f) << part;
  EXPECT_GT(gr2BodyPartArmour[1], gr2BodyPartArmour[2]) << "the trunk stops more than the head";
  EXPECT_EQ(gr2AnimLoadBodyArmour("gr2Data\\TPS\\nosuchtable.txt"), 0);
  EXPECT_EQ(gr2BodyPartArmour[1], 0.0f);
  fileSetDataPrefix(oldPrefix.c_str());
  fileSetSourceMode(oldMode);

  const std::string text =
      "# parts\n1 0.5\n2 0.25 # head\n\n 3\t0.125\r\n0 nan\n38 1\n-1 1\n5 1e400\n7 0.5 more\n9\n12 -0.1\n4 10.5\n" +
      std::string(300, '6') + " 1\n";
  float out[GR2_BODY_PARTS];
  int bad = 0;
  EXPECT_EQ(gr2AnimParseBodyArmour(text.data(), text.size(), out, &bad), 3);
  EXPECT_EQ(bad, 9);
  EXPECT_FLOAT_EQ(out[1], 0.5f);
  EXPECT_FLOAT_EQ(out[2], 0.25f);
  EXPECT_FLOAT_EQ(out[3], 0.125f);
  for (int part : {0, 4, 5, 7, 9, 12}) EXPECT_EQ(out[part], 0.0f) << part;
  EXPECT_EQ(gr2AnimParseBodyArmour(nullptr, 0, out, nullptr), 0);
}


namespace {

struct PlayedSound {
  std::string name;
  int priorityClass, playMode;
};
std::vector<PlayedSound> playedAt;

}  // namespace

// The own soldier's sounds, played at his model (recorded, not played).
extern "C" int __wrap__Z13fpPlaySoundAtPKciiPKdP6OBJECT(const char* name, int priorityClass, int playMode,
                                                         const double*, OBJECT*) {
  playedAt.push_back({name ? name : "", priorityClass, playMode});
  return 5;
}

// The own third-person soldier's movement sound loops at the soldier's priority class (8): it
// plays in loop mode (201), not once.
TEST_F(SoldierDraw, TheOwnSoldiersMovementSoundLoops) {
  ASSERT_TRUE(startModule(1000));
  auto* owner = new vehVehicle();
  OBJECT* object = gr2AnimCreateTrooperObject(owner, nullptr);
  gr2AnimModel* m = gr2AnimGetModel(object);
  ASSERT_NE(m, nullptr);
  m->slotWeapon[0] = ENFIELD;
  gr2AnimSetState(object, 0, 0, TPS_MOVETYPE_WALK, TPS_POINTTYPE_RELAXED, 0, 0, 0, 0, 0, 0, 0);
  float half = 0, max = 0;
  int surface = 0;
  for (; surface < TPS_NUM_SURFACES; ++surface) {
    const char* sound = fpTPSMoveSound(0, TPS_MOVETYPE_WALK, surface, &half, &max);
    if (sound && *sound) break;
  }
  ASSERT_LT(surface, TPS_NUM_SURFACES) << "the demo tables give a walking sound";
  m->surface = surface;
  m->movementSound = 0;
  m->movementSoundName = nullptr;
  playedAt.clear();
  drawMs += 50;
  gr2AnimUpdateSoldier(object, 1);
  ASSERT_EQ(playedAt.size(), 1u);
  EXPECT_EQ(playedAt[0].priorityClass, 8);
  EXPECT_EQ(playedAt[0].playMode, 201);
  EXPECT_EQ(m->movementSound, 5);
  m->movementSound = 0;  // recorded only: nothing to stop
  m->movementSoundName = nullptr;
  dropTrooper(object);
  delete owner;
}



// With shaders on, the demo body (its uniform has a normal map) is drawn through the object
// renderer's normal-mapped programs, lit by the sun, and still shows in its side's colours.
TEST_F(SoldierDraw, ANormalMappedBodyIsDrawnThroughThePrograms) {
  ASSERT_TRUE(startModule(1000));
  obShadersInit();
  if (!obShadersNormalMapping()) GTEST_SKIP() << "no shader programs here";
  ASSERT_EQ(obLightInit(), 1);
  obShadersForget();
  piLIGHT sun{};
  std::snprintf(reinterpret_cast<char*>(sun.header), sizeof sun.header, "sun");
  sun.flags = LITE_ON;
  sun.light.type = PI_LIGHT_DIRECTIONAL;
  sun.light.position[0] = -1;  // its direction: shining from in front of him
  sun.light.diffuse[0] = sun.light.diffuse[1] = sun.light.diffuse[2] = 1;
  ASSERT_EQ(obLightAdd(&sun, nullptr), 1);
  obShadersUpdate();
  gr2Model* skeleton = gr2LoadModel(fpTPSSkeletonName, nullptr, nullptr, 1, -1);
  gr2Model* body = gr2LoadModel(fpTPSSoldierMeshes[0][0], skeleton, nullptr, 1, -1);
  ASSERT_TRUE(skeleton && body);
  ASSERT_FALSE(body->meshes[0].tangentVertices.empty());
  gr2UpdateModel(skeleton, 1);
  // Fog far beyond him (the programs fog by the range when it is set).
  piSetRenderState(PI_RS_FOGSTART, piFloatToDword(100.0f));
  piSetRenderState(PI_RS_FOGEND, piFloatToDword(1000.0f));
  testing::internal::CaptureStdout();
  const std::vector<uint8_t> px = drawn(body);
  const std::string said = testing::internal::GetCapturedStdout();
  EXPECT_NE(said.find(" drawn normal-mapped"), std::string::npos) << said;
  int lit = 0;
  for (size_t i = 0; i + 3 < px.size(); i += 4) lit += px[i] > 40 && px[i] > px[i + 2];  // khaki: more red than blue
  EXPECT_GT(lit, 300) << "the body's pixels";
  gr2ReleaseModel(body);
  gr2ReleaseModel(skeleton);
  obShadersFree();
  obLightFree();
}

#include "platform/animkit/grannyfile.h"
#include "support/data_dir.h"

// A mesh whose first material has no texture, before two textured ones: each triangle group is
// drawn with the material of its own number (the untextured one keeps the material in force),
// never with the next material's or with none.
TEST_F(SoldierDraw, EachGroupIsDrawnWithTheMaterialOfItsNumber) {
  using namespace gr2;
  ASSERT_TRUE(startModule(1000));
  qx3test::DataDir dir;
  Bone bone{};
  bone.Name = "root";
  bone.ParentIndex = -1;
  bone.Transform.Orientation[3] = 1;
  for (int k = 0; k < 4; ++k) bone.InverseWorldTransform[k * 5] = 1;
  Skeleton skeleton{};
  skeleton.Name = "crate";
  skeleton.Bones = {1, &bone};
  Skeleton* skeletons[1] = {&skeleton};
  VertexPNT vertices[3]{};
  for (int i = 0; i < 3; ++i) vertices[i].Position[i] = 1;
  VertexData vertexData{};
  vertexData.Vertices = {VertexPNTType(), 3, vertices};
  Int16Element indices[3] = {{0}, {1}, {2}};
  TriTopologyGroup group{0, 0, 1};
  TriTopology topology{};
  topology.Indices16 = {3, indices};
  topology.Groups = {1, &group};
  Texture textures[2]{};
  textures[0].FromFileName = "camo.tga";
  textures[1].FromFileName = "olive.tga";
  Material materials[3]{};
  materials[0].Name = "plain";
  materials[1].Name = "camo";
  materials[1].Texture = &textures[0];
  materials[2].Name = "olive";
  materials[2].Texture = &textures[1];
  MaterialBinding bindings[3] = {{&materials[0]}, {&materials[1]}, {&materials[2]}};
  BoneBinding boneBinding{};
  boneBinding.BoneName = "root";
  Mesh mesh{};
  mesh.Name = "crate";
  mesh.PrimaryVertexData = &vertexData;
  mesh.PrimaryTopology = &topology;
  mesh.MaterialBindings = {3, bindings};
  mesh.BoneBindings = {1, &boneBinding};
  Mesh* meshes[1] = {&mesh};
  ModelMeshBinding meshBinding{&mesh};
  Model model{};
  model.Name = "crate";
  model.Skeleton = &skeleton;
  model.MeshBindings = {1, &meshBinding};
  Model* models[1] = {&model};
  FileInfo info{};
  info.Models = {1, models};
  info.Skeletons = {1, skeletons};
  info.Meshes = {1, meshes};

  piMATERIALDESC desc{};
  desc.diffuse[3] = 1;
  int handles[3];
  const char* names[3] = {"before", "camo", "olive"};
  for (int i = 0; i < 3; ++i) {
    handles[i] = piCreateMaterial(&desc);
    ASSERT_GE(handles[i], 0);
    piSetMaterialName(handles[i], names[i]);
  }
  const struct {
    int materialIndex;
    const char* drawnWith;
  } cases[] = {{0, "before"}, {1, "camo"}, {2, "olive"}};
  for (const auto& c : cases) {
    group.MaterialIndex = c.materialIndex;
    const std::string name = "crate" + std::to_string(c.materialIndex);
    const std::vector<uint8_t> image = WriteFile(FileInfoType(), &info, WriteOptions{});
    ASSERT_FALSE(image.empty());
    dir.write("gr2Data/" + name + ".gr2", std::string(image.begin(), image.end()));
    gr2Model* crate = gr2LoadModel(name.c_str(), nullptr, nullptr, 1, 0);
    ASSERT_NE(crate, nullptr) << name;
    gr2UpdateModel(crate, 1);
    piSetMaterial(handles[0]);
    drawn(crate);
    EXPECT_EQ(piGetCurrentMaterial(), piFindMaterial(c.drawnWith)) << "material " << c.materialIndex;
    gr2ReleaseModel(crate);
  }
  for (int h : handles) piReleaseMaterial(h);
}
