// The "mapview", "stratobject", "cpmapobject", "vehiclemapobject", "waypointmapobject", "position"
// and "boundingbox" script classes.
#include "map/mapscriptobject.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "app/core/localplayer.h"
#include "client/GameClient.h"
#include "client/classdata.h"
#include "client/missionrecords.h"
#include "dorv/names.h"
#include "fp/fp.h"
#include "fp/fpqueries.h"
#include "fp/fpweapon.h"
#include "ml/ml.h"
#include "map/hostservice.h"
#include "veh/vehicle.h"
#include "veh/vehscript.h"
#include "veh/vehspawn.h"
#include "rn/rn.h"
#include "map/frontend.h"
#include "map/hclinks.h"
#include "map/mapscript.h"
#include "map/mapview.h"
#include "map/stratlayer.h"

namespace js = kaui::js;

namespace {

enum {
  kPosition = 100, kScale = 101, kSelectedObject = 102, kObjectClicked = 103, kMouseX = 104, kMouseY = 105,
  kMousePosition = 106, kWaypoints = 107, kActiveWaypoint = 108, kReports = 109, kOverObject = 110,
  kStabilized = 111,
};
enum { kCpStratObject, kCpObjectType };
enum { kVehObjectType, kVehCallsign };
enum { kWpObjectType, kWpLocal, kWpShared, kWpName, kWpNotes, kWpPosition, kWpActive, kWpType };
constexpr int kReport = 3;  // the waypoint kind of a contact report
enum {
  kStratParent = 0, kStratChildren = 1, kStratName = 2, kStratAscii = 3, kStratCountry = 4,
  kStratPosition = 5, kStratBox = 6, kStratBrigades = 7, kCanAttack = 8, kCanDefend = 9,
  kCanClear = 10, kStratClass = 11,
};

MapCountryMaker gCountryMaker = nullptr;
MapBrigadeMaker gBrigadeMaker = nullptr;

js::jsval countryValue(int country) {
  js::Object* made = gCountryMaker ? gCountryMaker(country) : nullptr;
  return made ? made->Val() : js::NullValue();
}

// The player's side: the strategic database's side of the current persona's country.
int playerSide() {
  return StratDB::StratObject::SideOfCountry(GameClient::Instance()->GetPlayerInfo().country);
}

// Whether the player's side may order an objective on a bridge: none of its own objective bits
// is set there.
bool bridgeOrderOpen(uint32_t flags, int side) {
  if (side == 1)
    return (flags & 0xC0000u) == 0;
  if (side == 2)
    return (flags & 0x300000u) == 0;
  return false;
}
enum { kLon = 0, kLat = 1, kSx = 2, kSy = 3, kX = 4, kY = 5 };

// World units per degree: 8640000 units are 180 degrees of longitude, 4211200 units are
// 70.1875 degrees of latitude. Single precision, as the map computes them.
constexpr float kLonUnits = 8640000.0f, kLonDegrees = 180.0f;
constexpr float kLatUnits = 4211200.0f, kLatDegrees = 70.1875f;
constexpr float kSuperCell = 12800.0f;

// A new position object at a world point, not bound to a view, as a script value.
js::jsval newPosition(float x, float y) {
  jsPosition* p = new jsPosition(x, y, nullptr);
  return p->Val();
}

bool getPosition(js::Args& args) {
  if (!args.This<jsMapView>())
    return args.Fail("getposition: not a mapview");
  double x = 0, y = 0;
  if (args.Count() >= 2 && !(js::ToNumber(args.Arg(0), &x) && js::ToNumber(args.Arg(1), &y)))
    x = y = 0;
  args.SetResult(newPosition(float(x), float(y)));
  return true;
}

// The orders of a strategic object: the request goes on the chat connection, and the script
// learns whether it was sent.
bool sendOrder(js::Args& args, int request) {
  jsStratObject* self = args.This<jsStratObject>();
  if (!self || !self->object_)
    return args.Fail("stratobject order: not a stratobject");
  const int connection = GameClient::Instance()->GetChatConnection();
  BrigadeControlRequest order;
  const DorvObjectId& id = self->object_->fullId;
  const bool sent = request == 9    ? order.sendObjectiveAttack(connection, id)
                    : request == 11 ? order.sendObjectiveDefend(connection, id)
                                    : order.sendObjectiveClear(connection, id);
  args.SetResult(js::BoolValue(sent));
  return true;
}
bool attack(js::Args& args) { return sendOrder(args, 9); }
bool defend(js::Args& args) { return sendOrder(args, 11); }
bool clearOrder(js::Args& args) { return sendOrder(args, 10); }

// validmissionorigin(): whether the player's brigade selection may start a mission at this
// facility: 0 no record, 2 not a facility, 4 another side's, 3 not spawnable, 1 the selection is
// there (a firebase needs the selected brigade itself), 5 it is not.
bool validMissionOrigin(js::Args& args) {
  jsStratObject* self = args.This<jsStratObject>();
  // The look-ups below keep what they find in the record (the parent, the depot's link).
  auto* record = const_cast<StratDB::StratObject*>(self ? self->object_ : nullptr);
  int code = 0;
  if (!record)
    code = 0;
  else if (record->stratClass != CLASS_FACILITY)
    code = 2;
  else if (record->side != playerSide())
    code = 4;
  else if (!record->IsSpawnable())
    code = 3;
  else {
    // The selected brigade and the second unit of its record, its division.
    const BrigadeDetail& selection = GameClient::Instance()->GetBrigadeSelection().detail;
    const bool first = selection.id != 0 && record->IsUnitHere(selection.id);
    const bool second = selection.parentId != 0 && record->IsUnitHere(selection.parentId);
    StratDB::StratObject* linked = record->type == FACILITY_DEPOT ? record->GetLinkOrigin() : nullptr;
    const bool viaDepot = linked && selection.id != 0 && linked->IsUnitHere(selection.id);
    const bool holds = (first || second || viaDepot) && (record->type != FACILITY_FIREBASE || first);
    code = holds ? 1 : 5;
  }
  args.SetResult(js::IntValue(code));
  return true;
}

bool contains(js::Args& args) {
  jsBoundingBox* self = args.This<jsBoundingBox>();
  jsPosition* p = args.Count() >= 1 ? js::Cast<jsPosition>(args.Arg(0)) : nullptr;
  if (!self || !p)
    return args.Fail("contains: a boundingbox and a position are needed");
  int32_t margin = 0;
  if (args.Count() == 2 && !js::ToInt32(args.Arg(1), &margin))
    margin = 0;
  args.SetResult(js::BoolValue(self->Contains(p, margin)));
  return true;
}

const js::FunctionSpec kBoxFunctions[] = {
    {"contains", contains, 2, 0},
    {nullptr, nullptr, 0, 0},
};

const js::PropertySpec kPositionProperties[] = {
    {"lon", kLon, js::PROP_PERMANENT}, {"lat", kLat, js::PROP_PERMANENT},
    {"sx", kSx, js::PROP_PERMANENT},   {"sy", kSy, js::PROP_PERMANENT},
    {"x", kX, js::PROP_PERMANENT},     {"y", kY, js::PROP_PERMANENT},
    {nullptr, 0, 0},
};

const js::FunctionSpec kStratFunctions[] = {
    {"attack", attack, 0, 0},
    {"defend", defend, 0, 0},
    {"clear", clearOrder, 0, 0},
    {"validmissionorigin", validMissionOrigin, 0, 0},
    {nullptr, nullptr, 0, 0},
};

bool getNextHandle(js::Args& args) {
  if (!args.This<jsMapView>() || args.Count() < 1)
    return args.Fail("getnexthandle: a mapview and a kind are needed");
  const std::string kind = js::ToUTF8(args.Arg(0));
  args.SetResult(js::NewUTF8String(mapGetNextHandle(kind.c_str()).c_str()));
  return true;
}

bool approveReports(js::Args& args) {
  if (!args.This<jsMapView>())
    return args.Fail("approvereports: not a mapview");
  mapApproveReports();
  args.SetResult(js::UndefinedValue());
  return true;
}

bool addLayer(js::Args& args) {
  jsMapView* self = args.This<jsMapView>();
  if (!self || args.Count() < 1)
    return args.Fail("addlayer: a mapview and a text are needed");
  const std::string text = js::ToUTF8(args.Arg(0));
  mapAddLayerText(self->Map(), text.c_str());
  args.SetResult(js::UndefinedValue());
  return true;
}

js::jsval stratValue(StratDB::StratObject* record);

// The view's first layer of a kind, or null.
template <class Layer>
Layer* firstLayer(SuperCellMapView* view) {
  if (view)
    for (const auto& layer : view->Renderers())
      if (auto* found = dynamic_cast<Layer*>(layer.get()))
        return found;
  return nullptr;
}

// The waypoint behind an argument that is a waypointmapobject with a symbol, or null.
const Waypoint* waypointOf(js::jsval value) {
  jsWaypointObject* object = js::Cast<jsWaypointObject>(value);
  return object && object->symbol_ ? &object->symbol_->waypoint_ : nullptr;
}

// deletewaypoint(wp) and setactivewaypoint(wp): the client's operation on the waypoint's handle.
// Any `this`; another kind of argument changes nothing.
bool onWaypointHandle(js::Args& args, const char* failure, void (qx3::Client::*operation)(uint64_t)) {
  if (args.Count() < 1)
    return args.Fail(failure);
  args.SetResult(js::UndefinedValue());
  if (const Waypoint* w = waypointOf(args.Arg(0)))
    (GameClient::Instance()->*operation)(w->firstName);
  return true;
}
bool deleteWaypoint(js::Args& args) {
  return onWaypointHandle(args, "deletewaypoint: a waypoint is needed", &qx3::Client::DeleteWaypoint);
}
bool setActiveWaypoint(js::Args& args) {
  return onWaypointHandle(args, "setactivewaypoint: a waypoint is needed", &qx3::Client::SetActiveWaypoint);
}

// approvewaypoint(wp): a local shared waypoint is replaced by a copy under the next free C handle.
bool approveWaypoint(js::Args& args) {
  if (!args.This<jsMapView>() || args.Count() < 1)
    return args.Fail("approvewaypoint: a mapview and a waypoint are needed");
  args.SetResult(js::UndefinedValue());
  const Waypoint* found = waypointOf(args.Arg(0));
  if (!found || !found->flag || !found->present)
    return true;
  const Waypoint old = *found;
  qx3::Client* client = GameClient::Instance();
  client->DeleteWaypoint(old.firstName);
  client->AddWaypoint(Waypoint(1, mapNextFreeHandle('C'), old.secondName, old.kind, old.value, old.x, old.y,
                               old.time, old.label));
  return true;
}

// The waypoint kinds a script names: the waypoint type and the unit kind (subtype). Reports
// (type 3) of every unit kind, rally points, attack and mortar positions; any other name is type 0.
struct WaypointKind {
  const char* name;
  WP_TYPE type;
  uint32_t subtype;
};
const WaypointKind kWaypointKinds[] = {
    {"air", kReport, 1},   {"land", kReport, 2},   {"sea", kReport, 3},    {"troop", kReport, 4},
    {"gun", kReport, 5},   {"truck", kReport, 6},  {"danger", kReport, 7}, {"unknown", kReport, 8},
    {"rally", 2, 0},       {"attack", 4, 0},       {"mortar", 13, 0},
};

// addwaypoint(kind, x, y, name, notes): a local shared waypoint at the world point under the view
// point (x, y), handed to the client while online. Its handle is the name when it has 1 to 10
// characters, else the next free handle of the kind's letter (C for a mission leader's report),
// else 0. A name or notes not given are empty.
bool addWaypoint(js::Args& args) {
  jsMapView* self = args.This<jsMapView>();
  if (!self || args.Count() < 3)
    return args.Fail("addwaypoint: a mapview, a kind and a point are needed");
  args.SetResult(js::UndefinedValue());
  const std::string kind = js::ToUTF8(args.Arg(0));
  const std::string name = args.Count() > 3 ? js::ToUTF8(args.Arg(3)) : "";
  const std::string notes = args.Count() > 4 ? js::ToUTF8(args.Arg(4)) : "";
  double px = 0, py = 0;
  if (!self->Map() || !js::ToNumber(args.Arg(1), &px) || !js::ToNumber(args.Arg(2), &py))
    return true;
  float x, y;
  self->Map()->ViewToWorld(float(px), float(py), &x, &y);
  // A point off the world's integer range is no place for a waypoint.
  if (!(std::fabs(x) < 2.0e9f) || !(std::fabs(y) < 2.0e9f))
    return true;
  WP_TYPE type = 0;
  uint32_t subtype = 0;
  for (const WaypointKind& k : kWaypointKinds)
    if (kind == k.name) {
      type = k.type;
      subtype = k.subtype;
      break;
    }
  vehVehicleLuaFields own;
  vehVehicle* vehicle = localPlayer().vehicle;
  const bool hasVehicle = vehicle && vehVehicleGetLuaFields(vehicle, &own);
  const bool leadersReport = type == kReport && hasVehicle && (own.relation & VEH_REL_MISSLEADER) != 0;
  uint64_t handle = 0;
  if (!name.empty() && name.size() <= 10)
    handle = nameEncode(name.c_str());
  else if (leadersReport)
    handle = mapNextFreeHandle('C');
  else if (const std::string next = mapGetNextHandle(kind.c_str()); !next.empty())
    handle = nameEncode(next.c_str());
  if (!rnOnline)
    return true;
  GameClient::Instance()->AddWaypoint(
      Waypoint(1, handle, hasVehicle ? own.chatHandle : 0, type, subtype, int32_t(x), int32_t(y), 0, notes.c_str()));
  return true;
}

// The waypoint symbol's native: the view its layer draws on shows its "waypointmenu".
bool waypointRightClick(js::Args& args) {
  args.SetResult(js::UndefinedValue());
  jsWaypointObject* self = args.This<jsWaypointObject>();
  SuperCellMapView* view = self ? self->View() : nullptr;
  if (kaui::View* menu = view ? view->FindView("waypointmenu") : nullptr)
    menu->Show();
  return true;
}

const js::FunctionSpec kWaypointFunctions[] = {
    {"onrightclick", waypointRightClick, 0, 0},
    {nullptr, nullptr, 0, 0},
};

const js::PropertySpec kWaypointProperties[] = {
    {"objecttype", kWpObjectType, js::PROP_READONLY | js::PROP_PERMANENT},
    {"local", kWpLocal, js::PROP_READONLY | js::PROP_PERMANENT},
    {"shared", kWpShared, js::PROP_READONLY | js::PROP_PERMANENT},
    {"name", kWpName, js::PROP_READONLY | js::PROP_PERMANENT},
    {"notes", kWpNotes, js::PROP_READONLY | js::PROP_PERMANENT},
    {"position", kWpPosition, js::PROP_READONLY | js::PROP_PERMANENT},
    {"active", kWpActive, js::PROP_READONLY | js::PROP_PERMANENT},
    {"type", kWpType, js::PROP_READONLY | js::PROP_PERMANENT},
    {nullptr, 0, 0},
};

// enablelayer(name, on): the first layer of that exact name is switched on when `on` converts to
// a non-zero integer, off otherwise (also when `on` is missing); no arguments change nothing.
bool enableLayer(js::Args& args) {
  jsMapView* self = args.This<jsMapView>();
  if (!self)
    return args.Fail("enablelayer: not a mapview");
  args.SetResult(js::UndefinedValue());
  if (args.Count() < 1 || !self->Map())
    return true;
  const std::string name = js::ToUTF8(args.Arg(0));
  int32_t on = 0;
  if (args.Count() < 2 || !js::ToInt32(args.Arg(1), &on))
    on = 0;
  for (const auto& layer : self->Map()->Renderers())
    if (layer->name_ == name) {
      layer->enabled_ = on != 0;
      break;
    }
  return true;
}

// panto(x, y, scale): the animated flight to a world point; (0, 0) is no place to fly to, and a
// scale of 0 (or none) keeps the scale. Points that are no finite numbers are ignored as well.
bool panTo(js::Args& args) {
  jsMapView* self = args.This<jsMapView>();
  if (!self || args.Count() < 2)
    return args.Fail("panto: a mapview and a point are needed");
  args.SetResult(js::UndefinedValue());
  double x = 0, y = 0, scale = 0;
  if (!js::ToNumber(args.Arg(0), &x) || !js::ToNumber(args.Arg(1), &y) || !std::isfinite(x) || !std::isfinite(y))
    return true;
  if (args.Count() < 3 || !js::ToNumber(args.Arg(2), &scale) || !std::isfinite(scale))
    scale = 0;
  if ((x != 0 || y != 0) && self->Map())
    self->Map()->SetPanPositionXY(float(x), float(y), float(scale));
  return true;
}

// stratfilter(option, value): sets the strategic display option on every strategic layer.
bool stratFilter(js::Args& args) {
  jsMapView* self = args.This<jsMapView>();
  if (!self || args.Count() < 2)
    return args.Fail("stratfilter: a mapview, an option and a value are needed");
  args.SetResult(js::UndefinedValue());
  const std::string option = js::ToUTF8(args.Arg(0)), value = js::ToUTF8(args.Arg(1));
  if (self->Map())
    for (const auto& layer : self->Map()->Renderers())
      if (auto* strat = dynamic_cast<CPRenderer*>(layer.get()))
        strat->SetFilter(option.c_str(), value.c_str());
  return true;
}

// findstratob(name, linked name): the strategic object of that name (linked to the object of the
// second name when one is given), or null.
bool findStratObject(js::Args& args) {
  if (!args.This<jsMapView>())
    return args.Fail("findstratob: not a mapview");
  const std::string name = args.Count() >= 1 ? js::ToUTF8(args.Arg(0)) : "";
  const std::string linked = args.Count() >= 2 ? js::ToUTF8(args.Arg(1)) : "";
  StratDB::StratObject* record =
      name.empty() ? nullptr : StratDB::FindByName(name.c_str(), linked.empty() ? nullptr : linked.c_str());
  args.SetResult(stratValue(record));
  return true;
}

// deletereports(): asks the client to remove every report (kind 3) of its waypoint list.
bool deleteReports(js::Args& args) {
  if (!args.This<jsMapView>())
    return args.Fail("deletereports: not a mapview");
  args.SetResult(js::UndefinedValue());
  qx3::Client* client = GameClient::Instance();
  std::vector<uint64_t> reports;
  for (const Waypoint& w : client->GetClassData()->waypoints)
    if (w.kind == 3)
      reports.push_back(w.firstName);
  for (uint64_t handle : reports)
    client->DeleteWaypoint(handle);
  return true;
}

// A new script object for a map symbol of the strategic, player or waypoint layer; null for
// another kind of symbol.
js::Object* newSymbolObject(SuperCellMapView::MapObject* symbol) {
  if (auto* strat = dynamic_cast<StratMapObject*>(symbol))
    return new jsCPObject(strat);
  if (auto* vehicle = dynamic_cast<VehicleMapObject*>(symbol))
    return new jsVehicleMapObject(vehicle);
  if (auto* waypoint = dynamic_cast<WaypointMapObject*>(symbol))
    return new jsWaypointObject(waypoint);
  return nullptr;
}

// findcpobject(stratobject): the strategic layer's symbol of the object, or null.
bool findCPObject(js::Args& args) {
  jsMapView* self = args.This<jsMapView>();
  jsStratObject* object = args.Count() >= 1 ? js::Cast<jsStratObject>(args.Arg(0)) : nullptr;
  if (!self || !object)
    return args.Fail("findcpobject: a mapview and a stratobject are needed");
  args.SetResult(js::NullValue());
  const StratDB::StratObject* record = object->object_;
  CPRenderer* layer = record ? firstLayer<CPRenderer>(self->Map()) : nullptr;
  StratMapObject* symbol =
      layer ? layer->FindObject(mapStratKey(record->supercellX, record->supercellY, uint16_t(record->id))) : nullptr;
  if (symbol)
    args.SetResult((new jsCPObject(symbol))->Val());
  return true;
}

// findmapobjects(x, y): the symbols under the view point, in hit order, in the found array.
bool findMapObjects(js::Args& args) {
  jsMapView* self = args.This<jsMapView>();
  if (!self || args.Count() < 2)
    return args.Fail("findmapobjects: a mapview and a point are needed");
  double x = 0, y = 0;
  if (!js::ToNumber(args.Arg(0), &x) || !std::isfinite(x))
    x = 0;
  if (!js::ToNumber(args.Arg(1), &y) || !std::isfinite(y))
    y = 0;
  // Whole pixels; a point far off any view finds nothing anyway.
  x = std::clamp(std::round(x), -1.0e9, 1.0e9);
  y = std::clamp(std::round(y), -1.0e9, 1.0e9);
  kaui::ref_ptr<SuperCellMapView::MapObjectList> hits = new SuperCellMapView::MapObjectList;
  if (self->Map())
    self->Map()->FindMapObjects(float(x), float(y), hits.get());
  js::Array* found = self->found_.get();
  found->Clear();
  unsigned index = 0;
  for (const auto& symbol : *hits)
    if (js::Object* object = newSymbolObject(symbol.get()))
      found->SetElement(object, index++);
  args.SetResult(found->Val());
  return true;
}

// sethclinks(brigade or stratobject): the view's high-command links show that brigade's division,
// or the divisions at that strategic object; anything else changes nothing.
bool setHCLinks(js::Args& args) {
  jsMapView* self = args.This<jsMapView>();
  if (!self)
    return args.Fail("sethclinks: not a mapview");
  args.SetResult(js::NullValue());
  StrategicLayer* layer = args.Count() >= 1 ? firstLayer<StrategicLayer>(self->Map()) : nullptr;
  if (!layer)
    return true;
  if (jsStratObject* object = js::Cast<jsStratObject>(args.Arg(0))) {
    const StratDB::StratObject* record = object->object_;
    HCLinksMapObject::ShowStratObject(
        layer, record ? mapFindStratRecord(record->supercellX, record->supercellY, record->id) : nullptr);
    return true;
  }
  // A brigade of the interface's client objects: its unit id.
  js::Object* brigade = js::NativeOf(args.Arg(0));
  if (!brigade || !brigade->GetClass() || std::strcmp(brigade->GetClass()->name, "brigade") != 0)
    return true;
  js::jsval id;
  int32_t unitId = 0;
  if (brigade->GetValue("id", &id) && js::ToInt32(id, &unitId) && unitId > 0 && unitId <= 0xFFFF)
    HCLinksMapObject::ShowUnit(layer, uint16_t(unitId));
  return true;
}

// The vehicle symbol's natives: the view its layer draws on shows its "contactmenu"; the chat
// input starts a private message to the symbol's player.
bool vehicleRightClick(js::Args& args) {
  args.SetResult(js::UndefinedValue());
  jsVehicleMapObject* self = args.This<jsVehicleMapObject>();
  SuperCellMapView* view = self ? self->View() : nullptr;
  if (kaui::View* menu = view ? view->FindView("contactmenu") : nullptr)
    menu->Show();
  return true;
}

bool setChatToPlayer(js::Args& args) {
  args.SetResult(js::UndefinedValue());
  jsVehicleMapObject* self = args.This<jsVehicleMapObject>();
  if (self && self->symbol_)
    mapHostService().startPrivateMessage(self->symbol_->name_.c_str());
  return true;
}

const js::FunctionSpec kVehicleFunctions[] = {
    {"onrightclick", vehicleRightClick, 0, 0},
    {"setchattoplayer", setChatToPlayer, 0, 0},
    {nullptr, nullptr, 0, 0},
};

const js::PropertySpec kVehicleProperties[] = {
    {"objecttype", kVehObjectType, js::PROP_READONLY | js::PROP_PERMANENT},
    {"callsign", kVehCallsign, js::PROP_READONLY | js::PROP_PERMANENT},
    {nullptr, 0, 0},
};

const js::PropertySpec kCPProperties[] = {
    {"stratobject", kCpStratObject, js::PROP_READONLY | js::PROP_PERMANENT},
    {"objecttype", kCpObjectType, js::PROP_READONLY | js::PROP_PERMANENT},
    {nullptr, 0, 0},
};

const js::FunctionSpec kMapViewFunctions[] = {
    {"stratfilter", stratFilter, 2, 0},
    {"enablelayer", enableLayer, 2, 0},
    {"getnexthandle", getNextHandle, 1, 0},
    {"approvereports", approveReports, 0, 0},
    {"deletereports", deleteReports, 0, 0},
    {"addlayer", addLayer, 1, 0},
    {"addwaypoint", addWaypoint, 3, 0},
    {"panto", panTo, 3, 0},
    {"approvewaypoint", approveWaypoint, 1, 0},
    {"deletewaypoint", deleteWaypoint, 1, 0},
    {"setactivewaypoint", setActiveWaypoint, 1, 0},
    {"getposition", getPosition, 2, 0},
    {"findstratob", findStratObject, 2, 0},
    {"findcpobject", findCPObject, 1, 0},
    {"findmapobjects", findMapObjects, 2, 0},
    {"sethclinks", setHCLinks, 1, 0},
    {nullptr, nullptr, 0, 0},
};

const js::PropertySpec kMapViewProperties[] = {
    {"position", kPosition, js::PROP_PERMANENT},
    {"scale", kScale, js::PROP_PERMANENT},
    {"selectedobject", kSelectedObject, js::PROP_PERMANENT},
    {"overobject", kOverObject, js::PROP_READONLY | js::PROP_PERMANENT},
    {"objectclicked", kObjectClicked, js::PROP_READONLY | js::PROP_PERMANENT},
    {"mx", kMouseX, js::PROP_READONLY | js::PROP_PERMANENT},
    {"my", kMouseY, js::PROP_READONLY | js::PROP_PERMANENT},
    {"mouseposition", kMousePosition, js::PROP_READONLY | js::PROP_PERMANENT},
    {"waypoints", kWaypoints, js::PROP_READONLY | js::PROP_PERMANENT},
    {"activewaypoint", kActiveWaypoint, js::PROP_READONLY | js::PROP_PERMANENT},
    {"reports", kReports, js::PROP_READONLY | js::PROP_PERMANENT},
    {"stabilized", kStabilized, js::PROP_READONLY | js::PROP_PERMANENT},
    {nullptr, 0, 0},
};

const js::PropertySpec kStratProperties[] = {
    {"stratclass", kStratClass, js::PROP_READONLY | js::PROP_PERMANENT},
    {"parent", kStratParent, js::PROP_READONLY | js::PROP_PERMANENT},
    {"children", kStratChildren, js::PROP_READONLY | js::PROP_PERMANENT},
    {"name", kStratName, js::PROP_READONLY | js::PROP_PERMANENT},
    {"ascii", kStratAscii, js::PROP_READONLY | js::PROP_PERMANENT},
    {"country", kStratCountry, js::PROP_READONLY | js::PROP_PERMANENT},
    {"brigades", kStratBrigades, js::PROP_READONLY | js::PROP_PERMANENT},
    {"position", kStratPosition, js::PROP_READONLY | js::PROP_PERMANENT},
    {"bbox", kStratBox, js::PROP_READONLY | js::PROP_PERMANENT},
    {"canattack", kCanAttack, js::PROP_READONLY | js::PROP_PERMANENT},
    {"candefend", kCanDefend, js::PROP_READONLY | js::PROP_PERMANENT},
    {"canclear", kCanClear, js::PROP_READONLY | js::PROP_PERMANENT},
    {nullptr, 0, 0},
};

const char* className(int objectClass) {
  static const char* const kNames[] = {"none", "cp", "facility", "building", "link", "waypoint"};
  return objectClass >= 0 && objectClass < 6 ? kNames[objectClass] : "";
}

}  // namespace

