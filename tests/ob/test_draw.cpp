// The draw passes under a real GL context: the order of passes and hooks with the cockpit's own
// projection, and a loaded model drawn in front of the camera.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "modelgen/fltwriter.h"
#include "ob/ob.h"
#include "ob/obinternal.h"
#include "ob/sceneservice.h"
#include "ogl/ogl_fixture.h"
#include "rn/rn.h"
#include "support/data_dir.h"
#include "support/texfixture.h"

using namespace modelgen;

namespace {

std::vector<std::string> events;

// A 2 x 2 24-bit BMP.
const unsigned char kStripe[] = {
    'B', 'M', 70, 0, 0, 0, 0, 0, 0, 0, 54, 0, 0, 0, 40, 0, 0, 0, 2, 0, 0, 0, 2, 0, 0, 0, 1, 0, 24, 0,
    0, 0, 0, 0, 16, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
    255, 0, 0, 0, 255, 0, 0, 0, 0, 0, 255, 255, 255, 255, 0, 0};
piMATRIX cockpitProjection;

void record(const char* what) { events.push_back(what); }

int stopsAtKind = 0;  // the pass whose call before it stops the drawing (0: none)

int hook(int kind, int phase)
{
  events.push_back("hook" + std::to_string(kind) + (phase ? "+" : "-"));
  if (kind == 3 && phase) cockpitProjection = *piGetProjectionMatrix();
  return kind == stopsAtKind && phase ? 0 : 1;
}

// The installed scene service with some entries replaced, for one test; the installed one again
// at its end.
class SceneOverride {
 public:
  SceneOverride() : saved_(&sceneService()), scene_(sceneService()) {}
  ~SceneOverride() { sceneServiceInstall(saved_); }
  SCENE_SERVICE& operator*() { return scene_; }
  void install() { sceneServiceInstall(&scene_); }

