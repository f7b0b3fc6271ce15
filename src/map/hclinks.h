// High-command links: on the strategic map, a line from each brigade's location to its division's
// location, for the divisions at a chosen strategic object or for one chosen division.
#pragma once

#include <cstdint>
#include <map>

#include "client/hcunit.h"
#include "map/mapview.h"
#include "trn/trn.h"

// The layer of type "hclinks": no supercells; its links object is entry 0 of its objects.
class StrategicLayer : public SuperCellMapView::Renderer {
 public:
  SuperCell* NewSuperCell(Renderer*, int, int) override { return nullptr; }
  std::map<uint32_t, kaui::ref_ptr<SuperCellMapView::MapObject>> entries_;
};

class HCLinksMapObject : public SuperCellMapView::MapObject {
 public:
  explicit HCLinksMapObject(StrategicLayer* layer) : layer_(layer) { visible_ = true; }
  void Draw(SuperCellMapView* view) override;

  // A brigade's parent, a division itself; null for anything else.
  static HCUnit* DivisionOf(HCUnit* unit);
  // The layer's links object, made and entered under key 0 on first use.
  static HCLinksMapObject* ForLayer(StrategicLayer* layer);
  // Shows the division of a unit (a brigade or the division itself).
  static void ShowUnit(StrategicLayer* layer, uint16_t unitId);
  // Shows the divisions whose units stand at a strategic object (null: nothing).
  static void ShowStratObject(StrategicLayer* layer, const StratDB::StratObject* object);
  void Rebuild();

  HCUnit* focus_ = nullptr;
  const StratDB::StratObject* object_ = nullptr;
  StrategicLayer* layer_;
  std::map<uint16_t, HCUnit*> links_;
};
