// Radial clutter: a fixed pool of billboards around the camera, placed from the ground surface
// under random points ahead of the viewer and recycled behind, drawn in large batches through the
// "flora_v.cg" program.
#include "sky/radclutter.h"
#include "base/poison.h"

#include <GL/glew.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "app/core/cfg.h"
#include "app/core/localplayer.h"
#include "app/core/mathutil.h"
#include "ogl/dds.h"
#include "ogl/frustum.h"
#include "ogl/ogl.h"
#include "ogl/pi.h"
#include "ob/ob.h"
#include "rn/rn.h"
#include "sky/clutter_near.h"
#include "sky/simulationservice.h"
#include "trn/trn.h"
#include "sky/skylocal.h"

using namespace skylocal;

namespace {

// The ground under a point of drawing space and the radial clutter pictures of its surface: the
// nearest hit of the player's vehicle's collision candidates, else the terrain.
bool terrainProbe(float x, float y, float outPos[3], int outPictures[5]) {
  COLLISION_HIT hits[32];
  // Objects standing on the ground win over the terrain: when a candidate is hit, its own surface
  // decides, and an untextured object or one without clutter pictures gives false without falling
  // back to the ground beneath it.
  if (nearclutter::CandidateHits(x, y, 192, hits, 32) > 0) {
    float normal[3];
    nearclutter::HitInWorld(hits[0], outPos, normal);
    const OBJECT* object = hits[0].hit;
    return object->texture >= 0 && object->textureName && skySimulationService().surfaceDetail(outPictures, object->textureName) == 0;
  }
  // GroundTexture is asked in doubles with the world origin added back, because x and y are
  // offsets from that origin. The result stays in drawing space, so x and y are handed back
  // unchanged.
  FLOAT64VECTOR o{};
  trnGetWorldOrigin(&o);
  SEGMENT_QUERY q{};
  const char* texture = nearclutter::GroundTexture(double(x) + o.x, double(y) + o.y, &q);
  // The null test comes first, so neither the surface table nor q.hit is read when no ground was
  // found.
  if (texture == nullptr || skySimulationService().surfaceDetail(outPictures, texture) != 0) return false;
  outPos[0] = x;
  outPos[1] = y;
  // The hit height is relative to the object hit, so the z translation of its matrix is added.
  outPos[2] = q.hitPoint[2] + q.hit->matrix.m[3][2];
  return true;
}

RadClutterProbe g_probe = terrainProbe;
const float kQuarterPi = 0.7853982f;

// Limits a setting to 0.1..1; NaN and infinities become 0.1.
float clampUnit(float v) { return std::isfinite(v) ? std::min(1.0f, std::max(0.1f, v)) : 0.1f; }
// Probes per spawn step: density 0.5 gives 256, density 1 gives 512.
int spawnCountFor(float density) { return int(std::lround(double(density) * 512.0)); }

}  // namespace

void CRadClutter::SetRadius(float radius) {
  m_radius = radius;
  // The spawn distance and the recycle distance both follow the radius, so the ring keeps its
  // shape whatever radius is chosen while the game runs.
  m_lod[0] = 50.0f * radius;
  m_lod[1] = 10.0f;
  // The recycle distance lies 10 units beyond the base spawn distance, so new items are not
  // dropped at once. Radius 0.2 gives m_lod[0] = 10, a base spawn distance of 20, a recycle
  // distance of 30 and m_recycleSq = 900.
  const float d = 50.0f * radius + 10.0f + 10.0f;
  m_recycleSq = d * d;
}

bool CRadClutter::AllocatePool() {
  delete[] m_items;
  m_items = new (std::nothrow) ATTRIBUTES[kItems]();
  if (m_items == nullptr) return false;
  m_free.clear();
  for (auto& list : m_lists) list.clear();
  m_active = nullptr;
  for (int i = 0; i < kItems; ++i) {
    m_items[i].index = i;
    // Every record starts in the free queue. From here on a record is either in m_free or on the
    // m_active chain, never both.
    m_free.push_back(&m_items[i]);
  }
  for (int i = 0; i < 16; ++i) m_billboard[i] = (i % 5 == 0) ? 1.0f : 0.0f;
  m_density = clampUnit(cfgGetFloatDefault("app.radialdensity", 0.5f));
  // The limited value is written back, so the setting and the member agree and ApplySettings sees
  // no change on the next update.
  cfgSetFloat("app.radialdensity", m_density);
  m_spawnCount = spawnCountFor(m_density);
  SetRadius(clampUnit(cfgGetFloatDefault("app.radialradius", 0.2f)));
  cfgSetFloat("app.radialradius", m_radius);
  m_refill = true;
  return true;
}

