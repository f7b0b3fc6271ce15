// The player layer, the player marker and the player icon states.
#include "map/playerlayer.h"

#include <GL/gl.h>

#include <cmath>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "app/core/sys.h"
#include "app/core/cfg.h"
#include "app/core/frameclock.h"
#include "app/core/localplayer.h"
#include "base/fastroot.h"
#include "client/GameClient.h"
#include "client/classdata.h"
#include "client/missionrecords.h"
#include "dorv/names.h"
#include "dorv/records.h"
#include "kaui/src/GraphicsContext.h"
#include "kaui/src/Viewport.h"
#include "map/hostservice.h"
#include "kaui/src/FileAccess.h"
#include "veh/veh.h"
#include "veh/vehscript.h"
#include "rn/rn.h"
#include "trn/trn.h"
#include "veh/veh.h"

namespace {

// The own arrow over a town's or a waypoint's name: faint enough that the name reads through it.
constexpr float kArrowOverLabelAlpha = 0.35f;

// Stored player icon states: a player's blink end time (game clock, ms).
std::map<uint64_t, int32_t>& iconStates() {
  // Allocated on first use and deliberately not deleted, so the map stays usable while other
  // static objects are being destroyed at exit.
  static auto* states = new std::map<uint64_t, int32_t>;
  return *states;
}

// Packs the two halves into the 64-bit key shared by symbols, squad checks and icon states: low 2,
// high 1 gives 0x100000002. With a high half of 0 the result is just the low number, which is how
// a vehicle handle becomes an id.
uint64_t makeId(uint32_t low, uint32_t high) { return uint64_t(high) << 32 | low; }

qx3::Client::classdata* clientData() { return GameClient::Instance()->GetClassData(); }

// The viewer: the world origin minus the camera's position (world units). The camera's
// translation is its eye in the view's own axes, which is the position only while the view looks
// along the world axes.
void viewer(double* x, double* y) {
  FLOAT64VECTOR origin{0, 0, 0};
  trnGetWorldOrigin(&origin);
  *x = origin.x - rnCamera.position[0];
  *y = origin.y - rnCamera.position[1];
}

// A 0xBBGGRR setting as a colour.
void settingColour(const char* key, int fallback, float rgb[3]) {
  // Red sits in the lowest byte and blue in the third, so 0x0000FF is pure red, and 0xFF00FF gives
  // 1, 0, 1. The top byte is ignored.
  const uint32_t c = uint32_t(cfgGetIntDefault(key, fallback));
  rgb[0] = float(c & 0xFF) / 255.0f;
  rgb[1] = float((c >> 8) & 0xFF) / 255.0f;
  rgb[2] = float((c >> 16) & 0xFF) / 255.0f;
}

std::wstring shortName(uint64_t packed) {
  const wchar_t* wide = nameToWide(packed);
  std::wstring name = wide ? wide : L"";
  if (name.size() > 10)
    name.resize(10);
  return name;
}

vehTypeLuaFields typeFields(vehType* type) {
  vehTypeLuaFields fields;
  if (type)
    vehTypeGetLuaFields(type, &fields);
  return fields;
}

vehVehicleLuaFields vehicleFields(const vehVehicle* vehicle) {
  vehVehicleLuaFields fields;
  if (vehicle)
    vehVehicleGetLuaFields(vehicle, &fields);
  return fields;
}

// The map view of a name: the named view itself, or its child "mapview".
SuperCellMapView* namedMap(const char* name) {
  kaui::Viewport* viewport = mapHostService().viewport();
  kaui::View* found = viewport && name ? viewport->FindView(name) : nullptr;
  if (!found)
    return nullptr;
  if (auto* map = dynamic_cast<SuperCellMapView*>(found))
    return map;
  return dynamic_cast<SuperCellMapView*>(found->FindView("mapview"));
}

void drawSquare(kaui::GraphicsContext* gc, int texture, float u, float v, float du, float dv,
                float cx, float cy, float side) {
  // (u, v) is the lower-left corner of the texture cell and (cx, cy) the middle of the square. All
  // positions are in the current frame, so a caller that has already moved the origin passes 0, 0.
  kaui::GraphicsContext::TextureInfo t;
  t.id = texture;
  t.uv = kaui::CornerQuad(u, v, u + du, v + dv);
  // Map units are supercells: the context's own draw would round the corners to whole ones.
  mapDrawTexture(gc, t, cx - side / 2, cy - side / 2, cx + side / 2, cy + side / 2);
}

// A new symbol blinks for the seconds stored for its player; without any it just shows (a blink
// of no length would hide it for a phase).
void startBlink(SuperCellMapView* view, SuperCellMapView::MapObject* symbol, uint64_t player) {
  // The stored time comes back in whole seconds, so a blink with less than a second left counts as
  // none.
  const int seconds = uiMapPlayerIconBlinkSeconds(uint32_t(player), uint32_t(player >> 32));
  if (seconds > 0)
    symbol->Blink(view, float(seconds));
}

// The exponent-halving distance of a symbol: the float square root's approximation.
float approximateDistance(float dx, float dy) { return mathFastSqrt(dx * dx + dy * dy); }

}  // namespace

