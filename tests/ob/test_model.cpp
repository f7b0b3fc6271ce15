// Models: an OpenFlight fixture converted in loose mode, the compiled file read back, and hostile
// OpenFlight and compiled-model inputs refused with the store left as it was.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "app/core/file.h"
#include "modelgen/fltwriter.h"
#include "modelgen/mdlwriter.h"
#include "ob/ob.h"
#include "ob/obinternal.h"
#include "support/data_dir.h"

using namespace modelgen;

namespace {

std::string bytesOf(const FltWriter& w) { return std::string(w.bytes.begin(), w.bytes.end()); }

// The fixture: group "box" with two objects: "front" (one quad) and "back" (two quads of one
// material, merged into one record).
FltWriter boxModel()
{
  std::vector<FltQuad> quads(5);
  const double front[4][3] = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}};
  const double back1[4][3] = {{0, 0, 1}, {0, 1, 1}, {1, 1, 1}, {1, 0, 1}};
  const double back2[4][3] = {{0, 0, 2}, {0, 1, 2}, {1, 1, 2}, {1, 0, 2}};
  memcpy(quads[0].corners, front, sizeof front);
  memcpy(quads[1].corners, back1, sizeof back1);
  memcpy(quads[2].corners, back2, sizeof back2);
  const double side1[4][3] = {{0, 0, 3}, {0, 1, 3}, {0, 1, 4}, {0, 0, 4}};
  const double side2[4][3] = {{1, 0, 3}, {1, 0, 4}, {1, 1, 4}, {1, 1, 3}};
  memcpy(quads[3].corners, side1, sizeof side1);
  memcpy(quads[4].corners, side2, sizeof side2);
  quads[0].name = "front";
  quads[1].name = quads[2].name = "back";
  for (FltQuad& q : quads) q.material = 0;
  // Two faces of one object: written by hand so that both sit in the same object.
  FltWriter w;
  w.Header();
  w.ColourPalette({0x3366CC});
  const float grey[3] = {0.5f, 0.5f, 0.5f};
  w.Material(0, "boxmat", grey);
  const float red[3] = {0.8f, 0.1f, 0.1f};
  w.Material(1, "sidemat", red);
  std::vector<FltVertex> vs;
  for (const FltQuad& q : quads)
    for (int k = 0; k < 4; k++) {
      FltVertex v;
      v.x = q.corners[k][0];
      v.y = q.corners[k][1];
      v.z = q.corners[k][2];
      v.opcode = 69;
      vs.push_back(v);
    }
  std::vector<int32_t> at = w.VertexPalette(vs);
  w.Group("box");
  w.Push();
  FltFace f;
  f.material = 0;
  f.primaryColour = 127;
  w.Object("front");
  w.Polygon(f, {at[0], at[1], at[2], at[3]});
  w.Object("back");
  w.Push();
  for (int q = 1; q < 3; q++) {
    w.Face(f);
    w.Push();
    w.VertexList({at[4 * q], at[4 * q + 1], at[4 * q + 2], at[4 * q + 3]});
    w.Pop();
  }
  w.Pop();
  // Two faces of different materials: they stay apart on one LOD chain.
  w.Object("side");
  w.Push();
  for (int q = 3; q < 5; q++) {
    FltFace g = f;
    g.material = int16_t(q - 3);
    w.Face(g);
    w.Push();
    w.VertexList({at[4 * q], at[4 * q + 1], at[4 * q + 2], at[4 * q + 3]});
    w.Pop();
  }
  w.Pop();
  w.Pop();
  return w;
}

