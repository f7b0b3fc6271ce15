// The strategic map with every layer on over the demo world, in the running program: a copy of the
// demo data (read as loose files) whose first screen is a full-window map view carrying every layer
// type and the player marker. The picture must show the map drawn (the ground of the big map image
// crossed by the contour layer's lines), and the program must have configured every layer and quit
// cleanly.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "program_support.h"

using namespace qx3prog;

namespace {

// The first screen of the copied data: the map view and its layers fill the window.
const char* const kMapScreen = R"(<?xml version="1.0" encoding="UTF-8"?>
<window id="offline" x="0" y="0" width="1024" height="768" followall="true" style="background-color: #000000;">
  <mapview id="mapview" x="0" y="0" width="1024" height="768" followall="true"
           sx="13.5" sy="235.5" scale="3" scalebar="on">
    <layer type="texture" id="big"/>
    <layer type="icon" id="rendered"/>
    <layer type="topo" altstart="0" spacing="10"/>
    <layer type="terrainobj"/>
    <layer type="strat" id="cps"/>
    <layer type="hclinks"/>
    <layer type="aws"/>
    <layer type="waypoints"/>
    <layer type="players"/>
    <object type="player" size="0.25"/>
  </mapview>
</window>
)";

// The share of near-black pixels (the contour lines) in the middle of the window.
double darkShare(const Picture& p) {
  long dark = 0, all = 0;
  for (int y = p.height / 4; y < p.height * 3 / 4; ++y)
    for (int x = p.width / 4; x < p.width * 3 / 4; ++x, ++all) {
      const uint8_t* c = p.at(x, y);
      if (c[0] < 48 && c[1] < 48 && c[2] < 48)
        ++dark;
    }
  return all ? double(dark) / double(all) : 0;
}

// The map is drawn: green ground under the middle, crossed by contour lines.
bool mapDrawn(const Picture& p) {
  const int x0 = p.width / 4, y0 = p.height / 4, x1 = p.width * 3 / 4, y1 = p.height * 3 / 4;
  const double r = p.mean(0, x0, y0, x1, y1), g = p.mean(1, x0, y0, x1, y1), b = p.mean(2, x0, y0, x1, y1);
  const double lines = darkShare(p);
  return g > r && g > b && g > 60 && lines > 0.002 && lines < 0.3;
}

TEST_F(Program, MapWithEveryLayerOverTheDemoWorld) {
  QX3_NEEDS_X();
  const char* demo = getenv("QX3_DATA_DIR");
  if (!demo || !*demo)
    GTEST_SKIP() << "QX3_DATA_DIR is not set";
  const std::string data = home.path() + "/data";
  std::error_code ec;
  std::filesystem::copy(demo, data, std::filesystem::copy_options::recursive, ec);
  ASSERT_FALSE(ec) << ec.message();
  std::ofstream(data + "/Data/ui/xml/offline.uixml") << kMapScreen;
  env.push_back("QX3_DATA_DIR=" + data);

  Child child;
  ASSERT_TRUE(child.start({QX3_PROGRAM, "-data", "1", "-window", "1", "-width", "1024", "-height", "768"}, env));
  const std::string window = startOffline(child);
  ASSERT_FALSE(window.empty()) << child.text;
  ASSERT_TRUE(child.waitFor("[loading] finished", 600)) << child.text;

  // The supercells load in the background: the picture fills in over a few frames.
  Picture picture;
  for (int i = 0; i < 60; ++i) {
    ASSERT_TRUE(grabWindow(window, picture));
    if (mapDrawn(picture))
      break;
    child.waitFor("QX3OL Quit", 1);
  }
  const std::string saved = home.path() + "/../maplayers.ppm";
  EXPECT_TRUE(mapDrawn(picture)) << "dark share " << darkShare(picture)
                                 << ", picture: " << (picture.save(saved) ? saved : "not saved");
  // Every layer type was offered to the map view.
  EXPECT_EQ(child.text.find("is not offered"), std::string::npos) << child.text;

  ASSERT_TRUE(quitProgram(child, window)) << child.text;
  EXPECT_EQ(child.waitExit(60), 0) << child.text;
}

}  // namespace
