// The strategic map with every layer on over the demo world, in the running program: a copy of the
// demo data (read as loose files) whose first screen is a full-window map view carrying every layer
// type and the player marker. The picture must show the map drawn (the ground of the big map image
// crossed by the contour layer's lines) and the player marker's ring from the demo symbol sheets,
// and the program must have configured every layer and quit cleanly. Online against the loopback
// test host, the same map is the first screen and shows the host's two other players of the
// mission and its waypoint, drawn with the demo sheets, and a minute later the air warnings the
// host answers the layer's request with.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "../../tools/testhost/mapfeed.h"
#include "../../tools/testhost/stratfeed.h"
#include "program_support.h"

using namespace qx3prog;

namespace {

// The first screen of the copied data: the map view and its layers fill the window. "%s" is the
// screen's name.
const char* const kMapScreen = R"(<?xml version="1.0" encoding="UTF-8"?>
<window id="%s" x="0" y="0" width="1024" height="768" followall="true" style="background-color: #000000;">
  <mapview id="mapview" x="0" y="0" width="1024" height="768" followall="true"
           sx="%g" sy="%g" scale="%g" scalebar="on"
           onmousedown="var f = this.findmapobjects(this.mx, this.my); for (var i = 0; i &lt; f.length; i++) if (f[i].stratobject) { game.consoleprint('[map] links of ' + f[i].stratobject.name + '\n'); this.sethclinks(f[i].stratobject); break; }">
    <layer type="texture" id="big"/>
    <layer type="icon" id="rendered"/>
    <layer type="topo" altstart="0" spacing="10"/>
    <layer type="terrainobj"/>
    <layer type="strat" id="cps"/>
    <layer type="hclinks"/>
    <layer type="aws" enabled="true"/>
    <layer type="waypoints"/>
    <layer type="players"/>
    <object type="player" size="0.02"/>
  </mapview>
</window>
)";

// Where the map looks (supercells) and how many supercells its width shows.
constexpr double kCentreX = 13.5, kCentreY = 235.5, kScale = 3;
constexpr int kLayersWidth = 1024, kLayersHeight = 768;

// A copy of the demo data under `folder` whose screen `screen` is the map; the folder, or empty.
std::string copyDemoWithMap(const std::string& folder, const char* screen) {
  const char* demo = getenv("QX3_DATA_DIR");
  if (!demo || !*demo)
    return "";
  const std::string data = folder + "/data";
  std::error_code ec;
  std::filesystem::copy(demo, data, std::filesystem::copy_options::recursive, ec);
  if (ec)
    return "";
  char text[2048];
  std::snprintf(text, sizeof text, kMapScreen, screen, kCentreX, kCentreY, kScale);
  std::ofstream(data + "/Data/ui/xml/" + screen + ".uixml") << text;
  return data;
}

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

// The window pixel (column, row from the top) of a world position on the map.
void toPixel(int32_t x, int32_t y, int* column, int* row) {
  const double k = kLayersWidth / kScale;
  *column = int(std::lround((x / 12800.0 - kCentreX) * k + kLayersWidth / 2.0));
  *row = int(std::lround(kLayersHeight - ((y / 12800.0 - kCentreY) * k + kLayersHeight / 2.0)));
}

// Pixels within `reach` of a point that pass a colour test.
template <class Test>
int countNear(const Picture& p, int column, int row, int reach, Test test) {
  int n = 0;
  for (int y = std::max(0, row - reach); y <= std::min(p.height - 1, row + reach); ++y)
    for (int x = std::max(0, column - reach); x <= std::min(p.width - 1, column + reach); ++x)
      n += test(p.at(x, y)) ? 1 : 0;
  return n;
}

// The demo world's starting point, where the offline player stands (world units).
constexpr int32_t kStartX = 168000, kStartY = 3015000;

bool white(const uint8_t* c) { return c[0] > 200 && c[1] > 200 && c[2] > 200; }

