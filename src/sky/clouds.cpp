// Clouds: the set of cloud objects placed with the terrain, drawn with the sky right after the
// opaque world, and the mist released around the eye while it is inside (or within 50 units of)
// one of their geometry nodes.
#include <GL/glew.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <set>
#include <vector>

#include "app/core/frameclock.h"
#include "ob/ob.h"
#include "ob/sceneservice.h"
#include "ogl/pi.h"
#include "rn/rn.h"
#include "sky/sky.h"
#include "sky/simulationservice.h"
#include "trn/trn.h"
#include "sky/skylocal.h"

using namespace skylocal;

namespace {

std::set<OBJECT*> g_clouds;
uint32_t g_lastMist = 0;
bool g_mistRan = false;
CloudMistSink g_sink = nullptr;

void transform(const piMATRIX& m, const float p[3], float out[3]) {
  for (int c = 0; c < 3; ++c) out[c] = p[0] * m.m[0][c] + p[1] * m.m[1][c] + p[2] * m.m[2][c] + m.m[3][c];
}

// One node's share: 1 − (K / 50)², K the eye's distance outside the box summed over the axes.
float nodeShare(const OBJECT* node, const float eye[3]) {
  const float lo[3] = {node->centre[0] + node->box[0], node->centre[1] + node->box[1], node->centre[2] + node->box[2]};
  const float hi[3] = {node->centre[0] + node->box[3], node->centre[1] + node->box[4], node->centre[2] + node->box[5]};
  float c1[3], c2[3];
  transform(node->matrix, lo, c1);
  transform(node->matrix, hi, c2);
  float k = 0.0f;
  for (int a = 0; a < 3; ++a) {
    if (!(c1[a] - 50.0f < eye[a] && eye[a] < c2[a] + 50.0f)) return 0.0f;
    if (eye[a] < c1[a]) k += c1[a] - eye[a];
    if (eye[a] > c2[a]) k += eye[a] - c2[a];
  }
  const float r = k / 50.0f;
  return std::max(0.0f, 1.0f - r * r);
}

// Walks the node, its LOD chain, its children and its siblings (depth-bounded against cycles).
float treeShare(const OBJECT* node, const float eye[3], int depth) {
  float s = 0.0f;
  for (; node && depth < 256; node = node->sibling) {
    if ((node->flags & OBJECT_NOTOBJECT) == 0) s += nodeShare(node, eye);
    s += treeShare(node->lodNext, eye, depth + 1);
    s += treeShare(node->child, eye, depth + 1);
  }
  return s;
}

// Cloud pieces never enter the object passes' draw lists: sorted there by their centre's depth, a
// puff overhead sorts nearer than a gun's flash a few metres ahead and would be blended over it.
int drawnWithTheSky(OBJECT*) { return 1; }

// Every node of a tree (node, LOD chain, children, siblings; depth-bounded against cycles).
template <class F> void eachNode(OBJECT* node, int depth, F f) {
  for (; node && depth < 256; node = node->sibling) {
    f(node);
    eachNode(node->lodNext, depth + 1, f);
    eachNode(node->child, depth + 1, f);
  }
}

}  // namespace

void cloudsAddObject(OBJECT* object) {
  if (!object) return;
  g_clouds.insert(object);
  // Soft-edged and see-through: a cloud writes no depth, so whatever stands in front of it and is
  // blended later still shows over it.
  eachNode(object, 0, [](OBJECT* n) {
    n->cullFn = drawnWithTheSky;
    n->flags |= OBJECT_ZWRITEOFF;
  });
}

void cloudsDrawFrom(const float eye[3]) {
  struct Piece {
    OBJECT* node;
    float distanceSq;
  };
  std::vector<Piece> pieces;
  for (OBJECT* o : g_clouds)
    eachNode(o, 0, [&](OBJECT* n) {
      const bool hidden = !(n->flags & OBJECT_VISIBLE) || (n->flags & OBJECT_SKIPDRAWING) || (n->flags2 & 0x4000);
      if ((n->flags & OBJECT_NOTOBJECT) || hidden) return;
      float c[3];
      transform(n->matrix, n->centre, c);
      const float d[3] = {c[0] - eye[0], c[1] - eye[1], c[2] - eye[2]};
      pieces.push_back({n, d[0] * d[0] + d[1] * d[1] + d[2] * d[2]});
    });
  // Far to near, so nearer puffs blend over farther ones.
  std::stable_sort(pieces.begin(), pieces.end(),
                   [](const Piece& a, const Piece& b) { return a.distanceSq > b.distanceSq; });
  if (pieces.empty()) return;
  const piMATRIX world = *piGetWorldMatrix();
  const uint32_t blend = piGetRenderState(PI_RS_ALPHABLENDENABLE), src = piGetRenderState(PI_RS_SRCBLEND),
                 dst = piGetRenderState(PI_RS_DESTBLEND);
  piSetRenderState(PI_RS_ALPHABLENDENABLE, 1);
  piSetRenderState(PI_RS_SRCBLEND, GL_SRC_ALPHA);
  piSetRenderState(PI_RS_DESTBLEND, GL_ONE_MINUS_SRC_ALPHA);
  obDrawObject(nullptr);  // a fresh material run
  for (const Piece& p : pieces) obDrawObject(p.node);
  obResetDrawState(pieces.back().node);
  piSetRenderState(PI_RS_SRCBLEND, src);
  piSetRenderState(PI_RS_DESTBLEND, dst);
  piSetRenderState(PI_RS_ALPHABLENDENABLE, blend);
  piSetWorldMatrix(&world);
}

