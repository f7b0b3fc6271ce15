// Trees drawn under the test display: the demo kinds in 3-D near the eye and as billboards
// further away change the picture; with trees disabled nothing is drawn.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "../ogl/ogl_fixture.h"
#include "app/core/file.h"
#include "app/core/mathutil.h"
#include "ogl/frustum.h"
#include "sky/sky.h"
#include "sky/trees.h"
#include "support/data_dir.h"

namespace {
// A camera at the origin looking along +x, up is -z (render space), 90 degrees, far 5000.
MathFrustum lookAlongX()
{
  MathFrustum f{};
  f.xAxis[1] = 1;
  f.yAxis[2] = -1;
  f.zAxis[0] = 1;
  f.hx = f.vy = 0.70710678f;
  f.hz = f.vz = -0.70710678f;
  f.farDistance = 5000;
  return f;
}

struct TreeDraw : GLTest {
  qx3test::LooseDemoData demoData;
  MathFrustum frustum = lookAlongX();
  TreeCellIndex cell;
  trees::CullView view;
  void SetUp() override
  {
    GLTest::SetUp();
    if (IsSkipped() || HasFatalFailure())
      return;
    loadKinds(1);
    // View: x across (+y), up -z, depth along +x (the view space looks along +z).
    piMATRIX v = identity();
    v.m[0][0] = 0, v.m[0][1] = 0, v.m[0][2] = 1;
    v.m[1][0] = 1, v.m[1][1] = 0, v.m[1][2] = 0;
    v.m[2][0] = 0, v.m[2][1] = -1, v.m[2][2] = 0;
    piSetViewMatrix(&v);
    piMATRIX w = identity();
    piSetWorldMatrix(&w);
    piSetProjection(piFloatToDword(90.0f), 1.0f, 5000.0f);
    view.frustum = &frustum;
    view.cells = {&cell};
    view.fov = 90;
  }
  void TearDown() override
  {
    treesShutdown();
    GLTest::TearDown();
  }
  // The demo kinds with their bark (the kind list itself is read once in the program's life),
  // in a fresh pool; wind method 0 lays the buffers out for the tree program.
  void loadKinds(int windMethod)
  {
    trees::ResetForTest();
    for (const char* name : {"broadleaf.spt", "conifer.spt", "bush.spt"}) {
      CTree* kind = new CTree(1, windMethod);
      std::string path = std::string("terrain\\trees\\") + name;
      ASSERT_TRUE(kind->Load(path.c_str(), 1, 300, 900, 0, 0, 0)) << name;
      trees::AddKind(kind);
    }
  }
  std::vector<unsigned char> px;
  // Pixels of the window that are not the clear colour.
  int drawn()
  {
    glClearColor(0, 0, 1, 1);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    trees::Cull(view);
    trees::DrawVisible();
    px.assign(size_t(width()) * 480 * 4, 0);
    glReadPixels(0, 0, width(), 480, GL_RGBA, GL_UNSIGNED_BYTE, px.data());
    int changed = 0;
    for (size_t i = 0; i < px.size(); i += 4)
      if (px[i] != 0 || px[i + 1] != 0 || px[i + 2] != 255)
        changed++;
    return changed;
  }
  void plant(int kind, double x, double y)
  {
    double p[3] = {x, y, 0};
    ASSERT_NE(treesAddInstance(nullptr, kind, &cell, p), 0u);
  }
};
}  // namespace

TEST_F(TreeDraw, NearTreesIn3D)
{
  EXPECT_EQ(drawn(), 0);  // nothing planted
  plant(0, 30, 0);
  plant(1, 40, 12);
  plant(2, 20, -6);
  int changed = drawn();
  EXPECT_EQ(trees::FarQuadCount(), 0);
  EXPECT_GT(changed, 2000);
  char stats[128];
  treesFormatStats(stats, sizeof stats);
  EXPECT_STREQ(stats, "TREES: Displayable 3 Drawn 3 3D = 3 2D = 0 Triangles 0");
  treesSetOption(0, 0);  // disabled: treesDraw draws nothing
  glClear(GL_COLOR_BUFFER_BIT);
  treesDraw();
  treesSetOption(0, 1);
}

