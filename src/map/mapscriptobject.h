// The script objects of the map: "mapview" for a map view element and "stratobject" for a
// strategic object of the database.
#pragma once

#include "kaui/src/ScriptObject.h"
#include "trn/trn.h"

class SuperCellMapView;

// A map view as the interface scripts see it: its scale and pan state, and the natives that work
// on the client's waypoint list and the view's layers.
class jsMapView : public kaui::js::Object {
 public:
  explicit jsMapView(SuperCellMapView* view);
  bool GetProperty(int tinyid, kaui::js::jsval* vp) override;
  bool SetProperty(int tinyid, kaui::js::jsval* vp) override;

  SuperCellMapView* view_;
  static kaui::js::Class cls;
};

// A strategic object: its class and type names and its place.
class jsStratObject : public kaui::js::Object {
 public:
  explicit jsStratObject(const StratDB::StratObject* object, int objectClass);
  bool GetProperty(int tinyid, kaui::js::jsval* vp) override;

  const StratDB::StratObject* object_;
  int class_;
  static kaui::js::Class cls;
};
