// The effect-object types that show something of their own: tumbling debris models (3), ejected
// cases as a model or an elongated camera-facing quad (5), muzzle-flash models that follow their
// gun (6) and flame sheets drawn as four crossed quads, whose persistent parents lay children
// along their path (9).
#include <cmath>

#include "app/core/cfg.h"
#include "app/core/frameclock.h"
#include "app/core/mathutil.h"
#include "fx/fx.h"
#include "fx/fxeffobj.h"
#include "fx/fxinternal.h"
#include "ogl/ogl.h"
#include "ogl/pi.h"
#include "client/vehcategory.h"
#include "fp/fpsoldier.h"
#include "fx/fxsimulation.h"
#include "gr2/gr2anim.h"
#include "veh/veh.h"

using namespace fxlocal;

namespace {

constexpr uint32_t kOwnColour = 0x80;
constexpr uint32_t kThirdPersonGun = 0x1000, kNoMuzzleSmoke = 0x20000;  // flags2
constexpr int kMaxSheetChildren = 32;
constexpr uint32_t kCullCounterClockwise = 0x901;

void setTranslation(piMATRIX* m, const piVECTOR& t) {
  m->e[12] = t.x;
  m->e[13] = t.y;
  m->e[14] = t.z;
  m->e[15] = 1.0f;
}

piMATRIX withoutTranslation(const piMATRIX& m) {
  piMATRIX r = m;
  r.e[12] = r.e[13] = r.e[14] = 0.0f;
  r.e[15] = 1.0f;
  return r;
}

// The model turned so that its axis points along (x, y, -z), stretched by the size across it;
// false for an axis too short, not a number or infinite.
bool orientByAxis(FXOBJECT* o, const float axis[3]) {
  const float len2 = axis[0] * axis[0] + axis[1] * axis[1] + axis[2] * axis[2];
  if (!std::isfinite(len2) || len2 < 0.0001f) return false;
  const float dir[3] = {axis[0], axis[1], -axis[2]};
  piMATRIX turn{};
  mathMatrixFromDirection(dir, turn.e);
  // A pure rotation: its inverse is its transpose.
  mathTransposeMatrix(turn.e);
  turn.e[3] = turn.e[7] = turn.e[11] = turn.e[12] = turn.e[13] = turn.e[14] = 0.0f;
  turn.e[15] = 1.0f;
  piMATRIX scale{};
  scale.e[0] = 1.0f;
  scale.e[5] = scale.e[10] = o->size;
  scale.e[15] = 1.0f;
  piMATRIX scaled{}, out{};
  mathMatrixMultiply(scaled.e, turn.e, scale.e);
  piMATRIX identity{};
  identity.e[0] = identity.e[5] = identity.e[10] = identity.e[15] = 1.0f;
  const piMATRIX current = withoutTranslation(o->model ? o->model->matrix : identity);
  mathMatrixMultiply(out.e, current.e, scaled.e);
  o->modelMatrix = out;
  if (o->model) fxSetTreeMatrix(o->model, &out);
  return true;
}

// Turns the model by its spin (x, then y, then z, accumulating) and places it at the render point.
void spinAndPlace(FXOBJECT* o) {
  if (!o->model) return;
  piMATRIX m = withoutTranslation(o->model->matrix);
  for (int axis = 0; axis < 3; ++axis) {
    const piMATRIX r = obMatrixRotation(axis, o->spin[axis]);
    piMATRIX next{};
    mathMatrixMultiply(next.e, r.e, m.e);
    m = next;
  }
  setTranslation(&m, o->renderPosition);
  fxSetTreeMatrix(o->model, &m);
}

// The model keeps its rotation and moves to the render point.
void placeModel(FXOBJECT* o) {
  if (!o->model) return;
  piMATRIX m = o->model->matrix;
  setTranslation(&m, o->renderPosition);
  fxSetTreeMatrix(o->model, &m);
}

// Draws a model tree at once with its own matrices, then restores the world matrix.
void drawTree(OBJECT* node) {
  for (; node; node = node->sibling) {
    _drawObject(node);
    if (node->child) drawTree(node->child);
  }
}
void drawModel(FXOBJECT* o) {
  if (!o->model) return;
  const piMATRIX saved = *piGetWorldMatrix();
  _drawObject(nullptr);
  _drawObject(o->model);
  if (o->model->child) drawTree(o->model->child);
  _drawObject(nullptr);
  piSetWorldMatrix(&saved);
}

uint32_t packColour(const float c[3], float a) {
  auto byte = [](float v) { return uint32_t(std::lrint(std::fmin(1.0f, std::fmax(0.0f, v)) * 255.0f)); };
  return byte(c[0]) | (byte(c[1]) << 8) | (byte(c[2]) << 16) | (byte(a) << 24);
}

// Colour and alpha of the muzzle flash and the flame sheet: keyed, key 0 or the scene light.
void colourOf(FXOBJECT* o) {
  if (o->flags & kKeyedColour) {
    float c[4] = {0, 0, 0, 0};
    fxInterpColorRGB(o->keyTimes, o->colourKeys, c);
    for (int k = 0; k < 3; ++k) o->colour[k] = c[k];
  } else {
    const float* from = (o->flags & kOwnColour) ? o->colourKeys[0] : fxObjLightColor();
    for (int k = 0; k < 3; ++k) o->colour[k] = from[k];
  }
  if (o->flags & kKeyedAlpha) {
    float c[4] = {0, 0, 0, 0};
    fxInterpColorAlpha(o->keyTimes, o->colourKeys, c);
    o->alpha = c[3];
  } else {
    o->alpha = 1.0f;
  }
}

void keyedSize(FXOBJECT* o) {
  if (o->flags & kKeyedSize) fxInterpFloatKeys(o->keyTimes, o->sizeKeys, &o->size);
}

int startDebris(FXOBJECT* o) { return (o->flags & kModel) ? orientByAxis(o, o->axis) : 1; }

void updateDebris(FXOBJECT* o) {
  if ((o->flags & kModel) && o->model && (o->flags & kTurns)) spinAndPlace(o);
}

void drawDebris(FXOBJECT* o) {
  if (o->flags & kModel) drawModel(o);
}

int startCase(FXOBJECT* o) {
  if (o->flags & kModel) {
    if (!orientByAxis(o, o->axis)) return 0;
  } else {
    const float h = o->extent * o->size * 0.5f;
    const float c[4][3] = {{-h, -2 * h, 0}, {-h, 2 * h, 0}, {h, 2 * h, 0}, {h, -2 * h, 0}};
    for (int k = 0; k < 4; ++k)
      for (int i = 0; i < 3; ++i) o->corners[k][i] = c[k][i];
  }
  fxWorldToRender(&o->renderPosition, &o->position);
  fxGroundPoint(&o->renderPosition, &o->groundPoint);
  return 1;
}

void updateCase(FXOBJECT* o) {
  if (o->flags & kModel) {
    if (!o->model) return;
    if (o->flags & kTurns) spinAndPlace(o);
    else placeModel(o);
  } else {
    if (o->flags & kTurns) {
      const float c = std::cos(o->spin[2]), s = std::sin(o->spin[2]);
      for (auto& k : o->corners) {
        const float x = k[0], y = k[1];
        k[0] = x * c - y * s;
        k[1] = x * s + y * c;
      }
    }
    const float* b = fxObjBillboardMatrix()->e;
    for (int k = 0; k < 4; ++k) {
      const float x = o->corners[k][0] * o->size, y = o->corners[k][1] * o->size, z = o->corners[k][2] * o->size;
      o->placed[k][0] = x * b[0] + y * b[4] + z * b[8] + o->renderPosition.x;
      o->placed[k][1] = x * b[1] + y * b[5] + z * b[9] + o->renderPosition.y;
      o->placed[k][2] = x * b[2] + y * b[6] + z * b[10] + o->renderPosition.z;
    }
  }
  if (o->active == 1 && o->position.z < o->groundPoint.z) {
    fxPlayCasingSound(o);
    o->active = 0;
  }
}

void drawCase(FXOBJECT* o) {
  if (o->flags & kModel) drawModel(o);
  else fxObjDrawQuad(o);
}

// The muzzle flash follows its gun: a soldier's weapon, or the attachment point of the attached
// object; it ends with its owner's body.
void updateMuzzle(FXOBJECT* o) {
  vehVehicle* owner = o->owner;
  if (!owner || !vehIsLiveVehicle(owner)) return;
  const int category = fxVehicleCategory(owner);
  if (category < 0) {
    o->active = 0;
    return;
  }
  if (category == VEH_TYPE_PERSON) {
    // The local soldier's flash sits at his first-person weapon's fire point (an offset from his
    // position); another soldier's (flags2 0x1000, his third-person gun) at his weapon's fire
    // point placed by his body (the animated layer's point has its height axis mirrored against
    // the body's matrix).
    double p[3], v[3];
    fxVehicleMotion(owner, p, v);
    float fire[16];
    if (!(o->flags2 & kThirdPersonGun) && fpFPSGetFirePoint(owner, fire))
      for (int k = 0; k < 3; ++k) p[k] += fire[12 + k];
    o->position = FLOAT64VECTOR{p[0], p[1], p[2]};
    OBJECT* body = vehGetModelRoot(owner);
    if ((o->flags2 & kThirdPersonGun) && body && gr2AnimGetFirepoint(body, fire)) {
      const float local[3] = {fire[12], fire[13], -fire[14]};
      o->position = fxObjectPointToWorld(body, local);
    }
  } else {
    if (now() < o->keyTimes[0]) return;
    if (o->keyTimes[3] < now() && !(o->flags & kPersistent)) {
      o->active = 0;
      return;
    }
    o->previousPosition = o->position;
    if (o->attachPoint && o->attached) {
      o->position = fxObjectPointToWorld(o->attached, o->attachPoint->origin);
      float d[3];
      fxAttachDirection(o->attachPoint, o->attached, d);
      const float axis[3] = {d[0], d[1], -d[2]};
      orientByAxis(o, axis);
    }
    if (!(o->flags & kStill)) {
      if (o->flags & kKeyedVelocity) fxInterpVec3Keys(o->keyTimes, o->velocityKeys, o->velocity);
      else fxIntegrate(o->velocity, &o->position, o->lastUpdate, o->flags);
    }
    colourOf(o);
    keyedSize(o);
  }
  fxWorldToRender(&o->renderPosition, &o->position);
  o->cameraDistance = fxDistanceSqToCamera(&o->renderPosition);
  placeModel(o);
}

int startMuzzle(FXOBJECT* o) {
  if (o->model && !orientByAxis(o, o->axis)) return 0;
  if (!engConfig.suppressMuzzleLight) fxMuzzleLight(&o->position, o->axis);
  if (engConfig.suppressMuzzleSmoke || (o->flags2 & kNoMuzzleSmoke)) return 1;
  updateMuzzle(o);
  const piVECTOR direction{o->axis[0], o->axis[1], -o->axis[2]};
  fxSpawnEffect("muzzlesmoke", &o->position, &direction, 0);
  return 1;
}

// The flash model glows: its texture's alpha adds its light to the scene behind it, whatever
// blending the pass before left set, so it never shows as a flat card.
void drawMuzzle(FXOBJECT* o) {
  updateMuzzle(o);
  if (!(o->flags & kModel)) return;
  const uint32_t depthWrites = oglRenderStateNow(PI_RS_ZWRITEENABLE);
  const uint32_t blending = oglRenderStateNow(PI_RS_ALPHABLENDENABLE), source = oglRenderStateNow(PI_RS_SRCBLEND),
                 destination = oglRenderStateNow(PI_RS_DESTBLEND);
  piSetRenderState(PI_RS_ZWRITEENABLE, 0);
  piSetRenderState(PI_RS_ALPHABLENDENABLE, 1);
  piSetRenderState(PI_RS_SRCBLEND, kGlSrcAlpha);
  piSetRenderState(PI_RS_DESTBLEND, kGlOne);
  drawModel(o);
  piSetRenderState(PI_RS_DESTBLEND, destination);
  piSetRenderState(PI_RS_SRCBLEND, source);
  piSetRenderState(PI_RS_ALPHABLENDENABLE, blending);
  piSetRenderState(PI_RS_ZWRITEENABLE, depthWrites);
}

int startSheet(FXOBJECT* o) {
  const float e = o->extent, w = e / 4.0f;
  const float c[4][3] = {{-w, 0, 0}, {-w, e, 0}, {w, e, 0}, {w, 0, 0}};
  for (int k = 0; k < 4; ++k)
    for (int i = 0; i < 3; ++i) o->corners[k][i] = c[k][i];
  return 1;
}

// A persistent sheet lays non-persistent children along its last step, one per spacing.
void layChildren(FXOBJECT* o) {
  const double D[3] = {o->position.x - o->previousPosition.x, o->position.y - o->previousPosition.y,
                       o->position.z - o->previousPosition.z};
  const double L = std::sqrt(D[0] * D[0] + D[1] * D[1] + D[2] * D[2]);
  if (!(L >= 0.01) || !std::isfinite(L)) return;
  const long count = std::max(1L, std::lrint(std::fmin(L / double(o->emitSpacing), double(kMaxSheetChildren + 1))));
  if (count > kMaxSheetChildren) return;
  const float u[3] = {float(D[0] / L), float(D[1] / L), float(D[2] / L)};
  // Turned along the reverse of the step (render orientation) and stretched along its height.
  const float back[3] = {-u[0], -u[1], u[2]};
  piMATRIX turn{};
  mathMatrixFromDirection(back, turn.e);
  const float stretch = std::fmax(1.0f, float(L) * o->extent);
  for (int k = 4; k < 8; ++k) turn.e[k] *= stretch;
  const float* d = o->quadKeyDurations;
  for (long k = 0; k < count; ++k) {
    const int slot = fxObjAlloc();
    if (slot < 0) return;
    FXOBJECT* c = fxObjGet(slot);
    if (!c || c == o) return;
    fxObjSetType(slot, 9);
    fxObjSetFlags(slot, o->flags & ~(kPersistent | kStill));
    fxObjSetDrag(slot, 4.0f);
    fxObjSetAtlasIndex(slot, 7);
    fxObjSetVelocity(slot, o->velocity[0], o->velocity[1], o->velocity[2]);
    fxObjSetExtent(slot, o->extent);
    fxObjSetSizeKeys(slot, o->sizeKeys[0], o->sizeKeys[1], o->sizeKeys[2], o->sizeKeys[3]);
    fxObjSetSize(slot, o->sizeKeys[0]);
    fxObjSetColor(slot, o->colourKeys[0][0], o->colourKeys[0][1], o->colourKeys[0][2]);
    fxObjSetColorKey1(slot, o->colourKeys[1][0], o->colourKeys[1][1], o->colourKeys[1][2]);
    fxObjSetColorKey2(slot, o->colourKeys[2][0], o->colourKeys[2][1], o->colourKeys[2][2]);
    fxObjSetColorKey3(slot, o->colourKeys[3][0], o->colourKeys[3][1], o->colourKeys[3][2]);
    fxObjSetAlphaKeys(slot, o->colourKeys[0][3], o->colourKeys[1][3], o->colourKeys[2][3], o->colourKeys[3][3]);
    const float t0 = now() + float(k) * (now() - o->lastUpdate) / float(count);
    fxObjSetStartTime(slot, t0);
    fxObjSetKeyTime1(slot, t0 + d[1]);
    fxObjSetKeyTime2(slot, t0 + d[1] + d[2]);
    fxObjSetEndTime(slot, t0 + d[1] + d[2] + d[3]);
    c->modelMatrix = turn;
    const double along = double(o->emitSpacing) * double(k);
    fxObjSetPosition(slot, o->position.x + along * u[0], o->position.y + along * u[1],
                     o->position.z + along * u[2]);
    if (!fxObjStart(slot)) fxObjFree(slot);
  }
}

void updateSheet(FXOBJECT* o) {
  if (now() < o->keyTimes[0]) return;
  if ((o->flags & kPersistent) && o->emitSpacing > 0.01f) layChildren(o);
  fxObjMove(o);
  colourOf(o);
  keyedSize(o);
}

// Four quads crossed about the sheet's height (0, 45, 90 and 135 degrees).
void drawSheet(FXOBJECT* o) {
  const piMATRIX saved = *piGetWorldMatrix();
  piMATRIX world = o->modelMatrix;
  setTranslation(&world, o->renderPosition);
  piSetWorldMatrix(&world);
  const uint32_t destBlend = oglRenderStateNow(PI_RS_DESTBLEND);
  if (o->flags & kAdditive) piSetRenderState(PI_RS_DESTBLEND, kGlOne);
  piSetRenderState(PI_RS_CULLMODE, 0);
  for (int turn = 0; turn < 180; turn += 45) {
    const float c = fxCos(turn), s = fxSin(turn);
    for (int k = 0; k < 4; ++k) {
      const float x = o->corners[k][0] * o->size, y = o->corners[k][1] * o->size, z = o->corners[k][2] * o->size;
      o->placed[k][0] = x * c + z * s;
      o->placed[k][1] = y;
      o->placed[k][2] = z * c - x * s;
    }
    fxObjDrawQuad(o);
  }
  piSetWorldMatrix(&saved);
  piSetRenderState(PI_RS_CULLMODE, kCullCounterClockwise);
  piSetRenderState(PI_RS_DESTBLEND, destBlend);
}

}  // namespace