void expectSameTree(OBJECT* a, OBJECT* b)
{
  for (; a || b; a = a->sibling, b = b->sibling) {
    ASSERT_TRUE(a && b);
    EXPECT_STREQ(a->name, b->name);
    EXPECT_EQ(a->flags, b->flags) << a->name;
    EXPECT_EQ(a->flags2 | OBJECT_POOL, b->flags2 | OBJECT_POOL) << a->name;
    EXPECT_EQ(a->layer, b->layer);
    EXPECT_EQ(a->vertexCount, b->vertexCount) << a->name;
    EXPECT_EQ(a->faceCount, b->faceCount) << a->name;
    if (a->vertexCount == b->vertexCount && a->vertices && b->vertices) {
      EXPECT_EQ(memcmp(a->vertices, b->vertices, 40 * size_t(a->vertexCount)), 0) << a->name;
    }
    if (a->faceCount == b->faceCount && a->indices && b->indices) {
      EXPECT_EQ(memcmp(a->indices, b->indices, 6 * size_t(a->faceCount)), 0) << a->name;
    }
    EXPECT_STREQ(a->materialName, b->materialName);
    for (int k = 0; k < 3; k++) EXPECT_FLOAT_EQ(a->centre[k], b->centre[k]);
    ASSERT_EQ(!a->lodNext, !b->lodNext);
    if (a->lodNext) expectSameTree(a->lodNext, b->lodNext);
    if (a->child || b->child) expectSameTree(a->child, b->child);
  }
}

TEST(Models, AnOpenFlightModelIsCompiledAndInstantiated)
{
  obStoreInit();
  qx3test::DataDir data;
  data.write("models/box.flt", bytesOf(boxModel()));
  obMgrLoadModel("models\\box.flt", 1);
  EXPECT_TRUE(std::filesystem::exists(data.path() + "/models/box.mdl"));
  OBJECT* root = obMgrNewInstance("models/box");
  ASSERT_NE(root, nullptr);
  EXPECT_EQ(obFindObject("box"), root);
  EXPECT_EQ((root->flags & OBJECT_NOTOBJECT), OBJECT_GROUP);
  EXPECT_EQ(obMgrGetModelKind(root->instance), 0);
  EXPECT_STREQ(obMgrGetModelName(root->instance), "box");
  EXPECT_EQ(obMgrInstanceCount("box"), 1);

  OBJECT* front = root->child;
  ASSERT_NE(front, nullptr);
  EXPECT_STREQ(front->name, "front");
  // The quad became (P0, P2, P1), (P0, P3, P2); welding keeps P0, P2, P1, P3.
  ASSERT_EQ(front->faceCount, 2);
  ASSERT_EQ(front->vertexCount, 4);
  const uint16_t expected[6] = {0, 1, 2, 0, 3, 1};
  EXPECT_EQ(memcmp(front->indices, expected, sizeof expected), 0);
  EXPECT_FLOAT_EQ(front->vertices[1].x, 1);
  EXPECT_FLOAT_EQ(front->vertices[1].y, 1);
  EXPECT_EQ(front->vertices[0].color & 0xFFFFFF, 0x3366CCu);  // the palette's full shade, r lowest
  EXPECT_TRUE(front->flags2 & OBJECT_POOL);
  EXPECT_TRUE(piIsMaterialValid(front->materialId));
  EXPECT_STREQ(front->materialName, "boxmat");

  OBJECT* back = front->sibling;
  ASSERT_NE(back, nullptr);
  EXPECT_STREQ(back->name, "back");
  EXPECT_EQ(back->faceCount, 4);  // two faces of one object merged
  EXPECT_EQ(back->lodNext, nullptr);
  EXPECT_TRUE(back->flags & OBJECT_TRIANGLELIST);
  OBJECT* side = back->sibling;
  ASSERT_NE(side, nullptr);
  ASSERT_NE(side->lodNext, nullptr);
  EXPECT_TRUE(side->lodNext->flags & OBJECT_ATTACHED);
  EXPECT_STRNE(side->materialName, side->lodNext->materialName);
  EXPECT_EQ(obFindObject("side"), side);  // never the attached alternative

  // The source read directly equals the compiled model.
  OBJECT* direct = fltLoadModel("models\\box.flt", 1.0f, 1);
  ASSERT_NE(direct, nullptr);
  expectSameTree(direct, root);
  obFreeTreeNodes(direct);

  // Loaded again: the compiled file is newer, so it is read as it is and gives the same tree.
  obMgrLoadModel("models\\box.flt", 1);
  OBJECT* second = obMgrNewInstance("box");
  ASSERT_NE(second, nullptr);
  expectSameTree(root, second);
  obMgrFreeInstance(second);
  obMgrFreeInstance(root);
  EXPECT_EQ(obFindObject("box"), nullptr);
  obMgrReset();
}

