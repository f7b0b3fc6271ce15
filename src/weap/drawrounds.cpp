// Drawing of rounds: the models of grenades, shells, rockets, bombs, falling torpedoes and placed
// charges, posed along their flight and drawn from the draw callback of one auxiliary object.
#include <cmath>
#include <cstdio>
#include <cstring>

#include "app/core/frameclock.h"
#include "app/core/mathutil.h"
#include "ob/ob.h"
#include "ogl/pi.h"
#include "weap/weap.h"
#include "weap/weapinternal.h"

namespace {

OBJECT* g_drawer = nullptr;
bool g_toldModelDrawn = false;  // the first round drawn as a model is logged once a run
bool g_toldRibbonPass = false;
const uint32_t kStageState = 20;        // the texture stage state the round models are drawn without
const uint32_t kStageStateDefault = 9729;

void identity(float m[16]) {
  memset(m, 0, 16 * sizeof(float));
  m[0] = m[5] = m[10] = m[15] = 1.0f;
}

bool isPhysical(const weapAmmoType* t) {
  return (t->kind == WEAP_AMMO_GRENADE || t->kind == WEAP_AMMO_MORTAR) && t->fuzetime > 0;
}

void setMatrices(OBJECT* model, const float m[16]) {
  piMATRIX matrix;
  memcpy(matrix.e, m, sizeof matrix.e);
  obUpdateTreeMatrices(model, &matrix, &matrix, 0);
}

// The factor a stretched model is drawn at: the distance the round covered in its last interval.
float stretchFactor(const weapAmmo* r, float f) {
  double s;
  const double* p = r->position;
  const double* q = r->frameStart;
  if (q[0] != 0 || q[1] != 0 || q[2] != 0) {
    const double d = std::sqrt((p[0] - q[0]) * (p[0] - q[0]) + (p[1] - q[1]) * (p[1] - q[1]) +
                               (p[2] - q[2]) * (p[2] - q[2]));
    s = d / static_cast<float>(r->lastUpdate - r->previousUpdate);
  } else {
    const double* v = r->velocity;
    s = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
  }
  const double interval = r->previousUpdate < r->fireTime ? r->lastUpdate - r->fireTime : r->lastUpdate - r->previousUpdate;
  const float n = static_cast<float>(s * interval);
  return n > 1.0f ? n * f : 1.0f;  // also when n is not a number
}

}  // namespace

void weapRoundPose(const weapAmmo* r, float m[16]) {
  const weapAmmoType* t = r->type;
  if (t->kind == WEAP_AMMO_TORPEDO && !(r->state & WEAP_STATE_RUNNING)) {
    memcpy(m, r->fireFrame, 16 * sizeof(float));
  } else if (isPhysical(t)) {
    const float angles[3] = {static_cast<float>(r->attitude[1]), static_cast<float>(r->attitude[0]),
                             static_cast<float>(r->attitude[2])};
    mathEulerToMatrix(m, 0, angles);
  } else {
    // Climb and heading taken so that the model's y axis lies along the flight in render
    // coordinates (z down) with this module's Euler convention.
    const double* v = r->velocity;
    const float angles[3] = {static_cast<float>(std::atan2(-v[2], std::sqrt(v[0] * v[0] + v[1] * v[1]))), 0.0f,
                             static_cast<float>(std::atan2(-v[0], v[1]))};
    mathEulerToMatrix(m, 0, angles);
  }
  float at[3];
  weapWorldToRender(at, r->position);
  m[12] = at[0];
  m[13] = at[1];
  m[14] = at[2];
  m[15] = 1.0f;
}

int weapDrawObjectTree(OBJECT* node) {
  for (OBJECT* n = node; n; n = n->sibling) {
    if (!(n->flags & (OBJECT_DOF | OBJECT_LOD | OBJECT_GROUP))) {
      for (OBJECT* v = n; v; v = v->lodNext) {
        if (!(v->flags2 & 0x4000u)) _drawObject(v);
      }
    }
    if (n->child) weapDrawObjectTree(n->child);
  }
  return 0;
}