int CRadClutter::Init() {
  if (!cfgGetBoolDefault("app.radialclutter", false)) return 0;
  bool ok = true;
  m_program.Release();
  m_program.Load("flora_v.cg", CQX3Shader::VERTEX);
  if (!m_program.IsLoaded()) ok = false;
  if (ok) {
    m_texture = ddsLoadTexture("terrain\\grass\\radialclutter.dds", GL_TEXTURE_2D, 0);
    ok = m_texture >= 0 && piIsTextureValid(m_texture, 0);
  }
  // Only a file that cannot be opened fails here; pictures without a row keep the rectangle they
  // had.
  if (ok) ok = ReadRectangles("terrain\\grass\\radclutter1.uv") >= 0;
  if (ok) ReadProperties("terrain/grass/clutterprop.xml");
  if (ok) ok = AllocatePool();
  if (!ok) {
    printf("[Clutter] radial clutter is switched off\n");
    // Init returns 0 either way, so switching the setting off is how failure is reported: Update
    // and Draw both test it before doing anything.
    cfgSetBool("app.radialclutter", false);
  }
  return 0;
}

void CRadClutter::Free() {
  // Cancels a start-up still waiting, otherwise a later Update would load everything again after
  // the release.
  m_initPending = false;
  m_free.clear();
  for (auto& list : m_lists) list.clear();
  m_active = nullptr;
  delete[] m_items;
  // UpdateAt and Draw take a null pool as the sign that there is nothing to do.
  m_items = nullptr;
  if (m_texture >= 0) piReleaseTexture(m_texture);
  m_texture = -1;
  m_program.Release();
}

int CRadClutter::GetActiveCount() const {
  int n = 0;
  for (const ATTRIBUTES* a = m_active; a; a = a->next) ++n;
  return n;
}

void CRadClutter::Recycle(ATTRIBUTES* item) {
  // An item without a predecessor is the head of the chain, so m_active itself has to move on.
  if (item->prev) item->prev->next = item->next;
  else m_active = item->next;
  if (item->next) item->next->prev = item->prev;
  item->next = item->prev = nullptr;
  // The culled draw lists may hold the item: the next draw builds them again.
  m_viewKnown = false;
  m_free.push_back(item);
  basePoisonRecord(item);
}

void CRadClutter::RecycleAll() {
  while (m_active) Recycle(m_active);
}

void CRadClutter::RecycleFar(const float camera[3]) {
  for (ATTRIBUTES* a = m_active; a;) {
    // The successor is read first, because Recycle clears the item's links and poisons the record.
    ATTRIBUTES* next = a->next;
    const float dx = a->pos[0] - camera[0], dy = a->pos[1] - camera[1], dz = a->pos[2] - camera[2];
    if (dx * dx + dy * dy + dz * dz > m_recycleSq) Recycle(a);
    a = next;
  }
}

bool CRadClutter::SpawnAt(const float pos[3], const int pictures[5]) {
  if (m_free.empty() || pictures == nullptr) return false;
  // The remainder of a negative number is negative, so abs folds -4..4 onto the slots 0..4. A
  // picture number repeated in several slots is drawn more often, and a slot outside 1..16 leaves
  // that share of the points bare.
  const int number = pictures[std::abs(mathRandShort() % 5)];
  // Picture numbers 1..16 name the 16 pictures; anything else means "no clutter here".
  if (number < 1 || number > kPictures) return false;
  ATTRIBUTES* item = m_free.front();
  m_free.pop_front();
  // The record was poisoned when it was recycled, so this has to come before the first write to
  // it.
  baseUnpoisonRecord(item);
  std::copy(pos, pos + 3, item->pos);
  item->size = 0.1f + 0.2f * unitRand();
  item->attrA = -0.1f + 0.2f * unitRand();
  item->attrB = -0.2f + 0.4f * unitRand();
  // Stored from 0, since it indexes m_lists and m_rects directly.
  item->picture = number - 1;
  item->prev = nullptr;
  item->next = m_active;
  if (m_active) m_active->prev = item;
  m_active = item;
  return true;
}