js::Class jsMapView::cls = {"mapview"};
js::Class jsStratObject::cls = {"stratobject"};
js::Class jsWaypointObject::cls = {"waypointmapobject"};
js::Class jsCPObject::cls = {"cpmapobject"};
js::Class jsVehicleMapObject::cls = {"vehiclemapobject"};
js::Class jsPosition::cls = {"position"};
js::Class jsBoundingBox::cls = {"boundingbox"};

// ---- positions and boxes -------------------------------------------------------------------------

jsPosition::jsPosition(float x, float y, SuperCellMapView* view)
    : js::Object(&cls, nullptr, kPositionProperties), x_(x), y_(y), view_(view) {}

void jsPosition::Refresh() {
  if (view_) {
    x_ = view_->PosX();
    y_ = view_->PosY();
  }
}

float jsPosition::GetX() {
  Refresh();
  return x_;
}
float jsPosition::GetY() {
  Refresh();
  return y_;
}
float jsPosition::GetLongitude() { return GetX() / kLonUnits * kLonDegrees; }
float jsPosition::GetLatitude() { return GetY() / kLatUnits * kLatDegrees; }
float jsPosition::GetSuperCellX() { return GetX() / kSuperCell; }
float jsPosition::GetSuperCellY() { return GetY() / kSuperCell; }

