// The renderer's part of the start-up: the connection parameters from the options or a ticket
// file, the strategic loader, the render states, the fog settings and the sky level, and the
// loading-screen hooks the start-up steps report through (the screen itself is the shell's).
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "app/core/cfg.h"
#include "app/core/file.h"
#include "app/core/options.h"
#include "dorv/dorv.h"
#include "ob/obworld.h"
#include "ogl/pi.h"
#include "rn/rn.h"
#include "rn/viewservice.h"
#include "app/core/services.h"

int rnLoadingScreenShown = 0;

namespace {

uint32_t gServerAddress = 0;
uint32_t gAccount = 0;
uint32_t gOneTime = 0;
uint16_t gPort = 0;

float gFogStart = 2700.0f;
float gFogEnd = 6300.0f;
piRGBA gFogColour = 0;
float gSkyLevel = 0.25f;

// The decimal number of a bypass text (a leading 'R' skipped); 0 for no number.
uint32_t bypassAccount(const char* text)
{
  if (text[0] == 'R')
    ++text;
  return uint32_t(strtoul(text, nullptr, 10));
}

// The text after the first blank of a ticket line, or null when the line has none.
const char* afterBlank(char* line)
{
  line[strcspn(line, "\r\n")] = 0;
  char* blank = strchr(line, ' ');
  return blank ? blank + 1 : nullptr;
}

int offline()
{
  rnOnline = 0;
  return 0;
}

// The ticket file: six lines (address, port, one-time value at lines 3, 4 and 6) and an optional
// seventh with the bypass account; 1 when it reads, else 0 (offline).
int readTicket(const char* path)
{
  FILE* f = fopen(path, "r");
  if (!f)
    return offline();
  char lines[7][64] = {};
  int count = 0;
  while (count < 7 && fgets(lines[count], sizeof lines[count], f)) {
    // A longer line is cut at 63 characters; the rest of it is skipped.
    if (!strchr(lines[count], '\n'))
      for (int ch = fgetc(f); ch != EOF && ch != '\n'; ch = fgetc(f)) {
      }
    ++count;
  }
  fclose(f);
  if (count < 6)
    return offline();
  const char* values[7] = {};
  for (int i = 2; i < count; ++i) {
    values[i] = afterBlank(lines[i]);
    if (!values[i])
      return offline();
  }
  gServerAddress = uint32_t(strtoul(values[2], nullptr, 10));
  gPort = uint16_t(strtoul(values[3], nullptr, 10));
  gOneTime = uint32_t(strtoul(values[5], nullptr, 10));
  if (count == 7) {
    uint32_t address = 0;
    if (!dorvInetAton(values[2], &address))
      return offline();
    gServerAddress = address;
    snprintf(optBypass, 33, "%s", values[6]);
    gAccount = optBypass[0] ? bypassAccount(optBypass) : 0;
  }
  return 1;
}

// The world-scaled configured fog, the projection's field of view and the blend defaults.
uint32_t fogBits(float value)
{
  uint32_t bits;
  memcpy(&bits, &value, 4);
  return bits;
}

}  // namespace

// ---- connection parameters -----------------------------------------------------------------------

int rnReadConnectionParams()
{
  gServerAddress = gAccount = gOneTime = 0;
  gPort = 0;
  rnOnline = 0;
  // 1. A bypass account.
  if (optBypass[0]) {
    gAccount = bypassAccount(optBypass);
    if (gAccount != 0) {
      rnOnline = 1;
      uint32_t address = 0;
      if (!dorvInetAton(optServerIp, &address))
        return 0;
      gServerAddress = address;
      gPort = 27017;
      gOneTime = uint32_t(strtoul(optServerOtp, nullptr, 10));
      return 1;
    }
  }
  // 2. A ticket file.
  if (optTicket[0]) {
    rnOnline = 1;
    return readTicket(optTicket) ? 1 : 0;
  }
  // 3. The server options.
  if (optServerIp[0]) {
    rnOnline = 1;
    uint32_t address = 0;
    if (!optServerPort[0] || !optServerOtp[0] || !dorvInetAton(optServerIp, &address))
      return offline();
    gServerAddress = address;
    gPort = uint16_t(strtoul(optServerPort, nullptr, 10));
    gOneTime = uint32_t(strtoul(optServerOtp, nullptr, 10));
    return 1;
  }
  // 4. Offline.
  return 1;
}

