// The world list's commands, one row each, with the result the parser sees and what the row
// changed: objects found or refused, flags, layers, names, lights, the sphere parenting.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "ob/ob.h"
#include "parse/parse.h"
#include "support/data_dir.h"
#include "trn/trn.h"
#include "trn_fixture.h"

namespace {

// Runs one row ("command,field,field...") through the command table; its handler's result, or
// -1 when no command of that name exists.
int runRow(const std::string& row)
{
  std::vector<std::string> cells;
  size_t at = 0;
  for (;;) {
    size_t comma = row.find(',', at);
    cells.push_back(row.substr(at, comma == std::string::npos ? std::string::npos : comma - at));
    if (comma == std::string::npos)
      break;
    at = comma + 1;
  }
  std::vector<PARSE_FIELD> fields(cells.size());
  for (size_t i = 1; i < cells.size(); ++i) {
    PARSE_FIELD& f = fields[i - 1];
    f.text = cells[i].data();
    f.fval = float(atof(f.text));
    f.ival = uint32_t(strtol(f.text, nullptr, 0));
    f.size = uint16_t(cells[i].size());
  }
  for (const PARSE_HANDLER* h = trnWorldScriptCommands; h->handler; ++h)
    if (cells[0] == h->keyword)
      return h->handler(int(cells.size()) - 1, fields.data());
  return -1;
}

OBJECT* named(const char* name, uint32_t flags = OBJECT_VISIBLE)
{
  OBJECT* o = obNewObject();
  snprintf(o->name, sizeof o->name, "%s", name);
  o->flags = flags;
  obActivateObject(o);
  return o;
}

}  // namespace

// The lights are made on the graphics layer: the rows run on a window's GL context.
class WorldList : public ::testing::Test {
 protected:
  void SetUp() override
  {
    if (std::string why = trntest::openDrawingWindow(); !why.empty())
      GTEST_SKIP() << why;
  }
  void TearDown() override
  {
    if (ddpHasWindow())
      ddpDestroyWnd();
  }
};

