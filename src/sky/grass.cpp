// Grass: four patch templates of crossed, textured quads in clusters of three, generated once from
// a fixed seed and kept in GL buffers, drawn over the terrain objects that hold grass.
#include <GL/glew.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <unordered_map>
#include <unordered_set>

#include "app/core/cfg.h"
#include "app/core/frameclock.h"
#include "ob/ob.h"
#include "trn/trn.h"
#include "ogl/dds.h"
#include "ogl/frustum.h"
#include "ogl/ogl.h"
#include "ogl/pi.h"
#include "ogl/shader.h"
#include "sky/sky.h"
#include "sky/skylocal.h"

using namespace skylocal;

namespace {

struct GrassState {
  std::vector<std::unique_ptr<tagGRASSFIELD>> fields;
  float quadrants[4][4] = {{0, 0, 0.5f, 0.5f}, {0.5f, 0, 1, 0.5f}, {0, 0.5f, 0.5f, 1}, {0.5f, 0.5f, 1, 1}};
  CQX3Shader program;
  bool programTried = false;  // the program is loaded at the first draw that wants it
  int texture = -1;
  bool visible = true;
  int blades = 0;
  unsigned queries[128] = {};
  bool haveQueries = false;
  bool occlusion = true;       // the occlusion switch
  bool occlusionTurn = false;  // the pass runs on every other draw, the first included
  int queriesIssued = 0;       // in the latest occlusion pass (tests)
  std::unordered_set<OBJECT*> pending;
  std::unordered_map<OBJECT*, std::vector<float>> boxes;  // 24 floats: the box fitted to the ground
  std::unordered_map<OBJECT*, std::vector<float>> quads;  // 12 floats a quad, fitted to the ground
  std::multimap<int, OBJECT*> fitted;                      // field index -> holder, in drawing order
  int material = -2;                                       // the "grass" material; -2 not looked up
};

GrassState& grass() {
  static GrassState* state = new GrassState;  // lives to the end of the process
  return *state;
}

void addQuad(tagGRASSFIELD& f, const float corners[12], const float* quadrant, float w) {
  tagGRASSOBJECT q;
  memcpy(q.corners, corners, sizeof q.corners);
  f.quads.push_back(q);
  const float s0 = quadrant[0], t0 = quadrant[1], s1 = quadrant[2], t1 = quadrant[3];
  const float tex[8] = {s0, t0, s0, t1, s1, t1, s1, t0};
  f.texCoords.insert(f.texCoords.end(), tex, tex + 8);
  const float sway[4] = {w, 0, 0, w};
  f.sway.insert(f.sway.end(), sway, sway + 4);
  for (int c = 0; c < 4; ++c) f.normals.insert(f.normals.end(), {0.0f, 0.0f, -1.0f});
}

// A quad standing on the ground, centred at (cx, cy, z), along the direction (dx, dy) × 0.75.
void standing(tagGRASSFIELD& f, float cx, float cy, float z, float dx, float dy, float h, const float* quadrant,
              float w) {
  const float c[12] = {cx - dx, cy - dy, z + h, cx - dx, cy - dy, z, cx + dx, cy + dy, z, cx + dx, cy + dy, z + h};
  addQuad(f, c, quadrant, w);
}

// The two cluster shapes: A crosses three quads at the centre; B offsets them a little.
void addCluster(tagGRASSFIELD& f, float x, float y, float z, float s, int q, bool shapeB) {
  const float h = -1.5f * s;
  const float c = std::cos(float(std::acos(-1.0) / 4.0)) * 0.75f;
  const float* quadrant = grass().quadrants[q];
  const float w = -0.2f + 0.4f * unitRand();
  f.centres.insert(f.centres.end(), {x, y, z});
  standing(f, x, shapeB ? y + 0.4f : y, z, 0.75f, 0.0f, h, quadrant, w);
  standing(f, shapeB ? x + 0.3f : x, y, z, c, c, h, quadrant, w);
  standing(f, shapeB ? x - 0.3f : x, y, z, c, -c, h, quadrant, w);
}

void upload(tagGRASSFIELD& f) {
  if (!GLEW_ARB_vertex_buffer_object) return;
  std::vector<unsigned char> block;
  auto append = [&block](const void* data, size_t bytes) {
    size_t at = block.size();
    block.resize(at + bytes);
    if (bytes) memcpy(block.data() + at, data, bytes);
    return at;
  };
  f.quadOffset = append(f.quads.data(), f.quads.size() * sizeof(tagGRASSOBJECT));
  f.normalOffset = append(f.normals.data(), f.normals.size() * 4);
  f.texOffset = append(f.texCoords.data(), f.texCoords.size() * 4);
  f.swayOffset = append(f.sway.data(), f.sway.size() * 4);
  f.boxOffset = append(f.box.data(), f.box.size() * 4);
  GLuint name = 0;
  glGenBuffersARB(1, &name);
  glBindBufferARB(GL_ARRAY_BUFFER_ARB, name);
  glBufferDataARB(GL_ARRAY_BUFFER_ARB, GLsizeiptrARB(block.size()), block.data(), GL_STREAM_DRAW_ARB);
  glBindBufferARB(GL_ARRAY_BUFFER_ARB, 0);
  f.buffer = name;
}

}  // namespace

