// The splash and loading screen: the intro movies, the "splash" layout, then the "loading" layout
// with its status text, progress bar and version field. While the start-up runs nothing else
// drives the frame loop, so the loading screen is redrawn by a pump that every long start-up step
// calls; the pump also keeps the network alive and notices a quit. The load time is measured and
// stored as "app.loadtime" so that the next start's progress bar is scaled to it. The modules
// below reach the screen through the renderer's loading-screen hooks, installed here.
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <cwchar>
#include <string>
#include <vector>

#include "app/startup.h"

#include "app/core/cfg.h"
#include "app/gameloop.h"
#include "app/core/input.h"
#include "app/piframe.h"
#include "app/core/sys.h"
#include "dorv/dorv.h"
#include "kaui/src/Scalar.h"
#include "kaui/src/View.h"
#include "kaui/src/Viewport.h"
#include "ogl/movietexture.h"
#include "ogl/pi.h"
#include "rn/rn.h"
#include "ui/ui.h"

namespace {

constexpr char kVersion[] = "1.29.3.255";
constexpr int kDefaultLoadTime = 600000;
constexpr int kSplashMs = 5000;
// The pump is called far more often than a screen refreshes (once a world-list line, once a row
// of supercells). A progress bar and a status line read well at 20 frames a second, and drawing
// must not take longer than the loading it shows: the loading screen redraws at most every 50 ms,
// and no sooner than four times as long as its last frame took (a software renderer on a busy
// machine may need tens of milliseconds a frame), so that drawing stays within a fifth of the
// loading time. Each stage is shown at once the first time it comes (and its frame logged once it
// is on the screen): on a busy machine the spacing alone could leave a whole short loading with
// only its first frame; stages that come back (a sound between two vehicles) wait their turn.
constexpr int kPumpFrameMs = 50;
constexpr int kPumpDrawShare = 4;

kaui::View* gLoading = nullptr;
kaui::View* gStatus = nullptr;
kaui::View* gProgress = nullptr;
wchar_t gStatusText[128] = L"";
std::vector<std::string> gShownStages;  // the stages drawn in this loading
float gProgressValue = 0;
int gLoadStart = 0;
bool gStartupShown = false;  // from the intro to the first game frame
int gExpectedLoadTime = kDefaultLoadTime;
int gLastPumpFrame = 0;
int gPumpInterval = kPumpFrameMs;  // the wait before the next loading frame

// Every input that counts as "any input": keys and buttons that went down.
bool countsAsInput(const INPUT_EVENT& e)
{
  if (e.down == 0)
    return false;
  uint32_t c = e.code;
  return (c >= 1 && c <= 106) || (c >= 0x70000000u && c <= 0x70000004u) || (c >= 0x70001000u && c <= 0x70001001u) ||
         (c >= 0x71000000u && c <= 0x74000020u) || (c >= 0x60000000u && c <= 0x63000020u);
}

void checkQuit()
{
  if (!sysmainRunning)
    sysExitProgram("src/app/splash", 0, "Exit requested during startup");
}

// One picture of the interface: pulse, draw, present.
void showFrame()
{
  piClear(PI_CLEAR_COLOR | PI_CLEAR_DEPTH);
  piBeginScene();
  uiPulse();
  uiDraw();
  piEndScene();
  piPresent();
}

// A view that draws a movie over its whole frame.
class MovieScreen : public kaui::View {
 public:
  MovieTexture movie;
  void Draw() override
  {
    movie.Update(int(gameloopGetTime()));
    movie.Draw(0, 0, Width(), Height());
  }
};

// Plays "movies/<name>.mov" until it ends or any input arrives; a movie that does not open is
// skipped.
void playMovie(const char* name)
{
  kaui::Viewport* viewport = uiGetViewport();
  if (!viewport)
    return;
  auto* view = new MovieScreen();
  viewport->AddChild(view);
  view->Show();
  view->ResizeTo(float(piGetScreenWidth()), float(piGetScreenHeight()));
  if (view->movie.Open(name)) {
    view->movie.Play(int(gameloopGetTime()));
    while (view->movie.IsPlaying() && !rnAnyInput()) {
      checkQuit();
      showFrame();
      gameloopTick();
    }
  }
  viewport->RemoveChild(view);
  delete view;
}

// The splash layout for five seconds or until any input.
void showSplash()
{
  kaui::View* splash = uiLoadScreen("splash", true, true);
  if (!splash)
    return;
  showFrame();
  gameloopTick();
  const int shown = int(gameloopGetTime());
  for (;;) {
    gameloopTick();
    if (int(gameloopGetTime()) - shown > kSplashMs || rnAnyInput())
      break;
    checkQuit();
    usleep(10000);
  }
  if (kaui::Viewport* viewport = uiGetViewport())
    viewport->RemoveChild(splash);
  delete splash;
  uiReleaseTexture("mxsplash.bmp");
}

// A stored load time of 0 or less (a broken setting) scales nothing: the default is kept.
int expectedLoadTime(int stored) { return stored > 0 ? stored : kDefaultLoadTime; }

}  // namespace

