// Name tags: the floating label over other vehicles and soldiers (name, unit name, rank and role
// icons, type name, and for aircraft a distance ring), its per-frame state (visibility bits,
// distance fade, attention, colour) and the draw pass that puts the labels into the scene.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <cwchar>

#include "app/core/cfg.h"
#include "app/core/localplayer.h"
#include "dorv/names.h"
#include "ogl/draw2d.h"
#include "ogl/font.h"
#include "ogl/frustum.h"
#include "ogl/ldpix.h"
#include "ogl/pi.h"
#include "rn/rn.h"
#include "trn/trn.h"
#include "veh/vehicle.h"
#include "veh/vehpriv.h"
#include "veh/vehtag.h"
#include "veh/vehtype.h"
#include "veh/vehmodeldata.h"
#include "base/utf8.h"
#include "veh/screensservice.h"

namespace {

unsigned gMode = 0;
int gRingTexture = -1;
drawIcon* gRankIcons = nullptr;
// The crew names' rank sheet, which the HUD readout shares.
drawIcon* gCrewRankIcons = nullptr;
constexpr uint32_t kBlack = 0xff000000u;
constexpr float kRadToDeg = 57.29578f;
constexpr int IMAP_CYCLE_ICON_MODE = 775;

double distance(const vehVehicle* a, const vehVehicle* b) {
  const double dx = a->position[0] - b->position[0], dy = a->position[1] - b->position[1],
               dz = a->position[2] - b->position[2];
  return std::sqrt(dx * dx + dy * dy + dz * dz);
}

int categoryOf(const vehVehicle* v) { return v && v->type ? v->type->Type : 0; }

// A 0xBBGGRR setting as an opaque piRGBA word (red in the low byte).
uint32_t settingColour(const char* key, int fallback) {
  return (uint32_t(cfgGetIntDefault(key, fallback)) & 0xffffffu) | 0xff000000u;
}

int cycleHandler(int value, uint32_t, const imapHandlerInfo*) { return vehtagCycleMode(value); }

}  // namespace

uint32_t vehtagColourWord(const vehVehicle* v, const vehVehicle* player) {
  if (categoryOf(v) == VEH_TYPE_FLOATER) return 0xff00ffffu;
  if (player && v->side != player->side) return settingColour("app.enemycolor", 0xff);
  uint32_t c;
  if (v->relations & VEH_REL_MYMISSLEADER)
    c = settingColour("app.missionleadercolor", 0xff00ff);
  else if (v->relations & VEH_REL_SQUADMATE)
    c = settingColour("app.squadcolor", 0xffffff);
  else if (v->relations & VEH_REL_MISSMATE)
    c = settingColour("app.missioncolor", 0xffffff);
  else
    c = settingColour("app.friendlycolor", 0xff0000);
  if (v->rank == 1) c = 0xff00ff00u;
  return c;
}

int vehtagInit() {
  // A second start-up (the vehicle manager started again) replaces what the first one loaded.
  vehtagFree();
  gRingTexture = ldpixLoadTexture("iconring1.bmp", 0, 0);
  gRankIcons = drawIconCreate("gamerank");
  gCrewRankIcons = drawIconCreate("ui\\uidata\\chat\\commrank");
  screensService().setFunctionHandler(IMAP_CYCLE_ICON_MODE, cycleHandler);
  return 0;
}

int vehtagFree() {
  if (gRingTexture >= 0) piReleaseTexture(gRingTexture);
  gRingTexture = -1;
  if (gRankIcons) drawIconFree(gRankIcons);
  gRankIcons = nullptr;
  if (gCrewRankIcons) drawIconFree(gCrewRankIcons);
  gCrewRankIcons = nullptr;
  return 0;
}

drawIcon* vehLabelRankIcons() { return gCrewRankIcons; }

void vehtagSetMode(unsigned mode) { gMode = mode < 3 ? mode : 0; }

int vehtagGetMode() { return int(gMode); }

int vehtagCycleMode(int value) {
  if (value != 1) return 0;
  gMode = (gMode + 1) % 3;
  cfgSetInt("app.iconmode", int(gMode));
  return 0;
}

