// Reticle programs on a recording canvas, sight ballistics and fire control.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <string>
#include <vector>

#include "app/core/cfg.h"
#include "app/core/localplayer.h"
#include "ml/mlvars.h"
#include "ogl/font.h"
#include "pers/pers.h"
#include "pers/persprivate.h"
#include "pers_fixture.h"
#include "support/data_dir.h"
#include "ui/input.h"
#include "weap/weap.h"

using namespace perstest;

namespace {

// Records what a program draws.
class Recorder : public persSightCanvas {
 public:
  struct Batch {
    std::vector<piLVERTEX> v;
    int texture;
  };
  std::vector<Batch> lines, triangles;
  float field = 0.0f;  // the field of view given last
  void Field(float degrees) override { field = degrees; }
  void Lines(const piLVERTEX* v, int count) override { lines.push_back({{v, v + count}, -1}); }
  void Triangles(const piLVERTEX* v, int count, int texture) override {
    triangles.push_back({{v, v + count}, texture});
  }
  std::vector<piLVERTEX> allLines() const {
    std::vector<piLVERTEX> out;
    for (const Batch& b : lines) out.insert(out.end(), b.v.begin(), b.v.end());
    return out;
  }
};

// A data folder with two ammunition types and a drag table of 0.3 everywhere.
class Sight : public PersonaTest {
 protected:
  void SetUp() override {
    PersonaTest::SetUp();
    data_.write("vehicles/ammo.txt", "shell75\nsoftball\ntorp\n");
    data_.write("vehicles/ammo/shell75", "velocity = 620\nBC = 0.25\ntype = ballistic\n");
    data_.write("vehicles/ammo/softball", "velocity = 300\nBC = 0\ntype = ballistic\n");
    data_.write("vehicles/ammo/torp", "velocity = 20\ntype = torpedo\ntorpedorunspeed = 15\n");
    ASSERT_EQ(weapLoadAmmoTypes(), 0);
    for (float& d : weapDragTable) d = 0.3f;
    persSightSetCanvas(&rec_);
    persSightResetAll();
    persSightSetRangeKnob(0.0f);
  }
  void TearDown() override {
    persSightResetAll();
    persSightSetCanvas(nullptr);
    for (float& d : weapDragTable) d = 0.0f;
    weapFreeAmmoTypes();
    PersonaTest::TearDown();
  }
  void load(const std::string& text, int which = PERS_SIGHT_GUN) {
    persSightLoadText(which, text.data(), text.size());
  }
  // The player in the gunner's place of a ground vehicle whose gun sight (two zoom levels) runs
  // `program`.
  void seatAtGunSight(const std::string& program) {
    TestVehicle& v = vehicleWithEye(VEH_TYPE_GROUND);
    OBJECT* sight = tree_.dof(60, v.root, "gview1");
    tree_.node("glass", sight);
    sight->text = const_cast<char*>("sight\n0,0,0\n30\n20\n0\n0");
    std::strcpy(v.type->GunsightFile[0], "sight.txt");
    persEnterVehicle(asVehicle(&v), 0);
    load(program);
  }
  qx3test::DataDir data_;
  Recorder rec_;
};

float elevationDegrees(const char* ammo, float range) {
  float e = 0.0f;
  EXPECT_EQ(persGunsightElevation(&e, ammo, range), 1) << ammo << " " << range;
  return e * 57.29578f;
}

TEST_F(Sight, TheReaderKeepsKnownKeywordsOnly) {
  const struct {
    const char* text;
    int commands;
  } cases[] = {
      {"thinline 0 0 10 10\n", 1},
      {"THINLINE 0 0 10 10\n", 0},        // keywords are case-sensitive
      {"# thinline 0 0 1 1\nx\n\n", 0},   // comments and lines shorter than two characters
      {"thinline 0 0 10\n", 0},           // a line whose numbers are missing adds nothing
      {"none\nmax\n", 1},                 // "none" adds nothing, "max" takes a slot
      {"ammotype nosuchround 2000\n", 0},  // unknown ammunition
      {"ammotype torp 2000\nusetilt\n", 2},
      {"text 0 0 10 0 a label with blanks\r\n", 1},
      {"==thinline== 0 0 10 10\n", 1},   // separators before and after the key
      {"thinline=0 0 10 10\n", 1},
      {"thinlines 0 0 10 10\n", 0},      // a keyword with more after it
      {"thin 0 0 10 10\n", 0},           // the start of a keyword
      {"textscaley 2\ntextscalez 2\n", 1},
      {"mag 2\nmax\nmaz 2\n", 2},       // keywords of one length and first letter
      {"setrangeanglemax 2\nsetrangeanglemix 2\n", 1},
      {"  =  \n", 0},                    // separators only
      {"9thinline 0 0 1 1\n", 0},
  };
  for (const auto& c : cases) {
    persSightResetAll();
    load(c.text);
    EXPECT_EQ(persSightCommandCount(PERS_SIGHT_GUN), c.commands) << c.text;
  }
  // Past 512 commands the rest of the program is dropped.
  persSightResetAll();
  std::string big;
  for (int i = 0; i < 600; i++) big += "thinline 0 0 1 1\n";
  load(big);
  EXPECT_EQ(persSightCommandCount(PERS_SIGHT_GUN), PERS_SIGHT_COMMANDS);
  EXPECT_EQ(persSightCommandCount(PERS_SIGHT_INSTRUMENT), 0);
  // The line ends at a NUL: the key before it stands, the numbers after it are not read.
  persSightResetAll();
  const char withNuls[] = "thinline\0 0 0 1 1\nthinline 0 0 1 1\0 garbage\n";
  load(std::string(withNuls, sizeof withNuls - 1));
  EXPECT_EQ(persSightCommandCount(PERS_SIGHT_GUN), 1);
}

// The commands past the bound are told of once, and only when there are any.
TEST_F(Sight, CommandsPastTheBoundAreToldOfOnce) {
  std::string full;
  for (int i = 0; i < PERS_SIGHT_COMMANDS; i++) full += "thinline 0 0 1 1\n";
  const struct {
    const char* more;
    int told;
  } cases[] = {{"", 0}, {"# a comment\nnot a keyword 1 2\nnone\n", 0}, {"pos 1\n", 1},
               {"pos 1\nthinline 0 0 1 1\nfov 10\n", 1}};
  for (const auto& c : cases) {
    persSightResetAll();
    testing::internal::CaptureStdout();
    load(full + c.more);
    const std::string out = testing::internal::GetCapturedStdout();
    size_t told = 0;
    for (size_t at = out.find("commands: the rest is ignored"); at != std::string::npos;
         at = out.find("commands: the rest is ignored", at + 1))
      told++;
    EXPECT_EQ(told, size_t(c.told)) << c.more;
    EXPECT_EQ(persSightCommandCount(PERS_SIGHT_GUN), PERS_SIGHT_COMMANDS);
  }
}

// A text longer than is drawn is told of once when the program is read, with the count of such
// texts and the first of them, and not at each drawing.
TEST_F(Sight, LongTextsAreToldOfWhenRead) {
  const std::string first(40, 'a'), second(33, 'b'), fits(32, 'c');
  testing::internal::CaptureStdout();
  load("text 0 0 10 0 " + fits + "\ntext 0 0 10 0 " + first + "\ntext 0 0 10 0 " + second + "\n");
  std::string out = testing::internal::GetCapturedStdout();
  EXPECT_NE(out.find("2 reticle texts longer than 32 characters cut when drawn, the first: " + first), std::string::npos)
      << out;
  EXPECT_EQ(out.find("longer than", out.find("longer than") + 1), std::string::npos) << out;
  testing::internal::CaptureStdout();
  for (int i = 0; i < 3; i++) persSightDraw(nullptr, PERS_SIGHT_GUN);
  out = testing::internal::GetCapturedStdout();
  EXPECT_EQ(out.find("longer than"), std::string::npos) << out;
  testing::internal::CaptureStdout();
  persSightResetAll();
  load("text 0 0 10 0 " + fits + "\n");
  out = testing::internal::GetCapturedStdout();
  EXPECT_EQ(out.find("longer than"), std::string::npos) << out;
}

// The tables of a program read again after others are those of its first reading.
TEST_F(Sight, AProgramReadAgainDrawsTheSame) {
  const std::string program =
      "ammotype shell75 2000\nrange 400\nthinline 0 0 0 100\nammotype softball 1000\nrange 300\n"
      "thinline 0 0 0 100\nammotype shell75 600\nrange 600\nline -10 10\n";
  auto draw = [&](const std::string& text) {
    persSightResetAll();
    load(text);
    rec_.lines.clear();
    persSightDraw(nullptr, PERS_SIGHT_GUN);
    std::vector<float> ys;
    for (const piLVERTEX& v : rec_.allLines()) ys.push_back(v.y);
    return ys;
  };
  const std::vector<float> first = draw(program);
  ASSERT_EQ(first.size(), 6u);
  draw("ammotype softball 8000\nammotype shell75 100\nammotype shell75 8000\nammotype softball 50\n");
  EXPECT_EQ(draw(program), first);
  // Appended to what the context holds, the program draws its own lines the same way.
  persSightResetAll();
  load("ammotype softball 3000\nammotype shell75 200\n");
  load(program);
  rec_.lines.clear();
  persSightDraw(nullptr, PERS_SIGHT_GUN);
  std::vector<float> ys;
  for (const piLVERTEX& v : rec_.allLines()) ys.push_back(v.y);
  EXPECT_EQ(ys, first);
}

// A reticle text is two triangles a character, centred on its place and as tall as its size.
TEST_F(Sight, ATextDrawsTwoTrianglesACharacter) {
  std::string glyphs(FONT_WIDE_FILE_BYTES, '\0');
  glyphs[4] = 24;  // the line height
  for (int i = 0; i < FONT_WIDE_GLYPHS; i++) glyphs[8 + size_t(i) * FONT_GLYPH_BYTES + 8] = 10;  // advances
  ASSERT_EQ(fontUseGlyphBytes(-1, reinterpret_cast<const uint8_t*>(glyphs.data()), glyphs.size()), 1);
  load("text 0 0 10 0 400\n");
  persSightDraw(nullptr, PERS_SIGHT_GUN);
  std::vector<piLVERTEX> text;
  for (const Recorder::Batch& b : rec_.triangles) text.insert(text.end(), b.v.begin(), b.v.end());
  fontReset();
  ASSERT_EQ(text.size(), 18u);
  float lowest = 1e9f, highest = -1e9f;
  for (const piLVERTEX& v : text) {
    lowest = std::min(lowest, v.y);
    highest = std::max(highest, v.y);
  }
  EXPECT_FLOAT_EQ(highest - lowest, 10.0f);
}

TEST_F(Sight, MagnificationComesFromTheFirstPositiveMag) {
  float fov = 0.0f;
  EXPECT_EQ(persSightGetGunsightMag(&fov), 0);
  load("mag 0\nmag -2\nmag 4\nmag 8\n");
  persSightSetBaseFov(90.0f);
  ASSERT_EQ(persSightGetGunsightMag(&fov), 1);
  EXPECT_FLOAT_EQ(fov, 22.5f);
  persSightSetBaseFov(45.0f);
  persSightGetGunsightMag(&fov);
  EXPECT_FLOAT_EQ(fov, 11.25f);
  EXPECT_EQ(persSightGetInstrumentMag(&fov), 0);
}

TEST_F(Sight, TheFovWindowMasksEverythingOutside) {
  load("fov 10\n");
  ASSERT_EQ(persSightDraw(nullptr, PERS_SIGHT_GUN), 1);
  ASSERT_EQ(rec_.triangles.size(), 5u);  // the window and four masks
  float maxX = 0;
  for (const piLVERTEX& v : rec_.triangles[0].v) {
    maxX = std::max(maxX, std::fabs(v.x));
    EXPECT_EQ(v.color, 0xffffffffu);
    EXPECT_EQ(v.z, 1000.0f);
  }
  EXPECT_NEAR(maxX, 177.7778f, 1e-3f);
  for (size_t i = 1; i < 5; i++)
    for (const piLVERTEX& v : rec_.triangles[i].v) {
      EXPECT_EQ(v.color, 0xff000000u);
      EXPECT_TRUE(std::fabs(v.x) >= 177.77f || std::fabs(v.y) >= 177.77f || std::fabs(v.x) == 10000.0f);
    }
  EXPECT_EQ(persSightDraw(nullptr, PERS_SIGHT_INSTRUMENT), 0);  // an empty context draws nothing
}

TEST_F(Sight, RangeItemsMoveDownByTheElevationOfTheirRange) {
  load("ammotype shell75 2000\nrange 400\nthinline 0 0 0 100\n");
  persSightDraw(nullptr, PERS_SIGHT_GUN);
  const std::vector<piLVERTEX> l = rec_.allLines();
  ASSERT_EQ(l.size(), 2u);
  const float e = elevationDegrees("shell75", 400.0f);
  EXPECT_GT(e, 0.0f);
  EXPECT_NEAR(l[0].y, -17.777779f * e, 0.05f);
  EXPECT_NEAR(l[1].y, 100.0f - 17.777779f * e, 0.05f);
}

TEST_F(Sight, PolarModeTurnsByTheAngleOffset) {
  load("anglerangeon\nangleoffset 90\nthinline 100 0 100 0\n");
  persSightDraw(nullptr, PERS_SIGHT_GUN);
  const std::vector<piLVERTEX> l = rec_.allLines();
  ASSERT_EQ(l.size(), 2u);
  EXPECT_NEAR(l[0].x, 0.0f, 0.01f);
  EXPECT_NEAR(l[0].y, 100.0f, 0.01f);
}

TEST_F(Sight, AnEmptyLadderSpanMovesNothing) {
  load("ladder horizontal- bombsightalt 6000m 1000m 200\ntrianglefill 0 0 10 0 0 10\n");
  persSightDraw(nullptr, PERS_SIGHT_GUN);
  ASSERT_EQ(rec_.triangles.size(), 1u);
  EXPECT_EQ(rec_.triangles[0].v[1].x, 10.0f);
}

TEST_F(Sight, FullBatchesAreDrawnNotDropped) {
  std::string text;
  for (int i = 0; i < 1100; i++) text += "thinline 0 0 1 1\n";
  load(text);
  persSightDraw(nullptr, PERS_SIGHT_GUN);
  size_t total = 0;
  for (const auto& b : rec_.lines) {
    EXPECT_LE(b.v.size(), 500u);
    total += b.v.size();
  }
  EXPECT_EQ(total, size_t(PERS_SIGHT_COMMANDS) * 2);
}

TEST_F(Sight, TheRangeReadoutFollowsTheKnob) {
  load("ammotype shell75 4000\nsetrangeanglemin 0\nsetrangeanglemax 2\nsetrangereadout\n");
  const struct {
    float knob;
    bool nonZero;
  } cases[] = {{0.0f, true}, {0.5f, true}, {1.0f, true}};
  float previous = -1.0f;
  for (const auto& c : cases) {
    persSightSetRangeKnob(c.knob);
    persSightDraw(nullptr, PERS_SIGHT_GUN);
    const float r = localPlayer().crew.sightRange;
    EXPECT_EQ(std::fmod(r, 10.0f), 0.0f);
    EXPECT_GT(r, previous);  // more knob, more range
    previous = r;
  }
  persSightUpdate();
  EXPECT_EQ(persGetReadout().mode, 1);
  EXPECT_EQ(persGetReadout().range, previous);
  persReadoutReset();
}

// The record the fire directors lay their guns by holds the knob's range from the program's load
// on, and follows each change of the knob, with the sight never drawn.
TEST_F(Sight, TheRecordHoldsTheKnobsRangeWithoutADrawing) {
  localPlayerSetSightRange(-1.0f);
  persSightSetRangeKnob(0.5f);
  load("ammotype shell75 4000\nsetrangeanglemin 0\nsetrangeanglemax 2\nsetrangereadout\n");
  const float loaded = localPlayer().crew.sightRange;
  EXPECT_GT(loaded, 0.0f);
  // What the drawn readout shows is the same range.
  persSightDraw(nullptr, PERS_SIGHT_GUN);
  EXPECT_EQ(localPlayer().crew.sightRange, loaded);
  // The range keys turn the knob between ticks: the record follows at the next tick, undrawn.
  persSightUpdate();
  persOnFireControlKey(1, IMAP_HOLD_GUNSIGHT_RANGE_INC, nullptr);
  gameloopTime += 1000;
  persSightUpdate();
  persOnFireControlKey(0, IMAP_HOLD_GUNSIGHT_RANGE_INC, nullptr);
  const float raised = localPlayer().crew.sightRange;
  EXPECT_GT(raised, loaded);
  persSightSetRangeKnob(0.5f);
  EXPECT_EQ(localPlayer().crew.sightRange, loaded);
  // Without a sight table there is no range to lay by.
  persSightResetAll();
  EXPECT_EQ(localPlayer().crew.sightRange, 0.0f);
}

TEST_F(Sight, ElevationTables) {
  // 0 m is level in every table; beyond 7900 m the answer is that of 7900 m.
  EXPECT_EQ(elevationDegrees("shell75", 0.0f), 0.0f);
  EXPECT_FLOAT_EQ(elevationDegrees("shell75", 9000.0f), elevationDegrees("shell75", 7900.0f));
  EXPECT_LT(elevationDegrees("shell75", 1000.0f), elevationDegrees("shell75", 2000.0f));
  // A ballistic coefficient of 0 flies without drag: the drop of a vacuum shot.
  const float r = 600.0f, t = r / 300.0f;
  EXPECT_NEAR(elevationDegrees("softball", r), std::atan2(0.5f * 9.8f * t * t, r) * 57.29578f, 0.2f);
  float e = 1.0f;
  EXPECT_EQ(persGunsightElevation(&e, "nosuchround", 100.0f), 0);
  // A table built from no ammunition is all zero.
  persBallisticTable table;
  persSightBuildTable(&table, nullptr, 8000.0f);
  EXPECT_EQ(table.elevation[800], 0.0f);
  // So is a table to a range that is no number.
  weapAmmoType ammo{};
  ammo.velocity = 620.0f;
  ammo.bc = 0.25f;
  persSightBuildTable(&table, &ammo, 8000.0f);
  EXPECT_NE(table.elevation[800], 0.0f);
  persSightBuildTable(&table, &ammo, std::nanf(""));
  for (int i = 0; i < PERS_TABLE_ENTRIES; i++)
    ASSERT_TRUE(table.time[i] == 0.0f && table.drop[i] == 0.0f && table.elevation[i] == 0.0f) << i;
}

// A table built again after one of its inputs changed is that input's table, and changing the
// input back gives the first table bit for bit.
TEST_F(Sight, TablesFollowEachChangeOfTheirInputs) {
  weapAmmoType ammo{};
  ammo.velocity = 620.0f;
  ammo.bc = 0.25f;
  float range = 3000.0f;
  const struct {
    const char* what;
    float* value;
    float changed;
  } cases[] = {{"muzzle velocity", &ammo.velocity, 640.0f},
               {"ballistic coefficient", &ammo.bc, 0.3f},
               {"maximum range", &range, 2000.0f},
               {"one drag entry", &weapDragTable[350], 0.9f}};
  auto build = [&] {
    persBallisticTable t;
    persSightBuildTable(&t, &ammo, range);
    return std::vector<float>(t.drop, t.drop + PERS_TABLE_ENTRIES);
  };
  const std::vector<float> first = build();
  for (const auto& c : cases) {
    const float kept = *c.value;
    *c.value = c.changed;
    EXPECT_NE(build(), first) << c.what << " changed";
    *c.value = kept;
    EXPECT_EQ(build(), first) << c.what << " back";
  }
}

// A shot's table for a range is the same bit for bit whichever ranges were asked of the shot
// before, nearer or farther: for a shot whose marks come a step apart, one that passes several
// marks in a step, one that slows to a crawl before 8000 m and one that stops being a number.
TEST_F(Sight, TablesOfAShotDoNotDependOnTheRangesAskedBefore) {
  const struct {
    const char* what;
    float velocity, bc;
  } shots[] = {{"shell", 620.0f, 0.25f},
               {"faster than a mark a step", 4000.0f, 0.25f},
               {"crawling", 1.0f, 0.001f},
               {"no number", std::nanf(""), 0.25f}};
  const float ranges[] = {0.0f, 5.0f, 10.0f, 995.0f, 2000.0f, 2004.9f, 7990.0f, 8000.0f, 12000.0f, -3.0f};
  auto table = [](const weapAmmoType& ammo, float range) {
    persBallisticTable t;
    persSightBuildTable(&t, &ammo, range);
    // The bits of every entry.
    std::vector<uint32_t> bits(sizeof t / 4);
    std::memcpy(bits.data(), &t, sizeof t);
    return bits;
  };
  // A table of the range alone: the shot's path is integrated afresh once other shots have
  // taken the place of what was kept of it.
  auto alone = [&](const weapAmmoType& ammo, float range) {
    for (int i = 0; i < 16; i++) {
      weapAmmoType other{};
      other.velocity = 100.0f + float(i);
      table(other, 0.0f);
    }
    return table(ammo, range);
  };
  for (const auto& s : shots) {
    weapAmmoType ammo{};
    ammo.velocity = s.velocity;
    ammo.bc = s.bc;
    std::vector<std::vector<uint32_t>> expected;
    for (float r : ranges) expected.push_back(alone(ammo, r));
    for (size_t i = 0; i < std::size(ranges); i++)
      EXPECT_EQ(table(ammo, ranges[i]), expected[i]) << s.what << ", nearest first, " << ranges[i] << " m";
    alone(ammo, 8000.0f);
    for (size_t i = std::size(ranges); i-- > 0;)
      EXPECT_EQ(table(ammo, ranges[i]), expected[i]) << s.what << ", farthest first, " << ranges[i] << " m";
  }
}

// Shots' tables bit for bit as first integrated: a shell, one faster than a mark a step, one that
// crawls (its ten minutes end before 8000 m), one without drag, and a shell in a drag table that
// rises with speed.
TEST_F(Sight, TablesKeepTheirBits) {
  const struct {
    float velocity, bc;
    bool rising;
    uint64_t hash;
  } shots[] = {{620.0f, 0.25f, false, 0x3575a3e05ca64c11ull},
               {4000.0f, 0.25f, false, 0xb27db2c6f7ce479eull},
               {1.0f, 0.001f, false, 0xe7ab04d21d15091aull},
               {300.0f, 0.0f, false, 0x724e8791347f5419ull},
               {820.0f, 0.4f, true, 0xaa6a926261513c33ull}};
  for (const auto& s : shots) {
    for (int i = 0; i < WEAP_DRAG_ENTRIES; i++) weapDragTable[i] = s.rising ? 0.1f + 0.002f * float(i) : 0.3f;
    weapAmmoType ammo{};
    ammo.velocity = s.velocity;
    ammo.bc = s.bc;
    persBallisticTable t;
    persSightBuildTable(&t, &ammo, 8000.0f);
    uint64_t h = 1469598103934665603ull;
    const unsigned char* bytes = reinterpret_cast<const unsigned char*>(&t);
    for (size_t i = 0; i < sizeof t; i++) h = (h ^ bytes[i]) * 1099511628211ull;
    EXPECT_EQ(h, s.hash) << s.velocity << " m/s, " << s.bc;
  }
  for (float& d : weapDragTable) d = 0.3f;
}

TEST_F(Sight, HighAngleBeyondEveryDistanceIs35) {
  weapAmmoType* ammo = nullptr;
  vehFindAmmo(&ammo, "softball");
  ASSERT_NE(ammo, nullptr);
  EXPECT_EQ(persHighAngleElevation(ammo, 1e7f), 35.0f);
  const float mid = persHighAngleElevation(ammo, 5000.0f);
  EXPECT_GE(mid, 35.0f);
  EXPECT_LE(mid, 88.0f);
}

// The high-angle table of a record changed in place (or of another record loaded where a freed one
// lay) is that of its new values: each changed value moves the elevation, and changing it back gives
// the first elevation again.
TEST_F(Sight, HighAngleTablesFollowTheRecordsValuesNotItsAddress) {
  weapAmmoType ammo{};
  ammo.velocity = 300.0f;
  ammo.bc = 2.5f;
  const float range = 2000.0f;
  const struct {
    const char* what;
    float* value;
    float changed;
  } cases[] = {{"muzzle velocity", &ammo.velocity, 320.0f},
               {"ballistic coefficient", &ammo.bc, 3.0f},
               {"drag entries", &weapDragTable[170], 0.9f}};
  const float first = persHighAngleElevation(&ammo, range);
  ASSERT_GT(first, 35.0f);
  for (const auto& c : cases) {
    const float kept = *c.value;
    *c.value = c.changed;
    const float moved = persHighAngleElevation(&ammo, range);
    weapAmmoType fresh = ammo;
    EXPECT_EQ(moved, persHighAngleElevation(&fresh, range)) << c.what << " changed in place";
    EXPECT_NE(moved, first) << c.what << " changed";
    *c.value = kept;
    EXPECT_EQ(persHighAngleElevation(&ammo, range), first) << c.what << " back";
  }
}

TEST_F(Sight, ConvergenceAndTorpedoSolutions) {
  const struct {
    float set, stored;
  } conv[] = {{1000.0f, 800.0f}, {-5.0f, 0.0f}, {350.0f, 350.0f}};
  for (const auto& c : conv) {
    persSetConvergence(c.set);
    EXPECT_EQ(persGetConvergence(), c.stored);
  }
  persSetConvergence(200.0f);

  float time = 0, gyro = 0;
  // A target standing still: the torpedo runs straight, R / T seconds.
  persTorpedoSolve(0.3f, 0.5f, 2000.0f, 0.0f, 20.0f, &time, &gyro);
  EXPECT_NEAR(time, 100.0f, 1e-3f);
  EXPECT_NEAR(gyro, 0.0f, 1e-4f);
  // No triangle (bearing and angle on the bow add up to pi) and a target as fast as the torpedo.
  persTorpedoSolve(1.5707964f, 1.5707964f, 2000.0f, 5.0f, 20.0f, &time, &gyro);
  EXPECT_EQ(time, -1.0f);
  persTorpedoSolve(0.3f, 0.5f, 2000.0f, 20.0f, 20.0f, &time, &gyro);
  EXPECT_EQ(time, -1.0f);
}

TEST_F(Sight, KnobsStepWithTheirKeysAndClamp) {
  persSightUpdate();
  persOnFireControlKey(1, IMAP_HOLD_GUNSIGHT_RANGE_INC, nullptr);
  gameloopTime += 2000;
  persSightUpdate();
  EXPECT_NEAR(persGetRangeKnob(), 0.4f, 1e-5f);
  gameloopTime += 10000;
  persSightUpdate();
  EXPECT_EQ(persGetRangeKnob(), 1.0f);
  persOnFireControlKey(0, IMAP_HOLD_GUNSIGHT_RANGE_INC, nullptr);
  gameloopTime += 1000;
  persSightUpdate();
  EXPECT_EQ(persGetRangeKnob(), 1.0f);
  persSetSightSway(3.0f);  // the physics model's start value is clamped to 1
  EXPECT_EQ(persGetRangeKnob(), 1.0f);
}

TEST_F(Sight, BlockingRules) {
  const struct {
    int rule;
    float a, b, c;
    int blocked;
  } cases[] = {
      {0, 1, 1, 1, 0}, {1, 0.01f, 0, 0, 1}, {1, 0.005f, 0, 0, 0}, {2, 0.99f, 0, 0, 1}, {2, 1, 0, 0, 0},
      {3, 0, 0.5f, 0, 1}, {4, 0, 1, 0, 0},    {5, 0, 0, 0.02f, 1},  {6, 0, 0, 0.5f, 1},  {7, 1, 1, 1, 0},
  };
  for (const auto& c : cases) EXPECT_EQ(persSightBlocked(c.rule, c.a, c.b, c.c), c.blocked) << c.rule;
}

TEST_F(Sight, TheGunsightKeyAppliesTheMagnification) {
  seatAtGunSight("mag 4\n");
  const float expected[] = {22.5f, 11.25f, 90.0f};
  for (float fov : expected) {
    persOnGunsightView(1);
    EXPECT_FLOAT_EQ(engConfig.fieldOfView, fov);
  }
}

// In the sight the zoom keys magnify the view a step at a time while the sight keeps the field it
// opened at (which sizes its window); out again they stop at that field, and the crew view keeps
// its own.
TEST_F(Sight, TheZoomKeysMagnifyTheViewInsideTheSight) {
  seatAtGunSight("mag 4\n");
  const float crew = persGetPersonaState()->internalFov;
  persOnGunsightView(1);
  ASSERT_FLOAT_EQ(engConfig.fieldOfView, 22.5f);
  const struct {
    uint32_t key;
    float fov;
  } steps[] = {{IMAP_TMP_CHANGE_FOV_UP, 15.0f},   {IMAP_TMP_CHANGE_FOV_UP, 10.0f},  {IMAP_HOLD_ZOOMIN, 5.0f},
               {IMAP_TMP_CHANGE_FOV_DOWN, 10.0f}, {IMAP_HOLD_ZOOMOUT, 15.0f},       {IMAP_TMP_CHANGE_FOV_DOWN, 22.5f},
               {IMAP_TMP_CHANGE_FOV_DOWN, 22.5f}};
  for (const auto& step : steps) {
    persViewHandler(1, step.key, nullptr);
    EXPECT_FLOAT_EQ(engConfig.fieldOfView, step.fov) << step.key;
    EXPECT_FLOAT_EQ(persGetPersonaState()->sightFov, 22.5f);
  }
  persViewHandler(1, IMAP_TMP_CHANGE_FOV_UP, nullptr);
  persRestoreInternalFov();
  EXPECT_FLOAT_EQ(engConfig.fieldOfView, crew);
  EXPECT_EQ(persGetPersonaState()->sightFov, 0.0f);
}


// Where a point of the sight at depth 1000 lands on the screen, as a share of the screen's half
// height, when drawn in the field `fov`.
float screenOf(float y, float fov) { return y / (1000.0f * std::tan(fov * 0.5f * 0.017453292f)); }
// The tangent of the world direction the camera shows at that place of the screen.
float worldTangentAt(float screen) { return screen * std::tan(engConfig.fieldOfView * 0.5f * 0.017453292f); }

// The gunner lays the gun by a range mark at every zoom step: the mark stays on the same world
// direction (the one of its range's elevation) while the world behind it is magnified, and the
// sight's window keeps its size on the screen.
TEST_F(Sight, TheRangeMarksLieOnTheWorldAtEveryZoomStep) {
  seatAtGunSight("mag 4\nfov 10\nammotype shell75 2000\nrange 800\nline -10 10\n");
  persOnGunsightView(1);
  ASSERT_FLOAT_EQ(engConfig.fieldOfView, 22.5f);
  const float mark = -0.017777779f * elevationDegrees("shell75", 800.0f);  // its tangent, in sight units
  const float window = screenOf(177.77779f, 22.5f);
  for (float fov : {22.5f, 15.0f, 10.0f, 5.0f}) {
    ASSERT_FLOAT_EQ(engConfig.fieldOfView, fov);
    rec_ = Recorder();
    ASSERT_EQ(persSightDraw(nullptr, PERS_SIGHT_GUN), 1);
    const std::vector<piLVERTEX> l = rec_.allLines();
    ASSERT_EQ(l.size(), 2u);
    EXPECT_NEAR(worldTangentAt(screenOf(l[0].y, rec_.field)), mark, 1e-6f) << fov << " degrees";
    ASSERT_FALSE(rec_.triangles.empty());
    float edge = 0.0f;
    for (const piLVERTEX& p : rec_.triangles[0].v) edge = std::max(edge, std::fabs(p.y));
    EXPECT_NEAR(screenOf(edge, rec_.field), window, 1e-4f) << "the window at " << fov << " degrees";
    persViewHandler(1, IMAP_TMP_CHANGE_FOV_UP, nullptr);
  }
  persRestoreInternalFov();
  // Outside a sight, or with a field not given, the window keeps its sight units.
  const struct {
    float open, view, scale;
  } cases[] = {{22.5f, 22.5f, 1.0f}, {22.5f, 10.0f, 0.43984f}, {0.0f, 10.0f, 1.0f}, {22.5f, 0.0f, 1.0f},
               {22.5f, -5.0f, 1.0f}, {180.0f, 10.0f, 1.0f}};
  for (const auto& c : cases)
    EXPECT_NEAR(persSightWindowScale(c.open, c.view), c.scale, 1e-4f) << c.open << " " << c.view;
}

}  // namespace