tagGRASSFIELD::~tagGRASSFIELD() {
  if (buffer && GLEW_ARB_vertex_buffer_object) glDeleteBuffersARB(1, &buffer);
}

tagGRASSFIELD* grassBuildField(int n, float a, float b) {
  auto f = std::make_unique<tagGRASSFIELD>();
  const float x0 = -a / 2, x1 = a / 2, y0 = -b / 2, y1 = b / 2;
  const float box[24] = {x0 - 0.5f, y0 - 0.5f, 16, x0 - 0.5f, y1 + 0.5f, 16, x1 + 0.5f, y1 + 0.5f, 16,
                         x1 + 0.5f, y0 - 0.5f, 16, x0 - 0.5f, y0 - 0.5f, -3, x0 - 0.5f, y1 + 0.5f, -3,
                         x1 + 0.5f, y1 + 0.5f, -3, x1 + 0.5f, y0 - 0.5f, -3};
  f->box.assign(box, box + 24);
  f->boxIndices = {1, 0, 3, 1, 3, 2, 4, 5, 6, 4, 6, 7, 0, 4, 7, 0, 7, 3,
                   2, 6, 5, 2, 5, 1, 1, 5, 4, 1, 4, 0, 3, 7, 6, 3, 6, 2};
  for (int i = 0; i < n; ++i) {
    const float x = x0 + (x1 - x0) * unitRand();
    const float y = y0 + (y1 - y0) * unitRand();
    const float s = 0.7f + 0.8f * unitRand();
    int q = rand() % 65;
    if (q != 0 && q != 3) q = rand() % 2 + 1;
    const bool shapeB = (rand() & 1) != 0;
    addCluster(*f, x, y, 0.0f, s, q, shapeB);
  }
  upload(*f);
  grass().fields.push_back(std::move(f));
  return grass().fields.back().get();
}

int grassInit() {
  GrassState& g = grass();
  // The program compiles at the first draw that wants it: the offline screen comes up sooner.
  g.program.Release();
  g.programTried = false;
  srand(4909);
  g.fields.clear();
  grassBuildField(70, 10.0f, 10.0f);
  grassBuildField(70, 10.0f, 10.0f);
  grassBuildField(500, 8.087909f, 99.673264f);
  grassBuildField(830, 13.441232f, 165.646210f);
  g.texture = ddsLoadTexture("terrain\\grass\\grassB.dds", GL_TEXTURE_2D, 0);
  if (GLEW_ARB_occlusion_query && !g.haveQueries) {
    glGenQueriesARB(128, g.queries);
    g.haveQueries = true;
  }
  return 1;
}

void grassFree() {
  GrassState& g = grass();
  g.fields.clear();
  g.program.Release();
  g.programTried = false;
  if (g.texture >= 0) piReleaseTexture(g.texture);
  g.texture = -1;
  if (g.haveQueries && GLEW_ARB_occlusion_query) glDeleteQueriesARB(128, g.queries);
  g.haveQueries = false;
  // The holders belong to the object store; only this module's records of them go.
  g.pending.clear();
  g.boxes.clear();
  g.quads.clear();
  g.fitted.clear();
  g.occlusionTurn = false;
}

bool grassUsesProgram() { return grass().program.IsLoaded(); }

int grassGetFieldCount() { return int(grass().fields.size()); }

const tagGRASSFIELD* grassGetField(int i) {
  return (i >= 0 && size_t(i) < grass().fields.size()) ? grass().fields[size_t(i)].get() : nullptr;
}

void grassSetVisible(int on) { grass().visible = on != 0; }

int grassFormatStats(char* text, size_t size) {
  if (text == nullptr || size == 0) return 0;
  int n = snprintf(text, size, "GRASS: %d blades, %d triangles", grass().blades, 2 * grass().blades);
  return n < 0 ? 0 : std::min(n, int(size) - 1);
}