void cloudsDraw() {
  const float eye[3] = {-rnCamera.translation[0], -rnCamera.translation[1], -rnCamera.translation[2]};
  cloudsDrawFrom(eye);
}

void cloudsRemoveObject(OBJECT* object) { g_clouds.erase(object); }

int cloudsGetObjectCount() { return int(g_clouds.size()); }

void cloudsOnWeatherChange() {}

void cloudsSetMistSink(CloudMistSink sink) { g_sink = sink; }

float cloudsMistStrength(const float eye[3]) {
  float s = 0.0f;
  for (OBJECT* o : g_clouds) s += treeShare(o, eye, 0);
  return s;
}

bool cloudsMistUpdateAt(uint32_t now, const float eye[3], const double eyeWorld[3], const float velocity[3]) {
  if (g_mistRan && now - g_lastMist <= 99) return false;
  g_mistRan = true;
  g_lastMist = now;
  const float s = cloudsMistStrength(eye);
  if (s <= 0.001f) return false;
  CloudMistSprite sprite{};
  double p[3] = {eyeWorld[0], eyeWorld[1], -eyeWorld[2]};
  float r = 0.0f;
  for (int c = 0; c < 3; ++c) {
    r = unitRand();
    p[c] += 0.5 * velocity[c] + (2.0 * r - 1.0) * 15.0;
  }
  for (int c = 0; c < 3; ++c) sprite.position[c] = p[c];
  const float fade[4] = {0.0f, 0.5f * s, 0.5f * s, 0.0f};
  for (int i = 0; i < 4; ++i) {
    sprite.fade[i] = fade[i];
    sprite.size[i] = 75.0f;
    sprite.keyTimes[i] = now + uint32_t(i == 0 ? 0 : i == 1 ? 666 : i == 2 ? 1333 : 2000);
  }
  sprite.spriteIndex = 10;
  sprite.angle = 6.2831855f * r;
  sprite.flags = 2;
  if (g_sink) {
    g_sink(sprite);
    return true;
  }
  // The effects' sprite list: still, spinning by the angle, nothing attached.
  const FLOAT64VECTOR position = {sprite.position[0], sprite.position[1], sprite.position[2]};
  const float still[3] = {0, 0, 0};
  const float spin[3] = {sprite.angle, 0, 0};
  skySimulationService().addSprite(&position, still, 0.0f, sprite.fade[0], sprite.fade[1], sprite.fade[2], sprite.fade[3],
              sprite.size[0], sprite.size[1], sprite.size[2], sprite.size[3], int(sprite.keyTimes[0]),
              int(sprite.keyTimes[1]), int(sprite.keyTimes[2]), int(sprite.keyTimes[3]),
              sprite.spriteIndex, spin, uint32_t(sprite.flags), nullptr);
  return true;
}

int cloudsUpdate() {
  const float eye[3] = {-rnCamera.translation[0], -rnCamera.translation[1], -rnCamera.translation[2]};
  double world[3] = {eye[0], eye[1], eye[2]};
  if (const FLOAT64VECTOR* origin = trnGetWorldOriginPtr()) {
    world[0] += origin->x;
    world[1] += origin->y;
    world[2] += origin->z;
  }
  // The mist drifts with the player's vehicle (world axes, altitude up); still without one.
  float velocity[3] = {0, 0, 0};
  double position[3], v[3], a[3];
  if (sceneService().playerMotion(position, v, a))
    for (int c = 0; c < 3; ++c) velocity[c] = std::isfinite(v[c]) ? float(v[c]) : 0.0f;
  cloudsMistUpdateAt(uint32_t(gameloopTime), eye, world, velocity);
  return 1;
}

