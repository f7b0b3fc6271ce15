// Renderer start-up: the connection parameters from the options or a ticket file, then the game
// brought up in its fixed order behind the loading screen; the fog settings and the sky level.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "app/cfg.h"
#include "app/file.h"
#include "app/gameloop.h"
#include "app/options.h"
#include "app/sys.h"
#include "client/Client.h"
#include "client/GameClient.h"
#include "dorv/dorv.h"
#include "fx/fx.h"
#include "fx/snd.h"
#include "ob/ob.h"
#include "ogl/font.h"
#include "ogl/ldpix.h"
#include "ogl/pi.h"
#include "rn/rn.h"
#include "sky/sky.h"
#include "trn/trn.h"
#include "ui/chat.h"
#include "ui/ui.h"

int rnOnline = 0;

namespace {

const char kVersionText[] = "1.29.3.255";

// The spawn view: north-east, 6 degrees below the horizon, 25 units above the ground.
constexpr float kSpawnHeading = 0.7853982f;
constexpr float kSpawnPitch = 0.10471976f;
constexpr float kSpawnEyeHeight = 25.0f;

uint32_t gServerAddress = 0;
uint32_t gAccount = 0;
uint32_t gOneTime = 0;
uint16_t gPort = 0;

float gFogStart = 2700.0f;
float gFogEnd = 6300.0f;
piRGBA gFogColour = 0;
float gSkyLevel = 0.25f;
int gBackground = -1;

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

[[noreturn]] void networkFailure(const ClientNetError& error)
{
  rnlogoSetStatus("%s", error.text());
  const char* localised = uiHasLocString(error.text()) ? uiLocalizeUtf8(error.text()) : nullptr;
  const char* shown = localised ? localised : error.text();
  fprintf(stderr, "NETWORK ERROR: %s\n", shown);
  sysExitProgram("src/rn/rnmain", 0, localised ? localised : error.text());
}

// Connects to the game host and the chat host with the connection parameters.
void connectToServers()
{
  rnlogoSetStatus("loading.network");
  uint32_t version = 0;
  dorvInetAton(kVersionText, &version);
  try {
    int connection = clientLogin(gServerAddress, int(gAccount), gOneTime, version, gPort);
    if (connection <= 0)
      throw ClientNetError(-1, "Connection failed");
    GameClient* client = GameClient::Instance();
    if (!client || client->GetChatConnection() <= 0)
      throw ClientNetError(-1, "Chat connection failed");
  } catch (const ClientNetError& error) {
    networkFailure(error);
  }
  // The real address and one-time value are not kept past the login.
  gServerAddress = uint32_t(rand());
  gOneTime = uint32_t(rand());
  gPort = uint16_t(rand());
  // The chat host learns the player's chat preferences once the chat login is done.
  cfgSendChatPreferences();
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

void rnGetConnectionParams(uint32_t* address, uint32_t* account, uint32_t* oneTime, uint16_t* port)
{
  *address = gServerAddress;
  *account = gAccount;
  *oneTime = gOneTime;
  *port = gPort;
}

// ---- the strategic loader --------------------------------------------------------------------------

int rnLoadSupercellStrat(int x, int y, SDM_STRAT_DATA* out)
{
  char name[64];
  int handle = fileOpen(sdmCellFileName(name, sizeof name, x, y));
  if (handle < 0)
    return -1;
  int result = sdmSkipGrids(handle, sdmFileRead, sdmFileSkip) == 0 &&
                       sdmSkipObjectSections(handle, sdmFileRead, sdmFileSkip) == 0 &&
                       sdmReadStratSection(handle, sdmFileRead, out) == 0
                   ? 0
                   : -1;
  fileClose(handle);
  if (result != 0)
    fprintf(stderr, "rn: the strategic section of %s does not read\n", name);
  return result;
}

int rnSetSupercellLoader(StratDB::SupercellLoader loader)
{
  StratDB::SetSupercellLoader(loader);
  return 0;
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

int rnGetBackgroundTexture() { return gBackground; }

// ---- start-up ------------------------------------------------------------------------------------

int rnmainInit()
{
  // 1-2. Random seed; the strategic database's loader.
  srand(unsigned(sysGetMilliseconds()));
  rnSetSupercellLoader(rnLoadSupercellStrat);
  // 3. The interface sounds' slots, then the interface (its result is not checked).
  uiSoundInit();
  uiInit();
  // 4. The configured fog in world units.
  engConfig.fogStart *= engConfig.worldScale;
  engConfig.fogEnd *= engConfig.worldScale;
  // 5. Render states.
  if (!rnSetDefaultStates())
    return 0;
  // 6. Intro, splash and the loading screen.
  rnLogoShow();
  // 7-8. Ambient light; the cell loader's budget factor is 1.
  piSetAmbient(0x101010);
  // 9. Fonts.
  if (!fontLoad())
    return 0;
  // 10. The game and chat hosts.
  // (connectToServers sends the player's chat preferences once the chat login is done.)
  if (rnOnline)
    connectToServers();
  // 11. The background picture, loaded at full size.
  rnlogoSetStatus("loading.compress");
  int reduction = ldpixGetTextureReduction();
  ldpixSetTextureReduction(0);
  gBackground = ldpixLoadTexture("BACK.PCX", 0, 0);
  ldpixSetTextureReduction(reduction);
  if (gBackground < 0 || !piIsTextureValid(gBackground, 0)) {
    fprintf(stderr, "rn: the background BACK.PCX does not load\n");
    return 0;
  }
  // 12-13. Camera and sound.
  rnCameraReset();
  rnlogoSetStatus("loading.sounds.init");
  if (!snInit())
    return 0;
  // 14. The object store, which reads the world list and starts the terrain.
  rnlogoSetStatus("loading.objects");
  if (!obmainInit())
    return 0;
  // Until a player is in the world the camera looks from the point the world list started the
  // terrain at, a little above the ground, along the terrain.
  FLOAT64VECTOR spawn{};
  trnGetWorldOrigin(&spawn);
  rnSetSpawnView(spawn.x, spawn.y, kSpawnHeading, kSpawnPitch, kSpawnEyeHeight);
  // 15. The fog from the terrain's view distance (the trees started with the terrain, which
  // plants them on its placeholders).
  if (!rnInitFog())
    return 0;
  // 16. The projection reaches to the fog end.
  if (!piSetProjection(fogBits(engConfig.fieldOfView), 0.1f, gFogEnd))
    return 0;
  engConfig.fogEnd = gFogEnd;
  // 17. Effects.
  rnlogoSetStatus("loading.fx");
  if (!fxInit()) {
    fprintf(stderr, "rn: the effects do not start\n");
    return 0;
  }
  // 18. The strategic data of every supercell of the map.
  if (!optNowor) {
    rnlogoSetStatus("loading.sdms");
    for (int y = 210; y <= 281; ++y) {
      rnLogoPump();
      for (int x = -26; x <= 52; ++x)
        StratDB::EnsureSupercell(x, y);
    }
  }
  // 19. The frame loop's own state.
  rnlogoSetStatus("loading.gameloop");
  if (gameloopInit() != 0)
    return 0;
  // 20. The game's script and the first screen: "persona" online, "offline" otherwise.
  uiLoadGameScript();
  uiLoadScreen(rnOnline ? "persona" : "offline", true, true);
  // The chat window opens with the first screen.
  uiChatOpen();
  return 1;
}