// Callers name a new instance's root by searching for the model's name right after asking for
// it: whatever else of that name is already in the lists, the search finds the new root.
TEST(Models, ANameSearchRightAfterANewInstanceFindsItsRoot)
{
  const struct {
    const char* what;
    int loadNow;
    std::function<std::vector<OBJECT*>()> before;  // the records of that name made first
  } cases[] = {
      {"no other", 1, [] { return std::vector<OBJECT*>{}; }},
      {"an earlier instance", 1, [] { return std::vector<OBJECT*>{obMgrNewInstance("box")}; }},
      {"the source tree read directly", 1,
       [] { return std::vector<OBJECT*>{fltLoadModel("models\\box.flt", 1.0f, 1)}; }},
      {"an earlier instance hidden and stored", 1,
       [] {
         OBJECT* earlier = obMgrNewInstance("box");
         obHideTree(earlier);
         obStoreObject(earlier);
         return std::vector<OBJECT*>{earlier};
       }},
      {"instances of the model before it was registered again", 1,
       [] {
         std::vector<OBJECT*> earlier{obMgrNewInstance("box"), obMgrNewInstance("box")};
         obMgrLoadModel("models\\box.flt", 1);
         return earlier;
       }},
      {"an earlier instance of a model loaded on first use", 0,
       [] { return std::vector<OBJECT*>{obMgrNewInstance("box")}; }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    obStoreInit();
    qx3test::DataDir data;
    data.write("models/box.flt", bytesOf(boxModel()));
    obMgrLoadModel("models\\box.flt", c.loadNow);
    std::vector<OBJECT*> earlier = c.before();
    for (OBJECT* e : earlier) ASSERT_NE(e, nullptr);
    OBJECT* root = obMgrNewInstance("box");
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(obFindObject("box"), root);
    EXPECT_EQ(obFirstTopmost(), root);
    obMgrFreeInstance(root);
    for (OBJECT* e : earlier) {
      if (e->instance) obMgrFreeInstance(e);
      else obFreeTreeNodes(e);
    }
    EXPECT_EQ(obFindObject("box"), nullptr);
    obMgrReset();
  }
}

// A model instance released through the deferred queue ends at once: its model no longer counts
// it, and the records freed over the following frames leave nothing behind.
TEST(Models, ADeferredReleaseEndsTheInstance)
{
  obStoreInit();
  qx3test::DataDir data;
  data.write("models/box.flt", bytesOf(boxModel()));
  obMgrLoadModel("models\\box.flt", 1);
  OBJECT* first = obMgrNewInstance("box");
  OBJECT* second = obMgrNewInstance("box");
  ASSERT_NE(first, nullptr);
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(obMgrInstanceCount("box"), 2);
  EXPECT_EQ(obDeleteDeferred(first), 1);
  EXPECT_EQ(obMgrInstanceCount("box"), 1);
  obFlushDeferred();
  EXPECT_EQ(obDeferredCount(), 0);
  obMgrFreeInstance(second);
  EXPECT_EQ(obMgrInstanceCount("box"), 0);
  obMgrReset();
}

TEST(Models, UnknownNamesAndMissingFilesGiveNoInstance)
{
  qx3test::DataDir data;
  EXPECT_EQ(obMgrNewInstance("nothing"), nullptr);
  obMgrLoadModel("models\\absent.flt", 1);
  EXPECT_EQ(obMgrNewInstance("absent"), nullptr);
  EXPECT_EQ(obMgrInstanceCount("absent"), -1);
}

// Hostile OpenFlight files: each is refused and leaves no record behind.
TEST(Models, HostileOpenFlightFilesAreRefused)
{
  obStoreInit();
  qx3test::DataDir data;
  auto base = [] {
    FltWriter w;
    w.Header();
    return w;
  };
  auto quad = [](FltWriter& w) {
    std::vector<FltVertex> vs(4);
    vs[1].x = vs[2].x = 1;
    vs[2].y = vs[3].y = 1;
    return w.VertexPalette(vs);
  };
  struct Case {
    const char* name;
    std::function<void(FltWriter&)> build;
  } cases[] = {
      {"short record", [](FltWriter& w) { w.Raw({0, 2, 0, 2}); }},
      {"record past the end", [](FltWriter& w) { w.Raw({0, 2, 0, 200, 'h', 'o'}); }},
      {"group named Default", [](FltWriter& w) { w.Group("Default"); }},
      {"first group not the file name", [](FltWriter& w) { w.Group("other"); }},
      {"negative material palette index",
       [](FltWriter& w) {
         const float c[3] = {1, 1, 1};
         w.Material(-1, "neg", c);
       }},
      {"material palette index 64",
       [](FltWriter& w) {
         const float c[3] = {1, 1, 1};
         w.Material(64, "big", c);
       }},
      {"face outside an object",
       [](FltWriter& w) {
         w.Group("bad");
         w.Push();
         w.Face(FltFace());
       }},
      {"too many pushes",
       [](FltWriter& w) {
         w.Group("bad");
         for (int i = 0; i < 32; i++) w.Push();
       }},
      {"pop without push", [](FltWriter& w) { w.Pop(); }},
      {"vertex palette past the end", [](FltWriter& w) { w.Raw({0, 67, 0, 8, 0x7F, 0, 0, 0}); }},
      {"solid face with two vertices",
       [&](FltWriter& w) {
         auto at = quad(w);
         w.Group("bad");
         w.Push();
         w.Object("o");
         w.Polygon(FltFace(), {at[0], at[1]});
       }},
  };
  OBJECT* anchor = nullptr;
  int before = obGetMainList(&anchor);
  for (const Case& c : cases) {
    FltWriter w = base();
    c.build(w);
    data.write("models/bad.flt", bytesOf(w));
    EXPECT_EQ(fltLoadModel("models\\bad.flt", 1, 1), nullptr) << c.name;
    EXPECT_STRNE(fltLastError(), "") << c.name;
    EXPECT_EQ(obGetMainList(&anchor), before) << c.name;
  }
  // A long file name needs a long ID on its first group.
  FltWriter longName = base();
  longName.Group("longnam");
  data.write("models/longname1.flt", bytesOf(longName));
  EXPECT_EQ(fltLoadModel("models\\longname1.flt", 1, 1), nullptr);
  longName.LongId("longname1");
  data.write("models/longname1.flt", bytesOf(longName));
  OBJECT* ok = fltLoadModel("models\\longname1.flt", 1, 1);
  ASSERT_NE(ok, nullptr);
  EXPECT_STREQ(ok->name, "longname1");
  obFreeTreeNodes(ok);
}

TEST(Models, AVertexListEntryPastThePaletteEndsThatFacesList)
{
  obStoreInit();
  qx3test::DataDir data;
  FltWriter w;
  w.Header();
  std::vector<FltVertex> vs(3);
  vs[1].x = 1;
  vs[2].y = 1;
  auto at = w.VertexPalette(vs);
  w.Group("cut");
  w.Push();
  w.Object("o");
  // Four entries, the last far past the palette: a triangle remains.
  w.Polygon(FltFace(), {at[0], at[1], at[2], 100000});
  w.Object("p");
  // Only two entries inside the palette: the face is dropped, the file still loads.
  w.Polygon(FltFace(), {at[0], 100000, at[1], at[2]});
  w.Pop();
  data.write("cut.flt", bytesOf(w));
  OBJECT* root = fltLoadModel("cut.flt", 1, 1);
  ASSERT_NE(root, nullptr);
  ASSERT_NE(root->child, nullptr);
  EXPECT_EQ(root->child->faceCount, 1);
  EXPECT_EQ(root->child->sibling, nullptr);
  obFreeTreeNodes(root);
}

// Hostile compiled models: every count and offset is checked against the file.
TEST(Models, HostileCompiledModelsAreRefused)
{
  obStoreInit();
  obMgrSetGpuBuffers(0);
  qx3test::DataDir data;
  MdlNode mesh = MdlTriangle("tri", "lod1");
  MdlNode root;
  root.name = "m";
  root.flags = OBJECT_GROUP;
  root.children = {mesh, mesh};
  MdlWriter good;
  good.File({"mdlmat"}, root);

  auto load = [&](const std::vector<uint8_t>& bytes) {
    data.write("m.mdl", std::string(bytes.begin(), bytes.end()));
    PoolModel model;
    bool ok = obMgrReadMdl(&model, "m.mdl");
    if (ok) {
      EXPECT_NE(model.root, nullptr);
    }
    obMgrFreeNodes(model.root);
    return ok;
  };
  ASSERT_TRUE(load(good.bytes));

  auto setLength = [](std::vector<uint8_t>& b) {
    uint32_t n = uint32_t(b.size());
    memcpy(&b[6], &n, 4);
  };
  const size_t nodes = 14 + 632 + 4;  // header, one material, the buffer count
  struct Case {
    const char* name;
    std::function<void(std::vector<uint8_t>&)> spoil;
  } cases[] = {
      {"truncated", [](std::vector<uint8_t>& b) { b.erase(b.end() - 10, b.end()); }},
      {"wrong version", [](std::vector<uint8_t>& b) { b[4] = 0; }},
      {"length field", [](std::vector<uint8_t>& b) { b[6] ^= 1; }},
      {"material count", [](std::vector<uint8_t>& b) { memset(&b[10], 0x7F, 4); }},
      {"buffer count",
       [&](std::vector<uint8_t>& b) { memset(&b[nodes - 4], 0x7F, 4); }},
      {"node length", [&](std::vector<uint8_t>& b) { memset(&b[nodes], 0x7F, 4); }},
      {"node length below its header", [&](std::vector<uint8_t>& b) { b[nodes] = 8, b[nodes + 1] = 0; }},
      {"index past the vertices",
       [&](std::vector<uint8_t>& b) {
         size_t child = nodes + b[nodes];  // the first mesh follows the root record
         size_t indexAt = child + 260 + 3 * 40;
         b[indexAt] = 9;
       }},
      {"range format past its stride",
       [&](std::vector<uint8_t>& b) {
         size_t child = nodes + b[nodes];
         size_t rangeAt = child + 260 + 3 * 40 + 3 * 2;  // after the vertices and indices
         b[rangeAt] = 0x4F;  // colours and a second texture set besides the 32 bytes
       }},
      {"range format with the extra attribute",
       [&](std::vector<uint8_t>& b) {
         size_t child = nodes + b[nodes];
         b[child + 260 + 3 * 40 + 3 * 2] = 0x8B;
       }},
      {"geometry offset inside the header",
       [&](std::vector<uint8_t>& b) {
         size_t child = nodes + b[nodes];
         b[child + 60] = 8;
       }},
  };
  for (const Case& c : cases) {
    std::vector<uint8_t> bytes = good.bytes;
    c.spoil(bytes);
    if (std::string(c.name) != "length field" && std::string(c.name) != "truncated" &&
        std::string(c.name) != "wrong version")
      setLength(bytes);
    EXPECT_FALSE(load(bytes)) << c.name;
  }
  obMgrSetGpuBuffers(1);
}

TEST(Materials, RegistrationKeepsTheFirstDefinition)
{
  qx3test::DataDir data;
  data.write("materials.xml",
             "<MATERIALS><MATERIAL><MATNAME>paint</MATNAME><DIFFUSE>1 0.5</DIFFUSE></MATERIAL>"
             "<MATERIAL><MATNAME>paint</MATNAME><DIFFUSE>0 0 1 1</DIFFUSE></MATERIAL>"
             "<MATERIAL><MATNAME>foliagex</MATNAME></MATERIAL></MATERIALS>");
  EXPECT_EQ(obLoadMaterials(), 1);
  int index = piFindMaterial("paint");
  ASSERT_GE(index, 0);
  MATERIAL* table = nullptr;
  piGetMaterials(&table);
  EXPECT_FLOAT_EQ(table[index].diffuse[0], 1);
  EXPECT_FLOAT_EQ(table[index].diffuse[1], 0.5f);
  EXPECT_FLOAT_EQ(table[index].diffuse[2], 0);
  EXPECT_EQ(table[index].texture, -1);
  MATERIAL again = {};
  strcpy(again.name, "paint");
  again.diffuse[2] = 1;
  EXPECT_EQ(obRegisterMaterial(&again), 1);
  EXPECT_FLOAT_EQ(again.diffuse[0], 1);  // the table's entry came back
  EXPECT_GE(piFindMaterial("foliagex"), 0);
}

}  // namespace

