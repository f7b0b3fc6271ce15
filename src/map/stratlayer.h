// The strategic layer of the map (layer type "strat"): control points, bridges and facilities of
// the strategic database as map symbols, kept current by the client's 'CPup' messages; and the
// map's message filter that turns selections into the tracked control point and asks the host
// for the status of updated objects.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "dorv/fields.h"
#include "kaui/src/GraphicsContext.h"
#include "kaui/src/MessageHandler.h"
#include "map/mapview.h"
#include "trn/trn.h"

class CPRenderer;
class GameClient;

// A texture handle (-1 none; 0 is a valid handle) and its texture coordinates.
struct MapIcon {
  int texture = -1;
  float ua = 0, va = 0, ub = 1, vb = 1;
  bool Valid() const { return texture >= 0; }
};

// Where the layer reads strategic objects: the strategic database unless replaced (tests).
struct MapStratSource {
  StratDB::StratObject* (*find)(const DorvObjectId& key);
  void (*supercellCPs)(std::vector<StratDB::StratObject*>& out, int sx, int sy);
};
void mapSetStratSource(const MapStratSource* source);

// The 64-bit map key of a strategic object: supercell x and y times 16 and the object id.
uint64_t mapStratKey(int sx, int sy, uint16_t id);

// What a symbol keeps of its strategic object: a copy of the fields it shows, so the symbol
// never points into the database.
struct MapStratView {
  int32_t supercellX = 0, supercellY = 0, id = 0, stratClass = 0, type = 0, country = 0;
  int32_t posX = 0, posY = 0, updateTime = 0;
  uint32_t stratFlags = 0;
  const char* name = "";
  MapStratView() = default;
  explicit MapStratView(const StratDB::StratObject& o)
      : supercellX(o.supercellX), supercellY(o.supercellY), id(o.id), stratClass(o.stratClass),
        type(o.type), country(o.country), posX(o.posX), posY(o.posY), updateTime(o.updateTime),
        stratFlags(o.stratFlags), name(o.name ? o.name : "") {}
};

// A symbol of the strategic layer holding a copy of its strategic object.
class StratMapObject : public SuperCellMapView::MapObject {
 public:
  StratMapObject(CPRenderer* renderer, const StratDB::StratObject& object, uint32_t time);
  // Copies the object and recomputes what the symbol shows.
  void Refresh(const StratDB::StratObject& object) {
    ++refreshes_;
    Apply(object);
  }
  void Select(SuperCellMapView* view) override;
  void Deselect(SuperCellMapView* view) override;
  void Over(SuperCellMapView* view, int state) override { hovered_ = state != 2; }
  void Draw(SuperCellMapView* view) override;
  bool IsHit(SuperCellMapView* view, float sx, float sy) override;

  uint64_t Key() const { return mapStratKey(object_.supercellX, object_.supercellY, object_.id); }
  const MapStratView& Object() const { return object_; }
  int RefreshCount() const { return refreshes_; }
  const MapIcon& Icon() const { return icon_; }
  // 0 none, 1 attack, 2 defend: the player's objective at this control point.
  int ObjectiveState() const { return objectiveState_; }
  bool Hovered() const { return hovered_; }
  // The anchor: the world position in supercell units.
  float AnchorX() const { return float(object_.posX / kSuperCellSize); }
  float AnchorY() const { return float(object_.posY / kSuperCellSize); }

 protected:
  virtual void Apply(const StratDB::StratObject& object);
  CPRenderer* renderer_;
  MapStratView object_;
  std::string name_;  // the object's name, owned (the database's text may go)
  bool hovered_ = false;
  int ownerSide_ = 1;
  int objectiveState_ = 0;
  MapIcon icon_;
  int refreshes_ = 0;
};

// A control point (town).
class CPMapObject : public StratMapObject {
 public:
  CPMapObject(CPRenderer* renderer, const StratDB::StratObject& object, uint32_t time)
      : StratMapObject(renderer, object, time) {
    Apply(object);
  }
  void Select(SuperCellMapView* view) override;
  void Over(SuperCellMapView* view, int state) override;
  void Draw(SuperCellMapView* view) override;
  // Drawn with its label and status icons (else as its flag alone, and not hit).
  bool IsShownInFull() const;
  bool IsHit(SuperCellMapView* view, float sx, float sy) override;
  // The status icons' atlas names, in drawing order.
  const std::vector<const char*>& StatusNames() const { return status_; }
  bool Contested() const { return contested_; }
  // The tooltip: town line by owner, the player's objective, orders, contest and enemy lines.
  std::wstring TooltipText() const;