 private:
  const SCENE_SERVICE* saved_;
  SCENE_SERVICE scene_;
};

int seen(OBJECT* r)
{
  events.push_back(r->name);
  return 1;  // drawn by nobody: only noted
}

// The model "card": a 2 x 2 square of one colour (r 0xE0, g 0x80, b 0x20), `ahead` units ahead of
// the camera once the file's z is turned into render space.
void loadCard(qx3test::DataDir& data, double ahead, bool reversed = false, const char* name = "card")
{
  FltWriter w;
  w.Header();
  w.ColourPalette({0x2080E0});
  std::vector<FltVertex> vs(4);
  const double corners[4][2] = {{-1, -1}, {1, -1}, {1, 1}, {-1, 1}};
  for (int k = 0; k < 4; k++) {
    vs[size_t(k)].x = corners[k][0];
    vs[size_t(k)].y = corners[k][1];
    vs[size_t(k)].z = -ahead;
    vs[size_t(k)].opcode = 69;
  }
  auto at = w.VertexPalette(vs);
  w.Group(name);
  w.Push();
  w.Object(name);
  FltFace f;
  f.primaryColour = 127;
  if (reversed)
    w.Polygon(f, {at[3], at[2], at[1], at[0]});
  else
    w.Polygon(f, {at[0], at[1], at[2], at[3]});
  w.Pop();
  const std::string file = std::string(name) + ".flt";
  data.write(file, std::string(w.bytes.begin(), w.bytes.end()));
  obMgrLoadModel(file.c_str(), 1);
}

class DrawPasses : public GLTest {
protected:
  void SetUp() override
  {
    GLTest::SetUp();
    if (IsSkipped()) return;
    obStoreInit();
    obDrawInit();
    events.clear();
    // The far culling distance is the fog end, which the sky sets in the running game.
    piSetRenderState(PI_RS_FOGEND, piFloatToDword(1000.0f));
    piSetProjection(piFloatToDword(90.0f), 1.0f, 5000.0f);
    rnCameraReset();
  }
  void TearDown() override
  {
    obSetPassTrace(nullptr);
    for (OBJECT* o : made) obFreeObject(o);
    made.clear();
    GLTest::TearDown();
  }
  OBJECT* noted(const char* name, uint32_t flags2)
  {
    OBJECT* r = obNewObject();
    strcpy(r->name, name);
    r->flags = OBJECT_VISIBLE;
    r->flags2 = 0x200000 | flags2;
    r->preDrawFn = seen;
    made.push_back(r);
    return r;
  }
  std::vector<OBJECT*> made;
};

TEST_F(DrawPasses, PassesRunInOrderAndTheCockpitGetsItsOwnProjection)
{
  noted("world", 0);
  noted("glass", 0x200);
  noted("pit", 0x20);
  noted("pitglass", 0x220);
  SceneOverride scene;
  (*scene).drawPass = hook;
  scene.install();
  stopsAtKind = 0;
  obSetPassTrace(record);
  float nearBefore = piGetNearDistance(), farBefore = piGetFarDistance();
  EXPECT_EQ(obDrawObjects(1), 1);
  const std::vector<std::string> expected = {
      "hook1+", "unsorted", "world", "multitexture", "water", "hook1-", "hook2+", "sorted", "glass",
      "hook2-", "cockpit-projection", "hook3+", "cockpit-unsorted", "pit", "hook3-", "hook4+",
      "cockpit-sorted", "pitglass", "hook4-"};
  std::vector<std::string> calls;
  for (const std::string& e : events)
    if (e != "hook-before" && e != "hook-after") calls.push_back(e);
  EXPECT_EQ(calls, expected);
  // The cockpit drew with near 0.02 and far 500; the stored distances are the world's again.
  piMATRIX world = *piGetProjectionMatrix();
  piSetProjection(piFloatToDword(piGetFieldOfView()), 0.02f, 500.0f);
  for (int i = 0; i < 16; i++) EXPECT_FLOAT_EQ(cockpitProjection.e[i], piGetProjectionMatrix()->e[i]);
  for (int i = 0; i < 16; i++) EXPECT_FLOAT_EQ(world.e[i], cockpitProjection.e[i]);
  EXPECT_FLOAT_EQ(piGetNearDistance(), nearBefore);
  EXPECT_FLOAT_EQ(piGetFarDistance(), farBefore);

  // A hook that stops in its first phase ends the frame's object drawing there.
  events.clear();
  stopsAtKind = 2;
  EXPECT_EQ(obDrawObjects(1), 1);
  calls.clear();
  for (const std::string& e : events)
    if (e != "hook-before" && e != "hook-after") calls.push_back(e);
  EXPECT_EQ(calls, (std::vector<std::string>{"hook1+", "unsorted", "world", "multitexture", "water",
                                             "hook1-", "hook2+"}));
  stopsAtKind = 0;
}

TEST_F(DrawPasses, ALoadedModelInFrontOfTheCameraIsDrawn)
{
  qx3test::DataDir data;
  loadCard(data, 5);
  OBJECT* root = obMgrNewInstance("card");
  ASSERT_NE(root, nullptr);
  // Unlit so that the vertex colour shows, and from both sides.
  obClearFlags(root, OBJECT_DYNALITE);
  obSetFlags(root, OBJECT_NOBACKFACE);

  glClearColor(0, 0, 0, 1);
  piClear(PI_CLEAR_COLOR | PI_CLEAR_DEPTH);
  uint32_t before = pixel(320, 240);
  ASSERT_EQ(obDrawObjects(1), 1);
  glFinish();
  uint32_t centre = pixel(320, 240), corner = pixel(10, 10);
  EXPECT_NE(centre, before);
  EXPECT_NEAR(int(centre & 0xFF), 0xE0, 8);
  EXPECT_NEAR(int((centre >> 8) & 0xFF), 0x80, 8);
  EXPECT_NEAR(int((centre >> 16) & 0xFF), 0x20, 8);
  EXPECT_EQ(corner, before);
  obMgrFreeInstance(root);
  obMgrReset();
}

// The world's records are drawn one-sided: a card whose face is wound away from the eye is not
// drawn unless it is marked to be drawn from both sides, alone or in a batch; a record that draws
// itself draws in the cull state the pass found, and the pass leaves that state as it found it.
TEST_F(DrawPasses, TheWorldsRecordsAreDrawnOneSidedUnlessMarkedTwoSided)
{
  qx3test::DataDir data;
  loadCard(data, 5, false, "card");
  loadCard(data, 5, true, "cardbk");
  static uint32_t cullSeen;
  struct Case {
    const char* model;
    bool twoSided, batched, drawn;
  } const cases[] = {
      {"card", false, false, true},     {"cardbk", false, false, false}, {"cardbk", true, false, true},
      {"card", false, true, true},      {"cardbk", false, true, false},  {"cardbk", true, true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.model) + (c.twoSided ? " two-sided" : "") + (c.batched ? " batched" : ""));
    std::vector<OBJECT*> roots;
    // A batch needs two records: the second card stands beside the first, off the centre.
    for (int i = 0; i < (c.batched ? 2 : 1); i++) {
      OBJECT* root = obMgrNewInstance(c.model);
      ASSERT_NE(root, nullptr);
      obClearFlags(root, OBJECT_DYNALITE);
      if (c.twoSided) obSetFlags(root, OBJECT_NOBACKFACE);
      const float place[3] = {float(i) * 4.0f, 0, 0}, turn[3] = {0, 0, 0};
      obSetTreePosition(root, place, turn);
      roots.push_back(root);
    }
    // A record of its own drawing, seen by the pass: it notes the cull state it is drawn in.
    OBJECT* self = noted("self", 0);
    self->preDrawFn = [](OBJECT*) {
      cullSeen = piGetRenderState(PI_RS_CULLMODE);
      return 1;
    };
    cullSeen = 0xFFFFFFFFu;
    piSetRenderState(PI_RS_CULLMODE, 0);
    glClearColor(0, 0, 0, 1);
    piClear(PI_CLEAR_COLOR | PI_CLEAR_DEPTH);
    ASSERT_EQ(obDrawObjects(1), 1);
    glFinish();
    EXPECT_EQ((pixel(320, 240) & 0xFFFFFF) != 0, c.drawn);
    EXPECT_EQ(cullSeen, 0u);
    EXPECT_EQ(piGetRenderState(PI_RS_CULLMODE), 0u);
    EXPECT_FALSE(glIsEnabled(GL_CULL_FACE));
    for (OBJECT* root : roots) obMgrFreeInstance(root);
    obFreeObject(self);
    made.pop_back();
  }
  obMgrReset();
}