// ---- symbols ------------------------------------------------------------------------------------------

VehicleMapObject::VehicleMapObject(PlayerLayer* layer, uint32_t idLow, uint32_t idHigh)
    : id_(makeId(idLow, idHigh)), layer_(layer) {
  // The first squad lookup, so that the colour is right from the first frame. Draw repeats it from
  // time to time, since membership can change while the symbol lives.
  squadMate_ = squadHasMember(clientData()->squad, id_);
}

// Cells are a quarter of the texture wide and high. Category 4 is split further by class: class 6
// gives (0.5, 0.5), class 7 gives (0.5, 0.75), and a class not listed keeps the default (0.25,
// 0.5), as does an unlisted category.
void VehicleMapObject::IconCell(int category, int vehicleClass, float* u, float* v) {
  *u = 0.25f;
  *v = 0.5f;
  if (category == 4) {
    if (vehicleClass == 4) *u = 0;
    else if (vehicleClass == 6) *u = 0.5f;
    else if (vehicleClass == 7) { *u = 0.5f; *v = 0.75f; }
  } else if (category == 5) {
    *v = 0.75f;
  } else if (category == 3) {
    *u = 0;
    *v = 0.75f;
  }
}

void VehicleMapObject::Draw(SuperCellMapView* view) {
  double vx, vy;
  viewer(&vx, &vy);
  // A mission symbol's id is a packed name and has to be looked up as a chat handle; the other
  // symbols carry a vehicle handle in the low half. When a live vehicle is found its position
  // replaces the stored one, otherwise the last known position stays in use.
  const vehVehicle* vehicle = fromMission_ ? vehmainFindVehicleByChatHandle(id_)
                                           : vehmainFindVehicle(int(uint32_t(id_)));
  if (vehicle) {
    const vehVehicleLuaFields f = vehicleFields(vehicle);
    x_ = f.position[0];
    y_ = f.position[1];
    z_ = f.position[2];
  }
  // Returning here also skips the squad check and leaves updated_ as it is, so a symbol out of
  // range stays in the layer until it is back in range.
  if (approximateDistance(float(x_ - vx), float(y_ - vy)) > maxDistance_)
    return;  // out of range: neither drawn nor aged this frame
  kaui::GraphicsContext* gc = view->GetGraphicsContext();
  const uint32_t now = view->LoopTime();
  const float width = view->Width();
  // Pixels per supercell, with the scale capped at 8. The icon side below is 8 / (0.55 * p8)
  // supercells: a view 800 wide at scale 4 gives p8 = 200 and a side of 0.073, about 14.5 pixels.
  // Up to scale 8 that pixel size is constant; beyond it the icon shrinks, to about 7.3 pixels at
  // scale 16.
  const float p8 = width / std::min(view->Scale(), 8.0f);
  if (gc && p8 > 0) {
    gc->PushState();
    float rgb[3] = {1, 1, 1};
    // The order sets the priority: the mission's poster, then squad mates, then other members or
    // live vehicles. The test against 0 keeps a symbol without an id from matching an empty
    // poster.
    if (id_ != 0 && id_ == clientData()->currentMission.poster) {
      settingColour("app.missionleadercolor", 0xFF00FF, rgb);
    } else if (squadMate_) {
      settingColour("app.squadcolor", 0xFFFFFF, rgb);
    } else if (!fromMission_) {
      if (!vehicle) {
        // The vehicle is gone. Setting the stamp to 0 makes the expiry test below succeed as soon
        // as the clock is past expiry_, so the grey symbol goes without waiting out its time.
        rgb[0] = rgb[1] = rgb[2] = 0.4f;
        lastUpdate_ = 0;
      } else {
        vehtagGetColour(vehicle, &rgb[0], &rgb[1], &rgb[2]);
      }
    } else {
      settingColour("app.missioncolor", 0xFFFFFF, rgb);
    }
    gc->SetColor(rgb[0], rgb[1], rgb[2], 1);
    if (layer_->vehicleTexture_ >= 0) {
      float u, v;
      IconCell(category_, class_, &u, &v);
      gc->EnableTexture();
      const float k = 0.55f * p8;
      drawSquare(gc, layer_->vehicleTexture_, u, v, 0.25f, 0.25f, float(x_ / kSuperCellSize),
                 float(y_ / kSuperCellSize), 8 / k);
    }
    gc->SetColor(1, 1, 1, 1);
    gc->PopState();
  } else if (!fromMission_ && !vehicle) {
    lastUpdate_ = 0;
  }
  // The signed difference keeps the comparison right when the 32-bit clock wraps: now 0x10 against
  // a due time of 0xFFFFFFF0 gives +0x20, which is due.
  if (int32_t(now - nextSquadCheck_) > 0) {
    squadMate_ = squadHasMember(clientData()->squad, id_);
    nextSquadCheck_ = now + 10000;
  }
  // Both times are widened to 64 bits before subtracting, so a stamp later than now gives a small
  // distance instead of a huge unsigned one. With expiry_ at 10000, a stamp of 5000 survives at
  // 15000 and expires at 15001.
  const bool expired = uint32_t(std::abs(int64_t(now) - int64_t(lastUpdate_))) > layer_->expiry_;
  // The layer sets updated_ for the members it finds before it draws the list. A mission symbol
  // that arrives here without it has left the roster and is dropped at once, not after expiry_.
  if (expired || (fromMission_ && !updated_))
    layer_->Forget(this);  // the list draw holds a reference and has moved past this symbol
  // Cleared for the next frame, where the layer has to set it again.
  updated_ = false;
}

