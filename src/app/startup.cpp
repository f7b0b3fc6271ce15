// The game's start-up sequence: the modules brought up in their fixed order behind the loading
// screen, and the connection to the game and chat hosts when the game runs online.
#include "app/startup.h"

#include <bit>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "app/core/cfg.h"
#include "app/gameloop.h"
#include "app/core/options.h"
#include "app/core/services.h"
#include "app/core/sys.h"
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
#include "trn/trn.h"
#include "ui/chat.h"
#include "ui/ui.h"

namespace {

const char kVersionText[] = "1.29.3.255";

// The spawn view: north-east, 6 degrees below the horizon, 25 units above the ground.
constexpr float kSpawnHeading = 0.7853982f;
constexpr float kSpawnPitch = 0.10471976f;
constexpr float kSpawnEyeHeight = 25.0f;

int gBackground = -1;

[[noreturn]] void networkFailure(const ClientNetError& error)
{
  rnlogoSetStatus("%s", error.text());
  const char* localised = uiHasLocString(error.text()) ? uiLocalizeUtf8(error.text()) : nullptr;
  const char* shown = localised ? localised : error.text();
  fprintf(stderr, "NETWORK ERROR: %s\n", shown);
  sysExitProgram("src/app/startup", 0, localised ? localised : error.text());
}

// Connects to the game host and the chat host with the connection parameters.
void connectToServers()
{
  rnlogoSetStatus("loading.network");
  uint32_t address = 0, account = 0, oneTime = 0, version = 0;
  uint16_t port = 0;
  rnGetConnectionParams(&address, &account, &oneTime, &port);
  dorvInetAton(kVersionText, &version);
  try {
    int connection = clientLogin(address, int(account), oneTime, version, port);
    if (connection <= 0)
      throw ClientNetError(-1, "Connection failed");
    GameClient* client = GameClient::Instance();
    if (!client || client->GetChatConnection() <= 0)
      throw ClientNetError(-1, "Chat connection failed");
  } catch (const ClientNetError& error) {
    networkFailure(error);
  }
  // The real address and one-time value are not kept past the login.
  rnForgetConnectionParams();
  // The chat host learns the player's chat preferences once the chat login is done.
  cfgSendChatPreferences();
}

}  // namespace

int rnGetBackgroundTexture() { return gBackground; }

bool startupCheckServices()
{
  const std::string missing = servicesMissing();
  if (missing.empty()) return true;
  std::printf("QX3OL start-up: not installed: %s\n", missing.c_str());
  std::fflush(stdout);
  return false;
}

int rnmainInit()
{
  // The tables through which the simulation reaches the persona, the interface, the lessons and
  // the input map.
  startupInstallSimulationUplinks();
  // 1-2. Random seed; the strategic database's loader.
  srand(unsigned(sysGetMilliseconds()));
  rnSetSupercellLoader(rnLoadSupercellStrat);
  startupInstallClientHandlers();
  startupInstallWorldHooks();
  startupInstallSkyUplinks();
  startupInstallInterfaceUplinks();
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
  // 14. The object store, then the world list, whose reading starts the terrain.
  rnlogoSetStatus("loading.objects");
  // The first screen needs no terrain: the cells around the start point are built after the
  // first frame is on the screen (the frame loop releases the build).
  trnHoldWindowBuild();
  if (!obmainInit() || !worldLoad("trelkWor.csv"))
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
  if (!piSetProjection(std::bit_cast<uint32_t>(engConfig.fieldOfView), 0.1f, rnGetFogFar()))
    return 0;
  engConfig.fogEnd = rnGetFogFar();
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
  // Every service a lower module reaches up through is installed by now: one left at its neutral
  // default would silently drop what goes through it, so start-up stops and names it.
  if (!startupCheckServices())
    return 0;
  // 20. The game's script and the first screen: "persona" online, "offline" otherwise.
  uiLoadGameScript();
  uiLoadScreen(rnOnline ? "persona" : "offline", true, true);
  // The chat window opens with the first screen.
  uiChatOpen();
  return 1;
}
