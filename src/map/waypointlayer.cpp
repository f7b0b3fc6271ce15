// The waypoint layer and its symbols.
#include "map/waypointlayer.h"

#include <GL/gl.h>

#include <cstdio>
#include <iterator>

#include "app/core/sys.h"
#include "app/core/cfg.h"
#include "app/core/localplayer.h"
#include "client/GameClient.h"
#include "client/classdata.h"
#include "dorv/dorv.h"
#include "dorv/names.h"
#include "kaui/src/GraphicsContext.h"
#include "kaui/src/Viewport.h"
#include "map/hostservice.h"
#include "app/core/loc.h"
#include "kaui/src/FileAccess.h"

namespace {

// Pixels per supercell of a view.
float pixelsPerSuperCell(SuperCellMapView* view) {
  // The scale is the number of supercells across the view: 800 pixels at scale 4 give 200 pixels
  // each. A scale of 0 or less falls back to 1, avoiding a division by zero.
  const float scale = view->Scale();
  return scale > 0 ? view->Width() / scale : 1.0f;
}

// Red is in the low byte, so the value 0xFF is pure red. The top byte is ignored, and alpha comes
// from the caller.
void colourSetting(const char* key, int fallback, float alpha, float out[4]) {
  const int c = cfgGetIntDefault(key, fallback);
  out[0] = float(c & 0xFF) / 255.0f;
  out[1] = float((c >> 8) & 0xFF) / 255.0f;
  out[2] = float((c >> 16) & 0xFF) / 255.0f;
  out[3] = alpha;
}

}  // namespace

// Cells are a quarter of the texture wide and high. Subtypes without a case, such as 0 and 4,
// share the default cell.
void WaypointMapObject::IconCell(uint32_t subtype, float* u, float* v) {
  switch (subtype) {
    case 1: *u = 0; *v = 0.75f; break;
    case 2: *u = 0; *v = 0.5f; break;
    case 3: *u = 0.25f; *v = 0.75f; break;
    case 5: *u = 0.5f; *v = 0.75f; break;
    case 6: *u = 0.5f; *v = 0.5f; break;
    case 7: *u = 0.75f; *v = 0.75f; break;
    case 8: *u = 0.75f; *v = 0.5f; break;
    default: *u = 0.25f; *v = 0.5f; break;
  }
}

namespace {

// May be null; each use in the layer tests it first.
qx3::Client* client() { return GameClient::Instance(); }

}  // namespace

int32_t waypointAge(uint32_t now, uint32_t time) {
  // The unsigned subtraction stays right when the clock wraps: now 5 and time 0xFFFFFFFB give 10.
  // A time 5 seconds ahead gives -5, which becomes 0.
  const int32_t age = int32_t(now - time);
  return age < 0 ? 0 : age;
}

// ---- the symbol --------------------------------------------------------------------------------

WaypointMapObject::WaypointMapObject(WaypointLayer* layer, const Waypoint& waypoint)
    : waypoint_(waypoint), layer_(layer) {
  visible_ = true;
}

float WaypointMapObject::Alpha(int type, int32_t age) {
  if (type != 3)
    return 1.0f;
  // An age of 150 gives 0.75; beyond 600 the result would turn negative and is held at 0.
  const float a = 1.0f - float(age) / 600.0f;
  return a < 0 ? 0 : a;
}

std::wstring WaypointMapObject::Tooltip(const Waypoint& waypoint, int32_t age) {
  std::wstring tip;
  if (waypoint.kind == 3) {
    const wchar_t* reporter = nameToWide(waypoint.secondName);
    tip += locText("waypoints.reportedby");
    tip += L" ";
    tip += reporter ? reporter : L"";
    tip += L" ";
    wchar_t number[16];
    // Seconds are shown up to 120, then whole minutes rounded down: 121 and 179 both read as 2
    // minutes.
    if (age <= 120) {
      std::swprintf(number, 16, L"%u", unsigned(age));
      tip += number;
      tip += L" ";
      tip += locText("waypoints.secondsago");
    } else {
      std::swprintf(number, 16, L"%u", unsigned(age / 60));
      tip += number;
      tip += L" ";
      tip += locText("waypoints.minutesago");
    }
    if (waypoint.label[0]) {
      tip += L" - ";
      tip += kaui::UTF8ToWide(waypoint.label);
    }
  } else {
    tip = kaui::UTF8ToWide(waypoint.label);
  }
  return tip;
}

bool WaypointMapObject::IsHit(SuperCellMapView* view, float sx, float sy) {
  // Half of the 16-pixel symbol that Draw centres on the point, so the hit area matches the icon
  // at any zoom.
  const float half = 8.0f / pixelsPerSuperCell(view);
  // A supercell is 12800 waypoint units wide, so x = 25600 lies at 2.0.
  const float x = float(waypoint_.x) / 12800.0f, y = float(waypoint_.y) / 12800.0f;
  return sx >= x - half && sx <= x + half && sy >= y - half && sy <= y + half;
}

