// The waypoint layer: the client's waypoints as icons with labels; contact reports fade out over
// ten minutes and show who reported them and how long ago.
#pragma once

#include <cstdint>
#include <map>
#include <string>

#include "client/missionrecords.h"
#include "map/mapview.h"

class WaypointLayer;

// The age of a waypoint in seconds of the network clock: a signed difference clamped at 0, so a
// time stamp ahead of the local clock gives a fresh waypoint rather than an ancient one.
int32_t waypointAge(uint32_t now, uint32_t time);

class WaypointMapObject : public SuperCellMapView::MapObject {
 public:
  WaypointMapObject(WaypointLayer* layer, const Waypoint& waypoint);
  void Draw(SuperCellMapView* view) override;
  void Select(SuperCellMapView*) override {}
  void Deselect(SuperCellMapView*) override {}
  bool IsHit(SuperCellMapView* view, float sx, float sy) override;
  void Over(SuperCellMapView* view, int state) override;

  // The alpha of the icon at an age: contact reports fade from 1 to 0 over 600 seconds.
  static float Alpha(int type, int32_t age);
  // The lower-left texture coordinate of a unit kind's (subtype's) cell in the vehicle icon
  // texture.
  static void IconCell(uint32_t subtype, float* u, float* v);
  // The hover text of a waypoint at an age.
  static std::wstring Tooltip(const Waypoint& waypoint, int32_t age);

  Waypoint waypoint_;
  WaypointLayer* layer_;
  bool stale_ = true;
  bool expired_ = false;  // asked away, hidden until the list drops it
  bool hovered_ = false;
  bool blinkOn_ = true;
  uint32_t lastBlink_ = 0;
  std::wstring tip_;
  // The icon colour of the latest draw.
  float lastColour_[4] = {0, 0, 0, 0};
};

class WaypointLayer : public SuperCellMapView::Renderer {
 public:
  WaypointLayer();
  void Draw(SuperCellMapView* view, int x0, int y0, int x1, int y1) override;
  SuperCell* NewSuperCell(Renderer*, int, int) override { return nullptr; }
  // Asks the client to delete a waypoint, once per handle and again after kRemovalRetryMs while
  // it stays listed.
  void AskRemoval(uint64_t handle);
  static constexpr uint32_t kRemovalRetryMs = 5000;
  std::map<uint64_t, uint32_t> removalAsked_;  // handle: when last asked (network clock, ms)

  std::map<uint64_t, kaui::ref_ptr<WaypointMapObject>> symbols_;
  int waypointTexture_ = -1;
  int vehicleTexture_ = -1;
  int markerTexture_ = -1;
  bool cleanUp_ = true;
};
