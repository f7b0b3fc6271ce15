// The interface's side of the strategic map: the "mapview" layout element, the in-game map's
// toggle, hide and lock, its zoom controls, and the small map operations the scripts call
// (waypoints of this client, the joined mission's objects).
#include <cstdio>
#include <string>

#include <libxml/tree.h>

#include "app/core/file.h"
#include "app/core/lessonsink.h"
#include "client/GameClient.h"
#include "client/chat.h"
#include "client/missionrecords.h"
#include "dorv/names.h"
#include "fp/fpqueries.h"
#include "imap/src/imap.h"
#include "kaui/src/ElementDOM.h"
#include "kaui/src/Layout.h"
#include "kaui/src/ScriptObject.h"
#include "kaui/src/View.h"
#include "kaui/src/Viewport.h"
#include "map/frontend.h"
#include "map/mapscriptobject.h"
#include "map/playerlayer.h"
#include "ogl/atlas.h"
#include "ui/input.h"
#include "ui/js_client.h"
#include "ui/ui.h"
#include "ui/uimap.h"

namespace {

bool gLocked = false;
bool gUp = false;
FULL_OBJ_ID gMissionObjects[2] = {};

// The ids the in-game map's layouts use beside "ingamemap".
const char* const kMapWindows[] = {"fullmap", "report", "waypoint", "mapcontext"};

kaui::View* buildMapView(const _xmlNode* node, kaui::View* parent) {
  SuperCellMapView* view = uiMapCreateMapView(const_cast<xmlNode*>(node));
  kaui::ApplyCommonAttributes(node, view, parent);
  // Its script element is a "mapview" unless the layout names another class.
  std::string className;
  if (kaui::LayoutAttribute(node, "class", &className) && !className.empty())
    view->Attributes()->AddString("dom/class", className.c_str());
  else
    view->Attributes()->AddString("dom/class", "mapview");
  return view;
}

int onToggle(int value, uint32_t code, const imapHandlerInfo*) {
  return uiMapToggleIngameMap(value, int(code));
}

int onZoom(int value, uint32_t code, const imapHandlerInfo*) { return uiMapZoomKey(value, int(code)); }

// togglemap(): the map key's action for the interface's own buttons. Game keys reach the input
// mapping only in play; before the first spawn (the offline training ground has no vehicles yet)
// a button is the way to the map.
bool nToggleMap(kaui::js::Args& a) {
  uiMapToggleIngameMap(1, IMAP_MOM_SHOW_IN_GAME_MAP);
  a.SetResult(kaui::js::BoolValue(uiMapIngameMapUp()));
  return true;
}

const kaui::js::FunctionSpec kMapFunctions[] = {
    {"togglemap", nToggleMap, 0, 0},
    {nullptr, nullptr, 0, 0},
};

}  // namespace

void uiMapInit() {
  kaui::RegisterElement("mapview", buildMapView);
  kaui::DOM::RegisterElementClass("mapview", uiMapCreateScriptObject);
  mapSetScriptMakers(jsclient::NewCountry, jsclient::NewBrigadeById);
  // The map's symbols and ground icons come from the map atlas.
  if (fileExists("ui/textures/atlas/map.dds"))
    piTextureAtlasSet::Instance().Load("ui/textures/atlas/map.dds");
  // The map key and the zoom keys. The vehicle set-up binds them again with its controls; until a
  // vehicle is entered (and in the offline game, which has none) they stay attached here.
  imapSetFunctionHandler(IMAP_MOM_SHOW_IN_GAME_MAP, onToggle);
  imapSetFunctionHandler(IMAP_MOM_UI_MAP_ZOOMIN, onZoom);
  imapSetFunctionHandler(IMAP_MOM_UI_MAP_ZOOMOUT, onZoom);
  if (kaui::js::Object* game = uiGetGameObject())
    game->DefineFunctions(kMapFunctions);
}

int uiMapToggleIngameMap(int value, int code) {
  if (value == 0 || gLocked)
    return 0;
  lessonPost(TUT_EVENT_INPUT, {code, value});
  gUp = !gUp;
  std::printf("[uiMapToggleIngameMap] the in-game map %s\n", gUp ? "up" : "down");
  std::fflush(stdout);
  kaui::Viewport* viewport = uiGetViewport();
  kaui::View* map = viewport ? viewport->FindView("ingamemap") : nullptr;
  if (!map && viewport)
    map = uiLoadScreen("ingamemap", true, false);
  if (gUp) {
    // The soldier's controls rest while the map is up.
    fpFPSSetMapSuspended(1);
    uiSetCursorVisible(1);
    if (map)
      map->Show();
    uiRunScript("game.onmapactivate()");
  } else {
    uiMapHideIngameMap(false);
    uiRunScript("game.onmapdeactivate()");
  }
  uiCollectGarbage();
  return 0;
}

void uiMapHideIngameMap(bool close) {
  kaui::Viewport* viewport = uiGetViewport();
  kaui::View* map = viewport ? viewport->FindView("ingamemap") : nullptr;
  for (const char* id : kMapWindows) {
    if (kaui::View* view = viewport ? viewport->FindView(id) : nullptr) {
      view->Hide();
      view->Close();
    }
  }
  if (map) {
    map->Hide();
    // The cursor goes with the map only where the screen behind it has none: in play without a
    // dialog. Out of play (the offline start view, the menus) the player still needs it.
    uiUpdateCursor(nullptr);
    // Loose files are read again at the next show, so an edited layout shows at once.
    if (close || fileGetSourceMode() == 0)
      map->Close();
  }
  chatSetSenderId(FULL_OBJ_ID{});
  uiCollectGarbage();
  gUp = false;
  fpFPSSetMapSuspended(0);
}

void uiLeaveGame() {
  // The in-game map goes with the game, and the players' icons forget their states.
  uiMapHideIngameMap(true);
  uiMapClearPlayerIconStates();
}

bool uiMapIngameMapUp() { return gUp; }

void uiMapLock(bool locked) { gLocked = locked; }

void uiMapActivateWaypoint(const char* name) {
  if (name)
    GameClient::Instance()->SetActiveWaypoint(nameEncode(name));
}

void uiMapRemoveWaypoint(const char* name) {
  if (name)
    GameClient::Instance()->DeleteWaypoint(nameEncode(name));
}

void uiMapAddWaypoint(const char* name, int type, int id, int x, int y, const char* label) {
  if (!name)
    return;
  const uint64_t code = nameEncode(name);
  Waypoint waypoint(1, code, code, WP_TYPE(type), uint32_t(id), x, y, 0, label ? label : "");
  // A waypoint of this client alone: never sent to the host.
  waypoint.present = 0;
  GameClient::Instance()->AddWaypoint(waypoint);
}

void uiMapClearWaypoints() { GameClient::Instance()->ProcessWaypoint(Waypoint(), -1); }

void uiMapSetMissionObjects(const FULL_OBJ_ID& first, const FULL_OBJ_ID& second) {
  gMissionObjects[0] = first;
  gMissionObjects[1] = second;
}

const FULL_OBJ_ID* uiMapMissionObjects() { return gMissionObjects; }
