// The HUD modes and their keys, showing and hiding the HUD layout, the history of update
// intervals behind the game-info strip, and the sight figures the readout prints.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cwchar>
#include <optional>
#include <string>
#include <vector>

#include "app/core/cfg.h"
#include "app/core/file.h"
#include "app/core/frameclock.h"
#include "app/core/lessonsink.h"
#include "app/core/mathutil.h"
#include "imap/src/imap.h"
#include "kaui/src/View.h"
#include "pers/hudlayout.h"
#include "pers/hudview.h"
#include "app/core/lessonsink.h"
#include "pers/pers.h"
#include "pers/persprivate.h"
#include "ui/input.h"
#include "ui/ui.h"

namespace {

bool gHudLock = false;
persReadoutState gReadout;

// The tutorial's input event: the function code, then the pressed flag.
void postInputEvent(uint32_t code, int pressed)
{
  lessonPost(TUT_EVENT_INPUT, {TutorialValue(code), TutorialValue(pressed)});
}

// The readout flag is setting 56 ("app.showreadout"), read each time: the settings page may
// have changed it since. Without a settings store the last toggle's value stands.
bool gReadoutWithoutStore = true;
bool readoutFlag() { return cfgGetBoolDefault("app.showreadout", gReadoutWithoutStore); }

// The HUD layout's view, found by its id: a script may have closed it since it was loaded.
kaui::View* hudView() { return uiFindView("hud"); }

// Stores a setting by its key without applying it; the bound variable follows the store.
void storeSetting(const char* key, int value, bool asBool)
{
  const int index = cfgFindSettingIndex(key);
  if (index < 0) return;
  if (asBool) {
    const bool b = value != 0;
    cfgSetByIndex(index, &b, false);
  } else {
    cfgSetByIndex(index, &value, false);
  }
  cfgSetVariable(index, double(value), nullptr);
}

// The air density ratio at a height (metres) against sea level.
float densityRatio(float height)
{
  double rho = 0.0, rho0 = 0.0;
  mathAirDensity(&rho, double(height));
  mathAirDensity(&rho0, 0.0);
  return rho0 > 0.0 ? float(rho / rho0) : 0.0f;
}

double modelHeight()
{
  double p[3], v[3], a[3];
  return mlGetMotion(persGetLocalMLModel(), p, v, a) == 0 ? p[2] : 0.0;
}

// The HUD's panels whose places the layout log reports: the title, insignia, compass, buttons,
// the vehicle readout, the game info and the chat window.
const char* const kLayoutPanels[] = {"hudtitle", "hudrank", "hudhome", "hudcompass", "hudmap",
                                     "hudmenu",  "readout", "gameinfo", "chat"};
persHudLayoutLog gLayoutLog;
int gLayoutChecked = 0;

// Whether the view and each of its ancestors are shown.
bool shown(const kaui::View* view)
{
  for (; view; view = view->Parent())
    if (!view->IsVisible()) return false;
  return true;
}

// Whether a panel's new box is the old one fitted to other text: one upright and one level edge
// stay where they were.
bool fittedToText(const persHudPanelPlace& was, const persHudPanelPlace& now)
{
  return (was.x0 == now.x0 || was.x1 == now.x1) && (was.y0 == now.y0 || was.y1 == now.y1);
}

}  // namespace