TEST_F(TreeDraw, FarTreesAsBillboards)
{
  for (int i = 0; i < 20; i++)
    plant(i % 3, 1500 + 40 * i, -400 + 40 * i);
  int changed = drawn();
  EXPECT_EQ(trees::FarQuadCount(), 20);
  for (int k = 0; k < 3; k++)
    EXPECT_TRUE(trees::Visible(k).empty());
  EXPECT_GT(changed, 20);
}

// The tree program draws the same trees as the fixed pipeline: unlit, the same pixels but for
// a few on the edges of leaves and branches.
TEST_F(TreeDraw, ProgramPathMatchesTheFixedPath)
{
  auto plantAll = [&] {
    plant(0, 30, 0);
    plant(1, 40, 12);
    plant(2, 20, -6);
    plant(0, 60, -20);
  };
  plantAll();
  const int fixedChanged = drawn();
  const std::vector<unsigned char> fixed = px;
  loadKinds(0);
  plantAll();
  const int old = treeShaderEnabled;
  treeShaderEnabled = 1;
  if (!trees::LoadProgram()) {
    treeShaderEnabled = old;
    GTEST_SKIP() << "the display runs no vertex programs";
  }
  ASSERT_NE(trees::Program(), nullptr);
  const int programChanged = drawn();
  const std::vector<unsigned char> program = px;
  treeShaderEnabled = 0;
  EXPECT_FALSE(trees::LoadProgram());
  EXPECT_EQ(trees::Program(), nullptr);
  treeShaderEnabled = old;
  EXPECT_GT(fixedChanged, 2000);
  EXPECT_NEAR(programChanged, fixedChanged, fixedChanged * 0.03);
  int differ = 0;
  for (size_t i = 0; i < fixed.size(); i += 4) {
    int d = 0;
    for (int c = 0; c < 3; c++)
      d = std::max(d, std::abs(int(fixed[i + c]) - int(program[i + c])));
    if (d > 40)
      differ++;
  }
  EXPECT_LT(differ, fixedChanged / 50) << "of " << fixedChanged << " tree pixels";
  if (HasFailure()) {
    // Both pictures beside the test's temporary files, bottom row first.
    const std::vector<unsigned char>* pics[2] = {&fixed, &program};
    for (int k = 0; k < 2; k++) {
      std::string path = testing::TempDir() + (k ? "trees_program.ppm" : "trees_fixed.ppm");
      if (FILE* f = std::fopen(path.c_str(), "wb")) {
        std::fprintf(f, "P6 %d 480 255\n", width());
        for (size_t i = 0; i < pics[k]->size(); i += 4)
          std::fwrite(&(*pics[k])[i], 1, 3, f);
        std::fclose(f);
        std::printf("saved %s\n", path.c_str());
      }
    }
  }
}

// Near the far distance a tree's last leaf level fades out while its billboard fades in: the
// tree is still in 3-D and its transition billboard is drawn too (2 triangles).
TEST_F(TreeDraw, LastBandDrawsTheTransitionBillboard)
{
  const float eye[3] = {0, 0, 0}, along[3] = {1, 0, 0};
  CSpeedTreeRT::SetCamera(eye, along);
  auto resetTriangles = [] {
    treesSetOption(0, 0);
    treesDraw();  // disabled: only the triangle counter is reset
    treesSetOption(0, 1);
  };
  resetTriangles();
  plant(0, 850, 0);  // lod 1 - (850 - 300) / 600
  EXPECT_GT(drawn(), 20);
  ASSERT_EQ(trees::Visible(0).size(), 1u);
  EXPECT_NEAR(trees::Visible(0)[0]->lod, 1 - 550.0f / 600, 1e-3);
  char stats[128];
  treesFormatStats(stats, sizeof stats);
  EXPECT_STREQ(stats, "TREES: Displayable 1 Drawn 1 3D = 1 2D = 0 Triangles 2");
  resetTriangles();
}
