// Drawing of rounds: the drawer made from the "tracker" model, the pose of a round's model, the
// stretch of its vertices and the rounds the draw pass ends.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "app/gameloop.h"
#include "modelgen/fltwriter.h"
#include "support/data_dir.h"
#include "trn/model_fixture.h"
#include "weap/weap.h"

namespace {

// The model's y axis (second row of the pose) in world axes (render z points down).
void yAxis(const float m[16], double out[3]) {
  out[0] = m[4];
  out[1] = m[5];
  out[2] = -m[6];
}

TEST(RoundPose, AlongTheFlight) {
  weapAmmoType ball{};
  weapAmmo r{};
  r.type = &ball;
  struct Case {
    double v[3];
  } cases[] = {{{0, 50, 0}}, {{50, 0, 0}}, {{30, 30, 30}}, {{-10, 0, -10}}};
  for (const Case& c : cases) {
    memcpy(r.velocity, c.v, sizeof c.v);
    r.position[0] = 7;
    r.position[2] = 2;
    float m[16];
    weapRoundPose(&r, m);
    double y[3];
    yAxis(m, y);
    const double len = std::sqrt(c.v[0] * c.v[0] + c.v[1] * c.v[1] + c.v[2] * c.v[2]);
    for (int k = 0; k < 3; ++k) EXPECT_NEAR(y[k], c.v[k] / len, 1e-5) << c.v[0] << " " << c.v[1] << " " << c.v[2];
    EXPECT_FLOAT_EQ(m[12], 7.0f);  // render coordinates: z negated
    EXPECT_FLOAT_EQ(m[14], -2.0f);
  }
  // A falling torpedo keeps its fire frame's rotation; a physical grenade its body's attitude.
  weapAmmoType torpedo{};
  torpedo.kind = WEAP_AMMO_TORPEDO;
  r.type = &torpedo;
  for (int i = 0; i < 16; ++i) r.fireFrame[i] = float(i + 1);
  float m[16];
  weapRoundPose(&r, m);
  EXPECT_FLOAT_EQ(m[5], 6.0f);
  EXPECT_FLOAT_EQ(m[12], 7.0f);
  weapAmmoType grenade{};
  grenade.kind = WEAP_AMMO_GRENADE;
  grenade.fuzetime = 4;
  r.type = &grenade;
  r.velocity[0] = 100;
  r.attitude[0] = r.attitude[1] = r.attitude[2] = 0;
  weapRoundPose(&r, m);
  EXPECT_FLOAT_EQ(m[0], 1.0f);
  EXPECT_FLOAT_EQ(m[5], 1.0f);
}

TEST(RoundModels, StretchReplacesThePreviousOne) {
  OBJECT* o = trntest::node(nullptr, "shell", nullptr);
  trntest::makeBox(o, 0, 0, 1);
  for (float factor : {3.0f, 0.5f, 1.0f}) {
    weapStretchObject(o, factor);
    const OBSTREAM base = obGetBasePositions(o), edit = obGetEditablePositions(o);
    ASSERT_NE(edit.ptr, nullptr);
    for (int i = 0; i < o->vertexCount; ++i) {
      const float* b = reinterpret_cast<const float*>(static_cast<const char*>(base.ptr) + i * base.stride);
      const float* e = reinterpret_cast<const float*>(static_cast<const char*>(edit.ptr) + i * edit.stride);
      EXPECT_FLOAT_EQ(e[1], factor * b[1]);
      EXPECT_FLOAT_EQ(e[0], b[0]);
      EXPECT_FLOAT_EQ(e[2], b[2]);
    }
  }
  EXPECT_EQ(weapStretchObject(nullptr, 2.0f), 0);
  obFreeTreeNodes(o);
}

// The draw pass ends smoke grenades 150 s after firing (not at exactly 150 s) and frees finished
// rounds; rounds past their tracer time are left undrawn. No round here reaches the drawing.
TEST(RoundModels, DrawPassEndsRounds) {
  qx3test::DataDir d;
  gameloopTime = 200000;
  weapAmmoInit();
  OBJECT* model = trntest::node(nullptr, "smokemodel", nullptr);
  weapAmmoType smoke{};
  smoke.issmokegrenade = 1;
  smoke.model = model;
  smoke.tracertime = 0.1f;  // keeps the surviving round from being drawn
  weapAmmoType shell = smoke;
  shell.issmokegrenade = 0;
  struct Case {
    const weapAmmoType* type;
    double fired;
    uint32_t state;
    bool survives;
  } cases[] = {
      {&smoke, 49.999, 0, false},  // 150001 ms
      {&smoke, 50.0, 0, true},     // exactly 150000 ms
      {&shell, 10.0, 0, true},
      {&shell, 10.0, WEAP_STATE_FINISHED, false},
  };
  for (const Case& c : cases) {
    weapAmmo* r = nullptr;
    ASSERT_EQ(weapAmmoAlloc(&r), 0);
    r->type = const_cast<weapAmmoType*>(c.type);
    r->fireTime = c.fired;
    r->lastUpdate = c.fired + 1.0;
    r->state = c.state;
    EXPECT_EQ(weapDrawRounds(nullptr), 1);
    EXPECT_EQ(weapAmmoLiveCount(), c.survives ? 1 : 0) << c.fired;
    weapAmmoFreeAll();
  }
  EXPECT_EQ(weapDrawRounds(nullptr), 1);  // an empty live list
  weapAmmoShutdown();
  obFreeTreeNodes(model);
}

// The drawer is the instance of "tracker" made at start-up, renamed, with the draw pass as the
// callback of its first child; an instance of the model made earlier stays as it was.
TEST(RoundModels, TheDrawerIsTheNewInstanceOfTracker) {
  const struct {
    const char* what;
    bool registered;
    int earlier;  // instances of "tracker" made before
  } cases[] = {{"no model", false, 0}, {"the model alone", true, 0}, {"beside earlier instances", true, 2}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    qx3test::DataDir d;
    obStoreInit();
    if (c.registered) {
      modelgen::FltQuad q;
      q.name = "trkbox";
      const double corners[4][3] = {{0, 0, 0}, {0.1, 0, 0}, {0.1, 0.1, 0}, {0, 0.1, 0}};
      memcpy(q.corners, corners, sizeof corners);
      const modelgen::FltWriter w = modelgen::FltQuadModel("tracker", "", {{"trackermat", 1.0f}}, {}, {q});
      d.write("models/tracker.flt", std::string(w.bytes.begin(), w.bytes.end()));
      obMgrLoadModel("models\\tracker.flt", 1);
    }
    std::vector<OBJECT*> earlier;
    for (int i = 0; i < c.earlier; ++i) earlier.push_back(obMgrNewInstance("tracker"));
    weapAmmoInit();
    OBJECT* drawer = weapGetRoundDrawer();
    if (!c.registered) {
      EXPECT_EQ(drawer, nullptr);
    } else {
      ASSERT_NE(drawer, nullptr);
      EXPECT_STREQ(drawer->name, "weapammo_tracker");
      for (OBJECT* e : earlier) {
        EXPECT_NE(e, drawer);
        EXPECT_STREQ(e->name, "tracker");
        EXPECT_EQ(e->child->drawFn, nullptr);
      }
      OBJECT* node = drawer->child;
      ASSERT_NE(node, nullptr);
      EXPECT_STREQ(node->name, "trkbox");
      EXPECT_EQ(node->flags & (OBJECT_USERDRAW | OBJECT_USEMATRIX), OBJECT_USERDRAW | OBJECT_USEMATRIX);
      EXPECT_EQ(node->drawFn, &weapDrawRounds);
      EXPECT_EQ(obMgrInstanceCount("tracker"), c.earlier + 1);
    }
    weapAmmoShutdown();
    EXPECT_EQ(weapGetRoundDrawer(), nullptr);
    EXPECT_EQ(obMgrInstanceCount("tracker"), c.registered ? c.earlier : -1);
    for (OBJECT* e : earlier) obMgrFreeInstance(e);
    obMgrReset();
  }
}

}  // namespace