// State 2 means the pointer has left. Only a change does any work, so the age in the tip is the
// one at the moment of entering and does not count on while hovering.
void WaypointMapObject::Over(SuperCellMapView* view, int state) {
  const bool hovered = state != 2;
  if (hovered == hovered_)
    return;
  hovered_ = hovered;
  tip_ = hovered ? Tooltip(waypoint_, waypointAge(dorvClockSeconds(), waypoint_.time)) : L"";
  if (!view)
    return;
  view->SetTip(tip_.c_str());
  if (!hovered)
    if (kaui::Viewport* viewport = mapHostService().viewport())
      viewport->HideTooltip();
}

// Updates blinking and expiry first, then leaves early for a symbol that is dropped, expired or
// not to be shown. Only then does it choose texture and colour by kind and draw icon and label.
void WaypointMapObject::Draw(SuperCellMapView* view) {
  const int type = waypoint_.kind;
  const int32_t age = waypointAge(dorvClockSeconds(), waypoint_.time);
  if (waypoint_.flag) {
    if (type == 1 || type == 3) {
      const uint32_t now = dorvClockMs32();
      // Toggles about every half second; the unsigned difference also holds across a wrap of the
      // clock.
      if (now - lastBlink_ > 500) {
        blinkOn_ = !blinkOn_;
        lastBlink_ = now;
      }
    }
  }
  // An expired waypoint is asked away and hidden; the symbol goes when the list drops it, so a
  // waypoint that stays listed is not asked for again every frame.
  expired_ = waypoint_.flag ? (waypoint_.present && age > 29) : (type == 3 && age >= 600);
  // Without this, a waypoint whose flag is cleared during the dark half of a blink would stay
  // hidden.
  if (!waypoint_.flag)
    blinkOn_ = true;
  // WaypointLayer::Draw clears stale_ for each listed waypoint just before the symbols are drawn.
  // If it is still set here, the list has dropped the waypoint and the symbol takes itself out of
  // both containers.
  if (stale_) {
    // Removing the symbol from both containers may release the last other references; this one
    // keeps the object alive until the function returns.
    kaui::ref_ptr<WaypointMapObject> keep(this);
    layer_->symbols_.erase(waypoint_.firstName);
    layer_->objects_->Remove(this);
    return;
  }
  // Set again for the next frame, when the layer must find the waypoint in the list to clear it.
  stale_ = true;
  if (expired_) {
    // Reached every frame while the waypoint stays listed; AskRemoval itself spaces out the
    // requests.
    layer_->AskRemoval(waypoint_.firstName);
    return;
  }
  // Unit markers are asked away while the player has a vehicle; those the client cannot remove
  // (other players') stay hidden until they leave the list.
  if ((type == 14 || type == 15) && localPlayer().vehicle)
    return;
  // Outside the game only kinds 8 and 9 are shown, unless the client leads the mission.
  if (!sysIsInGame() && type != 8 && type != 9 && !(client() && client()->LeadsMission()))
    return;
  if (!blinkOn_)
    return;
  // Starts as opaque white; the cases clear the channels they do not want, leaving blue or red.
  float colour[4] = {1, 1, 1, 1};
  int texture = -1;
  float u = 0, v = 0, cell = 1;
  bool label = true;
  switch (type) {
    case 1:
      texture = layer_->markerTexture_;
      colour[0] = colour[1] = 0, colour[2] = 1, colour[3] = 0.9f;
      break;
    case 2: case 8: case 10:
      texture = layer_->waypointTexture_;
      colour[0] = colour[1] = 0;
      break;
    case 4: case 9:
      texture = layer_->waypointTexture_;
      colour[1] = colour[2] = 0;
      break;
    case 13:
      texture = layer_->vehicleTexture_;
      colour[1] = colour[2] = 0;
      u = 0, v = 0.25f, cell = 0.25f;
      break;
    case 14:
    case 15:
      texture = layer_->vehicleTexture_;
      colourSetting(type == 14 ? "app.enemycolor" : "app.friendlycolor", 0xFF, 1, colour);
      IconCell(waypoint_.value, &u, &v);
      cell = 0.25f;
      break;
    case 3:
      texture = layer_->vehicleTexture_;
      colourSetting("app.enemycolor", 0xFF, Alpha(type, age), colour);
      IconCell(waypoint_.value, &u, &v);
      cell = 0.25f;
      label = false;
      break;
    // Other kinds draw neither icon nor label.
    default:
      return;
  }
  lastColour_[0] = colour[0], lastColour_[1] = colour[1], lastColour_[2] = colour[2];
  lastColour_[3] = colour[3];
  kaui::GraphicsContext* gc = view->GetGraphicsContext();
  if (!gc)
    return;
  const float p = pixelsPerSuperCell(view);
  // 16 pixels in supercell units: at 200 pixels per supercell, 0.08. Subtracting half of it
  // centres the symbol on its point.
  const float s = 16.0f / p;
  const float x = float(waypoint_.x) / 12800.0f - s / 2, y = float(waypoint_.y) / 12800.0f - s / 2;
  gc->SetColor(colour[0], colour[1], colour[2], colour[3]);
  // Without a texture only the icon is left out; the label is still drawn.
  if (texture >= 0) {
    const kaui::GraphicsContext::TextureInfo t(texture, kaui::CornerQuad(u, v, u + cell, v + cell));
    mapDrawTexture(gc, t, x, y, x + s, y + s);
  }
  const char* name = label ? nameToNarrow(waypoint_.firstName) : nullptr;
  // The name right of the symbol, else below or above its point when a label placed before
  // (a town's) stands there; left out at this zoom when all three places are taken.
  float dy = 0;
  if (name && *name) {
    // Text is measured in pixels, so it is divided by p to match the supercell units used for
    // placing labels.
    const float w = gc->TextWidth(0u, name) / p, h = gc->FontHeight(0u) / p;
    if (!view->Labels().Place({x + s, y, x + s + w, y + h}, s + h, -(s + h), &dy))
      name = nullptr;
  }
  if (name && *name) {
    const bool active = client() && client()->GetActiveWaypointId() == waypoint_.firstName;
    // Green for the active waypoint, white for the others.
    gc->SetColor(active ? 0.0f : 1.0f, 1, active ? 0.0f : 1.0f, 1);
    gc->PushState();
    // Moved first, in supercell units, then scaled so that one unit is a pixel for the text. The
    // other order would shrink the move as well.
    mapTranslate(x + s, y + dy);
    glScalef(1.0f / p, 1.0f / p, 1.0f);
    gc->DrawText(0u, name);
    gc->PopState();
  }
  // Restores white so the label's or icon's colour does not tint what is drawn next.
  gc->SetColor(1, 1, 1, 1);
}