// The other coordinate is the one stored last: it is not refreshed from the view first.
void jsPosition::SetX(float x) {
  x_ = x;
  if (view_)
    view_->SetPositionXY(x_, y_, true);
}
void jsPosition::SetY(float y) {
  y_ = y;
  if (view_)
    view_->SetPositionXY(x_, y_, true);
}
void jsPosition::SetLongitude(float lon) { SetX(lon * kLonUnits / kLonDegrees); }
void jsPosition::SetLatitude(float lat) { SetY(lat * kLatUnits / kLatDegrees); }
void jsPosition::SetSuperCellX(float sx) { SetX(sx * kSuperCell); }
void jsPosition::SetSuperCellY(float sy) { SetY(sy * kSuperCell); }

bool jsPosition::GetProperty(int tinyid, js::jsval* vp) {
  float v;
  switch (tinyid) {
    case kLon: v = GetLongitude(); break;
    case kLat: v = GetLatitude(); break;
    case kSx: v = GetSuperCellX(); break;
    case kSy: v = GetSuperCellY(); break;
    case kX: v = GetX(); break;
    case kY: v = GetY(); break;
    default: return true;
  }
  *vp = js::NumberValue(v);
  return true;
}

bool jsPosition::SetProperty(int tinyid, js::jsval* vp) {
  double d;
  // A value that is no finite number leaves the point (and a bound view) where it is.
  if (!js::ToNumber(*vp, &d) || !std::isfinite(d))
    return true;
  const float v = float(d);
  switch (tinyid) {
    case kLon: SetLongitude(v); break;
    case kLat: SetLatitude(v); break;
    case kSx: SetSuperCellX(v); break;
    case kSy: SetSuperCellY(v); break;
    case kX: SetX(v); break;
    case kY: SetY(v); break;
    default: break;
  }
  return true;
}

