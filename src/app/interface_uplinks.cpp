// The interface modules' services, filled by the shell: the map's host service (the interface and
// the persona) and the interface's player service (the persona and the lessons' control). The chat and
// lesson sinks are installed here too, by the interface and the scripts' host.
#include "app/core/loc.h"
#include "app/core/sys.h"
#include "app/startup.h"
#include "lua/lua.h"
#include "map/hostservice.h"
#include "pers/pers.h"
#include "ui/chat.h"
#include "ui/ui.h"
#include "ui/playerservice.h"

namespace {

// ---- the lessons ----------------------------------------------------------------------------

int lessonStart(const char* name) { return TutorialManager::GetInstance()->Start(name, nullptr); }
void lessonUpdate() { TutorialManager::GetInstance()->Update(); }
bool lessonComplete(const char* name, int lesson) { return TutorialManager::GetInstance()->IsComplete(name, lesson); }
void lessonSetComplete(const char* name, int lesson, bool set)
{
  TutorialManager::GetInstance()->SetComplete(name, lesson, set);
}

// ---- the persona ----------------------------------------------------------------------------

bool hasRank(int rank) { return persRankGet(rank) != nullptr; }

const MAP_HOST_SERVICE kMapHost = {
    .texture = uiGetTexture,
    .viewport = uiGetViewport,
    .messageLoop = uiGetMessageLoop,
    .startPrivateMessage = uiChatStartPrivateMessage,
    .isCrewDead = persIsCrewDead,
    .physiology = persGetPhysiology,
    .isOversupplied = persIsOversupplied,
};

const PLAYER_SERVICE kPlayer = {
    .hasRank = hasRank,
    .rankName = persRankName,
    .convergence = persGetConvergence,
    .setConvergence = persSetConvergence,
    .showHud = persHUDShowHUD,
    .hideHud = persHUDHideHUD,
    .toggleHud = persHUDToggleHUD,
    .toggleGameInfo = persHUDToggleGameInfo,
    .toggleReadout = persHUDToggleReadout,
    .resetHud = persHUDResetHUD,
    .lessonStart = lessonStart,
    .lessonUpdate = lessonUpdate,
    .lessonIsComplete = lessonComplete,
    .lessonSetComplete = lessonSetComplete,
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
