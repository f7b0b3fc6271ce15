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
  // The objects linked to an object (a control point's facilities); null: none.
  std::vector<StratDB::StratObject*> (*linked)(const StratDB::StratObject* object);
};
void mapSetStratSource(const MapStratSource* source);

// The strategic record of supercell (sx, sy) with that id, read where the layer reads its
// objects; null when there is none.
StratDB::StratObject* mapFindStratRecord(int sx, int sy, int id);

// The 64-bit map key of a strategic object: supercell x and y times 16 and the object id.
uint64_t mapStratKey(int sx, int sy, uint16_t id);

// What a symbol keeps of its strategic object: a copy of the fields it shows, so the symbol
// never points into the database.
struct MapStratView {
  int32_t supercellX = 0, supercellY = 0, id = 0, stratClass = 0, type = 0, country = 0;
  int32_t posX = 0, posY = 0, updateTime = 0;
  uint32_t stratFlags = 0;
  const char* name = "";
  std::vector<uint16_t> units;
  MapStratView() = default;
  explicit MapStratView(const StratDB::StratObject& o)
      : supercellX(o.supercellX), supercellY(o.supercellY), id(o.id), stratClass(o.stratClass),
        type(o.type), country(o.country), posX(o.posX), posY(o.posY), updateTime(o.updateTime),
        stratFlags(o.stratFlags), name(o.name ? o.name : ""), units(o.units) {}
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

  // The objective outline's blink: one step when the view's loop clock has passed the stored time
  // by the layer's period (the stored time then moves a period past the clock).
  void BlinkStep(uint32_t now);
  float BlinkAlpha() const { return blinkAlpha_; }
  // The brigade animation: the next of the 10 frames once the frame period has passed.
  void AdvanceAnimation(uint32_t now);
  int Frame() const { return frame_; }
  // The layer is going: the symbol no longer reaches it (selecting, drawing and its tip then do
  // without the layer's state).
  void ForgetLayer() { renderer_ = nullptr; }
  bool HasLayer() const { return renderer_ != nullptr; }

 protected:
  virtual void Apply(const StratDB::StratObject& object);
  // The supercell units per pixel scales of a view: P (pixels per supercell) and P8, P10 (the
  // same with the scale held at 8 and 10 at most); 0 for a view without width.
  static float PixelScale(const SuperCellMapView* view, float cap);
  // The view's text font and its height.
  static unsigned FontOf(const SuperCellMapView* view);
  static float FontHeightOf(SuperCellMapView* view);
  void DrawIconSquare(kaui::GraphicsContext* gc, const MapIcon& icon, float x, float y, float side);
  // A closed outline of line width 2 of a rectangle in the objective's colour at the blink alpha.
  void DrawObjectiveOutline(kaui::GraphicsContext* gc, float x, float y, float w, float h);

  CPRenderer* renderer_;  // null once the layer is gone
  MapStratView object_;
  std::string name_;  // the object's name, owned (the database's text may go)
  bool hovered_ = false;
  int ownerSide_ = 1;
  int objectiveState_ = 0;
  MapIcon icon_;
  int refreshes_ = 0;
  // Brigade animation and objective blink.
  int frame_ = 0;
  uint32_t framePeriod_ = 75;
  uint32_t nextFrame_ = 0;
  uint32_t blinkNext_ = 0;
  float blinkAlpha_ = 0;
  bool rising_ = true;
  // The garrison shown: textures (-1 none), unit count, displayed unit.
  int primaryTexture_ = -1;
  int partnerTexture_ = -1;
  int unitCount_ = 0;
  uint16_t displayedUnit_ = 0;
  bool myDivisionHere_ = false;
  float facilityScaleLimit_ = 0;
  // The label's width in whole pixels, measured in font labelFont_ (-1: not yet).
  int labelFont_ = -1;
  float labelWidth_ = 0;
};

class FacilityMapObject;