jsBoundingBox::jsBoundingBox(const StratDB::StratObject* record)
    : js::Object(&cls, kBoxFunctions, nullptr) {
  int32_t minX = 0, maxX = 0, minY = 0, maxY = 0;
  if (record) {
    minX = maxX = record->posX;
    minY = maxY = record->posY;
    for (const StratDB::StratObject* linked : StratDB::GetLinked(record)) {
      if (!linked || linked->type == 7)
        continue;
      minX = std::min(minX, linked->posX);
      maxX = std::max(maxX, linked->posX);
      minY = std::min(minY, linked->posY);
      maxY = std::max(maxY, linked->posY);
    }
  }
  topleft_ = new jsPosition(float(minX), float(maxY), nullptr);
  bottomright_ = new jsPosition(float(maxX), float(minY), nullptr);
  // The script object holds both, so they live as long as the box's script object.
  DefineProperty("topleft", topleft_, js::PROP_READONLY | js::PROP_PERMANENT);
  DefineProperty("bottomright", bottomright_, js::PROP_READONLY | js::PROP_PERMANENT);
}

bool jsBoundingBox::Contains(jsPosition* p, int margin) {
  const float m = float(margin);
  const float px = p->GetX(), py = p->GetY();
  const float left = topleft_->GetX(), top = topleft_->GetY();
  const float right = bottomright_->GetX(), bottom = bottomright_->GetY();
  return px >= left - m && px <= right + m && py <= top + m && py >= bottom - m;
}