void vehtagShowUntil(vehVehicle* vehicle, int ms) {
  if (!vehicle) return;
  vehicle->tagShowUntil = ms == 0 ? 0 : vehNow() + ms;
}

int vehtagIsFriendly(const vehVehicle* vehicle) {
  const vehVehicle* player = localPlayer().vehicle;
  if (!vehicle || !player) return 0;
  if (categoryOf(vehicle) == VEH_TYPE_FLOATER || categoryOf(player) == VEH_TYPE_FLOATER) return 1;
  return vehicle->side == player->side ? 1 : 0;
}

void vehtagGetColour(const vehVehicle* vehicle, float* red, float* green, float* blue) {
  const uint32_t c = vehicle ? vehtagColourWord(vehicle, localPlayer().vehicle) : 0xffffffffu;
  if (red) *red = float(c & 0xff) / 255.0f;
  if (green) *green = float((c >> 8) & 0xff) / 255.0f;
  if (blue) *blue = float((c >> 16) & 0xff) / 255.0f;
}

int vehtagUpdateFor(vehVehicle* v, const vehVehicle* p, float angleDeg, float fovDeg) {
  if (!v || !v->type) return -1;
  if (!p) return 0;
  const int32_t now = vehNow();
  const double d = distance(v, p);
  const int cat = categoryOf(v), pcat = categoryOf(p);
  uint32_t& r = v->relations;
  const bool visible = d < 1500 && v->tagAlpha > 0.1f;
  // 1. Friends (or floaters) show their name, and near ones their icons and unit.
  if (v->side == p->side || cat == VEH_TYPE_FLOATER || pcat == VEH_TYPE_FLOATER) {
    r = visible ? r | VEH_REL_TAG_NAME : r & ~VEH_REL_TAG_NAME;
    r = d < 100 ? r | VEH_REL_TAG_NEAR100 : r & ~VEH_REL_TAG_NEAR100;
    r = d < 500 ? r | VEH_REL_TAG_NEAR500 : r & ~VEH_REL_TAG_NEAR500;
  }
  // 2. A floater seen from anything else shows its name only while its gear is down.
  if (cat == VEH_TYPE_FLOATER && pcat != VEH_TYPE_FLOATER) {
    r &= ~(VEH_REL_TAG_NAME | VEH_REL_TAG_TYPE | VEH_REL_TAG_NEAR100 | VEH_REL_TAG_NEAR500);
    if (v->anim.gearTarget == 1) r |= VEH_REL_TAG_NAME;
  }
  // 3. Aircraft: name or type, and the distance ring.
  if (cat == VEH_TYPE_AIR) {
    if (visible)
      r |= v->side == p->side ? VEH_REL_TAG_NAME : VEH_REL_TAG_TYPE;
    else
      r &= ~(VEH_REL_TAG_NAME | VEH_REL_TAG_TYPE);
    v->tagRing = d > 6000 ? 1.0f : float(std::sqrt(d) / 77.45966692414834);
    r |= VEH_REL_TAG_RING;
  }
  // 4. Distance fade.
  v->tagAlpha = d > 4000 ? 0.0f : d < 100 ? 1.0f : float(1.0 - (d - 100) / 3900.0);
  // 5. Attention grows while the player looks towards the vehicle.
  const float t = float(now - v->tagTime);
  if (angleDeg > 0.5f * fovDeg * 1.4f) {
    v->tagAttention -= t / 5000.0f;
    if (v->tagAttention < 0) v->tagAttention = 0;
  } else {
    v->tagAttention += t / 10000.0f;
    if (v->tagAttention > 1) v->tagAttention = 1;
  }
  v->tagTime = now;
  v->tagAlpha *= v->tagAttention;
  if (pcat == VEH_TYPE_FLOATER) v->tagAlpha = 1.0f;
  // 6. Colour.
  v->tagColour = d > 1500 ? kBlack : vehtagColourWord(v, p);
  return 0;
}