void rnForgetConnectionParams()
{
  gServerAddress = uint32_t(rand());
  gOneTime = uint32_t(rand());
  gPort = uint16_t(rand());
}

void rnGetConnectionParams(uint32_t* address, uint32_t* account, uint32_t* oneTime, uint16_t* port)
{
  *address = gServerAddress;
  *account = gAccount;
  *oneTime = gOneTime;
  *port = gPort;
}

// ---- render states and fog ------------------------------------------------------------------------

int rnSetDefaultStates()
{
  piSetRenderState(PI_RS_SRCBLEND, uint32_t(cfgGetIntDefault("app.srcblend", 770)));
  piSetRenderState(PI_RS_DESTBLEND, uint32_t(cfgGetIntDefault("app.destblend", 771)));
  piSetRenderState(PI_RS_ALPHAREF, 0);
  piSetRenderState(PI_RS_ALPHAFUNC, 516);
  piSetRenderState(PI_RS_ALPHATESTENABLE, 1);
  return 1;
}

int rnInitFog()
{
  float distance = 8000.0f;
  trnGetViewDistance(&distance);
  gFogStart = distance * 0.3f;
  gFogEnd = distance * 0.95f;
  gFogColour = engConfig.fogColor;
  piSetRenderState(PI_RS_FOGENABLE, 1);
  piSetRenderState(PI_RS_FOGCOLOR, gFogColour);
  piSetRenderState(PI_RS_FOGSTART, fogBits(gFogStart));
  piSetRenderState(PI_RS_FOGEND, fogBits(gFogEnd));
  piSetRenderState(PI_RS_FOGDENSITY, fogBits(engConfig.fogDensity));
  piSetRenderState(PI_RS_FOGTABLEMODE, 9729);
  piSetRenderState(140 /* fog vertex mode */, 0);
  piSetRenderState(48 /* range fog */, 1);
  return 1;
}

int rnSetFog(piRGBA colour, float start, float end)
{
  piSetRenderState(PI_RS_FOGCOLOR, colour);
  piSetRenderState(PI_RS_FOGSTART, fogBits(start));
  piSetRenderState(PI_RS_FOGEND, fogBits(end));
  return 1;
}

void rnSetFogNear(float value) { gFogStart = value; }
void rnSetFogFar(float value) { gFogEnd = value; }
void rnSetFogColor(piRGBA colour) { gFogColour = colour; }
float rnGetFogNear() { return gFogStart; }
float rnGetFogFar() { return gFogEnd; }

int rnGetFogSettings(piRGBA* colour, float* start, float* end)
{
  if (colour)
    *colour = gFogColour;
  if (start)
    *start = gFogStart;
  if (end)
    *end = gFogEnd;
  return 1;
}

int rnSetSkyLevel(float value)
{
  gSkyLevel = value;
  return 0;
}

int rnGetSkyLevel(float* out)
{
  if (out)
    *out = gSkyLevel;
  return 0;
}

// ---- the view service and the loading screen ----------------------------------------------------------------

namespace {
// The neutral table names every part, all left out.
const RN_VIEW_SERVICE kNeutralView = {.eyeView = nullptr,
                                      .tiltView = nullptr,
                                      .shakeDone = nullptr,
                                      .placeRoundDrawer = nullptr,
                                      .groundHeight = nullptr,
                                      .status = nullptr,
                                      .pump = nullptr};
// The slot and its record, with the table's entries by name for the start-up check.
ServiceTable<RN_VIEW_SERVICE, kNeutralView> gView("the renderer's view service (RN_VIEW_SERVICE)",
                                                  {RN_VIEW_SERVICE_ENTRIES(SERVICE_ENTRY_NAME)});
}  // namespace

const RN_VIEW_SERVICE& rnViewService() { return gView.table(); }
void rnViewServiceInstall(const RN_VIEW_SERVICE* service) { gView.install(service); }

void rnlogoSetStatus(const char* format, ...)
{
  if (!rnViewService().status || !format)
    return;
  char key[127];
  va_list args;
  va_start(args, format);
  vsnprintf(key, sizeof key, format, args);
  va_end(args);
  rnViewService().status(key);
}

void rnLogoPump()
{
  if (rnViewService().pump)
    rnViewService().pump();
}