// ---- map views ----------------------------------------------------------------------------------------

jsMapView::jsMapView(SuperCellMapView* view, kaui::DOM::ElementDOM* document)
    : kaui::DOM::ElementDOM(view, document, &cls) {
  DefineFunctions(kMapViewFunctions);
  DefineProperties(kMapViewProperties);
  position_ = new jsPosition(0, 0, view);
  waypoints_ = new js::Array();
  reports_ = new js::Array();
  found_ = new js::Array();
}

kaui::DOM::ElementDOM* uiMapCreateScriptObject(const char*, kaui::View* view,
                                               kaui::DOM::ElementDOM* document) {
  auto* map = dynamic_cast<SuperCellMapView*>(view);
  return map ? new jsMapView(map, document) : nullptr;
}

jsMapView::~jsMapView() { ViewGone(); }

void jsMapView::ViewGone() {
  if (position_)
    position_->view_ = nullptr;
}

SuperCellMapView* jsMapView::Map() const { return dynamic_cast<SuperCellMapView*>(GetView()); }

bool jsMapView::GetProperty(int tinyid, js::jsval* vp) {
  if (tinyid < 100)
    return ElementDOM::GetProperty(tinyid, vp);
  // Without its view (the element's view is gone) the map's values are undefined.
  SuperCellMapView* view = Map();
  if (!view) {
    *vp = js::UndefinedValue();
    return true;
  }
  switch (tinyid) {
    case kPosition:
      *vp = position_ ? position_->Val() : js::NullValue();
      return true;
    case kScale:
      *vp = js::NumberValue(view->Scale());
      return true;
    case kObjectClicked:
      *vp = js::BoolValue(view->PointerTaken());
      return true;
    case kMouseX:
      *vp = js::NumberValue(view->LastPointerX());
      return true;
    case kMouseY:
      *vp = js::NumberValue(view->LastPointerY());
      return true;
    case kMousePosition: {
      // A new, unbound position at the world point under the last pointer position.
      float x, y;
      view->ViewToWorld(view->LastPointerX(), view->LastPointerY(), &x, &y);
      *vp = newPosition(x, y);
      return true;
    }
    case kWaypoints:
    case kReports: {
      // The same array each time, refilled with the layer's symbols in handle order.
      js::Array* list = tinyid == kWaypoints ? waypoints_.get() : reports_.get();
      list->Clear();
      unsigned index = 0;
      if (WaypointLayer* layer = firstLayer<WaypointLayer>(view))
        for (const auto& [handle, symbol] : layer->symbols_)
          if ((symbol->waypoint_.kind == kReport) == (tinyid == kReports))
            list->SetElement(new jsWaypointObject(symbol.get()), index++);
      *vp = list->Val();
      return true;
    }
    case kActiveWaypoint: {
      *vp = js::NullValue();
      const uint64_t active = GameClient::Instance()->GetActiveWaypointId();
      WaypointLayer* layer = active ? firstLayer<WaypointLayer>(view) : nullptr;
      if (!layer)
        return true;
      auto it = layer->symbols_.find(active);
      if (it != layer->symbols_.end())
        *vp = (new jsWaypointObject(it->second.get()))->Val();
      return true;
    }
    case kStabilized:
      *vp = js::BoolValue(view->PanDone());
      return true;
    case kSelectedObject:
    case kOverObject: {
      // The cached object while it still stands for the same strategic symbol, else a new one
      // that the cache keeps; another kind of symbol or none: null, the cache left as it is.
      *vp = js::NullValue();
      auto* symbol = dynamic_cast<StratMapObject*>(tinyid == kSelectedObject ? view->Selected() : view->Hovered());
      if (!symbol)
        return true;
      js::root_ptr<jsCPObject>& cache = tinyid == kSelectedObject ? selected_ : over_;
      if (!cache || cache->symbol_.get() != symbol)
        cache = new jsCPObject(symbol);
      *vp = cache->Val();
      return true;
    }
    default:
      return true;
  }
}