// Small records of one state that follow one another are drawn in one call, and the picture is
// the one they make drawn one by one: each card carried by its own turn and place, lit through its
// normals as the GL lights them (a scaled card's shorter normals included), unlit in its colour.
TEST_F(DrawPasses, SmallRecordsOfOneStateAreDrawnInOneCallAsTheyWouldBeOneByOne)
{
  qx3test::DataDir data;
  loadCard(data, 6);
  std::vector<OBJECT*> cards;
  for (int i = 0; i < 3; i++) {
    OBJECT* root = obMgrNewInstance("card");
    ASSERT_NE(root, nullptr);
    obSetFlags(root, OBJECT_NOBACKFACE);
    const float place[3] = {float(i - 1) * 2.6f, float(i - 1) * 0.5f, 0.0f};
    const float turn[3] = {0.3f * float(i), -0.4f + 0.35f * float(i), 0.2f * float(i - 1)};
    obSetTreePosition(root, place, turn);
    cards.push_back(root);
  }
  // Half again as large: the GL's normals of the card come out shorter.
  auto scale = [](OBJECT* n, auto& self) -> void {
    for (; n; n = n->sibling) {
      if (obIsGeometry(n))
        for (int r = 0; r < 3; r++)
          for (int c = 0; c < 3; c++) n->matrix.m[r][c] *= 1.5f;
      self(n->child, self);
    }
  };
  // A white light from the upper left, set in the view's frame.
  glMatrixMode(GL_MODELVIEW);
  glPushMatrix();
  glLoadIdentity();
  const float direction[4] = {-0.5f, 0.6f, -0.7f, 0.0f}, white[4] = {1, 1, 1, 1};
  glLightfv(GL_LIGHT0, GL_POSITION, direction);
  glLightfv(GL_LIGHT0, GL_DIFFUSE, white);
  glEnable(GL_LIGHT0);
  glPopMatrix();

  struct Picture {
    std::vector<unsigned char> rgb;
    long long draws = 0;
  };
  auto draw = [&](bool batching) {
    obSetDrawBatching(batching);
    glClearColor(0, 0, 0, 1);
    piClear(PI_CLEAR_COLOR | PI_CLEAR_DEPTH);
    long long t0 = 0, d0 = 0, t1 = 0, d1 = 0;
    piGetDrawTotals(&t0, &d0);
    EXPECT_EQ(obDrawObjects(1), 1);
    piGetDrawTotals(&t1, &d1);
    glFinish();
    Picture p;
    p.rgb.resize(640 * 480 * 3);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, 640, 480, GL_RGB, GL_UNSIGNED_BYTE, p.rgb.data());
    p.draws = d1 - d0;
    obSetDrawBatching(1);
    return p;
  };
  for (bool lit : {false, true}) {
    SCOPED_TRACE(lit ? "lit" : "unlit");
    for (OBJECT* root : cards) (lit ? obSetFlags : obClearFlags)(root, OBJECT_LITE | OBJECT_DYNALITE);
    if (lit) scale(cards[2], scale);
    piSetRenderState(PI_RS_LIGHTING, lit ? 1 : 0);
    const Picture apart = draw(false), together = draw(true);
    EXPECT_EQ(apart.draws, 3);
    EXPECT_EQ(together.draws, 1);
    int drawn = 0, differing = 0;
    for (size_t i = 0; i < apart.rgb.size(); i += 3) {
      bool any = false, off = false;
      for (size_t c = 0; c < 3; c++) {
        any = any || apart.rgb[i + c] != 0;
        off = off || std::abs(int(apart.rgb[i + c]) - int(together.rgb[i + c])) > 2;
      }
      drawn += any;
      differing += off;
    }
    EXPECT_GT(drawn, 20000);
    // The cards' edges may fall a pixel either way; their faces may not.
    EXPECT_LT(differing, 60) << "of " << drawn;
    if (lit) {
      // The light shows the cards' turns: the first and last card (the left and right thirds of
      // the picture) are not of one shade.
      auto shade = [&](int from, int to) {
        long sum = 0, n = 0;
        for (size_t i = 0; i < apart.rgb.size(); i += 3) {
          const int x = int(i / 3 % 640);
          if (x < from || x >= to || apart.rgb[i + 1] == 0) continue;
          sum += apart.rgb[i + 1];
          n++;
        }
        return n ? sum / n : 0;
      };
      EXPECT_GT(std::abs(shade(0, 213) - shade(427, 640)), 8);
    }
  }
  glDisable(GL_LIGHT0);
  for (OBJECT* root : cards) obMgrFreeInstance(root);
  obMgrReset();
}

