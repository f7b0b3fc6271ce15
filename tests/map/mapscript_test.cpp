// The map script operations over the game client's waypoint list: next free handles, report
// approval, strategic type names and layers added from text without losing the file layer's
// input callbacks.
#include <gtest/gtest.h>

#include <libxml/xmlIO.h>

#include "client/GameClient.h"
#include "client/classdata.h"
#include "dorv/names.h"
#include "map/mapscript.h"
#include "map/mapview.h"

namespace {

std::vector<Waypoint>& list() { return GameClient::Instance()->GetClassData()->waypoints; }

Waypoint named(const char* handle, uint8_t local, uint8_t shared, WP_TYPE kind) {
  Waypoint w(local, nameEncode(handle), 5, kind, 2, 100, 200, 1000, "note");
  w.present = shared;
  return w;
}

class MapScript : public ::testing::Test {
 protected:
  void SetUp() override { list().clear(); }
  void TearDown() override { list().clear(); }
};

TEST_F(MapScript, NextHandleFillsTheFirstGap) {
  EXPECT_EQ(mapGetNextHandle("rally"), "R1");
  list().push_back(named("R1", 1, 0, 2));
  list().push_back(named("R3", 1, 0, 2));
  EXPECT_EQ(mapGetNextHandle("rally"), "R2");
  EXPECT_EQ(mapGetNextHandle("attack"), "A1");
  EXPECT_EQ(mapGetNextHandle("mortar"), "M1");
  EXPECT_EQ(mapGetNextHandle("air"), "");
  EXPECT_EQ(mapGetNextHandle(nullptr), "");
}

TEST_F(MapScript, ApproveReportsRenamesLocalSharedReports) {
  list().push_back(named("X1", 1, 1, 3));
  list().push_back(named("R1", 1, 1, 2));  // not a report
  list().push_back(named("X2", 0, 1, 3));  // not local
  list().push_back(named("X3", 1, 1, 3));
  mapApproveReports();
  std::vector<std::string> handles;
  for (const Waypoint& w : list())
    handles.push_back(nameToNarrow(w.firstName));
  EXPECT_EQ(handles, (std::vector<std::string>{"R1", "X2", "C1", "C2"}));
  EXPECT_STREQ(list()[2].label, "note");
  EXPECT_EQ(list()[3].secondName, 5u);
}

TEST(MapStratType, NamesByClass) {
  EXPECT_STREQ(mapStratTypeName(2, 8), "airbase");
  EXPECT_STREQ(mapStratTypeName(1, 5), "bridge");
  EXPECT_STREQ(mapStratTypeName(1, 6), "");
  EXPECT_STREQ(mapStratTypeName(2, 11), "");
  EXPECT_STREQ(mapStratTypeName(2, -1), "");
  EXPECT_EQ(mapStratTypeName(3, 1), nullptr);
}

int probeMatch(const char* name) { return name && std::string(name) == "probe:x"; }
void* probeOpen(const char*) { return reinterpret_cast<void*>(1); }
int probeRead(void*, char*, int) { return 0; }
int probeClose(void*) { return 0; }

TEST(MapAddLayer, KeepsTheCallbacksInstalledBefore) {
  const int before = xmlRegisterInputCallbacks(probeMatch, probeOpen, probeRead, probeClose);
  ASSERT_GE(before, 0);
  SuperCellMapView view;
  mapAddLayerText(&view, "<layer type=\"nosuch\"/>");
  mapAddLayerText(&view, "<<< not xml");
  mapAddLayerText(nullptr, "<layer/>");
  // The probe is still the top entry: popping it gives back its own index.
  EXPECT_EQ(xmlPopInputCallbacks(), before);
}

}  // namespace