bool VehicleMapObject::IsHit(SuperCellMapView* view, float sx, float sy) {
  // Both values are divisors below, directly or through the quotient.
  if (view->Scale() <= 0 || view->Width() <= 0)
    return false;
  // Eight pixels expressed in supercells, so the target is 16 pixels square at any zoom. A view
  // 800 wide at scale 4 has 200 pixels per supercell, which makes half 0.04. The edges count as
  // hits.
  const float half = 8 / (view->Width() / view->Scale());
  const float cx = float(x_ / kSuperCellSize), cy = float(y_ / kSuperCellSize);
  return sx >= cx - half && sx <= cx + half && sy >= cy - half && sy <= cy + half;
}

void VehicleMapObject::Over(SuperCellMapView* view, int state) {
  const bool hovered = state != 2;
  // States 0 and 1 both mean hovered, so the tip is built once on entry and not on each move. A
  // leave message for a symbol that was not hovered stops here too, and does not wipe the view's
  // tip.
  if (hovered == hovered_)
    return;
  hovered_ = hovered;
  if (!hovered) {
    view->SetTip(L"");
    if (kaui::Viewport* viewport = mapHostService().viewport())
      viewport->HideTooltip();
    return;
  }
  // Gives "Name <Type>", or the name alone when the type is unknown.
  std::wstring tip = name_;
  if (!typeName_.empty()) {
    tip += L" <";
    const wchar_t* wide = kaui::UTF8ToWide(typeName_.c_str());
    tip += wide ? wide : L"";
    tip += L">";
  }
  view->SetTip(tip.c_str());
}

void VehicleMapObject::SetIconState(SuperCellMapView* view, int state) {
  if (state == 4)
    Blink(view, 30);
}

// ---- the layer ------------------------------------------------------------------------------------------

PlayerLayer::PlayerLayer() { minScale_ = 0; }
PlayerLayer::~PlayerLayer() = default;

void PlayerLayer::Forget(VehicleMapObject* symbol) {
  // The list and the key map may hold the last references; this one keeps the symbol alive until
  // both removals are done.
  kaui::ref_ptr<VehicleMapObject> hold(symbol);
  objects_->Remove(symbol);
  // Must build the same key as the layer's Draw: the low half of a member's name as it stands, or
  // a vehicle handle negated. Handle 5 is filed under -5.
  const int32_t key = symbol->fromMission_ ? int32_t(uint32_t(symbol->id_))
                                           : -int32_t(uint32_t(symbol->id_));
  auto it = symbols_.find(key);
  // Erases the entry only if it still holds this very symbol, so a different one stored under the
  // same key is kept.
  if (it != symbols_.end() && it->second.get() == symbol)
    symbols_.erase(it);
}

