// Grass: four patch templates of crossed, textured quads in clusters of three, generated once from
// a fixed seed and kept in GL buffers, drawn over the terrain objects that hold grass.
#include <GL/glew.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "app/cfg.h"
#include "ogl/dds.h"
#include "ogl/pi.h"
#include "ogl/shader.h"
#include "sky/sky.h"

namespace {

struct GrassState {
  std::vector<std::unique_ptr<tagGRASSFIELD>> fields;
  float quadrants[4][4] = {{0, 0, 0.5f, 0.5f}, {0.5f, 0, 1, 0.5f}, {0, 0.5f, 0.5f, 1}, {0.5f, 0.5f, 1, 1}};
  CQX3Shader program;
  int texture = -1;
  bool visible = true;
  int blades = 0;
  unsigned queries[128] = {};
  bool haveQueries = false;
};

GrassState& grass() {
  static GrassState* state = new GrassState;  // lives to the end of the process
  return *state;
}

float unitRand() { return float(rand()) * (1.0f / 2147483648.0f); }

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
  if (cfgGetBoolDefault("app.grassshader", false)) {
    g.program.Release();
    g.program.Load("grass_v.cg", CQX3Shader::VERTEX);
    if (!g.program.IsLoaded()) cfgSetBool("app.grassshader", false);
  }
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
  if (g.texture >= 0) piReleaseTexture(g.texture);
  g.texture = -1;
  if (g.haveQueries && GLEW_ARB_occlusion_query) glDeleteQueriesARB(128, g.queries);
  g.haveQueries = false;
}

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

// No terrain object holds grass until the terrain places holders; nothing to draw until then.
int grassDraw() { return 1; }