// A tree nested deeper than the compiled-model reader takes is not compiled at all (it would lose
// records); a shallower one is.
TEST(Models, TreesNestedTooDeeplyAreNotCompiled)
{
  obStoreInit();
  qx3test::DataDir data;
  for (int count : {10, 5000}) {
    OBJECT* root = obNewKindObject(OBJECT_GROUP);
    root->flags = OBJECT_GROUP;
    snprintf(root->name, sizeof root->name, "deep");
    OBJECT* last = nullptr;
    for (int i = 0; i < count; ++i) {
      OBJECT* o = obNewKindObject(OBJECT_GROUP);
      o->flags = OBJECT_GROUP;
      if (last) last->sibling = o;
      else root->child = o;
      last = o;
    }
    PoolModel model;
    model.name = "deep" + std::to_string(count);
    EXPECT_EQ(obMgrWriteMdl(&model, root, {}), count < 4096) << count;
    EXPECT_EQ(std::filesystem::exists(data.path() + "/" + model.name + ".mdl"), count < 4096) << count;
    obFreeTreeNodes(root);
  }
}

namespace {

// The signed volume of a loaded model's drawn triangles (hidden hit geometry left out) and their
// count. Summed over closed shapes, the signed volumes of the triangles are positive exactly when
// they wind counter-clockwise seen from outside, wherever the shapes lie.
double drawnVolume(OBJECT* root, int* triangles)
{
  double volume = 0;
  *triangles = 0;
  std::function<void(OBJECT*)> walk = [&](OBJECT* o) {
    for (; o; o = o->sibling) {
      for (OBJECT* l = o; l; l = l->lodNext) {
        if (l != o && l->child) walk(l->child);
        if (!(l->flags & OBJECT_INDEXED) || !l->indices || !l->vertices || (l->flags2 & 0x4000)) continue;
        for (int f = 0; f < l->faceCount; ++f) {
          const piUNIFIED_VERTEX& a = l->vertices[l->indices[3 * f]];
          const piUNIFIED_VERTEX& b = l->vertices[l->indices[3 * f + 1]];
          const piUNIFIED_VERTEX& c = l->vertices[l->indices[3 * f + 2]];
          volume += (double(a.x) * (double(b.y) * c.z - double(b.z) * c.y) -
                     double(a.y) * (double(b.x) * c.z - double(b.z) * c.x) +
                     double(a.z) * (double(b.x) * c.y - double(b.y) * c.x)) / 6;
          ++*triangles;
        }
      }
      if (o->child) walk(o->child);
    }
  };
  walk(root);
  return volume;
}

// Each model of the list loads from the demo data with drawn triangles that enclose a positive
// volume: they face outward.
// `wholeCount`, when given, is how many triangles each model draws.
void expectFacingOutward(const std::vector<const char*>& paths, int wholeCount = 0)
{
  obStoreInit();
  qx3test::LooseDemoData demo;
  for (const char* path : paths) {
    OBJECT* root = fltLoadModel(path, 1, 1);
    ASSERT_NE(root, nullptr) << path;
    int triangles = 0;
    const double volume = drawnVolume(root, &triangles);
    EXPECT_GT(triangles, 0) << path;
    if (wholeCount > 0) {
      EXPECT_EQ(triangles, wholeCount) << path;
    }
    EXPECT_GT(volume, 0) << path << ": " << triangles << " drawn triangles";
    obFreeTreeNodes(root);
  }
}

}  // namespace

