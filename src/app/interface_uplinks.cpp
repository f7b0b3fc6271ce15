// The interface modules' tables of calls up, filled by the shell: the map reaches the interface
// and the persona; the interface reaches the persona and the lessons' control. The chat and
// lesson sinks are installed here too, by the interface and the scripts' host.
#include "app/core/loc.h"
#include "app/startup.h"
#include "lua/lua.h"
#include "map/mapuplinks.h"
#include "pers/pers.h"
#include "ui/chat.h"
#include "ui/ui.h"
#include "ui/uiuplinks.h"

namespace {

// ---- the lessons ----------------------------------------------------------------------------

bool lessonRunning() { return TutorialManager::IsRunning(); }
int lessonStart(const char* name) { return TutorialManager::GetInstance()->Start(name, nullptr); }
void lessonUpdate() { TutorialManager::GetInstance()->Update(); }
bool lessonComplete(const char* name, int lesson) { return TutorialManager::GetInstance()->IsComplete(name, lesson); }
void lessonSetComplete(const char* name, int lesson, bool set)
{
  TutorialManager::GetInstance()->SetComplete(name, lesson, set);
}

// ---- the persona ----------------------------------------------------------------------------

bool hasRank(int rank) { return persRankGet(rank) != nullptr; }

const MAP_INTERFACE_OPS kMapInterface = {
    .texture = uiGetTexture,
    .viewport = uiGetViewport,
    .messageLoop = uiGetMessageLoop,
    .startPrivateMessage = uiChatStartPrivateMessage,
    .inGame = uiIsInGame,
    .localize = uiLocalize,
    .utf8ToWide = uiUtf8ToWide,
};

const MAP_PERSONA_OPS kMapPersona = {
    .isCrewDead = persIsCrewDead,
    .physiology = persGetPhysiology,
    .isOversupplied = persIsOversupplied,
};

const UI_PERSONA_OPS kUiPersona = {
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
};

const UI_LESSON_OPS kUiLessons = {
    .running = lessonRunning,
    .start = lessonStart,
    .update = lessonUpdate,
    .isComplete = lessonComplete,
    .setComplete = lessonSetComplete,
};

}  // namespace

void startupInstallInterfaceUplinks()
{
  uiInstallChatSink();
  locSetResolver(uiLocalize);
  mapSetInterfaceOps(&kMapInterface);
  mapSetPersonaOps(&kMapPersona);
  uiSetPersonaOps(&kUiPersona);
  uiSetLessonOps(&kUiLessons);
  luaInstallLessonSink();
}