// ---- the layer -----------------------------------------------------------------------------------

WaypointLayer::WaypointLayer() { minScale_ = 0; }

void WaypointLayer::AskRemoval(uint64_t handle) {
  const uint32_t now = dorvClockMs32();
  auto it = removalAsked_.find(handle);
  if (it != removalAsked_.end() && now - it->second < kRemovalRetryMs)
    return;
  // Noted even when there is no client to ask, so the next attempt for this handle waits the full
  // interval as well.
  removalAsked_[handle] = now;
  if (qx3::Client* c = client())
    c->DeleteWaypoint(handle);
}

// Matches the symbols to the client's current list by handle: new waypoints get a symbol, known
// ones are updated, and symbols not matched remove themselves when objects_ is drawn at the end.
void WaypointLayer::Draw(SuperCellMapView* view, int x0, int y0, int x1, int y1) {
  view_ = view;
  qx3::Client* c = client();
  if (!c || !c->GetClassData())
    return;
  if (localPlayer().vehicle && cleanUp_) {
    // Works on a copy because deleting a waypoint may change the client's list during the loop.
    const std::vector<Waypoint> copy = c->GetClassData()->waypoints;
    for (const Waypoint& w : copy)
      if (w.kind == 14 || w.kind == 15)
        AskRemoval(w.firstName);
  }
  // Copied anew after the requests above, so waypoints the client has already dropped get no
  // symbol.
  const std::vector<Waypoint> list = c->GetClassData()->waypoints;
  for (const Waypoint& w : list) {
    auto it = symbols_.find(w.firstName);
    if (it == symbols_.end()) {
      // Kind 12 is asked away at once and gets no symbol.
      if (w.kind == 12) {
        AskRemoval(w.firstName);
        continue;
      }
      kaui::ref_ptr<WaypointMapObject> symbol(new WaypointMapObject(this, w));
      // The symbol is held by both objects_ and symbols_, so WaypointMapObject::Draw has to take
      // it out of both.
      objects_->push_back(symbol.get());
      it = symbols_.emplace(w.firstName, symbol).first;
    } else {
      // Only the data is replaced; the symbol keeps its hover and blink state from frame to frame.
      it->second->waypoint_ = w;
    }
    it->second->stale_ = false;
  }
  // Handles the list no longer holds need no further asking.
  for (auto it = removalAsked_.begin(); it != removalAsked_.end();) {
    bool listed = false;
    for (const Waypoint& w : list)
      listed = listed || w.firstName == it->first;
    // erase returns the following entry, so the loop goes on without touching the removed one.
    it = listed ? std::next(it) : removalAsked_.erase(it);
  }
  objects_->Draw(view);
}