// ---- holders ---------------------------------------------------------------------------------

namespace {

const uint32_t kHolderCandidate = 0x80000000u;  // second flags: marked as grass in the world data
const uint32_t kHolder = 0x4000u;               // second flags: a grass holder
const uint32_t kFullMatrix = 0x40000000u;       // second flags: place through the whole matrix

// A field point (x, y) carried into the world by the holder's placement.
void placePoint(const OBJECT* holder, float x, float y, float* wx, float* wy) {
  const piMATRIX& m = holder->matrix;
  if (holder->flags2 & kFullMatrix) {
    const float z = holder->centre[2];
    *wx = x * m.m[0][0] + y * m.m[1][0] + z * m.m[2][0] + m.m[3][0];
    *wy = x * m.m[0][1] + y * m.m[1][1] + z * m.m[2][1] + m.m[3][1];
  } else {
    *wx = x + m.m[3][0];
    *wy = y + m.m[3][1];
  }
}

// The ground's z (render space, down positive) under a world point; 0 off the loaded terrain.
float groundZ(float x, float y) {
  float height = 0.0f;
  trnGetGroundHeight(x, y, &height);
  return -height;
}

void fit(OBJECT* holder, int field) {
  GrassState& g = grass();
  const tagGRASSFIELD& f = *g.fields[size_t(field)];
  std::vector<float> box(24);
  for (int k = 0; k < 8; ++k) {
    float wx = 0, wy = 0;
    placePoint(holder, f.box[3 * k], f.box[3 * k + 1], &wx, &wy);
    box[3 * k] = f.box[3 * k];
    box[3 * k + 1] = f.box[3 * k + 1];
    box[3 * k + 2] = f.box[3 * k + 2] + groundZ(wx, wy) - 0.0254f;
  }
  std::vector<float> quads(f.quads.size() * 12);
  for (size_t c = 0; c < f.centres.size() / 3; ++c) {
    float wx = 0, wy = 0;
    placePoint(holder, f.centres[3 * c], f.centres[3 * c + 1], &wx, &wy);
    const float ground = groundZ(wx, wy);
    for (size_t q = 3 * c; q < 3 * c + 3 && q < f.quads.size(); ++q)
      for (int k = 0; k < 12; ++k) quads[12 * q + size_t(k)] = f.quads[q].corners[k] + (k % 3 == 2 ? ground : 0.0f);
  }
  g.boxes[holder] = std::move(box);
  g.quads[holder] = std::move(quads);
  g.fitted.emplace(field, holder);
}

}  // namespace

void grassAddObject(OBJECT* root) {
  GrassState& g = grass();
  if (g.fields.empty() || root == nullptr) return;
  OBJECT* o = root;
  int depth = 0;
  while (o != nullptr && (o->flags & (OBJECT_DOF | OBJECT_LOD | OBJECT_GROUP)) && depth++ < 64) o = o->child;
  if (o == nullptr || (o->flags & (OBJECT_DOF | OBJECT_LOD | OBJECT_GROUP))) return;
  if (!(o->flags2 & kHolderCandidate) || o->layer <= 0) return;
  obStoreObject(o);
  o->flags2 |= kHolder;
  g.pending.insert(o);
}

void grassUpdate() {
  GrassState& g = grass();
  if (g.pending.empty() || gameloopPeriodTicks[GAMELOOP_PERIOD_100] == 0) return;
  OBJECT* holder = *g.pending.begin();
  g.pending.erase(g.pending.begin());
  if (!obIsObject(holder)) return;
  const int number = holder->layer;
  holder->layer = 0;  // from here on: the holder's visible flag
  if (number <= 0 || size_t(number) > g.fields.size()) {
    // No such field: the object goes back to ordinary drawing.
    holder->flags2 &= ~kHolder;
    obActivateObject(holder);
    return;
  }
  fit(holder, number - 1);
}

void grassRemoveObject(OBJECT* object) {
  GrassState& g = grass();
  if (g.pending.erase(object)) return;
  g.quads.erase(object);
  for (auto it = g.fitted.begin(); it != g.fitted.end(); ++it)
    if (it->second == object) {
      g.fitted.erase(it);
      break;
    }
  g.boxes.erase(object);
}

int grassHolderCount(int* pending) {
  if (pending) *pending = int(grass().pending.size());
  return int(grass().fitted.size());
}

const std::vector<float>* grassGetFittedQuads(OBJECT* holder) {
  auto it = grass().quads.find(holder);
  return it == grass().quads.end() ? nullptr : &it->second;
}