std::optional<std::string> persHudLayoutLog::Next(const std::vector<persHudPanelPlace>& shown, float screenWidth,
                                                  float screenHeight)
{
  std::string line;
  for (const persHudPanelPlace& p : shown) {
    char part[96];
    std::snprintf(part, sizeof part, " %s %.0f %.0f %.0f %.0f;", p.id.c_str(), double(p.x0), double(p.y0),
                  double(p.x1), double(p.y1));
    line += part;
  }
  bool changed = false;
  bool fitted = shown.size() == last_.size() && screenWidth == width_ && screenHeight == height_;
  for (size_t i = 0; fitted && i < shown.size(); ++i) {
    const persHudPanelPlace &was = last_[i], &now = shown[i];
    if (was.id != now.id) {
      fitted = false;
    } else if (was.x0 != now.x0 || was.y0 != now.y0 || was.x1 != now.x1 || was.y1 != now.y1) {
      changed = true;
      fitted = fittedToText(was, now);
    }
  }
  if (fitted && !changed) return std::nullopt;
  // Panels fitting their text reach only a few layouts; should many pile up, start again.
  if (!fitted || told_.size() >= 64) told_.clear();
  last_ = shown;
  width_ = screenWidth;
  height_ = screenHeight;
  if (!told_.insert(line).second) return std::nullopt;
  return line;
}

void persHUDLogLayout(int now)
{
  if (now - gLayoutChecked >= 0 && now - gLayoutChecked < 250) return;
  gLayoutChecked = now;
  std::vector<persHudPanelPlace> panels;
  const kaui::View* screen = nullptr;  // the top of the first shown panel's views
  for (const char* id : kLayoutPanels) {
    const kaui::View* view = uiFindView(id);
    if (!view || !shown(view)) continue;
    persHudPanelPlace p{id, 0.0f, 0.0f, view->Width(), view->Height()};
    view->ConvertToViewport(&p.x0, &p.y0);
    view->ConvertToViewport(&p.x1, &p.y1);
    panels.push_back(p);
    if (!screen)
      for (screen = view; screen->Parent(); screen = screen->Parent()) {
      }
  }
  const std::optional<std::string> line =
      gLayoutLog.Next(panels, screen ? screen->Width() : 0.0f, screen ? screen->Height() : 0.0f);
  // Left, bottom, right and top of each shown panel, in screen pixels from the lower left.
  if (line) std::printf("[hud] layout:%s\n", line->c_str());
}

void persHUDNameMapKey(int now)
{
  static int checked = 0;
  static std::wstring shown;
  if (now - checked >= 0 && now - checked < 250) return;
  checked = now;
  kaui::View* button = uiFindView("hudmap");
  if (!button) return;
  const std::wstring tip = persMapTip(uiLocalize("ui.tip.map.key"), uiLocalize("ui.tip.map"),
                                      qx3imapGetFuncKeyname(-1, -1, IMAP_MOM_SHOW_IN_GAME_MAP));
  if (tip == shown) return;
  shown = tip;
  button->SetTip(tip.c_str());
  std::printf("[hud] map tip: %ls\n", tip.c_str());
}

int persHUDGetMode() { return engConfig.hudVisible; }
bool persHUDGameInfoShown() { return engConfig.showInfo; }
bool persHUDReadoutShown() { return readoutFlag(); }
bool persHUDIsLocked() { return gHudLock; }

int persHUDToggleHUD(int pressed, uint32_t code, uint32_t value)
{
  if (!pressed || gHudLock) return 0;
  postInputEvent(code, pressed);
  const int mode = engConfig.hudVisible == 0 ? 2 : 0;
  storeSetting("app.hudvisible", mode, false);
  engConfig.hudVisible = mode;
  uiRunScript("game.oncyclehud()");
  return 0;
}

int persHUDToggleGameInfo(int pressed, uint32_t code, uint32_t value)
{
  if (!pressed) return 0;
  postInputEvent(code, pressed);
  engConfig.showInfo = !engConfig.showInfo;
  storeSetting("app.bshowinfo", engConfig.showInfo ? 1 : 0, true);
  uiRunScript("game.oncyclegameinfo()");
  return 0;
}

int persHUDToggleReadout(int pressed, uint32_t code, uint32_t value)
{
  if (!pressed) return 0;
  postInputEvent(code, pressed);
  gReadoutWithoutStore = !readoutFlag();
  storeSetting("app.showreadout", gReadoutWithoutStore ? 1 : 0, true);
  uiRunScript("game.oncyclereadout()");
  return 0;
}