int weapStretchObject(OBJECT* node, float factor) {
  if (node == nullptr) return 0;
  for (OBJECT* v = node; v; v = v->lodNext) {
    const OBSTREAM base = obGetBasePositions(v);
    const OBSTREAM edit = obGetEditablePositions(v);
    if (base.ptr == nullptr || edit.ptr == nullptr) continue;
    for (int i = 0; i < v->vertexCount; ++i) {
      const float* b = reinterpret_cast<const float*>(static_cast<const char*>(base.ptr) + size_t(i) * base.stride);
      float* e = reinterpret_cast<float*>(static_cast<char*>(edit.ptr) + size_t(i) * edit.stride);
      e[1] = factor * b[1];
    }
  }
  if (node->child) weapStretchObject(node->child, factor);
  if (node->sibling) weapStretchObject(node->sibling, factor);
  return 0;
}

int weapDrawRounds(OBJECT*) {
  const double nowMs = gameloopTime;
  for (weapAmmo* r = weapAmmoFirstLive(); r;) {
    weapAmmo* next = r->next;
    const weapAmmoType* t = r->type;
    if (t == nullptr || t->isTracer || t->model == nullptr) {
      r = next;
      continue;
    }
    if (t->issmokegrenade && nowMs - 1000.0 * r->fireTime > 150000.0) r->state |= WEAP_STATE_FINISHED;
    if (r->state & WEAP_STATE_FINISHED) {
      weapAmmoFree(r);
      r = next;
      continue;
    }
    if (t->tracertime > 0 && r->lastUpdate > r->fireTime + t->tracertime) {
      r = next;
      continue;
    }
    const float f = (t->dontdisplayfirstframe == 1 && (r->flags & WEAP_ROUND_FIRST_STEP)) ? 0.5f : 1.0f;
    float m[16];
    weapRoundPose(r, m);
    if (t->stretchobject == 1) weapStretchObject(t->model, stretchFactor(r, f));
    if (t->kind == WEAP_AMMO_TORPEDO && (r->state & WEAP_STATE_RUNNING)) {
      if (r->soundSlot == 0) weapTorpedoEffects(r);
      r = next;
      continue;
    }
    if (!g_toldModelDrawn) {
      g_toldModelDrawn = true;
      printf("[weapDrawRounds] first round drawn as a model: %s with model %s\n", t->name,
             obMgrGetModelName(t->model->instance));
    }
    setMatrices(t->model, m);
    const uint32_t old = piGetTextureStageState(0, kStageState);
    piSetTextureStageState(0, kStageState, 0);
    weapDrawObjectTree(t->model);
    piSetTextureStageState(0, kStageState, old == 0xFFFFFFFFu ? kStageStateDefault : old);
    float id[16];
    identity(id);
    setMatrices(t->model, id);
    r = next;
  }
  return 1;
}

int weapPlaceRoundDrawer(const float eye[3], const float viewAxis[3]) {
  if (g_drawer == nullptr || eye == nullptr || viewAxis == nullptr) return 0;
  float m[16];
  identity(m);
  for (int c = 0; c < 3; ++c) m[12 + c] = -(eye[c] - 1.1f * viewAxis[c]);
  setMatrices(g_drawer, m);
  return 0;
}

OBJECT* weapGetRoundDrawer() { return g_drawer; }

void weapCreateRoundDrawer() {
  if (g_drawer) return;
  if (obMgrNewInstance("tracker") == nullptr) {
    printf("[weapAmmoInit] no model \"tracker\": rounds are not drawn as models\n");
    return;
  }
  g_drawer = obFindObject("tracker");
  if (g_drawer == nullptr) return;
  OBJECT* node = g_drawer->child ? g_drawer->child : g_drawer;
  node->flags |= OBJECT_USERDRAW | OBJECT_USEMATRIX;
  node->drawFn = weapDrawRounds;
  weapCopyText(g_drawer->name, sizeof g_drawer->name, "weapammo_tracker");
}

void weapFreeRoundDrawer() {
  if (g_drawer) obMgrFreeInstance(g_drawer);
  g_drawer = nullptr;
}

// The frame's tracer-ribbon pass: rounds show as their models drawn by the round drawer, so the
// pass has no ribbon segments to draw.
void weapTracerDraw() {
  if (g_toldRibbonPass) return;
  g_toldRibbonPass = true;
  printf("[weapTracerDraw] tracer-ribbon pass runs: no ribbon segments\n");
}