// ---- waypoint symbols ------------------------------------------------------------------------------

jsWaypointObject::jsWaypointObject(WaypointMapObject* symbol)
    : js::Object(&cls, kWaypointFunctions, kWaypointProperties), symbol_(symbol),
      layer_(symbol ? symbol->layer_ : nullptr) {}

SuperCellMapView* jsWaypointObject::View() const {
  // The layer is held here (a symbol keeps only a plain pointer to it), and its view is trusted
  // only while the view still holds the layer too.
  if (!layer_ || layer_->referenceCount() < 2)
    return nullptr;
  return layer_->view_;
}

bool jsWaypointObject::GetProperty(int tinyid, js::jsval* vp) {
  if (tinyid == kWpObjectType) {
    *vp = js::InternName("waypoint");
    return true;
  }
  if (!symbol_)
    return true;
  const Waypoint& w = symbol_->waypoint_;
  switch (tinyid) {
    case kWpLocal: *vp = js::BoolValue(w.flag != 0); break;
    case kWpShared: *vp = js::BoolValue(w.present != 0); break;
    case kWpName: {
      const char* name = nameToNarrow(w.firstName);
      *vp = js::NewUTF8String(name ? name : "");
      break;
    }
    case kWpNotes: {
      // The label is cut at its last byte whatever the record held.
      char label[Waypoint::kLabelMax + 1];
      std::memcpy(label, w.label, Waypoint::kLabelMax);
      label[Waypoint::kLabelMax] = 0;
      *vp = js::NewUTF8String(label);
      break;
    }
    case kWpPosition: *vp = newPosition(float(w.x), float(w.y)); break;
    case kWpActive: *vp = js::BoolValue(w.firstName == GameClient::Instance()->GetActiveWaypointId()); break;
    case kWpType: *vp = js::IntValue(int32_t(w.kind)); break;
    default: break;
  }
  return true;
}

bool jsMapView::SetProperty(int tinyid, js::jsval* vp) {
  if (tinyid < 100)
    return ElementDOM::SetProperty(tinyid, vp);
  SuperCellMapView* view = Map();
  if (!view)
    return true;
  double value;
  if (tinyid == kScale && js::ToNumber(*vp, &value))
    view->SetScale(float(value));
  if (tinyid == kPosition)
    if (jsPosition* p = js::Cast<jsPosition>(*vp))
      view->SetPositionXY(p->GetX(), p->GetY(), true);
  if (tinyid == kSelectedObject) {
    // A cpmapobject selects its symbol; anything else selects nothing.
    jsCPObject* object = js::Cast<jsCPObject>(*vp);
    selected_ = object;
    view->SetSelected(object ? object->symbol_.get() : nullptr);
  }
  return true;
}

// ---- strategic and vehicle symbols -------------------------------------------------------------------

jsCPObject::jsCPObject(StratMapObject* symbol) : js::Object(&cls, nullptr, kCPProperties), symbol_(symbol) {
  if (!symbol)
    return;
  const MapStratView& view = symbol->Object();
  if (StratDB::StratObject* record = mapFindStratRecord(view.supercellX, view.supercellY, view.id))
    stratobject_ = new jsStratObject(record, record->stratClass);
}

bool jsCPObject::GetProperty(int tinyid, js::jsval* vp) {
  if (tinyid == kCpObjectType)
    *vp = js::InternName("strat");
  else if (tinyid == kCpStratObject)
    *vp = stratobject_ ? stratobject_->Val() : js::NullValue();
  return true;
}

jsVehicleMapObject::jsVehicleMapObject(VehicleMapObject* symbol)
    : js::Object(&cls, kVehicleFunctions, kVehicleProperties), symbol_(symbol),
      layer_(symbol ? symbol->layer_ : nullptr) {}

SuperCellMapView* jsVehicleMapObject::View() const {
  // The layer is held here; its view is only trusted while someone besides this object (the
  // view) still holds the layer.
  if (!layer_ || layer_->referenceCount() < 2)
    return nullptr;
  return layer_->view_;
}

bool jsVehicleMapObject::GetProperty(int tinyid, js::jsval* vp) {
  if (tinyid == kVehObjectType)
    *vp = js::InternName("vehicle");
  else if (tinyid == kVehCallsign)
    *vp = js::NewWString(symbol_ ? symbol_->name_.c_str() : L"");
  return true;
}

// The database's own record of an object: a copy (one embedded in a map symbol) leads to the shared
// record by its id; a record the database does not know stays as given.
static const StratDB::StratObject* sharedRecord(const StratDB::StratObject* object) {
  if (!object)
    return nullptr;
  const StratDB::StratObject* shared = mapFindStratRecord(object->supercellX, object->supercellY, object->id);
  return shared ? shared : object;
}

