// The script objects of the map: "mapview" for a map view element, "stratobject" for a
// strategic object of the database, "cpmapobject", "vehiclemapobject" and "waypointmapobject" for
// the symbols of the strategic, player and waypoint layers, "position" for a
// world point (possibly bound to a map view's centre) and "boundingbox" for two positions.
#pragma once

#include <string>

#include "kaui/src/Referenced.h"
#include "kaui/src/ElementDOM.h"
#include "kaui/src/ScriptObject.h"
#include "map/playerlayer.h"
#include "map/stratlayer.h"
#include "map/waypointlayer.h"
#include "trn/trn.h"

class SuperCellMapView;

// A world point in world units, also read and written as longitude and latitude degrees and as
// supercells. A position bound to a view reads the view's centre, and writing it moves the view.
class jsPosition : public kaui::js::Object {
 public:
  jsPosition(float x, float y, SuperCellMapView* view);
  bool GetProperty(int tinyid, kaui::js::jsval* vp) override;
  bool SetProperty(int tinyid, kaui::js::jsval* vp) override;

  // The coordinates, first refreshed from the bound view.
  float GetX();
  float GetY();
  float GetLongitude();
  float GetLatitude();
  float GetSuperCellX();
  float GetSuperCellY();
  // Each setter stores its coordinate and, when bound, moves the view to it and the other
  // coordinate as last stored.
  void SetX(float x);
  void SetY(float y);
  void SetLongitude(float lon);
  void SetLatitude(float lat);
  void SetSuperCellX(float sx);
  void SetSuperCellY(float sy);
  // Refreshes x and y from the bound view's centre (nothing when unbound).
  void Refresh();

  float x_, y_;
  SuperCellMapView* view_;  // not owned; null when unbound, cleared when the view goes
  static kaui::js::Class cls;
};

// Two positions: topleft (smallest x, largest y) and bottomright (largest x, smallest y).
class jsBoundingBox : public kaui::js::Object {
 public:
  // The box of a strategic object and its linked objects (links of type 7 left out); a null
  // record gives two positions at (0, 0).
  explicit jsBoundingBox(const StratDB::StratObject* record);
  // Whether the point lies inside the box widened by the margin (shrunk by a negative one).
  bool Contains(jsPosition* p, int margin);

  jsPosition* topleft_;
  jsPosition* bottomright_;
  static kaui::js::Class cls;
};

// A waypoint's symbol as the scripts read it: the values of the waypoint the symbol last copied.
// The object keeps the symbol alive after its layer has dropped it.
class jsWaypointObject : public kaui::js::Object {
 public:
  explicit jsWaypointObject(WaypointMapObject* symbol);
  bool GetProperty(int tinyid, kaui::js::jsval* vp) override;

  // The view the symbol's layer draws on, while someone besides this object still holds the layer.
  SuperCellMapView* View() const;

  kaui::ref_ptr<WaypointMapObject> symbol_;  // may be null
  kaui::ref_ptr<WaypointLayer> layer_;       // the symbol's layer when it was made
  static kaui::js::Class cls;
};

// A strategic object: its class and type names and its place.
class jsStratObject : public kaui::js::Object {
 public:
  explicit jsStratObject(const StratDB::StratObject* object, int objectClass);
  bool GetProperty(int tinyid, kaui::js::jsval* vp) override;

  const StratDB::StratObject* object_;
  int class_;
  kaui::js::root_ptr<jsPosition> position_;  // made on first read
  kaui::js::root_ptr<jsBoundingBox> bbox_;   // made on first read
  kaui::js::root_ptr<jsStratObject> parent_;        // made on first read
  kaui::js::root_ptr<kaui::js::Array> children_;    // filled on first read
  kaui::js::root_ptr<kaui::js::Array> brigades_;    // refilled on every read
  kaui::js::root_ptr<kaui::js::Object> country_;    // made on first read
  std::string ascii_;
  bool asciiMade_ = false;
  static kaui::js::Class cls;
};