// A point brought into a holder's space through the rigid inverse of its matrix.
static void toHolder(const piMATRIX& m, const float p[3], float out[4]) {
  const float d[3] = {p[0] - m.m[3][0], p[1] - m.m[3][1], p[2] - m.m[3][2]};
  for (int c = 0; c < 3; ++c) out[c] = d[0] * m.m[c][0] + d[1] * m.m[c][1] + d[2] * m.m[c][2];
  out[3] = 1.0f;
}

// The program's light values for one holder: ambient, the sun (else the moon) and the flash.
static void setLights(CQX3Shader& program, const OBJECT* holder) {
  static piLIGHT* sun = nullptr;
  static piLIGHT* moon = nullptr;
  static piLIGHT* flash = nullptr;
  if (!sun) sun = obLightFind("sun");
  if (!moon) moon = obLightFind("moon");
  if (!flash) flash = obLightFind("fxmuzzle");
  const piRGBA a = piGetAmbient();
  program.SetParameter4f("ambient", float(a & 0xFF) / 255.0f, float((a >> 8) & 0xFF) / 255.0f,
                         float((a >> 16) & 0xFF) / 255.0f, 1.0f);
  const piLIGHT* sky = (sun && (sun->flags & 1)) ? sun : (moon && (moon->flags & 1)) ? moon : nullptr;
  float pos[4] = {0, 0, 0, 1}, colour[4] = {0, 0, 0, 1};
  if (sky) {
    // The negated direction, as a point in the holder's space.
    const float towards[3] = {-sky->light.direction[0], -sky->light.direction[1], -sky->light.direction[2]};
    toHolder(holder->matrix, towards, pos);
    for (int c = 0; c < 3; ++c) colour[c] = sky->light.diffuse[c];
  }
  program.SetParameter4f("sunpos", pos[0], pos[1], pos[2], pos[3]);
  program.SetParameter4f("suncolor", colour[0], colour[1], colour[2], colour[3]);
  float gun[4] = {0, 0, 0, 1}, gunColour[4] = {0, 0, 0, 1};
  if (flash && (flash->flags & 1)) {
    toHolder(holder->matrix, flash->light.position, gun);
    for (int c = 0; c < 3; ++c) gunColour[c] = flash->light.diffuse[c];
  }
  program.SetParameter4f("gunpos", gun[0], gun[1], gun[2], gun[3]);
  program.SetParameter4f("guncolor", gunColour[0], gunColour[1], gunColour[2], gunColour[3]);
}

// The occlusion pass: each holder in view is visible when the eye stands inside its field's
// rectangle, else when any sample of its fitted box passes the depth test (one query a holder, at
// most 128 a pass; holders beyond that, or without queries, count as visible).
static void occlusionPass() {
  GrassState& g = grass();
  piSetTexture(-1, 0);
  static const uint32_t kStates[] = {PI_RS_COLORWRITEMASK, PI_RS_LIGHTING, PI_RS_ZWRITEENABLE, PI_RS_CULLMODE};
  uint32_t saved[4];
  for (int i = 0; i < 4; ++i) {
    saved[i] = piGetRenderState(kStates[i]);
    piSetRenderState(kStates[i], 0);
  }
  const bool queries = g.haveQueries && g.occlusion && GLEW_ARB_occlusion_query;
  const float* eye = obGetEyePosition();
  std::vector<OBJECT*> asked;
  for (auto& entry : g.fitted) {
    OBJECT* h = entry.second;
    h->layer = 0;
    if ((h->flags & OBJECT_SKIPDRAWING) || !(h->flags & OBJECT_VISIBLE) || !frustumTestObject(h)) continue;
    auto box = g.boxes.find(h);
    if (!queries || asked.size() >= 128 || box == g.boxes.end()) {
      h->layer = 1;
      continue;
    }
    const tagGRASSFIELD& f = *g.fields[size_t(entry.first)];
    float local[4] = {0, 0, 0, 1};
    if (eye) toHolder(h->matrix, eye, local);
    // Box corner 4 is the low x, low y corner and corner 2 the high one.
    if (eye && local[0] >= f.box[12] && local[0] <= f.box[6] && local[1] >= f.box[13] && local[1] <= f.box[7]) {
      h->layer = 1;
      continue;
    }
    piSetWorldMatrix(&h->matrix);
    const unsigned query = g.queries[asked.size()];
    ogl::VertexPointer(3, GL_FLOAT, 0, box->second.data());
    glBeginQueryARB(GL_SAMPLES_PASSED_ARB, query);
    ogl::DrawElements(GL_TRIANGLES, int(f.boxIndices.size()), GL_UNSIGNED_SHORT, f.boxIndices.data());
    glEndQueryARB(GL_SAMPLES_PASSED_ARB);
    asked.push_back(h);
  }
  g.queriesIssued = int(asked.size());
  if (!asked.empty()) {
    // A result still not ready after ten polls is read anyway (the read waits for it).
    GLuint available = 0;
    for (int i = 0; i < 10 && !available; ++i) glGetQueryObjectuivARB(g.queries[0], GL_QUERY_RESULT_AVAILABLE_ARB, &available);
    for (size_t i = 0; i < asked.size(); ++i) {
      GLuint samples = 0;
      glGetQueryObjectuivARB(g.queries[i], GL_QUERY_RESULT_ARB, &samples);
      asked[i]->layer = samples != 0 ? 1 : 0;
    }
  }
  for (int i = 0; i < 4; ++i) piSetRenderState(kStates[i], saved[i]);
}

