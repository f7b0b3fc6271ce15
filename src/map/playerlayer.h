// People on the map: the player layer draws a symbol for every member of the player's mission and
// every friendly vehicle the game knows, the player marker draws the player's own position,
// heading, range ring and an arrow towards the active waypoint, and game code makes a player's
// symbol blink on the three game maps.
#pragma once

#include <cstdint>
#include <map>
#include <string>

#include <libxml/tree.h>

#include "map/map.h"
#include "map/maplabels.h"
#include "map/mapview.h"

class PlayerLayer;

// One player's or vehicle's symbol: hovered, never selected.
class VehicleMapObject : public SuperCellMapView::MapObject {
 public:
  VehicleMapObject(PlayerLayer* layer, uint32_t idLow, uint32_t idHigh);
  void Draw(SuperCellMapView* view) override;
  bool IsHit(SuperCellMapView* view, float sx, float sy) override;
  void Over(SuperCellMapView* view, int state) override;
  // State 4 makes the symbol blink for 30 seconds; other states do nothing.
  void SetIconState(SuperCellMapView* view, int state);
  // The texture coordinates of the symbol's cell in the vehicle icon texture (lower-left corner).
  static void IconCell(int category, int vehicleClass, float* u, float* v);

  uint64_t id_ = 0;  // a member's packed name, or (vehicle handle, 0)
  uint32_t nextSquadCheck_ = 0;
  uint32_t lastUpdate_ = 0;
  double x_ = 0, y_ = 0, z_ = 0;
  float maxDistance_ = 1000;
  int category_ = 0;
  int class_ = 0;
  std::wstring name_;     // at most 10 characters
  std::string typeName_;  // at most 63 characters
  bool hovered_ = false;
  bool updated_ = false;
  bool squadMate_ = false;
  bool fromMission_ = false;
  PlayerLayer* layer_;
};

class PlayerLayer : public SuperCellMapView::Renderer {
 public:
  PlayerLayer();
  void Draw(SuperCellMapView* view, int x0, int y0, int x1, int y1) override;
  SuperCell* NewSuperCell(Renderer*, int, int) override { return nullptr; }
  // Removes a symbol from the list and the key map (the symbol's own expiry).
  void Forget(VehicleMapObject* symbol);

  std::map<int32_t, kaui::ref_ptr<VehicleMapObject>> symbols_;
  uint32_t expiry_ = 10000;
  int vehicleTexture_ = -1;

 protected:
  ~PlayerLayer() override;
};

// The player's own marker.
class PlayerMapObject : public SuperCellMapView::MapObject {
 public:
  PlayerMapObject();
  void Draw(SuperCellMapView* view) override;
  // The side of the range ring in supercell units for a view.
  static float RingSide(float width, float scale);
  // The square of the arrow towards the active waypoint, in supercell units, for a view centred
  // on (cx, cy) and the waypoint's bearing `angle` (radians, clockwise from north).
  MapLabelBox HomeArrowBox(const SuperCellMapView* view, float cx, float cy, double angle) const;
  // That arrow's opacity: faint where it stands over a label placed in the frame (a waypoint's or
  // a town's name stays readable through it), else full. The player's own arrow, the size of a
  // town's symbol, is always drawn whole: where he is matters most.
  float HomeArrowAlpha(SuperCellMapView* view, float cx, float cy, double angle) const;

  int ringTexture_, homeTexture_, arrowTexture_;
  float size_ = 0.25f;
  float arrowScale_ = 0.1f;
  float arrowRadius_ = 0.1f;
  bool ringShown_ = true;
};

// The layer of a "players" layer element (null for other types), and the player marker of an
// "object" element of type "player" (appended to the view's objects).
SuperCellMapView::Renderer* uiMapNewPlayerLayer(const char* type);
void uiMapAddObjectElement(SuperCellMapView* view, xmlNode* node);
// Sets a player's icon state on one named view ("ingamemap", "minimap" or "fullmap").
void uiMapSetPlayerIconStateInView(const char* viewName, uint32_t idLow, uint32_t idHigh, int type,
                                   int value, int32_t expiry);
// Seconds of blinking left for a player id (0 when none is stored or it lies in the past).
int uiMapPlayerIconBlinkSeconds(uint32_t idLow, uint32_t idHigh);
// Forgets every stored player icon state (the player left the game).
void uiMapClearPlayerIconStates();