void PlayerLayer::Draw(SuperCellMapView* view, int, int, int, int) {
  view_ = view;
  // The same clock that the symbols read in their own Draw, so the stamps written here can be
  // compared with it there.
  const uint32_t now = view->LoopTime();
  vehVehicle* own = localPlayer().vehicle;
  const vehVehicleLuaFields ownFields = vehicleFields(own);
  const int ownCategory = own ? int(typeFields(ownFields.type).category) : 0;
  // Mission members.
  for (const MissionMember& member : clientData()->missionMembers) {
    // These tests come before symbols_ is indexed, because indexing inserts an empty entry. A
    // skipped member therefore leaves no null symbol behind for code that walks symbols_ and
    // dereferences each entry. The vehicle loop below keeps the same order.
    if ((own && member.callsign == ownFields.chatHandle) || member.vehicle.wType == 0 ||
        member.first == INT_MAX)
      continue;
    vehType* type = vehTypeGetBySpec(member.vehicle);
    const vehTypeLuaFields t = typeFields(type);
    if (type && t.category == 1)
      continue;
    const int32_t key = int32_t(uint32_t(member.callsign));
    kaui::ref_ptr<VehicleMapObject>& symbol = symbols_[key];
    if (!symbol) {
      symbol = new VehicleMapObject(this, uint32_t(member.callsign), uint32_t(member.callsign >> 32));
      objects_->push_back(symbol.get());
      // The list and the key map now both refer to the symbol. fromMission_ has to be set before
      // the list is drawn, since it decides how the symbol looks up its vehicle and which key
      // Forget uses.
      symbol->visible_ = true;
      symbol->fromMission_ = true;
      // Decided once, when the symbol is made: a member in the same category as the own vehicle, 3
      // or 5, is shown up to 1000000 units away instead of the default 1000.
      if (own && type && ownCategory == int(t.category) && (t.category == 3 || t.category == 5))
        symbol->maxDistance_ = 1000000;
      startBlink(view, symbol.get(), member.callsign);
    }
    // With an unknown type the symbol keeps the category, class and type name it had.
    if (type) {
      symbol->category_ = int(t.category);
      symbol->class_ = t.spec ? t.spec->wClass : 0;
      symbol->typeName_ = std::string(t.name ? t.name : "").substr(0, 63);
    }
    // The roster's position; the symbol's Draw overrides it when the member's vehicle is found
    // live.
    symbol->x_ = member.first;
    symbol->y_ = member.second;
    symbol->name_ = shortName(member.callsign);
    symbol->updated_ = true;
    symbol->lastUpdate_ = now;
  }
  // Friendly live vehicles the game knows.
  if (own) {
    for (vehVehicle* v = vehmainGetFirstVehicle(); v; v = vehmainGetNextVehicle(v)) {
      const vehVehicleLuaFields f = vehicleFields(v);
      const vehTypeLuaFields t = typeFields(f.type);
      if (f.modelVisible || v == own || !vehIsFriendly(own, v) || (f.relation & 0x200) != 0 ||
          t.category == 1)
        continue;
      // Negated to keep handles apart from the member keys, which are not negated.
      const int32_t key = -f.vehicleHandle;
      kaui::ref_ptr<VehicleMapObject>& symbol = symbols_[key];
      // A known vehicle only needs its stamp renewed to escape expiry. Its position is read afresh
      // in the symbol's Draw, while name and type stay as they were at creation.
      if (symbol) {
        symbol->lastUpdate_ = now;
        continue;
      }
      symbol = new VehicleMapObject(this, uint32_t(f.vehicleHandle), 0);
      objects_->push_back(symbol.get());
      symbol->visible_ = true;
      symbol->category_ = int(t.category);
      symbol->class_ = t.spec ? t.spec->wClass : 0;
      symbol->name_ = shortName(f.chatHandle);
      symbol->typeName_ = std::string(t.name ? t.name : "").substr(0, 63);
      symbol->lastUpdate_ = now;
      // Blink times are stored under the player's packed name, so the chat handle is passed here
      // and not the symbol's id, which is the vehicle handle.
      startBlink(view, symbol.get(), f.chatHandle);
    }
  }
  // Has to come last: the symbols judge their own expiry by the stamps and updated_ flags set
  // above.
  objects_->Draw(view);
}

// ---- the player marker ---------------------------------------------------------------------------------