TEST_F(WorldList, EveryCommandActsOrRefuses)
{
  obStoreInit();
  obLightInit();
  OBJECT* tower = named("wl_tower");
  OBJECT* top = named("wl_top");
  tower->child = top;
  top->sibling = named("wl_side");
  OBJECT* globe = named("wl_globe");
  globe->lodCentre[0] = 7;
  OBJECT* loner = named("wl_loner");
  OBJECT* taken = named("wl_taken");
  const struct {
    const char* row;
    int result;
  } cases[] = {
      {"changeflags,wl_tower,OBJECT_SKIPDRAWING,1", 1},
      {"changeflags,wl_tower,OBJECT_GROUP,1", 0},       // node kinds are never changed
      {"changeflags,wl_tower,NO_SUCH_FLAG,1", 0},
      {"changeflags,wl_nobody,OBJECT_VISIBLE,1", 0},
      {"changelayer,wl_tower,12", 1},
      {"changelayer,wl_tower,70000", 0},               // a layer is 16 bits
      {"changename,wl_loner,wl_taken", 0},             // the name is taken
      {"changename,wl_loner,abcdefghijklmnopqrstuvwxyz0123456", 0},  // 33 characters
      {"changename,wl_loner,wl_renamed", 1},
      {"offset,wl_tower,1,2,3", 1},
      {"offset,wl_nobody,1,2,3", 0},
      {"placeonsphere,wl_top,wl_globe,0,0,0", 0},      // the top's sibling would be lost
      {"placeonsphere,wl_tower,wl_top,0,0,0", 0},      // the top is inside the tower: a cycle
      {"placeonsphere,wl_renamed,wl_globe,0,0,0", 1},
      {"placeonsphere,wl_renamed,wl_globe,0,0,0", 0},  // the globe's only child already: a loop
      {"placeonsphere,wl_taken,wl_globe,0,0,0", 1},
      {"placeonsphere,wl_renamed,wl_globe,0,0,0", 0},  // a later child: the chain would loop
      {"placeonsphere,wl_side,wl_globe,0,0,0", 0},     // the tower's last child: its chain would
                                                        // run on into the globe's children
      {"sphere,wl_ball,none.bmp,4294967295,0,0,0,1", 0},  // segment counts no mesh can hold
      {"sphere,wl_ball,none.bmp,1500000000,0,0,0,1", 0},
      {"sphere,wl_ball,none.bmp,-3e38,0,0,0,1", 0},
      {"sphere,wl_ball,none.bmp,nan,0,0,0,1", 0},
      {"sphere,wl_ball,none.bmp,inf,0,0,0,1", 0},
      {"rotateplayer,1,2,3", 1},
      {"staticlights,1", 1},
      {"dynamiclights,0", 1},
      {"adddynamiclight,wl_lamp,LIGHT_POINT,1,0.5,0.25,0,0,-10,50", 1},
      {"adddynamiclight,wl_bad,OBJECT_VISIBLE,1,1,1,0,0,0,1", 1},  // value 1: a point light
      {"adddynamiclight,wl_bad2,OBJECT_LITE,1,1,1,0,0,0,1", 1},
      {"adddynamiclight,wl_bad3,OBJECT_USEMATRIX,1,1,1,0,0,0,1", 0},  // not a light type
      {"changelightflag,wl_lamp,LITE_LENSFLARES,1", 1},
      {"changelightflag,wl_lamp,OBJECT_VISIBLE,1", 0},  // only light flags
      {"changelightflag,wl_nolamp,LITE_ON,0", 0},
      {"spherevoxel,wl_voxel,none.bmp,4,0,0,0,1,0,0", 1},  // noted and skipped
      {"multitexture,a,b,1,1", 0},                     // four arguments
      {"reduceobject,wl_nobody", 1},
      {"addshadow,wl_nobody", 0},
      {"loadterrain,demo", 1},
      {"unknowncommand,1", -1},
  };
  for (auto c : cases)
    EXPECT_EQ(runRow(c.row), c.result) << c.row;
  EXPECT_TRUE(top->flags & OBJECT_SKIPDRAWING);
  EXPECT_EQ(tower->layer, 12);
  EXPECT_EQ(globe->child, taken);
  EXPECT_EQ(taken->sibling, loner);
  EXPECT_EQ(loner->sibling, nullptr);
  EXPECT_EQ(top->sibling->sibling, nullptr);
  EXPECT_EQ(obFindObject("wl_ball"), nullptr);
  EXPECT_FLOAT_EQ(loner->lodCentre[0], 7);
  piLIGHT* lamp = obLightFind("wl_lamp");
  ASSERT_NE(lamp, nullptr);
  EXPECT_EQ(lamp->light.type, 1);
  EXPECT_FLOAT_EQ(lamp->light.direction[2], -1);
  EXPECT_TRUE(lamp->flags & LITE_LENSFLARES);
  runRow("dynamiclights,1");
}

// A sphere row's segment count: 2 to 64 makes the sphere; any other count, or a text that is no
// count, refuses the row (so the list stops there) with a message naming the row's file and line.
TEST(WorldListSphere, ASegmentCountPastTheMostIsRefusedAndNamed)
{
  obStoreInit();
  qx3test::DataDir dir;
  const struct {
    const char* segments;
    int result;
  } cases[] = {
      {"0", 0},    {"1", 0},     {"2", 1},     {"64", 1},         {"64.9", 1},
      {"65", 0},   {"127", 0},   {"65535", 0}, {"4294967295", 0}, {"-3", 0},
      {"nan", 0},  {"-nan", 0},  {"inf", 0},   {"1e39", 0},       {"ball", 0},
  };
  for (auto c : cases) {
    dir.write("spheres.csv", std::string("// a sphere\nsphere,wl_ball,none.bmp,") + c.segments + ",0,0,0,1\n");
    testing::internal::CaptureStdout();
    const int result = parseFile("spheres.csv", nullptr, trnWorldScriptCommands);
    const std::string log = testing::internal::GetCapturedStdout();
    EXPECT_EQ(result, c.result) << c.segments << ": " << log;
    if (c.result)
      continue;
    EXPECT_NE(log.find(std::string("[world] sphere wl_ball: \"") + c.segments + "\" segments; a sphere has 2 to 64"),
              std::string::npos)
        << c.segments << ": " << log;
    EXPECT_NE(log.find("spheres.csv:2: the line's handler failed"), std::string::npos) << c.segments << ": " << log;
  }
}