int persHUDResetHUD(int pressed, uint32_t code, uint32_t value)
{
  postInputEvent(code, pressed);
  storeSetting("app.hudvisible", 1, false);
  engConfig.hudVisible = 1;
  uiRunScript("game.oncyclehud()");
  return 0;
}

void persHUDLock(bool locked) { gHudLock = locked; }

namespace {
int onShowInfo(int value, uint32_t code, const imapHandlerInfo*) { return persHUDToggleGameInfo(value, code, 0); }
int onToggleHud(int value, uint32_t code, const imapHandlerInfo*) { return persHUDToggleHUD(value, code, 0); }
int onResetHud(int value, uint32_t code, const imapHandlerInfo*) { return persHUDResetHUD(value, code, 0); }
int onToggleReadout(int value, uint32_t code, const imapHandlerInfo*) { return persHUDToggleReadout(value, code, 0); }
}  // namespace

void persHUDBindKeys()
{
  imapSetFunctionHandler(IMAP_SHOW_INFO, onShowInfo);
  imapSetFunctionHandler(IMAP_MOM_TOGGLE_HUD, onToggleHud);
  imapSetFunctionHandler(IMAP_MOM_RESET_HUD, onResetHud);
  imapSetFunctionHandler(IMAP_SHOW_STATS, onToggleReadout);
}

void persHUDShowHUD()
{
  kaui::View* view = hudView();
  if (!view) {
    if (!uiLoadScreen("hud", true, true)) {
      uiCollectGarbage();
      return;
    }
  } else if (!view->IsVisible()) {
    view->Show();
  }
  uiCollectGarbage();
}

void persHUDHideHUD(bool destroy)
{
  if (kaui::View* view = hudView()) {
    view->Hide();
    if (destroy || fileGetSourceMode() == FILE_SOURCE_LOOSE) view->Close();
  }
  uiCollectGarbage();
}

kaui::View* persHUDGetView() { return hudView(); }

// ---- the sight figures of the readout -------------------------------------------------------

const persReadoutState& persGetReadout() { return gReadout; }

void persReadoutReset() { gReadout.mode = 0; }

void persReadoutSetRange(float range)
{
  gReadout.mode = 1;
  gReadout.range = range;
}

void persReadoutSetFlightImperial(float altitude, float speed)
{
  gReadout.mode = 2;
  gReadout.altitude = altitude * 3.281f + 0.5f;
  std::swprintf(gReadout.tas, 64, L"TAS: %1.0fmph", double(speed * 2.237f + 0.5f));
  if (persGetLocalMLModel()) {
    const float ias = speed * std::sqrt(densityRatio(float(modelHeight()))) * 2.237f + 0.5f;
    std::swprintf(gReadout.ias, 64, L"IAS: %1.0fmph", double(ias));
  }
}

void persReadoutSetFlightMetric(float altitude, float speed)
{
  gReadout.mode = 3;
  gReadout.altitude = altitude;
  std::swprintf(gReadout.tas, 64, L"TAS: %1.0fkph", double(speed * 3.6f));
  if (persGetLocalMLModel()) {
    const float ias = speed * std::sqrt(densityRatio(float(modelHeight()))) * 3.6f + 0.5f;
    std::swprintf(gReadout.ias, 64, L"IAS: %1.0fkph", double(ias));
  }
}

int persReadoutSetTorpedo(float bearing, float aob, float range, float speed, float depth,
                          float controlAngle, float angle, float controlTime, int units)
{
  gReadout.mode = 4;
  gReadout.bearing = bearing * 57.29578f;
  gReadout.aob = aob * 57.29578f;
  gReadout.range = range;
  gReadout.speed = speed * 1.9438462f;
  gReadout.depth = depth;
  gReadout.controlAngle = controlAngle * 57.29578f;
  gReadout.angle = angle * 57.29578f;
  gReadout.controlTime = controlTime;
  return 1;
}
