// The splash and loading screen: while the start-up runs nothing else drives the frame loop, so
// the loading screen is redrawn by a pump that every long start-up step calls; the pump also keeps
// the network alive and notices a quit. The load time is measured and stored as "app.loadtime"
// so that the next start's progress bar is scaled to it.
//
// The game UI's layouts ("splash", "loading") are not available yet; the loading screen is drawn
// here with its three parts: status text, progress bar and version field, over the start-up
// background picture.
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <cwchar>

#include "app/cfg.h"
#include "app/gameloop.h"
#include "app/input.h"
#include "app/sys.h"
#include "app/sysmain.h"
#include "dorv/dorv.h"
#include "ogl/draw2d.h"
#include "ogl/font.h"
#include "ogl/ldpix.h"
#include "ogl/pi.h"
#include "rn/rn.h"
#include "ui/ui.h"

int rnLoadingScreenShown = 0;

namespace {

constexpr char kVersion[] = "1.29.3.255";

struct LoadingView {
  bool open = false;
  int background = -1;
  wchar_t status[128] = L"";
  float progress = 0;
};

LoadingView gView;
int gLoadStart = 0;
int gExpectedLoadTime = 600000;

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
    sysExitProgram("src/rn/rnlogo", 0, "Exit requested during startup");
}

// Text in window pixels with the scene font.
void drawText(const wchar_t* text, float x, float y, piRGBA colour)
{
  piLVERTEX verts[6 * 128];
  int n = fontBuildTextQuads(text, colour, 0, verts, 6 * 128);
  if (n <= 0)
    return;
  for (int i = 0; i < n; ++i) {
    verts[i].x += x;
    verts[i].y += y;
  }
  piSetTexture(fontGetTexture(0), 0);
  piDrawPrimitive(4 /* triangles */, 2, verts, n);
  piSetTexture(-1, 0);
}

void drawLoadingView()
{
  int w = piGetScreenWidth(), h = piGetScreenHeight();
  piClear(PI_CLEAR_COLOR | PI_CLEAR_DEPTH);
  piBeginScene();
  piSetRenderState(PI_RS_ZENABLE, 0);
  piSetRenderState(PI_RS_LIGHTING, 0);
  piSetRenderState(PI_RS_FOGENABLE, 0);
  if (gView.background >= 0)
    drawTexturedRect2DFiltered(gView.background, 0, 0, 0, float(w), float(h), 0, 0xffffffffu);
  int barLeft = w / 8, barRight = w - w / 8, barTop = h - h / 6, barBottom = barTop + 18;
  drawFilledRect2D(barLeft - 2, barTop - 2, barRight + 2, barBottom + 2, 0, 0xff202020u);
  float p = gView.progress < 0 ? 0 : (gView.progress > 1 ? 1 : gView.progress);
  drawFilledRect2D(barLeft, barTop, barLeft + int(float(barRight - barLeft) * p), barBottom, 0, 0xff30a0e0u);
  piSetRenderState(PI_RS_ALPHABLENDENABLE, 1);
  drawText(gView.status, float(barLeft), float(barTop - 40), 0xffffffffu);
  wchar_t version[32];
  swprintf(version, 32, L"%s", kVersion);
  drawText(version, float(w - 200), float(h - 40), 0xffc0c0c0u);
  piSetRenderState(PI_RS_ALPHABLENDENABLE, 0);
  piSetRenderState(PI_RS_ZENABLE, 1);
  piEndScene();
  piPresent();
}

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
  rnAnyInput();
  gameloopTick();
  // The intro movies and the splash layout come with the game UI; a missing one is skipped.
  gameloopTick();
  rnLoadingScreenShown = 1;
  gLoadStart = int(gameloopGetTime());
  gView = LoadingView{};
  gView.open = true;
  fontLoad();
  gView.background = ldpixLoadTexture("BACK.PCX", 0, 0);
  if (gView.background >= 0 && !piIsTextureValid(gView.background, 0))
    gView.background = -1;
  gExpectedLoadTime = cfgGetLongDefault("app.loadtime", gExpectedLoadTime);
  drawLoadingView();
  return 1;
}

void rnLogoPump()
{
  if (rnOnline)
    dorvPump(0);
  if (gView.open) {
    gameloopTick();
    int expected = gExpectedLoadTime > 0 ? gExpectedLoadTime : 600000;
    gView.progress = float(int(gameloopGetTime()) - gLoadStart) / float(expected);
    drawLoadingView();
    rnAnyInput();
    // Quitting is noticed while the loading screen shows (the program's start-up drives it).
    checkQuit();
  }
}

void rnlogoSetStatus(const char* format, ...)
{
  if (!gView.open || !format)
    return;
  char key[127];
  va_list args;
  va_start(args, format);
  vsnprintf(key, sizeof key, format, args);
  va_end(args);
  const wchar_t* text = uiLocalize(key);
  if (!text || !text[0] || text[0] == L'?')
    swprintf(gView.status, 128, L"%s", key);
  else
    swprintf(gView.status, 128, L"%ls", text);
  fprintf(stdout, "[loading] %s\n", key);
  rnLogoPump();
}

int rnLogoFinish()
{
  if (gView.open) {
    if (gView.background >= 0)
      piReleaseTexture(gView.background);
    gView = LoadingView{};
  }
  gameloopTick();
  gExpectedLoadTime = int(gameloopGetTime()) - gLoadStart;
  fprintf(stdout, "[loading] finished in %d ms\n", gExpectedLoadTime);
  fflush(stdout);
  return cfgSetLong("app.loadtime", gExpectedLoadTime);
}

void rnLogoClearFlag() { rnLoadingScreenShown = 0; }

int rnLogoExpectedLoadTime() { return gExpectedLoadTime; }

float rnLogoProgress() { return gView.progress; }

const wchar_t* rnLogoStatus() { return gView.open ? gView.status : nullptr; }

int rnStartupFrame()
{
  piSetStartupCallback(nullptr);
  piSetFrameCallback(gameloopFrame);
  piResetFrameRate();
  rnLoadingScreenShown = 0;
  return 1;
}