void CRadClutter::Probe(float x, float y) {
  if (g_probe == nullptr) return;
  float pos[3];
  int pictures[5];
  // pos and pictures are read only after a true answer; the probe may leave them partly filled
  // when it fails.
  if (g_probe(x, y, pos, pictures)) SpawnAt(pos, pictures);
}

void CRadClutter::SpawnAhead(const float camera[3]) {
  const float heading = std::atan2(m_lastMove[1], m_lastMove[0]);
  for (int i = 0; i < m_spawnCount; ++i) {
    const float distance = m_lod[1] + m_lod[0] + 5.0f * mathRandUnit();
    // Spreads the points over a quarter circle, 45 degrees to either side of the direction of the
    // last move.
    const float angle = heading - kQuarterPi + 2.0f * kQuarterPi * unitRand();
    Probe(camera[0] + std::cos(angle) * distance, camera[1] + std::sin(angle) * distance);
  }
}

void CRadClutter::Fill(const float camera[3]) {
  const float l = m_lod[0] + m_lod[1];
  // The first fill tries 512 points whatever the density. They cover a square around the camera:
  // with radius 0.2 its half side is 20 and its corners lie about 28 away, inside the recycle
  // distance of 30 on level ground.
  for (int i = 0; i < 512; ++i) {
    const float x = camera[0] - l + 2.0f * l * unitRand();
    const float y = camera[1] - l + 2.0f * l * unitRand();
    Probe(x, y);
  }
}

void CRadClutter::ApplySettings() {
  float radius = cfgGetFloatDefault("app.radialradius", m_radius);
  if (radius != m_radius) {
    radius = clampUnit(radius);
    // Writing the limited value back stops the comparison from firing again each frame: a setting
    // of 5 becomes 1 once. No refill follows; a smaller radius takes effect through RecycleFar
    // later in the same update.
    cfgSetFloat("app.radialradius", radius);
    SetRadius(radius);
  }
  float density = cfgGetFloatDefault("app.radialdensity", m_density);
  if (density != m_density) {
    m_density = density;
    m_spawnCount = std::max(0, std::min(kItems, spawnCountFor(density)));
  }
}

void CRadClutter::UpdateColour() {
  const piRGBA ambient = piGetAmbient();
  const float colour[3] = {(ambient & 0xFF) / 255.0f, ((ambient >> 8) & 0xFF) / 255.0f,
                           ((ambient >> 16) & 0xFF) / 255.0f};
  // The sky's two lights, looked up once they exist.
  if (m_sun == nullptr) m_sun = obLightFind("sun");
  if (m_moon == nullptr) m_moon = obLightFind("moon");
  AmbientColour(colour, m_sun ? &m_sun->light : nullptr, m_moon ? &m_moon->light : nullptr, m_ambColor);
}

void CRadClutter::AmbientColour(const float ambient[3], const piLIGHTDESC* sun, const piLIGHTDESC* moon, float out[4]) {
  // Each light counts as far as it shines from above (the z of its direction).
  const float s = sun ? std::max(0.0f, sun->direction[2]) : 0.0f;
  const float m = moon ? std::max(0.0f, moon->direction[2]) : 0.0f;
  for (int c = 0; c < 3; ++c) {
    // With ambient 0.3 and a sun of diffuse 0.8 whose direction has z 0.5, the sum is 0.4 + 0.3 =
    // 0.7. A light below the horizon has weight 0 and adds nothing.
    const float lit = s * (sun ? sun->diffuse[c] : 0.0f) + m * (moon ? moon->diffuse[c] : 0.0f) + ambient[c];
    out[c] = std::isfinite(lit) ? std::min(1.0f, lit) : ambient[c];
  }
  out[3] = 1.0f;
}

bool CRadClutter::ViewChanged(const float view[7]) {
  if (!m_viewKnown) {
    std::copy(view, view + 7, m_view);
    m_viewKnown = true;
    return false;
  }
  // The comparison is with the last recorded view, not the last frame's, so slow movement adds up
  // until it passes the threshold.
  const float dx = view[0] - m_view[0], dy = view[1] - m_view[1], dz = view[2] - m_view[2];
  const bool changed = dx * dx + dy * dy + dz * dz > 1.0f || std::fabs(view[3] - m_view[3]) > 0.015f ||
                       std::fabs(view[4] - m_view[4]) > 0.015f || view[6] != m_view[6];
  if (changed) std::copy(view, view + 7, m_view);
  return changed;
}