jsStratObject::jsStratObject(const StratDB::StratObject* given, int objectClass)
    : js::Object(&cls, kStratFunctions, kStratProperties), object_(sharedRecord(given)), class_(objectClass) {
  const StratDB::StratObject* object = object_;
  if (!object)
    return;
  constexpr unsigned kFixed = js::PROP_READONLY | js::PROP_PERMANENT;
  // The type of a CP and of a facility is the record's type; a building and the other classes
  // without a type table have no "strattype" at all.
  if (const char* type = mapStratTypeName(objectClass, object->type))
    DefineProperty("strattype", js::InternName(type), kFixed);
  DefineProperty("side", js::InternName(object->side == 2 ? "axis" : "allies"), kFixed);
  DefineProperty("originalside", js::InternName(object->originalSide == 2 ? "axis" : "allies"), kFixed);
  DefineProperty("spawnable", js::BoolValue(object->IsSpawnable()), kFixed);
  // The spawn kind of a facility: depots, firebases and army bases 1, airbases 2, naval bases 3.
  int spawnType = 0;
  if (objectClass == CLASS_FACILITY)
    switch (object->type) {
      case FACILITY_DEPOT: case FACILITY_FIREBASE: case FACILITY_ARMYBASE: spawnType = 1; break;
      case FACILITY_AIRBASE: spawnType = 2; break;
      case FACILITY_NAVALBASE: spawnType = 3; break;
      default: break;
    }
  DefineProperty("spawntype", js::IntValue(spawnType), kFixed);
  auto* record = const_cast<StratDB::StratObject*>(object);
  DefineProperty("deepwaterport", js::BoolValue(record->IsDeepWaterPort()), kFixed);
  DefineProperty("originalcountry", countryValue(object->OriginalCountry()), kFixed);
}

void mapSetScriptMakers(MapCountryMaker country, MapBrigadeMaker brigade) {
  gCountryMaker = country;
  gBrigadeMaker = brigade;
}

bool jsStratObject::GetProperty(int tinyid, js::jsval* vp) {
  if (!object_)
    return false;
  switch (tinyid) {
    case kStratClass:
      *vp = js::InternName(className(class_));
      return true;
    case kStratName:
      *vp = js::NewUTF8String(object_->name ? object_->name : "");
      return true;
    case kStratParent: {
      StratDB::StratObject* parent = const_cast<StratDB::StratObject*>(object_)->ParentStratObject();
      if (parent && !parent_)
        parent_ = new jsStratObject(parent, parent->stratClass);
      *vp = parent_ ? parent_->Val() : js::NullValue();
      return true;
    }
    case kStratChildren:
      if (!children_) {
        children_ = new js::Array();
        unsigned index = 0;
        for (StratDB::StratObject* linked : StratDB::GetLinked(object_))
          if (linked)
            children_->SetElement(new jsStratObject(linked, linked->stratClass), index++);
      }
      *vp = children_->Val();
      return true;
    case kStratAscii:
      // The name's first 128 bytes with the two umlauts the world's names use made plain.
      if (!asciiMade_) {
        asciiMade_ = true;
        const char* name = object_->name ? object_->name : "";
        for (size_t i = 0; name[i] && i < 128; ++i) {
          const unsigned char c = static_cast<unsigned char>(name[i]);
          ascii_ += c == 0xF6 ? 'o' : c == 0xFC ? 'u' : char(c);
        }
      }
      *vp = js::NewString(ascii_.c_str());
      return true;
    case kStratCountry:
      if (!country_ && gCountryMaker)
        country_ = gCountryMaker(object_->country);
      *vp = country_ ? country_->Val() : js::NullValue();
      return true;
    case kStratBrigades: {
      if (!brigades_)
        brigades_ = new js::Array();
      brigades_->Clear();
      unsigned index = 0;
      for (uint16_t id : object_->units)
        if (js::Object* brigade = gBrigadeMaker ? gBrigadeMaker(id) : nullptr)
          brigades_->SetElement(brigade, index++);
      *vp = brigades_->Val();
      return true;
    }
    case kStratPosition:
      if (!position_)
        position_ = new jsPosition(float(object_->posX), float(object_->posY), nullptr);
      *vp = position_->Val();
      return true;
    case kCanAttack:
    case kCanDefend:
    case kCanClear: {
      const int side = playerSide();
      const uint32_t flags = object_->stratFlags;
      const bool cp = class_ == CLASS_CP, bridge = cp && object_->type == 5;
      bool answer = false;
      if (tinyid == kCanClear)
        answer = cp && ((side == 1 && (flags & 0xC0000u)) || (side == 2 && (flags & 0x300000u)));
      else if (bridge)
        answer = bridgeOrderOpen(flags, side);
      else if (cp && tinyid == kCanAttack)
        answer = (flags & (CP_STAT_CONTENTION | CP_STAT_ENEMY_LINKED)) != 0 &&
                 (flags & 0x3C0000u) == 0 &&
                 side != StratDB::StratObject::SideOfCountry(object_->country);
      *vp = js::BoolValue(answer);
      return true;
    }
    case kStratBox:
      if (!bbox_)
        bbox_ = new jsBoundingBox(object_);
      *vp = bbox_->Val();
      return true;
    default:
      return true;
  }
}

// ---- the player ----------------------------------------------------------------------------------------

namespace {

enum {
  kPlayerPosition, kAtp, kBlood, kPrimaryAmmoCount, kSecondaryAmmoCount, kPrimaryClipCount,
  kSecondaryClipCount, kPrimaryAmmoName, kSecondaryAmmoName, kState, kVehicleType, kNearestCP,
  kRtb, kClient, kRtbFac, kPrimaryOverSupply, kSecondaryOverSupply, kPrimaryClipSize,
  kSecondaryClipSize, kRgAmmo, kRgLoaded, kIsOverSupplied, kPrimaryClipType, kSecondaryClipType,
  kPrimaryRange, kSecondaryRange,
};

constexpr unsigned kFixed = js::PROP_READONLY | js::PROP_PERMANENT;
const js::PropertySpec kPlayerProperties[] = {
    {"position", kPlayerPosition, kFixed},
    {"atp", kAtp, kFixed},
    {"blood", kBlood, kFixed},
    {"primaryammocount", kPrimaryAmmoCount, kFixed},
    {"secondaryammocount", kSecondaryAmmoCount, kFixed},
    {"primaryclipcount", kPrimaryClipCount, kFixed},
    {"secondaryclipcount", kSecondaryClipCount, kFixed},
    {"primaryammoname", kPrimaryAmmoName, kFixed},
    {"secondaryammoname", kSecondaryAmmoName, kFixed},
    {"state", kState, kFixed},
    {"vehicletype", kVehicleType, kFixed},
    {"nearestcp", kNearestCP, kFixed},
    {"rtb", kRtb, kFixed},
    {"client", kClient, kFixed},
    {"rtbfac", kRtbFac, kFixed},
    {"primaryoversupply", kPrimaryOverSupply, kFixed},
    {"secondaryoversupply", kSecondaryOverSupply, kFixed},
    {"primaryclipsize", kPrimaryClipSize, kFixed},
    {"secondaryclipsize", kSecondaryClipSize, kFixed},
    {"rgammo", kRgAmmo, kFixed},
    {"rgloaded", kRgLoaded, kFixed},
    {"isoversupplied", kIsOverSupplied, kFixed},
    {"primarycliptype", kPrimaryClipType, kFixed},
    {"secondarycliptype", kSecondaryClipType, kFixed},
    {"primaryrange", kPrimaryRange, kFixed},
    {"secondaryrange", kSecondaryRange, kFixed},
    {nullptr, 0, 0},
};

const char* const kWeaponIcons[39] = {
    "none",     "thompson", "mp40",     "mas38",   "satchel", "k98k",    "enfield", "lebel",
    "m1935",    "luger",    "mills",    "mills",   "stigr",   "enfmk2",  "binocs",  "knife",
    "knife",    "bren",     "mg34",     "fm39",    "smoke",   "smoke",   "smoke",   "ammocan",
    "mas36",    "rg_g30",   "rg_vb",    "rg_mills", "boyes",  "pzb",     "repair",  "map",
    "enfield",  "lebel",    "k98k",     "satchel", "blmortar", "flmortar", "glmortar",
};

// A new stratobject for a record, or null.
js::jsval stratValue(StratDB::StratObject* record) {
  if (!record)
    return js::NullValue();
  return (new jsStratObject(record, record->stratClass))->Val();
}

}  // namespace