void grassSetOcclusion(int on) { grass().occlusion = on != 0; }
int grassGetQueriesIssued() { return grass().queriesIssued; }
bool grassHolderVisible(const OBJECT* holder) { return holder != nullptr && holder->layer != 0; }

int grassDraw() {
  GrassState& g = grass();
  if (!g.visible || g.fields.empty() || g.fitted.empty()) return 1;
  const piMATRIX world = *piGetWorldMatrix();
  g.occlusionTurn = !g.occlusionTurn;
  if (g.occlusionTurn) occlusionPass();
  static const uint32_t kStates[] = {137, 27, 22, 15, 24, 25};
  uint32_t saved[6];
  for (int i = 0; i < 6; ++i) saved[i] = piGetRenderState(kStates[i]);
  const bool wanted = cfgGetBoolDefault("app.grassshader", false);
  if (wanted && !g.programTried) {
    g.programTried = true;
    g.program.Load("grass_v.cg", CQX3Shader::VERTEX);
    if (!g.program.IsLoaded()) cfgSetBool("app.grassshader", false);
  }
  const bool program = wanted && g.program.IsLoaded();
  piSetTexture(g.texture, 0);
  if (program) {
    piSetRenderState(137, 0);
  } else {
    // Fixed function: lit by the scene's lights with the "grass" material.
    piSetRenderState(137, 1);
    if (g.material == -2) g.material = piFindMaterial("grass");
    if (g.material < 0 || !piSetMaterial(g.material)) piSetDefaultMaterial();
  }
  piSetRenderState(27, 0);
  piSetRenderState(22, 0);
  piSetRenderState(15, 1);
  piSetRenderState(25, 0x206);
  piSetRenderState(24, 84);
  if (program) {
    const float t = float(gameloopTime) / 1000.0f;
    const float s = std::sin(0.01f * t);
    g.program.SetParameter4f("periods", t, 0.5f * (0.2f + 0.8f * (s * s * std::cos(0.3f * t) + 1.0f) / 2.0f) + 1.0f,
                             0.0f, 0.0f);
    g.program.Bind();
  }
  for (auto& entry : g.fitted) {
    OBJECT* h = entry.second;
    auto q = g.quads.find(h);
    if (!h->layer || q == g.quads.end() || q->second.empty()) continue;
    const tagGRASSFIELD& f = *g.fields[size_t(entry.first)];
    piSetWorldMatrix(&h->matrix);
    const int vertices = int(f.quads.size()) * 4;
    if (!program) {
      piDrawArrays(GL_QUADS, q->second.data(), f.normals.data(), f.texCoords.data(), nullptr, nullptr, 0, vertices, 0);
      continue;
    }
    setLights(g.program, h);
    g.program.SetModelViewProjMatrix("modelviewproj");
    // Through the client-state cache, which the objects drawn next rely on.
    ogl::VertexPointer(3, GL_FLOAT, 0, q->second.data());
    ogl::NormalPointer(GL_FLOAT, 0, f.normals.data());
    ogl::TexCoordPointer(GL_TEXTURE1, 1, GL_FLOAT, 0, f.sway.data());
    ogl::TexCoordPointer(GL_TEXTURE0, 2, GL_FLOAT, 0, f.texCoords.data());
    ogl::DrawArrays(GL_QUADS, 0, vertices);
  }
  if (program) g.program.Unbind();
  for (int i = 0; i < 6; ++i) piSetRenderState(kStates[i], saved[i]);
  piSetWorldMatrix(&world);
  return 1;
}