namespace {

// A bomber's physics model with one weapon mount and the sight's five nodes.
class Bombsight : public PersonaTest {
 protected:
  void SetUp() override {
    PersonaTest::SetUp();
    v_ = &vehicleWithEye(VEH_TYPE_AIR);
    OBJECT* head = tree_.dof(116, v_->root, "head");
    for (int id : {115, 114, 118, 117}) tree_.dof(id, head);
    std::strcpy(mount_.name, "bombbay");
    mount_.type = ML_COMP_WEAPONMOUNT;
    mount_.typeRecord = &weaponData_;
    weaponData_.weaponCount = 1;
    list_.count = 1;
    list_.components = &mount_;
    v_->physics->components = &list_;
    persBombsightClear();
  }
  void TearDown() override {
    persBombsightClear();
    v_->physics->components = nullptr;
    PersonaTest::TearDown();
  }
  TestVehicle* v_ = nullptr;
  mlCOMPONENT mount_{};
  mlCOMPONENT_LIST list_{};
  mlWeaponMount weaponData_{};
};

TEST_F(Bombsight, SettingsStartAtTheirMinimumAndClamp) {
  EXPECT_EQ(persBombsightSetup(1, nullptr, v_->physics.get()), 0);
  ASSERT_EQ(persBombsightSetup(1, "bombbay", v_->physics.get()), 1);
  persBombsightUpdate();
  EXPECT_FLOAT_EQ(persBombsightGetAltitude(), 914.35f);
  EXPECT_FLOAT_EQ(persBombsightGetSpeed(), 22.35f);
  EXPECT_EQ(persGetReadout().mode, 2);  // imperial readout
  persOnBombsightKey(1, IMAP_HOLD_BOMBSIGHT_ALT_INC, nullptr);
  gameloopTime += 2000;
  persBombsightUpdate();
  EXPECT_NEAR(persBombsightGetAltitude(), 1714.35f, 0.01f);
  gameloopTime += 20000;
  persBombsightUpdate();
  EXPECT_FLOAT_EQ(persBombsightGetAltitude(), 6095.7f);
  persOnBombsightKey(0, IMAP_HOLD_BOMBSIGHT_ALT_INC, nullptr);
  // A second set-up without a clear replaces the sight instead of stopping the program.
  EXPECT_EQ(persBombsightSetup(2, "bombbay", v_->physics.get()), 1);
  persBombsightUpdate();
  EXPECT_FLOAT_EQ(persBombsightGetAltitude(), 900.0f);
  persBombsightClear();
  EXPECT_EQ(persBombsightGetAltitude(), 0.0f);
  persReadoutReset();
}

// The sighting head's angle about x (the tilt a rotation of Euler order 21 about x gives).
float headPitch(const OBJECT* head) {
  const OBDOF* d = static_cast<const OBDOF*>(head->dof);
  return std::atan2(d->directMatrix.e[6], d->directMatrix.e[5]);
}

// The head tilts to where a bomb the model carries falls from the set altitude at the set speed,
// and the physics model is told both settings. Without drag the fall takes sqrt(2h/g).
TEST_F(Bombsight, TheHeadTiltsToTheDropAngleOfTheCarriedBomb) {
  ASSERT_EQ(persBombsightSetup(1, "bombbay", v_->physics.get()), 1);
  OBJECT* head = nullptr;
  obFindDof(&head, v_->root, 116);
  ASSERT_NE(head, nullptr);
  // No bomb aboard: the head only levels.
  persBombsightUpdate();
  EXPECT_NEAR(headPitch(head), 0.0f, 1e-5f);
  float speed = 0, altitude = 0;
  ASSERT_EQ(mlGetControlValue(&speed, mlControlIdOf("bspeed"), 0), 0);
  ASSERT_EQ(mlGetControlValue(&altitude, mlControlIdOf("balt"), 0), 0);
  EXPECT_FLOAT_EQ(speed, 22.35f);
  EXPECT_FLOAT_EQ(altitude, 914.35f);

  weapAmmoType bomb{};
  bomb.kind = WEAP_AMMO_BOMB;
  bomb.bc = 0;  // no drag
  weaponData_.weapons[0].beltAmmo[0][0] = &bomb;
  weaponData_.weapons[0].beltLength[0] = 1;
  v_->physics->position.z = 800;
  persBombsightUpdate();
  const double fall = std::sqrt(2.0 * 914.35 / 9.8);
  const float vacuum = float(std::atan2(914.35, 22.35 * fall));
  EXPECT_NEAR(headPitch(head), vacuum, 0.01f);
  // Faster, the bomb falls farther ahead: a flatter angle; drag holds it back: a steeper one.
  persOnBombsightKey(1, IMAP_HOLD_BOMBSIGHT_SPEED_INC, nullptr);
  gameloopTime += 5000;
  persBombsightUpdate();
  persOnBombsightKey(0, IMAP_HOLD_BOMBSIGHT_SPEED_INC, nullptr);
  ASSERT_EQ(mlGetControlValue(&speed, mlControlIdOf("bspeed"), 0), 0);
  EXPECT_FLOAT_EQ(speed, 72.35f);
  const float fast = headPitch(head);
  EXPECT_NEAR(fast, float(std::atan2(914.35, 72.35 * fall)), 0.01f);
  std::vector<float> table(weapDragTable, weapDragTable + WEAP_DRAG_ENTRIES);
  std::fill(weapDragTable, weapDragTable + WEAP_DRAG_ENTRIES, 0.3f);
  bomb.bc = 0.5;
  persBombsightUpdate();
  EXPECT_GT(headPitch(head), fast + 0.01f);
  std::copy(table.begin(), table.end(), weapDragTable);
  weaponData_.weapons[0].beltLength[0] = 0;
}

TEST_F(Bombsight, TheLevelLagsAboutTwentyOneTicks) {
  float identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
  float out[2];
  const double level[3] = {0, 0, 0};
  for (int i = 0; i < 400; i++) persBombsightLevel(level, identity, out);
  EXPECT_NEAR(out[0], 0.0f, 1e-4f);
  // A steady sideways push: one tick moves 1/21 of the way, the head stops at 0.25 rad.
  const double push[3] = {0, 9.8, 0};
  persBombsightLevel(push, identity, out);
  EXPECT_NEAR(out[0], float(std::atan2(9.8, 9.8)) / 21.0f, 1e-4f);
  for (int i = 0; i < 200; i++) persBombsightLevel(push, identity, out);
  EXPECT_FLOAT_EQ(out[0], 0.25f);
}

}  // namespace

#include "imap/src/imap.h"

namespace {

// Entering a vehicle binds the sight's knob keys: the range key moves the range knob.
TEST_F(Sight, TheSeatBindsTheRangeKeys) {
  imapInit();
  for (uint32_t code : {uint32_t(IMAP_HOLD_GUNSIGHT_RANGE_INC), uint32_t(IMAP_MOM_UI_MAP_ZOOMIN)})
    imapRegisterFunction(code, 0);
  TestVehicle& v = vehicleWithEye(VEH_TYPE_GROUND);
  persEnterVehicle(asVehicle(&v), 0);
  persSightUpdate();
  imapCallFunction(IMAP_HOLD_GUNSIGHT_RANGE_INC, 1);
  gameloopTime += 1000;
  persSightUpdate();
  EXPECT_NEAR(persGetRangeKnob(), 0.2f, 1e-5f);
  imapCallFunction(IMAP_HOLD_GUNSIGHT_RANGE_INC, 0);
  imapShutdown();
}

}  // namespace
