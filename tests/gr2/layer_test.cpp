// The animated-model layer over files written by the project's own writer into a loose data folder.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "app/core/file.h"
#include "platform/animkit/curve.h"
#include "platform/animkit/grannyfile.h"
#include "fp/fpdata.h"
#include "gr2/gr2model.h"

using namespace gr2;

namespace {

uint32_t fakeMs = 0;
uint32_t fakeClock() { return fakeMs; }

// A soldier: two bones, one rigid three-vertex mesh, and a one-second animation that moves the
// second bone from x = 0 to x = 2.
struct LayerTree {
  FileInfo Info{};
  Model Models[2]{};
  Model* ModelPtrs[2];
  Skeleton Skel{};
  Skeleton* SkelPtrs[1];
  Bone Bones[2]{};
  VertexPNT Verts[3]{};
  VertexData VData{};
  Int16Element Idx[3] = {{0}, {1}, {2}};
  Int32Element Wide[3] = {{0}, {1}, {2}};
  TriTopology Topo{};
  BoneBinding Binding{};
  Mesh TheMesh{};
  Mesh* MeshPtrs[1];
  ModelMeshBinding MeshBinding{};
  Animation Anim{};
  Animation* AnimPtrs[1];
  TrackGroup Group{};
  TrackGroup* GroupPtrs[1];
  TransformTrack Track{};
  CurveDataDaK32fC32f PosData{};
  float Knots[2] = {0, 1};
  float Controls[6] = {0, 0, 0, 2, 0, 0};