void vehEyeOffset(const vehVehicle* v, float out[3]) {
  // The eye sits at the negated camera vector.
  const FLOAT64VECTOR* o = trnGetWorldOriginPtr();
  const double ox = o ? o->x : 0, oy = o ? o->y : 0, oz = o ? o->z : 0;
  out[0] = float(v->position[0] - ox + rnCamera.position[0]);
  out[1] = float(v->position[1] - oy + rnCamera.position[1]);
  out[2] = float(oz - v->position[2] + rnCamera.position[2]);
}

float vehEyeBearing(const vehVehicle* v, float* distance) {
  // The camera looks along its third axis.
  float dir[3];
  vehEyeOffset(v, dir);
  const float len = std::sqrt(dir[0] * dir[0] + dir[1] * dir[1] + dir[2] * dir[2]);
  if (distance) *distance = len;
  if (!(len > 0)) return 0.0f;
  const float* f = rnCamera.axes[2];
  float dot = (dir[0] * f[0] + dir[1] * f[1] + dir[2] * f[2]) / len;
  dot = dot < -1 ? -1 : dot > 1 ? 1 : dot;
  return std::acos(dot);
}

int vehtagUpdate(vehVehicle* v) {
  if (!v || !v->type) return -1;
  const vehVehicle* p = localPlayer().vehicle;
  if (!p) return 0;
  // The angle between the camera's forward direction and the direction to the vehicle.
  return vehtagUpdateFor(v, p, vehEyeBearing(v, nullptr) * kRadToDeg, piGetFieldOfView());
}

// ---- drawing ---------------------------------------------------------------------------------

namespace {

struct Frame {
  float right[3], up[3], eye[3];
};

// The labels' vertices lie in the world (format 1, drawn through the camera's matrices), not in
// window pixels (format 2, which would put them off the screen).
constexpr int kWorldLitVertices = 1;

void put(piLVERTEX& out, const float at[3], const Frame& f, float x, float y, piRGBA colour, float u, float v) {
  for (int i = 0; i < 3; ++i) (&out.x)[i] = at[i] + f.right[i] * x + f.up[i] * y;
  out.reserved = 0;
  out.color = colour;
  out.specular = kBlack;
  out.u = u;
  out.v = v;
}

}  // namespace

int vehtagTextVertices(const wchar_t* text, piLVERTEX* out, int capacity) {
  if (!text || !text[0] || std::wcslen(text) >= 128) return 0;
  return fontTextQuads(text, 0xffffffffu, 0, out, capacity);
}