void fxObjDrawQuad(FXOBJECT* o) {
  if (!o) return;
  const uint32_t colour = packColour(o->colour, o->alpha);
  const float uv[4][2] = {{o->uv[0], o->uv[3]}, {o->uv[0], o->uv[1]}, {o->uv[2], o->uv[1]}, {o->uv[2], o->uv[3]}};
  piLVERTEX v[4];
  for (int k = 0; k < 4; ++k) {
    v[k].x = o->placed[k][0];
    v[k].y = o->placed[k][1];
    v[k].z = o->placed[k][2];
    v[k].reserved = 0;
    v[k].color = colour;
    v[k].specular = 0xFF000000u;
    v[k].u = uv[k][0];
    v[k].v = uv[k][1];
  }
  const piINDICES indices[6] = {0, 1, 2, 2, 3, 0};
  piDrawIndexedPrimitive(4 /* triangle list */, 1, v, 4, indices, 6);
}

void fxObjRegisterModelTypes() {
  fxObjRegisterType(3, startDebris, updateDebris, drawDebris);
  fxObjRegisterType(5, startCase, updateCase, drawCase);
  fxObjRegisterType(6, startMuzzle, updateMuzzle, drawMuzzle);
  fxObjRegisterType(9, startSheet, updateSheet, drawSheet);
}