// A control point (town).
class CPMapObject : public StratMapObject {
 public:
  CPMapObject(CPRenderer* renderer, const StratDB::StratObject& object, uint32_t time)
      : StratMapObject(renderer, object, time) {
    Apply(object);
  }
  void Select(SuperCellMapView* view) override;
  void Deselect(SuperCellMapView* view) override;
  void Over(SuperCellMapView* view, int state) override;
  void Draw(SuperCellMapView* view) override;
  // The label box, flag, status icons, garrison and objective outline.
  void DrawFull(SuperCellMapView* view);
  // The owner's flag alone.
  void DrawCompact(SuperCellMapView* view);
  // Drawn with its label and status icons (else as its flag alone, and not hit).
  bool IsShownInFull() const;
  bool IsHit(SuperCellMapView* view, float sx, float sy) override;
  // The status icons' atlas names, in drawing order.
  const std::vector<const char*>& StatusNames() const { return status_; }
  bool Contested() const { return contested_; }
  uint16_t DisplayedUnit() const { return displayedUnit_; }
  int UnitCount() const { return unitCount_; }
  int PrimaryTexture() const { return primaryTexture_; }
  int PartnerTexture() const { return partnerTexture_; }
  bool MyDivisionHere() const { return myDivisionHere_; }
  // The tooltip: town line by owner, the player's objective, orders, contest and enemy lines,
  // then the garrison's units.
  std::wstring TooltipText() const;
  // Its facilities while it is selected: those of its own supercell (drawn with it) and those
  // of other supercells (drawn with the layer's own symbols).
  size_t FacilityCount() const;
  // The label box in pixels of the pixel frame: x, y, width, height.
  void LabelBox(SuperCellMapView* view, float box[4]);

 protected:
  ~CPMapObject() override;
  void Apply(const StratDB::StratObject& object) override;

 private:
  void RemoveFacilities();
  std::vector<const char*> status_;
  bool contested_ = false;
  kaui::ref_ptr<SuperCellMapView::MapObjectList> others_;  // facilities in other supercells
};

// A facility of a selected control point.
class FacilityMapObject : public StratMapObject {
 public:
  FacilityMapObject(CPMapObject* parent, CPRenderer* renderer, const StratDB::StratObject& object,
                    uint32_t time);
  void Deselect(SuperCellMapView* view) override;
  void Draw(SuperCellMapView* view) override;
  bool IsHit(SuperCellMapView* view, float sx, float sy) override;
  // Shown at this view scale: firebases by flag 0x1, the others while clutter is on and the
  // scale is within the facility's limit.
  bool IsShownAtScale(float scale) const;
  float ScaleLimit() const { return facilityScaleLimit_; }
  CPMapObject* Parent() const { return parent_; }
  void Detach() { parent_ = nullptr; }

 private:
  CPMapObject* parent_;  // not owned: the control point holds its facilities
};

// A bridge.
class CPMapBridgeObject : public StratMapObject {
 public:
  using StratMapObject::StratMapObject;
  void Draw(SuperCellMapView* view) override;
  bool IsHit(SuperCellMapView* view, float sx, float sy) override;
  // Drawn by the bridge filter, or as an objective by the objective filter.
  bool IsShown() const;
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
  // The local player's country (0 none, 1 British, 3 French, 4 German): the client's player
  // record, read at each refresh; 0 without a client.
  int PlayerCountry() const;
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
  size_t ObjectCount() const { return symbols_.size(); }

  const MapIcon& CountryFlag(int country) const { return flags_[country < 0 || country > 9 ? 0 : country]; }
  // The small flag of a facility's owner.
  void SetFacilityFlag(int country, const MapIcon& icon);
  const MapIcon& FacilityFlag(int country) const {
    return facilityFlags_[country < 0 || country > 9 ? 0 : country];
  }
  // The brigade animation strip (10 frames) of a country: 1, 3 and 4 are used.
  void SetBrigadeTexture(int country, int texture);
  int BrigadeTexture(int country) const { return country < 0 || country > 9 ? -1 : brigadeTextures_[country]; }
  GameClient* Client() const { return client_; }
  // The label colour of an owner's side.
  void SideColour(int ownerCountry, float rgb[3]) const;
  float BlinkStep() const { return blinkStep_; }
  uint32_t BlinkPeriod() const { return blinkPeriod_; }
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
  MapIcon facilityFlags_[10];
  int brigadeTextures_[10] = {-1, -1, -1, -1, -1, -1, -1, -1, -1, -1};
  float blinkStep_ = 0.2f;
  uint32_t blinkPeriod_ = 50;
  float iconSize_ = 32;
  Localizer localizer_ = nullptr;
  std::map<std::string, MapIcon> status_;
  bool registerWithLoop_ = true;
  // Every symbol the layer made, by key. Only the main thread touches it: the symbols of a
  // supercell are made from the strategic database at its first draw, never on the load thread.
  std::map<uint64_t, kaui::ref_ptr<StratMapObject>> symbols_;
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