int rnAnyInput()
{
  INPUT_EVENT* events = nullptr;
  int count = 0;
  sysGetInputEvents(&events, &count);
  int any = 0;
  for (int i = 0; events && i < count; ++i)
    if (countsAsInput(events[i]))
      any = 1;
  return any;
}

int rnLogoShow()
{
  gStartupShown = true;
  rnAnyInput();
  gameloopTick();
  playMovie("start0");
  playMovie("start");
  showSplash();
  gameloopTick();
  rnLoadingScreenShown = 1;
  gLoadStart = int(gameloopGetTime());
  gProgressValue = 0;
  gStatusText[0] = 0;
  gShownStages.clear();
  gLoading = uiLoadScreen("loading", true, true);
  gStatus = gLoading ? gLoading->FindView("status") : nullptr;
  gProgress = gLoading ? gLoading->FindView("progress") : nullptr;
  if (kaui::View* version = gLoading ? gLoading->FindView("version") : nullptr) {
    version->SetValue(kaui::Scalar(kVersion));
    fprintf(stdout, "[loading] version %s\n", kVersion);
  }
  gExpectedLoadTime = expectedLoadTime(int(cfgGetLongDefault("app.loadtime", gExpectedLoadTime)));
  if (gLoading) {
    showFrame();
    gLastPumpFrame = int(gameloopGetTime());
  }
  return gLoading ? 1 : 0;
}

namespace {

// Redraws the loading screen with the bar at the time spent: when the last frame is old enough,
// or at once with `stage` (a stage not shown yet in this loading), which is then logged as drawn.
void pumpFrame(const char* stage)
{
  gameloopTick();
  gProgressValue = float(int(gameloopGetTime()) - gLoadStart) / float(expectedLoadTime(gExpectedLoadTime));
  gProgress->SetValue(kaui::Scalar(gProgressValue));
  const int now = int(gameloopGetTime());
  if (!stage && now - gLastPumpFrame < gPumpInterval && now >= gLastPumpFrame)
    return;
  showFrame();
  // The clock as the frame ends: a frame that took long (the swap waits for the renderer)
  // spaces the next one out.
  gameloopTick();
  gLastPumpFrame = int(gameloopGetTime());
  gPumpInterval = std::max(kPumpFrameMs, kPumpDrawShare * (gLastPumpFrame - now));
  if (stage) {
    gShownStages.emplace_back(stage);
    fprintf(stdout, "[loading] %s drawn, bar at %d%%\n", stage, int(std::min(gProgressValue, 1.0f) * 100));
    fflush(stdout);
  }
}

}  // namespace

void splashPump()
{
  if (rnOnline)
    dorvPump(0);
  if (gProgress)
    pumpFrame(nullptr);
  rnAnyInput();
  // Quitting is noticed while the start-up runs (the start-up drives the screen), with or
  // without a loading layout.
  if (gStartupShown)
    checkQuit();
}

void splashShowStatus(const char* key)
{
  if (!gLoading)
    return;
  const wchar_t* text = uiLocalizeOptional(key);
  if (!text || !text[0])
    swprintf(gStatusText, 128, L"%s", key);
  else
    swprintf(gStatusText, 128, L"%ls", text);
  if (gStatus)
    gStatus->SetValue(kaui::Scalar(gStatusText));
  fprintf(stdout, "[loading] %s\n", key);
  fflush(stdout);
  if (gProgress && std::find(gShownStages.begin(), gShownStages.end(), key) == gShownStages.end())
    pumpFrame(key);
  splashPump();
}

int rnLogoFinish()
{
  if (gLoading) {
    if (kaui::Viewport* viewport = uiGetViewport())
      viewport->RemoveChild(gLoading);
    delete gLoading;
    gLoading = gStatus = gProgress = nullptr;
    uiReleaseTexture("Splashscreen.bmp");
  }
  gameloopTick();
  gExpectedLoadTime = int(gameloopGetTime()) - gLoadStart;
  fprintf(stdout, "[loading] finished in %d ms\n", gExpectedLoadTime);
  fflush(stdout);
  return cfgSetLong("app.loadtime", gExpectedLoadTime);
}

void rnLogoClearFlag() { rnLoadingScreenShown = 0; }

int rnLogoExpectedLoadTime() { return gExpectedLoadTime; }

float rnLogoProgress() { return gProgressValue; }

const wchar_t* rnLogoStatus() { return gLoading ? gStatusText : nullptr; }

int rnStartupFrame()
{
  piSetStartupCallback(nullptr);
  piSetFrameCallback(gameloopFrame);
  piResetFrameRate();
  rnLoadingScreenShown = 0;
  gStartupShown = false;
  return 1;
}