TEST_F(DrawPasses, TexturePaletteEntriesPast64AreIgnored)
{
  qx3test::DataDir data;
  data.write("tex/stripe.bmp", std::string(reinterpret_cast<const char*>(kStripe), sizeof kStripe));
  FltWriter w;
  w.Header();
  for (int i = 0; i < 70; i++) w.TexturePalette("stripe.bmp", i);
  std::vector<FltVertex> vs(3);
  vs[1].x = 1;
  vs[2].y = 1;
  auto at = w.VertexPalette(vs);
  w.Group("many");
  w.Push();
  w.Object("o");
  FltFace f;
  f.texturePattern = 66;  // past the 64 held entries: no texture
  w.Polygon(f, {at[0], at[1], at[2]});
  w.Object("p");
  f.texturePattern = 3;
  w.Polygon(f, {at[0], at[1], at[2]});
  w.Pop();
  data.write("tex/many.flt", std::string(w.bytes.begin(), w.bytes.end()));
  OBJECT* root = fltLoadModel("tex\\many.flt", 1, 1);
  ASSERT_NE(root, nullptr);
  ASSERT_NE(root->child, nullptr);
  EXPECT_EQ(root->child->texture, -1);
  ASSERT_NE(root->child->sibling, nullptr);
  EXPECT_GE(root->child->sibling->texture, 0);
  EXPECT_STREQ(root->child->sibling->textureName, "stripe");
  obFreeTreeNodes(root);
}