  explicit LayerTree(bool withAnimation) {
    for (int i = 0; i < 2; ++i) {
      Bones[i].Transform.Orientation[3] = 1;
      for (int k = 0; k < 4; ++k) Bones[i].InverseWorldTransform[k * 5] = 1;
    }
    Bones[0].Name = "root";
    Bones[0].ParentIndex = -1;
    Bones[1].Name = "spine";
    Bones[1].ParentIndex = 0;
    Bones[1].Transform.Flags = 1;
    Bones[1].Transform.Position[1] = 1;
    Skel.Name = "soldier";
    Skel.Bones = {2, Bones};
    SkelPtrs[0] = &Skel;
    for (int i = 0; i < 3; ++i) {
      Verts[i].Position[i] = 1;
      Verts[i].Normal[2] = 1;
    }
    VData.Vertices = {VertexPNTType(), 3, Verts};
    Topo.Indices16 = {3, Idx};
    Binding.BoneName = "root";
    TheMesh.Name = "Body";
    TheMesh.PrimaryVertexData = &VData;
    TheMesh.PrimaryTopology = &Topo;
    TheMesh.BoneBindings = {1, &Binding};
    MeshPtrs[0] = &TheMesh;
    MeshBinding.Mesh = &TheMesh;
    for (int i = 0; i < 2; ++i) {
      Models[i].Name = i ? "second" : "first";
      Models[i].Skeleton = &Skel;
      ModelPtrs[i] = &Models[i];
    }
    Models[0].MeshBindings = {1, &MeshBinding};
    Info.Models = {2, ModelPtrs};
    Info.Skeletons = {1, SkelPtrs};
    Info.Meshes = {1, MeshPtrs};
    if (withAnimation) {
      MakeDaK32fC32fInPlace(&Track.PositionCurve, &PosData, 2, 1, 3, Knots, Controls);
      Track.Name = "spine";
      Group.Name = "soldier";
      Group.TransformTracks = {1, &Track};
      GroupPtrs[0] = &Group;
      Anim.Name = "walk";
      Anim.Duration = 1;
      Anim.TimeStep = 1;
      Anim.TrackGroups = {1, GroupPtrs};
      AnimPtrs[0] = &Anim;
      Info.Animations = {1, AnimPtrs};
    }
  }
};

class LayerTest : public ::testing::Test {
 protected:
  static std::string dir;
  static void SetUpTestSuite() {
    // A fresh folder of its own: a name made of the process id can meet a folder left by an
    // earlier process of the same id (or one of another process namespace sharing the folder).
    std::string pattern = (std::filesystem::temp_directory_path() / "gr2layer-XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr) << pattern;
    dir = pattern;
    std::filesystem::create_directories(dir + "/gr2Data");
    write("soldier", LayerTree(false));
    // 30 and 31 images (maps of a colour texture, so no texture is made for them).
    for (int n : {30, 31}) {
      LayerTree t(false);
      static std::vector<Texture> maps(31);
      static std::vector<Texture*> list(31);
      static TextureImage image{};
      for (int i = 0; i < 31; ++i) {
        maps[size_t(i)] = Texture{};
        maps[size_t(i)].FromFileName = "maps\\uniform_normal.tga";
        maps[size_t(i)].Images = {1, &image};
        list[size_t(i)] = &maps[size_t(i)];
      }
      t.Info.Textures = {n, list.data()};
      write(n == 30 ? "textures30" : "textures31", t);
    }
    write("walk", LayerTree(true));
    // Triangle corners naming no vertex of the three: past the end in 16 bits, and in 32 bits one
    // that a cut to 16 bits would have turned into a vertex (65536 + 1).
    {
      LayerTree past(false);
      past.Idx[2].Int16 = 3;
      write("cornerpast", past);
      LayerTree wide(false);
      wide.Topo.Indices16 = {};
      wide.Topo.Indices = {3, wide.Wide};
      write("cornerwide32", wide);
      wide.Wide[1].Int32 = 65537;
      write("cornerwide", wide);
      wide.Wide[1].Int32 = -1;
      write("cornernegative", wide);
    }
    std::ofstream evt(dir + "/gr2Data/walk.evt");
    evt << "1 0.5 leftfoot\n\n3 0.75 a_name_that_is_much_longer_than_thirty_one_chars\n";
    std::ofstream many(dir + "/gr2Data/many.evt");
    for (int i = 0; i < 52; ++i) many << i << " 0.1 e" << i << "\n";
    std::filesystem::copy_file(dir + "/gr2Data/walk.gr2", dir + "/gr2Data/many.gr2");
    std::filesystem::create_directories(dir + "/gr2Data/TPS/animations");
    std::filesystem::copy_file(dir + "/gr2Data/walk.gr2", dir + "/gr2Data/TPS/animations/legs.gr2");
    text("legs.txt", "# legs only\nanim legs.gr2 1\n0 0\n1 1\nend\nanim missing 1\nend\n");
    text("comments.txt", "# nothing here\n\n");
    text("badanim.txt", "anim\n");
    text("baddata.txt", "anim legs 1\nzero one\nend\n");
    text("unended.txt", "anim legs 1\n0 0\n");
    fileSetSourceMode(FILE_SOURCE_LOOSE);
    fileSetDataPrefix((dir + "/").c_str());
    gr2SetClockSource(fakeClock);
    gr2Init();
  }
  static void TearDownTestSuite() {
    gr2Shutdown();
    gr2SetClockSource(nullptr);
    std::error_code ec;
    if (!dir.empty()) std::filesystem::remove_all(dir, ec);
  }
  static void text(const char* name, const char* body) { std::ofstream(dir + "/gr2Data/" + name) << body; }
  static void write(const char* name, const LayerTree& t) {
    auto image = WriteFile(FileInfoType(), &t.Info, WriteOptions{});
    ASSERT_FALSE(image.empty());
    std::ofstream(dir + "/gr2Data/" + name + ".gr2", std::ios::binary)
        .write(reinterpret_cast<const char*>(image.data()), std::streamsize(image.size()));
  }
};
std::string LayerTest::dir;

TEST_F(LayerTest, ModelIndexComesFromSuffixOrArgument) {
  struct Case {
    const char* name;
    int index;
    const char* expected;
  } cases[] = {{"soldier", -1, "first"},  {"soldier@1", -1, "second"}, {"soldier@1", 0, "first"},
               {"soldier@-3", -1, "first"}, {"soldier@2", -1, nullptr}, {"nosuchfile", -1, nullptr}};
  for (const Case& c : cases) {
    int bones = -1;
    gr2Model* m = gr2LoadModel(c.name, nullptr, &bones, 1, c.index);
    if (!c.expected) {
      EXPECT_EQ(m, nullptr) << c.name;
      continue;
    }
    ASSERT_NE(m, nullptr) << c.name;
    EXPECT_STREQ(m->model->Name, c.expected) << c.name;
    EXPECT_EQ(bones, 2);
    EXPECT_EQ(m->drawFlag, 1);
    gr2ReleaseModel(m);
  }
}

// More than 30 textures refuse the model (logged, no stop); 30 load. The bone count of a preload
// comes first either way.
TEST_F(LayerTest, TextureCountIsCapped) {
  int bones = 0;
  EXPECT_EQ(gr2LoadModel("textures31", nullptr, &bones, 1, -1), nullptr);
  EXPECT_EQ(bones, 2);
  gr2Model* m = gr2LoadModel("textures30", nullptr, nullptr, 1, -1);
  ASSERT_NE(m, nullptr);
  int count = 0;
  const int* handles = gr2GetModelTextures(m, &count);
  ASSERT_NE(handles, nullptr);
  EXPECT_EQ(count, 30);
  EXPECT_EQ(handles[29], -1);  // a map has no handle of its own
  gr2ReleaseModel(m);
}

TEST_F(LayerTest, PreloadGivesBoneCountOnlyAndPoolIsReused) {
  int bones = 0;
  const int pooled = gr2FreeModelCount();
  EXPECT_EQ(gr2LoadModel("soldier", nullptr, &bones, 0, -1), nullptr);
  EXPECT_EQ(bones, 2);
  EXPECT_EQ(gr2FreeModelCount(), pooled);
  gr2Model* a = gr2LoadModel("soldier", nullptr, nullptr, 1, -1);
  ASSERT_NE(a, nullptr);
  const int held = gr2FreeModelCount();
  gr2ReleaseModel(a);
  // (A released record is not read here: the sanitized build keeps it unreadable until the pool
  // hands it out again.)
  EXPECT_EQ(gr2FreeModelCount(), held + 1);
  gr2Model* b = gr2LoadModel("soldier", nullptr, nullptr, 1, -1);
  EXPECT_EQ(a, b);  // the most recently released record comes back
  gr2ReleaseModel(b);
}

// Releasing the files empties the cache: a file changed on disk is read anew, while the pooled
// records and the shared pose stay as they were.
TEST_F(LayerTest, ReleasedFilesAreReadAgainWhileTheLayerStaysSetUp) {
  std::filesystem::copy_file(dir + "/gr2Data/soldier.gr2", dir + "/gr2Data/swapped.gr2");
  gr2ReleaseModel(gr2LoadModel("swapped", nullptr, nullptr, 1, 0));
  const gr2::FileInfo* before = gr2ReadFile("swapped", 1);
  ASSERT_NE(before, nullptr);
  EXPECT_EQ(before->Animations.Count, 0);
  std::filesystem::copy_file(dir + "/gr2Data/walk.gr2", dir + "/gr2Data/swapped.gr2",
                             std::filesystem::copy_options::overwrite_existing);
  EXPECT_EQ(gr2ReadFile("swapped", 1), before);  // still the cached file
  const int pooled = gr2FreeModelCount();
  gr2::LocalPose* pose = gr2SharedLocalPose();
  gr2ReleaseFiles();
  const gr2::FileInfo* after = gr2ReadFile("swapped", 1);
  ASSERT_NE(after, nullptr);
  EXPECT_GT(after->Animations.Count, 0);
  EXPECT_EQ(gr2ReadFile("swapped", 1), after);
  EXPECT_EQ(gr2FreeModelCount(), pooled);
  EXPECT_EQ(gr2SharedLocalPose(), pose);
  gr2Model* m = gr2LoadModel("soldier", nullptr, nullptr, 1, 0);
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(gr2FreeModelCount(), pooled - 1);  // a pooled record is used again
  gr2ReleaseModel(m);
}

TEST_F(LayerTest, MeshIsCopiedAndMatchedIgnoringCase) {
  gr2Model* m = gr2LoadModel("soldier", nullptr, nullptr, 1, 0);
  ASSERT_NE(m, nullptr);
  ASSERT_EQ(m->meshCount, 1);
  const gr2Mesh& mesh = m->meshes[0];
  EXPECT_EQ(mesh.rigid, 1);
  ASSERT_EQ(mesh.indices.size(), 3u);
  EXPECT_EQ(mesh.indices[2], 2);
  ASSERT_EQ(mesh.vertices.size(), 3u);
  EXPECT_FLOAT_EQ(mesh.vertices[1].Position[1], 1.0f);
  EXPECT_FLOAT_EQ(mesh.vertices[1].Normal[2], 1.0f);
  EXPECT_EQ(gr2IsMeshVisible(m, "BODY"), 1);
  gr2SetMeshVisible(m, "body", 0);
  EXPECT_EQ(gr2IsMeshVisible(m, "Body"), 0);
  EXPECT_EQ(gr2IsMeshVisible(m, "legs"), 0);
  EXPECT_EQ(gr2IsMeshVisibleByIndex(m, 5), 0);
  gr2ReleaseModel(m);
}

// A mesh whose triangles name a vertex it does not have is refused at load (logged), with the
// model: its draw would hand the driver indices past the vertex array.
TEST_F(LayerTest, AMeshWhoseCornersNameNoVertexIsRefused) {
  for (const char* name : {"cornerpast", "cornerwide", "cornernegative"})
    EXPECT_EQ(gr2LoadModel(name, nullptr, nullptr, 1, 0), nullptr) << name;
  gr2Model* good = gr2LoadModel("cornerwide32", nullptr, nullptr, 1, 0);
  ASSERT_NE(good, nullptr);
  ASSERT_EQ(good->meshes[0].indices.size(), 3u);
  EXPECT_EQ(good->meshes[0].indices[1], 1);
  gr2ReleaseModel(good);
}

TEST_F(LayerTest, EventFileIsReadAndCollected) {
  gr2Animation* a = gr2LoadAnimation("walk", 1);
  ASSERT_NE(a, nullptr);
  ASSERT_NE(a->events[0], nullptr);
  EXPECT_EQ(a->events[0]->id, 1);
  EXPECT_FLOAT_EQ(a->events[0]->time, 0.5f);
  EXPECT_STREQ(a->events[0]->name, "leftfoot");
  EXPECT_EQ(a->events[1]->id, 0);  // an empty line
  EXPECT_STREQ(a->events[1]->name, "");
  EXPECT_EQ(std::strlen(a->events[2]->name), 31u);
  EXPECT_EQ(a->events[3], nullptr);

  gr2Animation* many = gr2LoadAnimation("many", 1);
  ASSERT_NE(many, nullptr);
  EXPECT_STREQ(many->events[49]->name, "e49");

  gr2Model* m = gr2LoadModel("soldier", nullptr, nullptr, 1, 0);
  gr2Control* c = gr2PlayAnimation(m, many);
  ASSERT_NE(c, nullptr);
  gr2CollectAnimationEvents(c);
  EXPECT_EQ(m->eventCount, 50);
  EXPECT_EQ(gr2GetEventId(m, 49), 49);
  EXPECT_EQ(gr2GetEventId(m, 50), -1);
  EXPECT_EQ(gr2GetEventName(m, 50), nullptr);
  gr2ReleaseControl(c);
  gr2ReleaseModel(m);
  gr2FreeAnimation(a);
  gr2FreeAnimation(many);
  EXPECT_EQ(gr2LoadAnimation("nosuchanimation", 1), nullptr);
}

// The walk's events (0.5 id 1, 0 id 0 from the empty line, 0.75 id 3) fire as the clock passes
// them, across the loop's wrap, and in reverse order when the control plays backwards.
std::vector<int> firedEvents;
TEST_F(LayerTest, EventsFireAcrossTheLoopWrapAndBackwards) {
  gr2Animation* a = gr2LoadAnimation("walk", 1);
  gr2Model* m = gr2LoadModel("soldier", nullptr, nullptr, 1, 0);
  ASSERT_NE(a, nullptr);
  ASSERT_NE(m, nullptr);
  firedEvents.clear();
  gr2SetEventCallback(m, nullptr, [](void*, gr2Model* model, int i) { firedEvents.push_back(gr2GetEventId(model, i)); });
  fakeMs = 20000;
  gr2Control* c = gr2PlayAnimation(m, a);
  ASSERT_NE(c, nullptr);
  auto step = [&](uint32_t ms) {
    gr2UpdateModel(m, 1);
    gr2CollectAnimationEvents(c);
    fakeMs += ms;
    gr2UpdateModel(m, 0);
  };
  step(600);
  EXPECT_EQ(firedEvents, (std::vector<int>{1}));
  step(500);  // 0.6 to 0.1 of the second loop
  EXPECT_EQ(firedEvents, (std::vector<int>{1, 0, 3}));
  gr2ControlSetSpeed(c, -1);
  step(200);  // 0.1 back to 0.9 of the loop before
  EXPECT_EQ(firedEvents, (std::vector<int>{1, 0, 3, 0}));
  step(300);  // 0.9 back to 0.6
  EXPECT_EQ(firedEvents, (std::vector<int>{1, 0, 3, 0, 3}));
  gr2ReleaseControl(c);
  gr2ReleaseModel(m);
  gr2FreeAnimation(a);
}

TEST_F(LayerTest, ControlSamplesEasesAndReturnsToPool) {
  gr2Animation* a = gr2LoadAnimation("walk", 1);
  gr2Model* m = gr2LoadModel("soldier", nullptr, nullptr, 1, 0);
  ASSERT_NE(a, nullptr);
  ASSERT_NE(m, nullptr);
  fakeMs = 10000;
  gr2Control* c = gr2PlayAnimation(m, a);
  ASSERT_NE(c, nullptr);
  // A quarter of the way in the bone has moved half a unit along x, on top of its rest place.
  m->modelClock = 10.25f;
  gr2BuildModelPose(m);
  const float* spine = GetWorldPose4x4(m->worldPose, 1);
  EXPECT_NEAR(spine[12], 0.5f, 1e-4f);
  EXPECT_NEAR(spine[13], 0.0f, 1e-4f);  // the track replaces the rest position
  // Looping for ever: never complete. One loop: complete past its end.
  EXPECT_EQ(gr2IsControlComplete(c), 0);
  gr2ControlSetLoopCount(c, 1);
  m->modelClock = 11.5f;
  gr2BuildModelPose(m);
  EXPECT_EQ(gr2IsControlComplete(c), 1);

  // Without an ease-out the kit control goes at once; with one it fades out, the record back
  // in the pool immediately either way.
  const int pooled = gr2FreeControlCount();
  gr2ReleaseControl(c);
  EXPECT_EQ(gr2FreeControlCount(), pooled + 1);
  EXPECT_TRUE(m->instance->Controls.empty());
  gr2Control* d = gr2PlayAnimation(m, a);
  EXPECT_EQ(d, c);
  gr2ControlSetEaseOutDuration(d, 0.3f);
  gr2::Control* kit = d->control;
  SetModelClock(m->instance, 10.0f);
  gr2ReleaseControl(d);
  ASSERT_EQ(m->instance->Controls.size(), 1u);
  SetModelClock(m->instance, 10.15f);
  EXPECT_NEAR(GetControlEaseCurveMultiplier(kit), 0.5f, 1e-4f);
  SetModelClock(m->instance, 10.31f);
  FreeCompletedModelControls(m->instance);
  EXPECT_TRUE(m->instance->Controls.empty());
  gr2ReleaseModel(m);
  gr2FreeAnimation(a);
  fakeMs = 0;
}

TEST_F(LayerTest, NullControlIsAFatalStop) {
  // Each stop runs in a fresh start of this test alone: a child forked from the whole run would
  // carry every earlier test's heap into the leak check at its exit, which then takes most of the
  // suite's time on a small machine.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(gr2ReleaseControl(nullptr), ::testing::ExitedWithCode(1), "");
  EXPECT_EXIT(gr2ControlSetSpeed(nullptr, 1), ::testing::ExitedWithCode(1), "");
}

TEST_F(LayerTest, HeadingTurnsAtTheSnapRateTheShortWay) {
  gr2Model* m = gr2LoadModel("soldier", nullptr, nullptr, 1, 0);
  ASSERT_NE(m, nullptr);
  fpTPSParams.fireSnapUpTime = 0.5f;  // 90 degrees a second
  fakeMs = 1000;
  gr2UpdateModel(m, 1);
  gr2SetModelHeading(m, 180);  // target 270 is -90 the short way
  fakeMs = 1500;
  gr2UpdateModel(m, 1);
  EXPECT_DOUBLE_EQ(m->currentAngles[2], -45.0);
  fakeMs = 2500;
  gr2UpdateModel(m, 1);
  EXPECT_DOUBLE_EQ(m->currentAngles[2], -90.0);
  float t[16];
  gr2GetModelTransform(m, t);
  EXPECT_NEAR(t[1], -1.0f, 1e-5f);  // rotation about z by -90 degrees
  // No turning time: the angle is reached at once.
  fpTPSParams.fireSnapUpTime = 0;
  gr2SetModelBend(m, 30);
  gr2UpdateModel(m, 1);
  EXPECT_DOUBLE_EQ(m->currentAngles[1], 30.0);
  gr2ReleaseModel(m);
  fakeMs = 0;
}

TEST_F(LayerTest, AttachmentFollowsTheParentBoneAndRefusesMissingBones) {
  gr2Model* parent = gr2LoadModel("soldier", nullptr, nullptr, 1, 0);
  gr2Model* child = gr2LoadModel("soldier", nullptr, nullptr, 1, 0);
  ASSERT_TRUE(parent && child);
  const float at[3] = {10, 20, 30};
  gr2SetModelPosition(parent, at);
  gr2SetModelPosition(child, at);  // ignored while attached
  EXPECT_EQ(gr2AttachModel(child, "root", parent, "nosuchbone"), 0);
  EXPECT_EQ(gr2AttachModel(child, "root", nullptr, "spine"), 0);
  EXPECT_EQ(gr2AttachModel(nullptr, "root", parent, "spine"), 0);
  EXPECT_EQ(child->parent, nullptr);
  ASSERT_EQ(gr2AttachModel(child, "root", parent, "spine"), 1);
  gr2UpdateModel(parent, 1);
  gr2UpdateModel(child, 1);
  float m[16];
  ASSERT_EQ(gr2GetBonePosition(child, "root", m), 1);
  EXPECT_FLOAT_EQ(m[12], 10);
  EXPECT_FLOAT_EQ(m[13], 21);  // the parent's spine sits one unit up
  EXPECT_FLOAT_EQ(m[14], 30);
  EXPECT_EQ(gr2GetBonePosition(child, "nosuchbone", m), 0);
  EXPECT_EQ(gr2GetBoneMatrix(child, 7, m), 0);
  gr2ReleaseModel(child);
  gr2ReleaseModel(parent);
}

// A bone read as if the model stood unplaced: its own placement (or, attached, its parent's)
// taken back out of the pose of the last update. The query updates nothing: no event fires again
// and the pose stays as the update left it. By index the kit's matrices come as by name.
TEST_F(LayerTest, BonesReadUnplacedWithoutAnUpdate) {
  gr2Animation* a = gr2LoadAnimation("walk", 1);
  gr2Model* parent = gr2LoadModel("soldier", nullptr, nullptr, 1, 0);
  gr2Model* child = gr2LoadModel("soldier", nullptr, nullptr, 1, 0);
  ASSERT_TRUE(a && parent && child);
  firedEvents.clear();
  gr2SetEventCallback(parent, nullptr, [](void*, gr2Model* model, int i) { firedEvents.push_back(gr2GetEventId(model, i)); });
  fakeMs = 30000;
  gr2Control* c = gr2PlayAnimation(parent, a);
  ASSERT_NE(c, nullptr);
  const float at[3] = {10, 20, 30};
  float turn[16] = {0, 1, 0, 0, -1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};  // a quarter turn about z
  gr2SetModelRotation(parent, turn);
  gr2SetModelPosition(parent, at);
  gr2UpdateModel(parent, 1);
  gr2CollectAnimationEvents(c);
  fakeMs += 600;
  gr2UpdateModel(parent, 0);  // the event at 0.5 s fires once
  ASSERT_EQ(firedEvents.size(), 1u);
  float placed[16], unplaced[16];
  ASSERT_EQ(gr2GetBonePosition(parent, "spine", placed), 1);
  for (int i = 0; i < 4; ++i) ASSERT_EQ(gr2GetBonePositionUnplaced(parent, "spine", unplaced), 1);
  EXPECT_EQ(firedEvents.size(), 1u) << "a query fired events";
  float again[16];
  ASSERT_EQ(gr2GetBonePosition(parent, "spine", again), 1);
  for (int i = 0; i < 16; ++i) EXPECT_FLOAT_EQ(again[i], placed[i]) << i;
  // The walk has moved the spine to 1.2 units along x by 0.6 s.
  EXPECT_NEAR(unplaced[12], 1.2f, 1e-4f);
  EXPECT_NEAR(unplaced[13], 0.0f, 1e-4f);
  EXPECT_NEAR(unplaced[14], 0.0f, 1e-4f);
  EXPECT_NEAR(placed[12], 10.0f, 1e-4f);  // turned: x goes to y
  EXPECT_NEAR(placed[13], 20 + 1.2f, 1e-4f);
  EXPECT_NEAR(placed[14], 30.0f, 1e-4f);
  // Attached to the parent's spine: the parent's placement is taken out.
  ASSERT_EQ(gr2AttachModel(child, "root", parent, "spine"), 1);
  gr2UpdateModel(child, 1);
  ASSERT_EQ(gr2GetBonePositionUnplaced(child, "root", unplaced), 1);
  EXPECT_NEAR(unplaced[12], 1.2f, 1e-4f);
  EXPECT_NEAR(unplaced[13], 0.0f, 1e-4f);
  // Without a placement it is the placed bone; a missing bone gives nothing.
  gr2Model* loose = gr2LoadModel("soldier", nullptr, nullptr, 1, 0);
  gr2UpdateModel(loose, 1);
  ASSERT_EQ(gr2GetBonePositionUnplaced(loose, "spine", unplaced), 1);
  EXPECT_NEAR(unplaced[13], 1.0f, 1e-4f);
  EXPECT_EQ(gr2GetBonePositionUnplaced(loose, "nosuchbone", unplaced), 0);
  // By index as by name; past the skeleton nothing.
  EXPECT_EQ(gr2GetBoneTransform(parent, 1), gr2GetBoneTransform(parent, "spine"));
  EXPECT_EQ(gr2GetBoneComposite(parent, 1), gr2GetBoneComposite(parent, "spine"));
  EXPECT_NE(gr2GetBoneTransform(parent, 1), nullptr);
  for (int bone : {-1, 2, 250}) {
    EXPECT_EQ(gr2GetBoneTransform(parent, bone), nullptr) << bone;
    EXPECT_EQ(gr2GetBoneComposite(parent, bone), nullptr) << bone;
  }
  gr2ReleaseControl(c);
  for (gr2Model* m : {loose, child, parent}) gr2ReleaseModel(m);
  gr2FreeAnimation(a);
  fakeMs = 0;
}

TEST_F(LayerTest, RayHitsBoneBoxesAsASegment) {
  gr2Model* m = gr2LoadModel("soldier", nullptr, nullptr, 1, 0);
  ASSERT_NE(m, nullptr);
  gr2UpdateModel(m, 1);
  // The fixture's bone box of "root" is empty; give it a unit box round the origin.
  auto* binding = const_cast<gr2::BoneBinding*>(&m->meshes[0].mesh->BoneBindings.Items[0]);
  const gr2::BoneBinding saved = *binding;
  for (int i = 0; i < 3; ++i) {
    binding->OBBMin[i] = -1;
    binding->OBBMax[i] = 1;
  }
  struct Case {
    float origin[3], direction[3];
    int hit;
    float x;
  } cases[] = {{{-5, 0, 0}, {10, 0, 0}, 1, -1},  // crosses the box
               {{-5, 0, 0}, {2, 0, 0}, 0, 0},    // ends before it
               {{5, 0, 0}, {10, 0, 0}, 0, 0},    // points away
               {{-5, 3, 0}, {10, 0, 0}, 0, 0}};  // passes beside it
  for (const Case& c : cases) {
    int bone = -1;
    float point[3] = {};
    EXPECT_EQ(gr2RayHitBones(m, c.origin, c.direction, &bone, point), c.hit);
    if (c.hit) {
      EXPECT_EQ(bone, 0);
      EXPECT_NEAR(point[0], c.x, 1e-4f);
    }
  }
  *binding = saved;
  gr2ReleaseModel(m);
}

TEST_F(LayerTest, BlendFilesAreReadOrRefusedWithALogLine) {
  gr2BlendedAnimation* b = gr2LoadBlendedAnimation("legs.blend", 2);
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(b->animationCount, 1);  // the block whose file is missing leaves no entry
  ASSERT_NE(b->animations[0], nullptr);
  EXPECT_EQ(b->animations[0]->baseLoop, 1);
  EXPECT_FLOAT_EQ(b->animations[0]->trackMask->Weights[0], 0.0f);  // masked out
  EXPECT_FLOAT_EQ(b->animations[0]->trackMask->Weights[1], 1.0f);  // the default
  EXPECT_FLOAT_EQ(gr2GetBlendDuration(b), 1.0f);
  gr2FreeBlendedAnimation(b);
  for (const char* bad : {"comments", "badanim", "baddata", "unended", "nosuchblend"})
    EXPECT_EQ(gr2LoadBlendedAnimation(bad, 2), nullptr) << bad;
}

TEST_F(LayerTest, BlendSlotsPlayRestartStopAndExpire) {
  gr2BlendedAnimation* b = gr2LoadBlendedAnimation("legs", 2);
  gr2Model* m = gr2LoadModel("soldier", nullptr, nullptr, 1, 0);
  ASSERT_TRUE(b && m);
  fakeMs = 1000;
  EXPECT_EQ(gr2PlayBlendedAnimation(m, b, 0.5f, 0.25f, 0), 1);
  EXPECT_EQ(gr2PlayBlendedAnimation(m, b, 0.5f, 0.25f, 0), 1);  // a second copy
  EXPECT_EQ(m->playingBlends[1], b);
  EXPECT_EQ(gr2PlayBlendedAnimation(m, b, 0.5f, 0.25f, 1), 1);  // re-eases, no third copy
  EXPECT_EQ(m->playingBlends[2], nullptr);
  EXPECT_FLOAT_EQ(gr2GetBlendProgress(m, b), 0.0f);
  fakeMs = 1250;
  gr2UpdateModel(m, 1);
  EXPECT_NEAR(gr2GetBlendProgress(m, b), 0.25f, 1e-4f);
  // The second copy's eases went to the first slot (the first active one of that blend), so the
  // second has no ease-out and goes at once, while the held first slot survives.
  gr2HoldBlendedAnimation(m, b);
  gr2StopBlendedAnimations(m, -1);
  EXPECT_EQ(m->playingBlends[1], nullptr);
  EXPECT_EQ(m->blendSlots[0].active, 1);
  // Released from the hold, it fades over its own ease-out and expires.
  m->blendSlots[0].held = 0;
  gr2StopBlendedAnimations(m, -1);
  EXPECT_EQ(m->blendSlots[0].active, 0);
  EXPECT_EQ(m->blendSlots[0].endTime, 1500);
  fakeMs = 1500;
  gr2UpdateModel(m, 1);
  EXPECT_EQ(m->playingBlends[0], b);
  fakeMs = 1501;
  gr2UpdateModel(m, 1);
  EXPECT_EQ(m->playingBlends[0], nullptr);
  EXPECT_TRUE(m->instance->Controls.empty());
  // Every slot taken: the next is refused.
  for (int i = 0; i < GR2_MAX_BLENDS; ++i) ASSERT_EQ(gr2PlayBlendedAnimation(m, b, 0, 0, 0), 1);
  EXPECT_EQ(gr2PlayBlendedAnimation(m, b, 0, 0, 0), 0);
  gr2ReleaseModel(m);
  gr2FreeBlendedAnimation(b);
  fakeMs = 0;
}

// Two bones; a vertex half on each: the skinned position is the mean of the two transforms, and
// the normal is turned and normalised.
TEST(KitSkinning, WeightedVerticesFollowTheirBones) {
  VertexPWNT v[2]{};
  v[0].Position[0] = 1;
  v[0].Normal[2] = 1;
  v[0].BoneWeights[0] = 255;
  v[0].BoneIndices[0] = 1;
  v[0].TextureCoordinates0[0] = 0.25f;
  v[1].Position[1] = 2;
  v[1].Normal[0] = 1;
  v[1].BoneWeights[0] = 128;
  v[1].BoneWeights[1] = 127;
  v[1].BoneIndices[0] = 0;
  v[1].BoneIndices[1] = 1;
  // Bone 0: a move by (0, 0, 3). Bone 1: a quarter turn about z (x to y), then a move by (1, 0, 0).
  float m[32] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 3, 1,
                 0, 1, 0, 0, -1, 0, 0, 0, 0, 0, 1, 0, 1, 0, 0, 1};
  MeshDeformer* d = NewMeshDeformer(VertexPWNTType(), VertexPNTType());
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(NewMeshDeformer(VertexPWNTType(), VertexPNGTType()), nullptr);  // no tangents to turn
  EXPECT_EQ(NewMeshDeformer(VertexPNTType(), VertexPNTType()), nullptr);   // no weights
  VertexPNT out[2]{};
  DeformVertices(d, m, 2, 2, v, out);
  const float w0 = 128.0f / 255, w1 = 127.0f / 255;
  const float expected[2][3] = {{1, 1, 0}, {w0 * 0 + w1 * -1, w0 * 2 + w1 * 0, w0 * 3 + w1 * 0}};
  for (int i = 0; i < 2; ++i)
    for (int k = 0; k < 3; ++k) EXPECT_NEAR(out[i].Position[k], expected[i][k], 1e-5f);
  EXPECT_NEAR(out[0].Normal[2], 1, 1e-5f);
  EXPECT_NEAR(out[0].TextureCoordinates0[0], 0.25f, 1e-6f);
  // Normal (1, 0, 0): w0 x (1, 0, 0) + w1 x (0, 1, 0), normalised.
  const float len = std::sqrt(w0 * w0 + w1 * w1);
  EXPECT_NEAR(out[1].Normal[0], w0 / len, 1e-5f);
  EXPECT_NEAR(out[1].Normal[1], w1 / len, 1e-5f);
  // A bone index past the matrices follows the identity.
  v[0].BoneIndices[0] = 7;
  DeformVertices(d, m, 2, 1, v, out);
  EXPECT_NEAR(out[0].Position[0], 1, 1e-6f);
  FreeMeshDeformer(d);
}

// A file's vertex type lies where the file put it, at any address: a deformer made from a copy of
// the type one byte off its alignment finds the same members and skins the same way.
TEST(KitSkinning, DeformerFromAVertexTypeAtAnOddAddress) {
  const MemberDescription* type = VertexPWNTType();
  size_t count = 1;
  while (type[count - 1].Type != EndMember) ++count;
  std::vector<uint8_t> bytes(count * sizeof(MemberDescription) + 1);
  std::memcpy(bytes.data() + 1, type, count * sizeof(MemberDescription));
  MeshDeformer* d = NewMeshDeformer(reinterpret_cast<const MemberDescription*>(bytes.data() + 1), VertexPNTType());
  ASSERT_NE(d, nullptr);
  VertexPWNT v{};
  v.Position[0] = 1;
  v.Position[1] = 2;
  v.BoneWeights[0] = 255;
  float m[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 3, 1};
  VertexPNT out{};
  DeformVertices(d, m, 1, 1, &v, &out);
  EXPECT_NEAR(out.Position[0], 1, 1e-6f);
  EXPECT_NEAR(out.Position[1], 2, 1e-6f);
  EXPECT_NEAR(out.Position[2], 3, 1e-6f);
  FreeMeshDeformer(d);
}

TEST(KitGeometry, RayAgainstOrientedBox) {
  float m[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 5, 0, 0, 1};
  const float lo[3] = {-1, -1, -1}, hi[3] = {1, 1, 1};
  const float origin[3] = {0, 0, 0}, along[3] = {10, 0, 0}, away[3] = {-10, 0, 0};
  float t = -1;
  EXPECT_TRUE(RayHitsOrientedBox(m, lo, hi, origin, along, &t));
  EXPECT_NEAR(t, 0.4f, 1e-5f);
  EXPECT_FALSE(RayHitsOrientedBox(m, lo, hi, origin, away, &t));
}

}  // namespace