// The player marker's ring (the demo sheet's thin circle) round the starting point: at scale 3
// it is 1.5625 supercells across, its circle 0.47 of that (less the sheet's clear border) from
// the centre. Looked for left of, right of and above the player.
bool ringShown(const Picture& p) {
  int column, row;
  toPixel(kStartX, kStartY, &column, &row);
  const double side = 1.5625 * kLayersWidth / kScale;
  const int radius = int(std::lround(side * 0.47 * 126.0 / 128.0));
  return countNear(p, column - radius, row, 16, white) >= 10 && countNear(p, column + radius, row, 16, white) >= 10 &&
         countNear(p, column, row - radius, 16, white) >= 10;
}

TEST_F(Program, MapWithEveryLayerOverTheDemoWorld) {
  QX3_NEEDS_X();
  if (!getenv("QX3_DATA_DIR"))
    GTEST_SKIP() << "QX3_DATA_DIR is not set";
  const std::string data = copyDemoWithMap(home.path(), "offline");
  ASSERT_FALSE(data.empty());
  env.push_back("QX3_DATA_DIR=" + data);

  Child child;
  ASSERT_TRUE(child.start({QX3_PROGRAM, "-data", "1", "-window", "1", "-width", std::to_string(kLayersWidth), "-height", std::to_string(kLayersHeight)}, env));
  const std::string window = startOffline(child);
  ASSERT_FALSE(window.empty()) << child.text;
  ASSERT_TRUE(child.waitFor("[loading] finished", 600)) << child.text;

  // The supercells load in the background: the picture fills in over a few frames.
  Picture picture;
  grabUntil(child, window, picture, [](const Picture& p) { return mapDrawn(p) && ringShown(p); }, 180);
  const std::string saved = home.path() + "/../maplayers.ppm";
  EXPECT_TRUE(mapDrawn(picture) && ringShown(picture))
      << "dark share " << darkShare(picture) << ", ring " << ringShown(picture)
      << ", picture: " << (picture.save(saved) ? saved : "not saved");
  if (const char* folder = getenv("QX3_PICTURES"))
    picture.save(std::string(folder) + "/maplayers.ppm");
  // Every layer type was offered to the map view.
  EXPECT_EQ(child.text.find("is not offered"), std::string::npos) << child.text;

  ASSERT_TRUE(quitProgram(child, window)) << child.text;
  EXPECT_EQ(child.waitExit(60), 0) << child.text;
}

// Mission members are drawn in the mission colour: the test's own, yellow (0xBBGGRR), so the
// picture tells them from the white of the player's marker and the map's labels.
bool setMissionColour(const std::string& configHome) {
  return addSetting(configHome, "app.missioncolor", "long", "65535");
}

bool yellow(const uint8_t* c) { return c[0] > 200 && c[1] > 200 && c[2] < 80; }
// The objective outline's red, (1, 0.3, 0.3) at any strength over the map.
bool outline(const uint8_t* c) { return c[0] > 120 && c[0] > c[1] + 60 && c[0] > c[2] + 60 && c[1] > 30 && c[2] > 30; }
// The British links' half-transparent blue over the ground.
bool linkBlue(const uint8_t* c) { return c[2] > 110 && c[2] > c[0] + 50 && c[2] > c[1] + 20; }
bool red(const uint8_t* c) { return c[0] > 160 && c[1] < 90 && c[2] < 90; }