bool CRadClutter::ForPlayersVehicle() {
  return localPlayerCategoryIs(2) || localPlayerCategoryIs(4) || localPlayerCategoryIs(1);
}

void CRadClutter::UpdateAt(const float camera[3], uint32_t timeMs) {
  if (m_items == nullptr) return;
  ApplySettings();
  // The flag stays set when the conditions are not met, so the fill is tried again on each update
  // until it can run.
  if (m_refill) {
    // The ring is filled around a vehicle in the world, never around the origin before one is there.
    if (g_probe == nullptr || !HasVehicle() ||
        camera[0] * camera[0] + camera[1] * camera[1] + camera[2] * camera[2] < 0.01f)
      return;
    RecycleAll();
    m_lastSpawn[0] = camera[0];
    m_lastSpawn[1] = camera[1];
    Fill(camera);
    m_refill = false;
    // The first ring is reported once: what a vehicle in the world found on the ground around it.
    static bool reported = false;
    if (!reported) {
      reported = true;
      std::printf("[Clutter] radial clutter around the vehicle: %d items\n", GetActiveCount());
      std::fflush(stdout);
    }
    return;
  }
  RecycleFar(camera);
  const float dx = camera[0] - m_lastSpawn[0], dy = camera[1] - m_lastSpawn[1];
  // New items are spawned once per 5 units of horizontal travel since the last spawn or fill;
  // climbing alone spawns none.
  if (dx * dx + dy * dy >= 25.0f) {
    // Must be set before SpawnAhead, which takes its heading from m_lastMove.
    m_lastMove[0] = dx;
    m_lastMove[1] = dy;
    m_lastSpawn[0] = camera[0];
    m_lastSpawn[1] = camera[1];
    SpawnAhead(camera);
  }
  m_time = float(timeMs) * 0.001f;
  const float s = std::sin(0.01f * m_time);
  // The product s * s * cos lies in -1..1, so the wind stays within 0.2..1; at time 0 it is 0.6.
  m_wind = 0.2f + 0.8f * (s * s * std::cos(0.3f * m_time) + 1.0f) / 2.0f;
  UpdateColour();
}

bool CRadClutter::HasVehicle() const {
  if (m_vehicleTest) return m_vehicleTest();
  return (localPlayer().model != nullptr);
}

int CRadClutter::Update() {
  if (!cfgGetBoolDefault("app.radialclutter", false) || !ForPlayersVehicle()) return 0;
  if (m_initPending) {
    // Cleared before Init runs, so a start-up that fails is not repeated every frame.
    m_initPending = false;
    Init();
    if (!cfgGetBoolDefault("app.radialclutter", false)) return 0;
  }
  const float camera[3] = {-rnCamera.position[0], -rnCamera.position[1], -rnCamera.position[2]};
  uint32_t now = 0;
  piGetMilliseconds(&now);
  UpdateAt(camera, now);
  return 1;
}