PlayerMapObject::PlayerMapObject()
    : ringTexture_(mapHostService().texture("ui/textures/navring")),
      homeTexture_(mapHostService().texture("ui/textures/navhome")),
      arrowTexture_(mapHostService().texture("ui/textures/navarrow")) {
  visible_ = true;
}

float PlayerMapObject::RingSide(float width, float scale) {
  // The width cancels out, leaving floor(log10(0.1736 / scale)), so the side is 0.15625 supercells
  // (2000 world units) times a power of ten. Scale 1 gives e = -1 and a side of 0.15625; scale 4
  // gives e = -2 and 1.5625. The tenfold steps keep the ring between about 9% and 90% of the
  // view's width. Width and scale must be positive.
  const double e = std::floor(std::log10((double(width) / scale) * 0.078125 / (double(width) * 0.9 * 0.5)));
  return float(0.15625 / std::pow(10.0, e + 1));
}

MapLabelBox PlayerMapObject::HomeArrowBox(const SuperCellMapView* view, float cx, float cy, double angle) const {
  // Sine goes with x and cosine with y because the angle runs clockwise from north. At scale 4
  // with the default sizes and angle 0, the centre lies 0.4 above (cx, cy) and the box reaches 0.2
  // to each side. The box stays upright although the arrow is drawn turned.
  const float radius = view->Scale() * arrowRadius_, half = view->Scale() * arrowScale_ / 2;
  const float x = cx + radius * float(std::sin(angle)), y = cy + radius * float(std::cos(angle));
  return {x - half, y - half, x + half, y + half};
}

float PlayerMapObject::HomeArrowAlpha(SuperCellMapView* view, float cx, float cy, double angle) const {
  // Sees only labels already placed in this frame; one placed later does not dim the arrow.
  return view->Labels().Taken(HomeArrowBox(view, cx, cy, angle)) ? kArrowOverLabelAlpha : 1.0f;
}

void PlayerMapObject::Draw(SuperCellMapView* view) {
  kaui::GraphicsContext* gc = view->GetGraphicsContext();
  const float width = view->Width(), scale = view->Scale();
  if (!gc || width <= 0 || scale <= 0)
    return;
  double vx, vy;
  viewer(&vx, &vy);
  const float sx = float(vx / kSuperCellSize), sy = float(vy / kSuperCellSize);
  // With x as the first argument the angle is 0 along +y and grows clockwise, 90 along +x. OpenGL
  // turns counterclockwise, hence the minus sign in the rotation below.
  const double heading = std::atan2(rnCamera.axes[2][0], rnCamera.axes[2][1]) * 180.0 / M_PI;
  // The marker's first drawing of a session is logged with where it stands.
  static bool logged = false;
  if (!logged) {
    logged = true;
    std::printf("[map] the player marker drawn at (%.1f, %.1f)\n", vx, vy);
    std::fflush(stdout);
  }
  gc->EnableTexture();
  glMatrixMode(GL_MODELVIEW);
  glPushMatrix();
  glTranslatef(sx, sy, 0);
  glRotatef(float(-heading), 0, 0, 1);
  gc->SetColor(1, 1, 1, 1);
  if (ringShown_ && ringTexture_ >= 0)
    drawSquare(gc, ringTexture_, 0, 0, 1, 1, 0, 0, RingSide(width, scale));
  // Scale is the number of supercells across the view, so the arrow takes the fraction size_ of
  // the view's width at any zoom, a quarter by default.
  if (arrowTexture_ >= 0)
    drawSquare(gc, arrowTexture_, 0, 0, 1, 1, 0, 0, scale * size_);
  glPopMatrix();
  // The arrow towards the active waypoint.
  const uint64_t active = GameClient::Instance()->GetActiveWaypointId();
  if (active == 0 || homeTexture_ < 0)
    return;
  const Waypoint* target = nullptr;
  for (const Waypoint& w : clientData()->waypoints)
    if (w.firstName == active)
      target = &w;
  if (!target)
    return;
  float cx, cy;
  view->GetPositionSuperCell(&cx, &cy);
  const float dx = float(target->x / kSuperCellSize) - cx, dy = float(target->y / kSuperCellSize) - cy;
  // Measured from the centre of the view, not from the player. A waypoint inside the circle on
  // which the arrow sits gets no arrow: at scale 4 with the default radius that is 0.4 supercells,
  // or 5120 world units.
  if (approximateDistance(dx, dy) <= scale * arrowRadius_)
    return;
  // The same clockwise bearing that HomeArrowBox expects: a waypoint due east gives pi / 2.
  const double angle = std::atan2(target->x - kSuperCellSize * cx, target->y - kSuperCellSize * cy);
  const float alpha = HomeArrowAlpha(view, cx, cy, angle);
  glPushMatrix();
  glTranslatef(cx, cy, 0);
  glRotatef(float(-angle * 180.0 / M_PI), 0, 0, 1);
  gc->SetColor(0, 1, 0, alpha);
  // In the turned frame, straight up is the direction of the waypoint, so this offset lands on the
  // centre that HomeArrowBox computed for the label test.
  drawSquare(gc, homeTexture_, 0, 0, 1, 1, 0, scale * arrowRadius_, scale * arrowScale_);
  gc->SetColor(1, 1, 1, 1);
  glPopMatrix();
}