// The water's two answers in the scene service: one texture is water, and the water draw notes the
// records it is handed.
int waterTexture = -1;
bool isWater(int texture) { return texture >= 0 && texture == waterTexture; }
void drawWater(OBJECT* r) { events.push_back(std::string("water:") + r->name); }

// Water records (textures with a multitexture layer of type 2 that the water module calls water) go
// to the water pass, which hands them to the water module unless they draw themselves; without the
// water module the same records are multitexture records.
TEST_F(DrawPasses, TheWaterPassHandsWaterRecordsToTheWaterModule)
{
  qx3test::DataDir data;
  data.write("pond.bmp", std::string(reinterpret_cast<const char*>(kStripe), sizeof kStripe));
  data.write("ripple.bmp", std::string(reinterpret_cast<const char*>(kStripe), sizeof kStripe));
  ASSERT_EQ(obAddMultiTexture("pond.bmp", "ripple.bmp", 2, 0.5f, 1.0f, 1.0f), 1);
  MULTITEX_LAYER* table = nullptr;
  int count = 0;
  ASSERT_EQ(obGetMultiTextureTable(&table, &count), 1);
  ASSERT_GE(count, 1);
  waterTexture = table[0].baseTexture;
  ASSERT_EQ(obGetTextureLayerType(waterTexture, nullptr), 2);
  OBJECT* pond = noted("pond", 0);
  pond->preDrawFn = nullptr;
  pond->texture = waterTexture;
  OBJECT* own = noted("own", 0);
  own->texture = waterTexture;
  const struct {
    bool module;
    std::vector<std::string> seen;
  } cases[] = {{true, {"own", "water:pond"}}, {false, {}}};
  SceneOverride scene;
  const SCENE_SERVICE installed = *scene;
  for (const auto& c : cases) {
    (*scene).isWater = c.module ? isWater : [](int) { return false; };
    (*scene).drawWater = c.module ? drawWater : installed.drawWater;
    scene.install();
    events.clear();
    obSetPassTrace(record);
    ASSERT_EQ(obDrawObjects(1), 1);
    obSetPassTrace(nullptr);
    // What the water pass drew, in its order (the multitexture pass draws the rest itself).
    std::vector<std::string> inWater;
    bool inPass = false;
    for (const std::string& e : events) {
      if (e == "water") inPass = true;
      else if (e.rfind("hook", 0) == 0) inPass = false;
      else if (inPass) inWater.push_back(e);
    }
    std::sort(inWater.begin(), inWater.end());
    EXPECT_EQ(inWater, c.seen) << c.module;
  }
  // An immediate draw of a water-textured record lays the water module's bump pass over it.
  (*scene).isWater = isWater;
  (*scene).drawWater = drawWater;
  (*scene).waterBumpBegin = [](OBJECT* r) { events.push_back(std::string("bump:") + r->name); return 1; };
  (*scene).waterBumpEnd = [] { events.push_back("bump end"); return 1; };
  scene.install();
  events.clear();
  pond->flags |= OBJECT_TRIANGLELIST;
  own->flags |= OBJECT_TRIANGLELIST;
  obRenderObject(pond);
  obRenderObject(own);
  EXPECT_EQ(events, (std::vector<std::string>{"bump:pond", "bump end", "bump:own", "bump end"}));
  // The frame's list nodes go back to the pool for the tests that count them.
  obReleaseWaterList();
  obReleaseMultiTextureList();
  pond->texture = own->texture = -1;
  waterTexture = -1;
}

}  // namespace