 protected:
  void Apply(const StratDB::StratObject& object) override;

 private:
  std::vector<const char*> status_;
  bool contested_ = false;
};

// A bridge.
class CPMapBridgeObject : public StratMapObject {
 public:
  using StratMapObject::StratMapObject;
};

class CPRenderer : public SuperCellMapView::Renderer, public kaui::MessageHandler {
 public:
  // The icon of a bridge or facility for the object (the layer configuration's resolver).
  using IconResolver = void (*)(const MapStratView& object, bool selected, MapIcon* out);

  CPRenderer();

  void SetClient(GameClient* client) { client_ = client; }
  void SetIconResolver(IconResolver resolver) { resolver_ = resolver; }
  void SetCountryFlag(int country, const MapIcon& icon);
  // A display filter by name ("showcps", "showbridges", ...); unknown names change nothing.
  void SetFilter(const char* name, const char* value);
  bool Filter(const char* name) const;
  void SetIconSize(float pixels) { iconSize_ = pixels; }
  // The local player's country (0 none, 1 British, 3 French, 4 German); the game client's player
  // record does not offer it yet, so the layer configuration leaves it at 0.
  void SetPlayerCountry(int country) { playerCountry_ = country; }
  int PlayerCountry() const { return playerCountry_; }
  // Turns a text key into the shown text; without one no tooltip is built.
  using Localizer = const wchar_t* (*)(const char* key);
  void SetLocalizer(Localizer localizer) { localizer_ = localizer; }
  Localizer GetLocalizer() const { return localizer_; }
  // A status icon by its atlas name.
  void SetStatusIcon(const char* name, const MapIcon& icon) { status_[name] = icon; }
  const MapIcon* StatusIcon(const char* name) const;
  float IconSize() const { return iconSize_; }

  void Draw(SuperCellMapView* view, int x0, int y0, int x1, int y1) override;
  SuperCell* NewSuperCell(Renderer* renderer, int x, int y) override;
  // 'CPup': refreshes the symbol of every listed object; every message then goes on.
  void MessageReceived(kaui::Message* message, kaui::MessageHandler* replyTo) override;

  StratMapObject* FindObject(uint64_t key) const;
  void AddObject(StratMapObject* object);
  void RemoveObject(StratMapObject* object);
  size_t ObjectCount() const { return objects_.size(); }

  const MapIcon& CountryFlag(int country) const { return flags_[country < 0 || country > 9 ? 0 : country]; }
  const MapIcon& Resolve(const MapStratView& object, bool selected);
  bool cpUpdateOnClick_ = true;

 protected:
  ~CPRenderer() override;

 private:
  class Cell;
  GameClient* client_ = nullptr;
  IconResolver resolver_ = nullptr;
  std::map<std::string, bool> filters_;
  MapIcon flags_[10];
  float iconSize_ = 32;
  int playerCountry_ = 0;
  Localizer localizer_ = nullptr;
  std::map<std::string, MapIcon> status_;
  bool registerWithLoop_ = true;
  // Every symbol the layer made, by key. Only the main thread touches it: the symbols of a
  // supercell are made from the strategic database at its first draw, never on the load thread.
  std::map<uint64_t, kaui::ref_ptr<StratMapObject>> objects_;
};

// The map view's message filter: 'CPtg' sets the tracked control point, 'CPup' asks the host for
// the status of each listed object, at most one request per object until an update of it comes
// back (an answer never asks again) or the request is 5 seconds old.
class MapMessageFilter : public kaui::MessageFilter {
 public:
  // Where the status requests go (the host connection by default).
  using StatusRequest = int (*)(const DorvObjectId& id);
  explicit MapMessageFilter(StatusRequest request = nullptr);
  bool Filter(kaui::Message* message, kaui::MessageHandler** target,
              kaui::MessageHandler** replyTo) override;
  size_t Outstanding() const { return outstanding_.size(); }

 protected:
  ~MapMessageFilter() override;

 private:
  StatusRequest request_;
  std::map<uint64_t, uint32_t> outstanding_;  // key -> time asked
};