namespace {

void drawText(const float anchor[3], float size, float line, const wchar_t* text, piRGBA colour, const Frame& f) {
  static piLVERTEX glyphs[762];
  const int n = vehtagTextVertices(text, glyphs, 762);
  if (n <= 0) return;
  const float height = float(fontGetHeight(0) > 0 ? fontGetHeight(0) : 1);
  const float scale = size / height;
  const float width = float(fontGetTextWidth(text, 0)) * scale;
  static piLVERTEX placed[762];
  for (int i = 0; i < n; ++i) {
    const float x = glyphs[i].x * scale - width * 0.5f;
    const float y = glyphs[i].y * scale + line - size * 0.5f;
    put(placed[i], anchor, f, x, y, colour, glyphs[i].u, glyphs[i].v);
  }
  piSetTexture(fontGetTexture(0), 0);
  piDrawPrimitive(4, kWorldLitVertices, placed, n);
}

void drawRing(const float anchor[3], float size, float fill, piRGBA colour, const Frame& f) {
  // Corners: bottom, left, top, right, bottom again.
  static const float cx[5] = {0, -1, 0, 1, 0}, cy[5] = {-1, 0, 1, 0, -1};
  static const float cu[5] = {0, 1, 1, 0, 0}, cv[5] = {0, 0, 1, 1, 0};
  piLVERTEX v[12];
  int n = 0;
  const float r = 1.7f * size;
  for (int q = 0; q < 4; ++q) {
    if (q > 0 && fill < 0.25f * float(q)) break;
    float k = 1.0f;
    const float a = (fill - 0.25f * float(q)) * 6.2831853f;
    if (fill < 0.25f * float(q + 1)) k = std::sin(a) / (1.4142f * std::sin(2.3561945f - a));
    put(v[n++], anchor, f, 0, 0, colour, 0.5f, 0.5f);
    put(v[n++], anchor, f, cx[q] * r, cy[q] * r, colour, cu[q], cv[q]);
    const float x = cx[q] + (cx[q + 1] - cx[q]) * k, y = cy[q] + (cy[q + 1] - cy[q]) * k;
    put(v[n++], anchor, f, x * r, y * r, colour, cu[q] + (cu[q + 1] - cu[q]) * k, cv[q] + (cv[q + 1] - cv[q]) * k);
  }
  if (gRingTexture >= 0) piSetTexture(gRingTexture, 0);
  piDrawPrimitive(4, kWorldLitVertices, v, n);
}

// A square icon of the rank strip, one text line high, centred at a sideways offset from the
// anchor on a line. Ranks beyond the strip have no icon.
void drawRankIcon(const float anchor[3], float size, float line, float offset, int index, piRGBA colour, const Frame& f) {
  if (!gRankIcons || index < 0 || index >= gRankIcons->count) return;
  const float h = size * 0.5f;
  piVECTOR corners[4];
  const float xs[4] = {offset - h, offset + h, offset + h, offset - h};
  const float ys[4] = {line - h, line - h, line + h, line + h};
  for (int c = 0; c < 4; ++c) {
    corners[c].x = anchor[0] + f.right[0] * xs[c] + f.up[0] * ys[c];
    corners[c].y = anchor[1] + f.right[1] * xs[c] + f.up[1] * ys[c];
    corners[c].z = anchor[2] + f.right[2] * xs[c] + f.up[2] * ys[c];
  }
  drawIconDraw3D(gRankIcons, index, corners, colour);
}

// The role icon of a vehicle: 38 own mission leader, 35 high command, 37 trainer, 36 builder;
// -1 none.
int roleIcon(const vehVehicle* v) {
  if (v->relations & VEH_REL_MYMISSLEADER) return 38;
  if (v->relations & VEH_REL_HC) return 35;
  if (v->relations & VEH_REL_TRAINER) return 37;
  if (v->relations & VEH_REL_BUILDER) return 36;
  return -1;
}

}  // namespace

float vehtagModelRadius(const mlObjectData* model) {
  if (!model) return -1.0f;
  if (model->root && model->root->cornerMaxSq > 0.0f) return std::sqrt(model->root->cornerMaxSq);
  return model->hitRadius > 0.0f ? model->hitRadius : 0.0f;
}

float vehtagAnchor(float a[3], const float eye[3], int category, float topHeight, float radius) {
  const bool modelled = radius >= 0.0f;
  // A ship's anchor is lowered by its model's top height (the render frame's vertical axis runs
  // down, so adding the height lowers it): a tall ship's label would otherwise float high above it.
  if (category == VEH_TYPE_SEA && modelled) a[2] += topHeight;
  const float u[3] = {a[0] - eye[0], a[1] - eye[1], a[2] - eye[2]};
  float d = std::sqrt(u[0] * u[0] + u[1] * u[1] + u[2] * u[2]);
  if (d < 0.001f) return d;
  float pull = 1.0f;
  if (modelled) {
    if (category == VEH_TYPE_SEA) {
      pull = 0.0f;
    } else {
      // The label comes out of the model towards the eye by its radius, less when the eye is near.
      const float m = (topHeight > 15.0f ? 2.0f * topHeight : 30.0f) + radius;
      pull = d < m ? radius * d / m : radius;
    }
  }
  for (int i = 0; i < 3; ++i) a[i] -= u[i] / d * pull;
  return d - pull;
}

float vehtagLineHeight(int category, float size, bool modelled, float topHeight) {
  if (category == VEH_TYPE_SEA) return size;
  if (category == VEH_TYPE_AIR) return std::max(2.0f, 1.5f * size);
  if (modelled) return std::max(topHeight + 0.3f, size);
  return std::max(2.0f, size);
}