// The interface's makers of a country object and a brigade object, installed by its map start-up
// (the map does not build interface objects itself). Without them those properties are null.
using MapCountryMaker = kaui::js::Object* (*)(int country);
using MapBrigadeMaker = kaui::js::Object* (*)(uint16_t unitId);
void mapSetScriptMakers(MapCountryMaker country, MapBrigadeMaker brigade);

// A strategic symbol as the scripts read it: "strat" and the stratobject of the symbol's record,
// looked up once when the object is made. The object keeps the symbol alive.
class jsCPObject : public kaui::js::Object {
 public:
  explicit jsCPObject(StratMapObject* symbol);
  bool GetProperty(int tinyid, kaui::js::jsval* vp) override;

  kaui::ref_ptr<StratMapObject> symbol_;  // may be null
  kaui::js::root_ptr<jsStratObject> stratobject_;  // null when the record is not found
  static kaui::js::Class cls;
};

// A player's or vehicle's symbol as the scripts read it: "vehicle" and its callsign. The object
// keeps the symbol and its layer alive.
class jsVehicleMapObject : public kaui::js::Object {
 public:
  explicit jsVehicleMapObject(VehicleMapObject* symbol);
  bool GetProperty(int tinyid, kaui::js::jsval* vp) override;
  // The view the symbol's layer draws on, while that view still holds the layer; else null.
  SuperCellMapView* View() const;

  kaui::ref_ptr<VehicleMapObject> symbol_;  // may be null
  kaui::ref_ptr<PlayerLayer> layer_;        // the symbol's layer when it was made
  static kaui::js::Class cls;
};

// A map view as the interface scripts see it: the layout element ("mapview" class) with its scale
// and pan state, and the natives that work on the client's waypoint list and the view's layers.
// Element properties (ids below 100) are the element's own. The view is reached through the
// element only, so the object loses it with the element's view.
class jsMapView : public kaui::DOM::ElementDOM {
 public:
  explicit jsMapView(SuperCellMapView* view, kaui::DOM::ElementDOM* document = nullptr);
  bool GetProperty(int tinyid, kaui::js::jsval* vp) override;
  bool SetProperty(int tinyid, kaui::js::jsval* vp) override;
  // The element's map view, or null once it is gone.
  SuperCellMapView* Map() const;
  ~jsMapView() override;

  kaui::js::root_ptr<jsPosition> position_;  // bound to the view
  // The objects last handed out for the selected and the hovered strategic symbol.
  kaui::js::root_ptr<jsCPObject> selected_;
  kaui::js::root_ptr<jsCPObject> over_;
  // Refilled in place on every read of "waypoints" and "reports".
  kaui::js::root_ptr<kaui::js::Array> waypoints_;
  kaui::js::root_ptr<kaui::js::Array> reports_;
  // Refilled in place by every findmapobjects call.
  kaui::js::root_ptr<kaui::js::Array> found_;
  static kaui::js::Class cls;

 protected:
  // The bound position keeps its last point and no longer reaches the view.
  void ViewGone() override;
};

// The local player as the interface scripts read it ("game.player"): every value is computed at
// the moment of reading from the persona, infantry, vehicle and physics services. Values that
// need the player's vehicle and its physics model keep their last value while either is missing.
class jsPlayer : public kaui::js::Object {
 public:
  // Holds the client object (made by the caller for the game client) as its "client" property.
  explicit jsPlayer(kaui::js::Object* client);
  bool GetProperty(int tinyid, kaui::js::jsval* vp) override;
  // The weapon-icon name of an infantry weapon icon index (0 to 38), "" outside the table.
  static const char* WeaponIconName(int index);

  kaui::js::root_ptr<kaui::js::Object> client_;
  kaui::js::root_ptr<jsPosition> position_;  // updated on every read of "position"
  static kaui::js::Class cls;
};