js::Class jsPlayer::cls = {"player"};

jsPlayer::jsPlayer(js::Object* client) : js::Object(&cls, nullptr, kPlayerProperties) {
  client_ = client;
  position_ = new jsPosition(0, 0, nullptr);
}

const char* jsPlayer::WeaponIconName(int index) {
  return index >= 0 && index < 39 ? kWeaponIcons[index] : "";
}

bool jsPlayer::GetProperty(int tinyid, js::jsval* vp) {
  vehVehicle* vehicle = localPlayer().vehicle;
  mlVEHICLE* model = localPlayer().model;
  vehVehicleLuaFields v;
  vehTypeLuaFields t;
  if (vehicle && vehVehicleGetLuaFields(vehicle, &v) && v.type)
    vehTypeGetLuaFields(v.type, &t);
  const bool infantry = vehicle && t.category == 2;
  mlAmmoLuaFields m;
  const bool both = vehicle && model && mlGetAmmoLuaFields(model, &m);
  auto number = [&](double d) {
    *vp = js::NumberValue(d);
    return true;
  };
  switch (tinyid) {
    case kPlayerPosition: {
      FLOAT64VECTOR origin{0, 0, 0};
      trnGetWorldOrigin(&origin);
      position_->x_ = float(origin.x - double(rnCamera.position[0]));
      position_->y_ = float(origin.y - double(rnCamera.position[1]));
      *vp = position_->Val();
      return true;
    }
    case kAtp:
    case kBlood: {
      const LocalPlayerPhysiology& body = localPlayer().crew.physiology;
      return number(tinyid == kAtp ? body.energy : body.blood);
    }
    case kClient:
      *vp = client_ ? client_->Val() : js::NullValue();
      return true;
    case kRtb:
    case kRtbFac: {
      sdm_lookup_id key{};
      const int status = vehGetDespawnStatus(&key);
      StratDB::StratObject* facility = status == 1 ? StratDB::Find(&key) : nullptr;
      if (tinyid == kRtb)
        return number(status);
      *vp = stratValue(facility);
      return true;
    }
    case kIsOverSupplied:
      *vp = js::BoolValue(mapHostService().isOversupplied());
      return true;
    case kVehicleType: {
      static const char* const kCategories[] = {nullptr, "floater", "person", "air", "ground", "sea"};
      if (vehicle && t.category >= 1 && t.category <= 5)
        *vp = js::InternName(kCategories[t.category]);
      return true;  // no vehicle or another category: the value stays as it was
    }
    default:
      break;
  }
  if (!both)
    return true;  // needs the vehicle and its model: the value stays as it was
  switch (tinyid) {
    case kPrimaryAmmoCount: return number(infantry ? fpFPSGetAmmoInfo(0) : double(m.primaryCount));
    case kSecondaryAmmoCount:
      return number(m.secondaryCount == -1 ? double(m.fallbackCount) : double(m.secondaryCount));
    case kPrimaryClipCount: return number(infantry ? fpFPSGetAmmoInfo(1) : double(m.primaryClips));
    case kSecondaryClipCount: return number(m.secondaryClips);
    case kPrimaryAmmoName: {
      if (!infantry) {
        *vp = js::NewUTF8String(m.primaryName ? m.primaryName : "");
        return true;
      }
      const int icon = fpFPSGetWeaponIcon();
      std::string name = std::string(WeaponIconName(icon)).substr(0, 30);
      if (icon >= 36 && icon <= 38)
        name += fpFPSGetSelectedAmmoSlot() != 0 ? "_smk" : "_he";
      *vp = js::NewUTF8String(name.c_str());
      return true;
    }
    case kSecondaryAmmoName:
      *vp = js::NewUTF8String(m.secondaryName ? m.secondaryName : "");
      return true;
    case kState: {
      const char* state;
      if (infantry) {
        state = fpFPSIsDead()                                          ? "dead"
                : (v.carrierHandle != 0 && v.riderPosition <= 127)     ? "riding"
                : fpFPSIsParachuting()                                 ? "parachuting"
                : fpFPSIsSwimming()                                    ? "swimming"
                : fpFPSIsProne()                                       ? "prone"
                : fpFPSIsCrouch()                                      ? "crouch"
                                                                       : "stand";
      } else {
        state = localPlayerCrewDead(unsigned(localPlayer().crewPosition)) ? "dead" : "riding";
      }
      *vp = js::InternName(state);
      return true;
    }
    case kNearestCP:
      *vp = stratValue(FindStratObject(m.nearestCP));
      return true;
    case kPrimaryOverSupply: return number(infantry ? fpFPSGetAmmoInfo(3) : 0);
    case kSecondaryOverSupply: return number(0);
    case kPrimaryClipSize: return number(infantry ? fpFPSGetAmmoInfo(2) : -1);
    case kSecondaryClipSize: return number(-1);
    case kRgAmmo: return number(infantry ? fpFPSGetAmmoInfo(4) : -1);
    case kRgLoaded: return number(infantry ? fpFPSGetAmmoInfo(5) : -1);
    case kPrimaryClipType: return number(infantry ? fpFPSGetAmmoInfo(6) : m.primaryClipType);
    case kSecondaryClipType: return number(m.secondaryClipType);
    case kPrimaryRange: return number(infantry ? fpFPSGetAmmoInfo(7) : -1);
    case kSecondaryRange: return number(-1);
    default: return true;
  }
}