// ---- configuration and icon states --------------------------------------------------------------------

SuperCellMapView::Renderer* uiMapNewPlayerLayer(const char* type) {
  if (!type || std::strcmp(type, "players") != 0)
    return nullptr;
  PlayerLayer* layer = new PlayerLayer;
  layer->vehicleTexture_ = mapHostService().texture("ui/textures/mapvehicles.bmp");
  return layer;
}

void uiMapAddObjectElement(SuperCellMapView* view, xmlNode* node) {
  if (!view || !node || node->type != XML_ELEMENT_NODE ||
      std::strcmp(reinterpret_cast<const char*>(node->name), "object") != 0)
    return;
  // Copies the attribute and frees libxml's string. When the attribute is absent it returns false
  // and leaves the output alone, so the marker's default stays in force.
  auto text = [&](const char* name, std::string* out) {
    xmlChar* v = xmlGetProp(node, reinterpret_cast<const xmlChar*>(name));
    if (!v)
      return false;
    *out = reinterpret_cast<const char*>(v);
    xmlFree(v);
    return true;
  };
  std::string value;
  if (!text("type", &value) || value != "player")
    return;
  PlayerMapObject* marker = new PlayerMapObject;
  if (text("navring", &value))
    marker->ringShown_ = value != "off";
  // Text that is not a number reads as 0, here and for the two arrow sizes.
  if (text("size", &value))
    marker->size_ = float(std::atof(value.c_str()));
  if (text("arrowscale", &value))
    marker->arrowScale_ = float(std::atof(value.c_str()));
  if (text("arrowradius", &value))
    marker->arrowRadius_ = float(std::atof(value.c_str()));
  view->Objects()->push_back(marker);
}

void uiMapSetPlayerIconState(uint32_t idLow, uint32_t idHigh, int type, int value, int32_t expiry) {
  for (const char* name : {"ingamemap", "minimap", "fullmap"})
    uiMapSetPlayerIconStateInView(name, idLow, idHigh, type, value, expiry);
}

void uiMapSetPlayerIconStateInView(const char* viewName, uint32_t idLow, uint32_t idHigh, int type,
                                   int value, int32_t expiry) {
  const uint64_t id = makeId(idLow, idHigh);
  // Stored before the view is looked up, so the state is kept even when the view does not exist or
  // has no symbol for the player yet; a symbol made later picks it up through startBlink.
  if (expiry != 0 && sysIsInGame() && type == 4)
    iconStates()[id] = expiry;
  SuperCellMapView* map = namedMap(viewName);
  if (!map)
    return;
  for (const auto& layer : map->Renderers()) {
    auto* players = dynamic_cast<PlayerLayer*>(layer.get());
    if (!players)
      continue;
    for (auto& entry : players->symbols_)
      if (entry.second->id_ == id) {
        // Type 1 passes the value on as the state, so it blinks only for value 4. Type 4 blinks
        // whatever the value, and for the fixed 30 seconds, not until expiry.
        if (type == 1)
          entry.second->SetIconState(map, value);
        else if (type == 4)
          entry.second->SetIconState(map, 4);
        break;
      }
    break;  // only the view's first player layer
  }
}

int uiMapPlayerIconBlinkSeconds(uint32_t idLow, uint32_t idHigh) {
  auto it = iconStates().find(makeId(idLow, idHigh));
  if (it == iconStates().end())
    return 0;
  // Milliseconds left, cut to whole seconds: 1500 gives 1 and 999 gives 0. A past entry stays in
  // the map until it is overwritten or all are cleared.
  const int32_t left = it->second - int32_t(gameloopTime);
  return left > 0 ? left / 1000 : 0;
}

// Drops the stored end times only; a symbol already blinking is not touched.
void uiMapClearPlayerIconStates() { iconStates().clear(); }
