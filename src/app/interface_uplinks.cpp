// The interface modules' services, filled by the shell: the map's host service and the
// interface's player service; the chat and lesson sinks and the string table are installed here
// too.
#include "app/core/loc.h"
#include "app/startup.h"
#include "lua/lua.h"
#include "map/hostservice.h"
#include "pers/pers.h"
#include "ui/chat.h"
#include "ui/playerservice.h"
#include "ui/ui.h"

namespace {

const MAP_HOST_SERVICE kMapHost = {
    .texture = uiGetTexture,
    .viewport = uiGetViewport,
    .messageLoop = uiGetMessageLoop,
    .startPrivateMessage = uiChatStartPrivateMessage,
    .isOversupplied = persIsOversupplied,
};

const PLAYER_SERVICE kPlayer = {
    .hasRank = persHasRank,
    .rankName = persRankName,
    .setConvergence = persSetConvergence,
    .showHud = persHUDShowHUD,
    .hideHud = persHUDHideHUD,
    .lessonStart = tutorialStart,
    .lessonUpdate = tutorialUpdate,
    .lessonIsComplete = tutorialIsComplete,
    .lessonSetComplete = tutorialSetComplete,
};

}  // namespace

void startupInstallInterfaceUplinks()
{
  uiInstallChatSink();
  locSetResolver(uiLocalize);
  mapHostServiceInstall(&kMapHost);
  playerServiceInstall(&kPlayer);
  luaInstallLessonSink();
}