// A type-2 layer modulates its base in the same pass, every time the record is drawn: the end of a
// layered draw switches the layer's unit off, and the next layered draw switches it on again.
TEST_F(DrawPasses, ALayerModulatesItsBaseAtEveryDraw)
{
  // A fresh layer table: the earlier tests' entries may name texture slots reused here.
  obDrawFree();
  ASSERT_EQ(obDrawInit(), 1);
  qx3test::DataDir data;
  data.write("base.bmp", qx3test::bmp24Solid(4, 4, 200, 200, 200));
  data.write("layer.bmp", qx3test::bmp24Solid(4, 4, 128, 128, 128));
  ASSERT_EQ(obAddMultiTexture("base.bmp", "layer.bmp", 2, 1, 4, 4), 1);
  MULTITEX_LAYER* table = nullptr;
  int count = 0;
  ASSERT_EQ(obGetMultiTextureTable(&table, &count), 1);
  // A ground-like record whose flat triangles fill the view 5 units ahead.
  OBJECT* r = obNewObject();
  made.push_back(r);
  r->flags = OBJECT_VISIBLE | OBJECT_TERRAIN;
  r->texture = table[0].baseTexture;
  piUNIFIED_VERTEX v[6] = {};
  const float corners[6][2] = {{-1, -1}, {1, -1}, {1, 1}, {-1, -1}, {1, 1}, {-1, 1}};
  for (int i = 0; i < 6; ++i) {
    v[i].x = corners[i][0];
    v[i].y = corners[i][1];
    v[i].z = 5;
    v[i].nz = -1;
    v[i].color = 0xFFFFFFFF;
    v[i].u = (corners[i][0] + 1) / 2;
    v[i].v = (corners[i][1] + 1) / 2;
  }
  r->flatVertices = v;
  r->flatCount = 6;
  piSetRenderState(PI_RS_LIGHTING, 0);
  piSetRenderState(PI_RS_CULLMODE, 0);
  for (int draw = 0; draw < 3; ++draw) {
    piClear(PI_CLEAR_COLOR | PI_CLEAR_DEPTH);
    piSetTexture(r->texture, 0);
    obMultiTexBegin(r);
    piDrawPrimitive(4, 3, v, 6);
    obMultiTexEnd(r);
    glFinish();
    // 200 x 128 / 255.
    EXPECT_NEAR(int(pixel(320, 240) & 0xFF), 100, 3) << "draw " << draw;
  }
  r->flatVertices = nullptr;
  r->flatCount = 0;
}

// A bump layer (type 3) draws its base texture on the second unit over the layer's dot product, at
// every draw of the record: the end of a layered draw switches both units off and leaves their
// textures bound, and the next draw switches them on again with the layer's scale on the first.
TEST_F(DrawPasses, ABumpLayerKeepsItsUnitsAtEveryDraw)
{
  obDrawFree();
  ASSERT_EQ(obDrawInit(), 1);
  qx3test::DataDir data;
  data.write("bumpbase.bmp", qx3test::bmp24Solid(4, 4, 200, 200, 200));
  data.write("bump.bmp", qx3test::bmp24Solid(4, 4, 128, 128, 255));
  ASSERT_EQ(obAddMultiTexture("bumpbase.bmp", "bump.bmp", 3, 1, 4, 2), 1);
  MULTITEX_LAYER* table = nullptr;
  int count = 0;
  ASSERT_EQ(obGetMultiTextureTable(&table, &count), 1);
  OBJECT* r = obNewObject();
  made.push_back(r);
  r->flags = OBJECT_VISIBLE;
  r->texture = table[0].baseTexture;
  ASSERT_EQ(obGetTextureLayerType(r->texture, nullptr), 3);
  for (int draw = 0; draw < 3; ++draw) {
    piSetTexture(r->texture, 0);  // the record's own pass
    ASSERT_EQ(obMultiTexSetMatrices(r), 1);
    GLint bound = 0;
    float matrix[16];
    oglActiveTexture(1);
    EXPECT_TRUE(glIsEnabled(GL_TEXTURE_2D)) << "unit 1, draw " << draw;
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
    EXPECT_NE(bound, 0) << "unit 1, draw " << draw;
    oglActiveTexture(0);
    EXPECT_TRUE(glIsEnabled(GL_TEXTURE_2D)) << "unit 0, draw " << draw;
    glGetFloatv(GL_TEXTURE_MATRIX, matrix);
    EXPECT_FLOAT_EQ(matrix[0], 4) << "the layer's scale on unit 0, draw " << draw;
    EXPECT_FLOAT_EQ(matrix[5], 2) << "the layer's scale on unit 0, draw " << draw;
    ASSERT_EQ(obMultiTexReset(r), 1);
  }
}