int CRadClutter::Draw() {
  if (!cfgGetBoolDefault("app.radialclutter", false) || m_items == nullptr || !m_program.IsLoaded() ||
      !ForPlayersVehicle())
    return 0;
  const float camera[3] = {-rnCamera.position[0], -rnCamera.position[1], -rnCamera.position[2]};
  const float view[7] = {camera[0], camera[1], camera[2], rnCamera.angles[0], rnCamera.angles[1], rnCamera.angles[2],
                         piGetFieldOfView()};
  // The lists are built on the first draw too, although the first view reports no change.
  const bool first = !m_viewKnown;
  // ViewChanged has to be called first: it records the view and sets m_viewKnown. With the
  // operands swapped, the short circuit would skip it and the lists would be rebuilt on every
  // draw. Recycle clears m_viewKnown, which forces a rebuild here as well.
  if (ViewChanged(view) || first) {
    for (auto& list : m_lists) list.clear();
    for (ATTRIBUTES* a = m_active; a; a = a->next)
      if (frustumTestSphere(a->pos, 0.6f)) m_lists[a->picture].push_back(a);
  }
  piSetTexture(m_texture, 0);
  glEnable(GL_ALPHA_TEST);
  // With blending off, the alpha test alone cuts out the pictures: texels below 0.4 are discarded.
  glAlphaFunc(GL_GEQUAL, 102.0f / 255.0f);
  glDisable(GL_BLEND);
  glDisable(GL_CULL_FACE);
  m_program.Bind();
  m_program.SetModelViewProjMatrix("mViewProj");
  m_program.SetModelViewMatrix("mModelView");
  const float rx = rnCamera.axes[0][0], ry = rnCamera.axes[1][0];
  // One row per card corner, in the same order as the uv table below. The sideways axis has no z
  // part, so cards stay upright, and z -2 is the top because height grows towards lower z.
  const float billboard[16] = {rx, ry, -2, 0, rx, ry, 0, 0, -rx, -ry, 0, 0, -rx, -ry, -2, 0};
  m_program.SetMatrixParameter("billboard", billboard);
  m_program.SetParameter4fv("ambColor", m_ambColor);
  m_program.SetParameter4f("lodParams", m_lod[0], m_lod[1], 0, 0);
  m_program.SetParameter4f("windDir", 1.0f, 0.3f, 0.0f, 1.0f);
  // The second value follows the wind: from 0.055 at wind 0.2 to 0.075 at wind 1.
  m_program.SetParameter4f("TimeAndPeriod", m_time, (0.5f * m_wind + 1.0f) * 0.05f, 0, 0);
  const GLboolean lighting = glIsEnabled(GL_LIGHTING);
  glDisable(GL_LIGHTING);
  // The cards' arrays go through the client-state cache, as every other draw's do: arrays set
  // behind its back would leave the next drawn object (the player's own vehicle, the buildings
  // round it) with a disabled vertex array or a pointer into this list, and nothing drawn.
  auto flush = [this]() {
    if (m_vertices.empty()) return;
    // Nine floats a vertex make the stride of 36 bytes: position at 0, picture coordinates at 3,
    // then corner number, size, attrA and attrB from 5.
    ogl::VertexPointer(3, GL_FLOAT, 36, m_vertices.data());
    ogl::TexCoordPointer(GL_TEXTURE0, 2, GL_FLOAT, 36, m_vertices.data() + 3);
    ogl::TexCoordPointer(GL_TEXTURE1, 4, GL_FLOAT, 36, m_vertices.data() + 5);
    ogl::DrawArrays(GL_QUADS, 0, int(m_vertices.size() / 9));
    // Cleared only after the draw, since the array pointers lead into this buffer.
    m_vertices.clear();
  };
  m_vertices.reserve(4000);
  for (int p = 0; p < kPictures; ++p) {
    const float* r = m_rects[p];
    const float uv[4][2] = {{r[0], r[1] - 0.00098f}, {r[0], r[3]}, {r[2], r[3]}, {r[2], r[1] - 0.00098f}};
    for (const ATTRIBUTES* a : m_lists[p]) {
      for (int c = 0; c < 4; ++c) {
        // All four vertices carry the same position; the corner number is what lets the program
        // spread them into a card.
        const float v[9] = {a->pos[0], a->pos[1], a->pos[2], uv[c][0], uv[c][1], float(c), a->size, a->attrA, a->attrB};
        m_vertices.insert(m_vertices.end(), v, v + 9);
      }
      // Tested after whole cards only, so a batch never splits a quad; it is sent at 48000
      // vertices, which is 12000 cards.
      if (m_vertices.size() / 9 > 47999) flush();
    }
  }
  flush();
  if (lighting) glEnable(GL_LIGHTING);
  m_program.Unbind();
  // Blending, culling and the alpha function are set to fixed values, not to what they were
  // before; only lighting is restored from its earlier state.
  glEnable(GL_BLEND);
  glEnable(GL_CULL_FACE);
  glAlphaFunc(GL_GREATER, 0.0f);
  return 0;
}

void CRadClutter::FormatStats(char* text, size_t size) const {
  if (text && size) snprintf(text, size, "RADIAL CLUTTER: Visible: %d Triangles %d", m_visible, m_triangles);
}

CRadClutter* trnGetRadClutter() {
  static CRadClutter* clutter = new CRadClutter;  // lives to the end of the process
  return clutter;
}

void radClutterRequestRefill() { trnGetRadClutter()->RequestRefill(); }

// With a null probe a requested refill stays pending and runs once a probe is set again.
void radClutterSetProbe(RadClutterProbe probe) { g_probe = probe; }