// Both players' symbols (the demo vehicle sheet's sign of an unknown type, in the mission colour)
// and the waypoint (the demo waypoint sheet's ring round a dot, in a mission target's red) are at
// their places. `seen`, when given, says what was found at each place.
bool feedShown(const Picture& p, std::string* seen = nullptr) {
  if (p.width != kLayersWidth || p.height != kLayersHeight) {
    if (seen)
      *seen = "a picture of " + std::to_string(p.width) + " x " + std::to_string(p.height);
    return false;
  }
  bool shown = true;
  std::string counts;
  int column, row;
  for (const mapfeed::Placed& member : mapfeed::kMembers) {
    toPixel(member.x, member.y, &column, &row);
    const int n = countNear(p, column, row, 4, yellow);
    shown = shown && n >= 15;
    counts += std::string(member.name) + " " + std::to_string(n) + " yellow pixels, ";
  }
  toPixel(mapfeed::kWaypoint.x, mapfeed::kWaypoint.y, &column, &row);
  const int n = countNear(p, column, row, 8, red);
  if (seen)
    *seen = counts + "the waypoint " + std::to_string(n) + " red pixels";
  return shown && n >= 30;
}

TEST_F(Program, MapOnlineShowsTheHostsPlayersAndWaypoint) {
  QX3_NEEDS_X();
  if (!haveTestHost())
    GTEST_SKIP() << "tools/testhost is not built";
  if (!getenv("QX3_DATA_DIR"))
    GTEST_SKIP() << "QX3_DATA_DIR is not set";
  const std::string data = copyDemoWithMap(home.path(), "persona");
  ASSERT_FALSE(data.empty());
  env.push_back("QX3_DATA_DIR=" + data);

  Child host;
  const int authPort = startTestHost(host);
  ASSERT_GT(authPort, 0) << host.text;
  ASSERT_TRUE(writeSettings(home.path() + "/config", authPort));
  ASSERT_TRUE(setMissionColour(home.path() + "/config"));

  Child child;
  ASSERT_TRUE(child.start({QX3_PROGRAM, "-data", "1", "-window", "1", "-width", std::to_string(kLayersWidth), "-height",
                           std::to_string(kLayersHeight)},
                          env));
  ASSERT_TRUE(loginOnline(child, host)) << host.text << child.text;
  ASSERT_TRUE(host.waitFor("map feed sent", 180)) << host.text << child.text;
  ASSERT_TRUE(child.waitFor("[loading] finished", 600)) << child.text;
  const std::string window = waitForWindow(child, "^QX3OL$");
  ASSERT_FALSE(window.empty()) << child.text;

  // The map before any air warning (the layer asks for its block a minute after it was made) is
  // the last picture of the drawn map grabbed before the host had logged the request: it logs
  // each request before it answers.
  Picture picture, unwarned;
  grabUntil(child, window, picture, [&](const Picture& p) {
    host.waitFor("\x01", 0);
    const bool drawn = mapDrawn(p);
    if (drawn && host.text.find("[testhost] air-warning request") == std::string::npos)
      unwarned = p;
    return drawn && feedShown(p);
  }, 180);
  const std::string saved = home.path() + "/../maponline.ppm";
  std::string seen;
  const bool shown = mapDrawn(picture) && feedShown(picture, &seen);
  EXPECT_TRUE(shown) << "dark share " << darkShare(picture) << ", " << seen
                     << ", picture: " << (picture.save(saved) ? saved : "not saved") << child.text;
  ASSERT_GT(unwarned.width, 0) << "no picture of the drawn map before the air-warning request\n" << host.text;
  if (const char* folder = getenv("QX3_PICTURES"))
    picture.save(std::string(folder) + "/maponline.ppm");
  EXPECT_EQ(child.text.find("NETWORK ERROR"), std::string::npos) << child.text;

  // The player is British: Brecken, a British attack objective, blinks in its outline colour
  // (1, 0.3, 0.3) over its flag; the shots catch it at different strengths (the host sends the
  // objective every 5 s, so on a busy machine it may come some shots late). The blink's cycle is
  // about a second, so the shots are taken 0.37 s apart: a whole-second step may catch one phase.
  int column, row;
  toPixel(stratfeed::kBreckenX, stratfeed::kBreckenY, &column, &row);
  int fewest = 1 << 30, most = 0;
  for (int shot = 0; shot < 300 && (most == 0 || most - fewest < 20); ++shot) {
    // The shots' spacing against the blink's cycle, not a wait for something to happen.
    child.read(370);
    ASSERT_TRUE(grabWindow(window, picture));
    const int n = countNear(picture, column, row, 40, outline);
    fewest = std::min(fewest, n);
    most = std::max(most, n);
  }
  EXPECT_GT(most - fewest, 20) << "outline pixels from " << fewest << " to " << most << ", picture: "
                               << (picture.save(saved) ? saved : "not saved");

  // A click on Ashford shows its division's links: a line from Brecken's brigade to the division
  // at Ashford, in the British blue.
  int ashfordColumn, ashfordRow;
  toPixel(stratfeed::kAshfordX, stratfeed::kAshfordY, &ashfordColumn, &ashfordRow);
  const int midColumn = (column + ashfordColumn) / 2, midRow = (row + ashfordRow) / 2;
  const int blueBefore = countNear(picture, midColumn, midRow, 12, linkBlue);
  run("xdotool mousemove --window " + window + " " + std::to_string(ashfordColumn) + " " +
      std::to_string(ashfordRow) + " sleep 0.3 click 1 2>/dev/null");
  EXPECT_TRUE(child.waitFor("[map] links of Ashford", 20)) << child.text;
  grabUntil(child, window, picture, [&](const Picture& p) {
    return countNear(p, midColumn, midRow, 12, linkBlue) >= blueBefore + 20;
  }, 60);
  const int blueAfter = countNear(picture, midColumn, midRow, 12, linkBlue);
  EXPECT_GT(blueAfter, blueBefore + 20) << "picture: " << (picture.save(saved) ? saved : "not saved");

  // The air-warning layer's request goes out a minute after the layer was made; the host answers
  // with a high warning in the grid cell of the starting point and a low one in the cell west of
  // it. The cells are tinted in the warning colours: red for high, yellow for low (each spot
  // chosen clear of the symbols and the labels).
  // (The program's output is read meanwhile: a full pipe would stop it.)
  child.waitUntil([&] { return host.waitFor("warned cells sent", 0); }, 240);
  const size_t request = host.text.find("[testhost] air-warning request");
  ASSERT_NE(request, std::string::npos) << host.text << child.text;
  EXPECT_NE(host.text.find(": 2 warned cells sent", request), std::string::npos) << host.text.substr(request);
  int highColumn, highRow, lowColumn, lowRow;
  toPixel(162970, 3021450, &highColumn, &highRow);  // in column 31, row 20 of the grid
  toPixel(157350, 3019520, &lowColumn, &lowRow);    // in column 30, row 20
  auto mean = [](const Picture& p, int channel, int column, int row) {
    return p.mean(channel, column - 10, row - 10, column + 11, row + 11);
  };
  // Red over green at the high cell, red and green over blue at the low cell.
  auto redness = [&](const Picture& p) { return mean(p, 0, highColumn, highRow) - mean(p, 1, highColumn, highRow); };
  auto yellowness = [&](const Picture& p) {
    return (mean(p, 0, lowColumn, lowRow) + mean(p, 1, lowColumn, lowRow)) / 2 - mean(p, 2, lowColumn, lowRow);
  };
  grabUntil(child, window, picture, [&](const Picture& p) {
    return redness(p) > redness(unwarned) + 40 && yellowness(p) > yellowness(unwarned) + 30;
  }, 60);
  EXPECT_GT(redness(picture), redness(unwarned) + 40) << "picture: " << (picture.save(saved) ? saved : "not saved");
  EXPECT_GT(yellowness(picture), yellowness(unwarned) + 30) << "picture: " << (picture.save(saved) ? saved : "not saved");
  if (const char* folder = getenv("QX3_PICTURES"))
    picture.save(std::string(folder) + "/maponline-warned.ppm");

  ASSERT_TRUE(quitProgram(child, window)) << child.text;
  EXPECT_EQ(child.waitExit(60), 0) << child.text;
}

}  // namespace