int vehtagDraw() {
  vehVehicle* first = nullptr;
  vehmainGetFirstVehicle(&first);
  if (!first) return -1;
  const vehVehicle* own = localPlayer().vehicle;
  if (!own) return 0;
  const FLOAT64VECTOR* o = trnGetWorldOriginPtr();
  const double ox = o ? o->x : 0, oy = o ? o->y : 0, oz = o ? o->z : 0;
  Frame f{};
  for (int i = 0; i < 3; ++i) {
    f.right[i] = rnCamera.axes[0][i];
    f.up[i] = rnCamera.axes[1][i];
    f.eye[i] = -rnCamera.position[i];
  }
  const piMATRIX saved = *piGetWorldMatrix();
  piMATRIX identity{};
  for (int i = 0; i < 4; ++i) reinterpret_cast<float*>(&identity)[i * 5] = 1.0f;
  piSetWorldMatrix(&identity);
  const uint32_t lighting = piGetRenderState(PI_RS_LIGHTING);
  piSetRenderState(PI_RS_LIGHTING, 0);
  // The tags take their colours from the default material, not from whatever model was drawn last.
  piSetDefaultMaterial();
  const float fov = piGetFieldOfView();
  const int32_t now = vehNow();
  for (vehVehicle* v = first; v; v = v->next) {
    if (v == own || v->detailLevel < 0 || !v->type) continue;
    const int cat = v->type->Type;
    float a[3] = {float(v->position[0] - ox), float(v->position[1] - oy), float(oz - v->position[2])};
    float s = 1.0f;
    const float d = vehtagAnchor(a, f.eye, cat, v->model ? v->model->upperExtent : 0.0f,
                                 v->model ? vehtagModelRadius(v->model) : -1.0f);
    if (d >= 0.001f) {
      s = fov / 90.0f * d / 30.0f;
      if (s < 0.25f) s = 0.25f;
    }
    if (!frustumTestSphere(a, 1.0f)) continue;
    float b = vehtagLineHeight(cat, s, v->model != nullptr, v->model ? v->model->upperExtent : 0.0f);
    uint32_t bits = v->relations & 0x1fu;
    if (gMode == 1) bits &= ~0x18u;
    if (gMode == 2) bits = 0;
    int alpha = int(v->tagAlpha * 255.0f + 0.5f);
    alpha = alpha < 0 ? 0 : alpha > 255 ? 255 : alpha;
    const piRGBA c = (v->tagColour & 0xffffffu) | (uint32_t(alpha) << 24);
    const bool blink = now <= v->tagShowUntil && (v->tagShowUntil - now) % 1000 < 500;
    if (blink) s *= 1.3f;
    if (bits & VEH_REL_TAG_RING) drawRing(a, s, v->tagRing, c, f);
    if (bits & VEH_REL_TAG_NAME) {
      if (gMode == 1 && cat != VEH_TYPE_FLOATER) {
        drawText(a, s, b, utf8Widen(v->type->Icon).c_str(), c, f);
      } else {
        if ((bits & VEH_REL_TAG_NEAR500) && v->unitName[0]) {
          drawText(a, 0.8f * s, b, utf8Widen(v->unitName).c_str(), c, f);
          b += 0.8f * s;
        }
        const wchar_t* name = nameToWide(v->chatHandle);
        drawText(a, s, b, name, c, f);
        if (bits & VEH_REL_TAG_NEAR100) {
          const float lineHeight = float(fontGetHeight(0) > 0 ? fontGetHeight(0) : 1);
          const float half = float(fontGetTextWidth(name, 0)) * s / lineHeight * 0.5f;
          const int rank = blink ? 39 : (v->rank >= 1 ? int(v->rank) - 1 : -1);
          drawRankIcon(a, s, b, -half - s * 0.5f, rank, c, f);
          drawRankIcon(a, s, b, half + s * 0.5f, blink ? 39 : roleIcon(v), c, f);
        }
      }
    }
    if (bits & VEH_REL_TAG_TYPE) drawText(a, s, -b, utf8Widen(v->type->Icon).c_str(), c, f);
  }
  piSetWorldMatrix(&saved);
  piSetRenderState(PI_RS_LIGHTING, lighting);
  return 0;
}