// The demo vehicles' drawn parts (closed boxes) load as triangles wound counter-clockwise seen
// from outside in the model's own frame, as the buildings' do: where culling is on (the own
// vehicle seen from outside) a player sees their outer faces, not the far side's inner ones.
// The hidden hit geometry is not drawn and keeps its own turn.
TEST(Models, TheDemoVehiclesDrawnPartsFaceOutward)
{
  expectFacingOutward({"vehicles\\ground\\tank\\panzerwagen.flt", "vehicles\\ground\\tank\\warden.flt",
                       "vehicles\\ground\\tank\\tankgun.flt", "vehicles\\ground\\truck\\lorry.flt",
                       "vehicles\\ground\\gun\\fieldgun.flt", "vehicles\\air\\fighter\\falke.flt",
                       "vehicles\\sea\\boat\\launch.flt", "models\\aagun.flt"});
}

// The rounds in flight (the tracer, bullet, shell and grenade boxes) and the debris box face
// outward as the vehicles do: culled, a round or a piece of debris shows its near faces. (The
// muzzle flash's crossed quads and the spent case are drawn from both sides.) Each box loads whole,
// its six faces as twelve triangles.
TEST(Models, TheDemoRoundsAndDebrisFaceOutward)
{
  expectFacingOutward({"models\\tracker.flt", "models\\bullet1.flt", "models\\shell1.flt",
                       "models\\grenade1.flt", "models\\debris2.flt"},
                      12);
}

