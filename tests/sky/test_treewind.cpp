// The trees' wind: the file's lines, the step limits and the gust cap.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <sstream>

#include "sky/treewind.h"

namespace {
bool loadText(CSpeedWind& w, const std::string& text)
{
  std::istringstream in(text);
  return w.Load(in);
}
}  // namespace

TEST(TreeWind, FileLines)
{
  struct Case {
    const char* text;
    bool ok;
    float maxBend;
  };
  const Case cases[] = {
      {"MaxBendAngle=30\n", true, 30},
      {" MaxBendAngle=30\n", true, 60},            // a line starting with a blank is skipped
      {"MaxBendAngle = 30\n", false, 60},          // blanks around the sign: unrecognised
      {"[Anything]\nMaxBendAngle=45\n", true, 45},
      {"MaxBendAngle=10\nMaxBendAngle=20\n", true, 20},
      {"NoSuchKey=1\n", false, 60},
      {"MaxBendAngle\n", false, 60},
      {"NumMatrices=100000000\n", false, 60},      // counts are bounded before anything is sized
      {"NumLeafAngles=-5\n", false, 60},
      {"MaxBendAngle=25\r\n", true, 25},          // the line's end is not part of the value
      {"MaxBendAngle=1e999\n", true, 0},           // a value that is not finite reads as 0
      {"MaxBendAngle=\n", true, 0},
      {"NumMatrices=64\nMaxBendAngle=5\n", true, 5},
  };
  for (const Case& c : cases) {
    CSpeedWind w;
    EXPECT_EQ(loadText(w, c.text), c.ok) << c.text;
    EXPECT_EQ(w.Attributes().MaxBendAngle, c.maxBend) << c.text;
  }
  CSpeedWind w;
  EXPECT_FALSE(loadText(w, "ok=1\n[x]\nbad\n"));
  EXPECT_EQ(w.MessageText(),
            "Unrecognized token [line 1, 'ok=1']\nUnrecognized token [line 3, 'bad']\n");
}

TEST(TreeWind, SaveThenLoadKeepsEveryValue)
{
  CSpeedWind a;
  CSpeedWind::SWindAttributes attr;
  attr.MaxBendAngle = 12.5f;
  attr.NumLeafAngles = 3;
  attr.RustleHighWind[2] = 0.25f;
  a.SetAttributes(attr);
  std::string path = (std::filesystem::temp_directory_path() / "qx3_wind_test.ini").string();
  ASSERT_TRUE(a.Save(path));
  CSpeedWind b;
  ASSERT_TRUE(b.LoadFile(path)) << b.MessageText();
  std::remove(path.c_str());
  EXPECT_EQ(b.Attributes().MaxBendAngle, 12.5f);
  EXPECT_EQ(b.Attributes().RustleHighWind[2], 0.25f);
  EXPECT_EQ(b.NumLeafAngles(), 3);
  EXPECT_EQ(b.NumWindMatrices(), 4);
  CSpeedWind c;
  EXPECT_FALSE(c.LoadFile(path));
  EXPECT_EQ(c.ErrorText(), "Failed to open '" + path + "'");
}

TEST(TreeWind, StepsAndLimits)
{
  CSpeedWind w;
  w.SetAttributes(CSpeedWind::SWindAttributes());
  std::srand(7);
  w.Advance(10.0f, 0.2f, 1, 0, 0);
  EXPECT_EQ(w.TimeStep(), 0.0f);  // the first advance only records the time
  EXPECT_EQ(w.Matrix(0).bendAngle, 0.0f);
  w.Advance(10.5f, 0.2f, 1, 0, 0);
  EXPECT_FLOAT_EQ(w.TimeStep(), 0.03f);  // a long frame acts as 0.03 s
  float bend = w.Matrix(0).bendAngle;
  EXPECT_GT(bend, 0.0f);
  w.Advance(9.0f, 0.2f, 1, 0, 0);  // a clock going backwards moves nothing
  EXPECT_EQ(w.TimeStep(), 0.0f);
  EXPECT_EQ(w.Matrix(0).bendAngle, bend);
  EXPECT_FLOAT_EQ(static_cast<float>(w.Matrix(0).direction.target), 3.14159265f / 2);
  EXPECT_FLOAT_EQ(w.Matrix(0).horizontal, 1.0f);
}

TEST(TreeWind, VerticalWindLeavesTheDirection)
{
  CSpeedWind w;
  w.SetAttributes(CSpeedWind::SWindAttributes());
  w.Advance(1.0f, 0.2f, 0, 0, 1);
  w.Advance(1.02f, 0.2f, 0, 0, 1);
  EXPECT_NEAR(w.Matrix(0).horizontal, 0.0f, 1e-6);
  EXPECT_NEAR(w.Matrix(0).direction.target, 0.0, 1e-6);
}

TEST(TreeWind, GustIsCutToTheRemainingStrength)
{
  CSpeedWind::SWindAttributes attr;
  attr.GustsPerMinute = 1e9f;  // a gust starts on every step
  attr.GustStrength[0] = attr.GustStrength[1] = 0.3f;
  CSpeedWind w;
  w.SetAttributes(attr);
  w.Advance(1.0f, 0.9f, 1, 0, 0);
  w.Advance(1.02f, 0.9f, 1, 0, 0);
  EXPECT_NEAR(w.GustTarget(), 0.1f, 1e-6);
  for (int i = 0; i < 200; i++) {
    float s = w.Advance(1.04f + i * 0.02f, 0.9f, 1, 0, 0);
    EXPECT_GE(s, 0.0f);
    EXPECT_LE(s, 1.0f);
  }
}

TEST(TreeWind, Controller)
{
  CPIDController c;
  c.target = 10;
  EXPECT_EQ(c.GetValue(0), 0.0);
  EXPECT_EQ(c.GetValue(-1), 0.0);
  EXPECT_DOUBLE_EQ(c.GetValue(0.5), 10 * 0.03);  // P = 1, capped step, no rate limit
  CSpeedWindMatrix m;
  m.Rotate(90, 'q');
  EXPECT_EQ(m.m[0], 1.0f);
  m.Rotate(90, 'z');
  EXPECT_NEAR(m.m[1], 1.0f, 1e-6);
  CSpeedWind z;
  CSpeedWind::SWindAttributes attr;
  attr.NumLeafAngles = 0;
  z.SetAttributes(attr);
  EXPECT_EQ(z.NumLeafAngles(), 0);
  z.Advance(1, 0.2f, 1, 0, 0);
}