// An object's faces written one after another, each closing the object's level behind it: the
// pieces merge at every such close, and a face after a close still joins the object. Each quad
// lies in its own plane z = its number, so the planes found in the tree name the quads kept.
TEST(Models, FacesAfterAnObjectsPiecesMergedAreKept)
{
  const struct {
    const char* what;
    std::vector<int16_t> materials;  // one quad of each, in order
  } cases[] = {
      {"three quads of one material", {0, 0, 0}},
      {"a second material between", {0, 1, 0}},
      {"two materials, each twice", {0, 1, 1, 0, 1}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    obStoreInit();
    qx3test::DataDir data;
    FltWriter w;
    w.Header();
    const float grey[3] = {0.5f, 0.5f, 0.5f}, red[3] = {0.8f, 0.1f, 0.1f};
    w.Material(0, "boxmat", grey);
    w.Material(1, "sidemat", red);
    std::vector<FltVertex> vs;
    for (size_t q = 0; q < c.materials.size(); q++)
      for (int k = 0; k < 4; k++) {
        FltVertex v;
        v.x = k == 1 || k == 2;
        v.y = k >= 2;
        v.z = double(q);
        v.opcode = 69;
        vs.push_back(v);
      }
    std::vector<int32_t> at = w.VertexPalette(vs);
    w.Group("pieces");
    w.Push();
    w.Object("plate");
    for (size_t q = 0; q < c.materials.size(); q++) {
      FltFace f;
      f.material = c.materials[q];
      w.Polygon(f, {at[4 * q], at[4 * q + 1], at[4 * q + 2], at[4 * q + 3]});
    }
    w.Pop();
    data.write("models/pieces.flt", bytesOf(w));
    OBJECT* root = fltLoadModel("models\\pieces.flt", 1, 1);
    ASSERT_NE(root, nullptr) << fltLastError();
    int faces = 0;
    std::set<float> planes;
    std::function<void(OBJECT*)> walk = [&](OBJECT* o) {
      for (; o; o = o->sibling)
        for (OBJECT* l = o; l; l = l->lodNext) {
          faces += l->faceCount;
          for (int i = 0; l->vertices && i < l->vertexCount; i++) planes.insert(l->vertices[i].z);
          if (l->child) walk(l->child);
        }
    };
    walk(root);
    EXPECT_EQ(faces, int(2 * c.materials.size()));
    EXPECT_EQ(planes.size(), c.materials.size());
    obFreeTreeNodes(root);
  }
}
