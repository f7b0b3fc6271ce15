// The soldier's calls up reach this executable's stand-ins of the persona and the interface,
// through the player's crew service and the simulation's screens service filled with them.
#include <gtest/gtest.h>

#include "app/core/lessonsink.h"
#include "imap/src/imap.h"
#include "lua/lua.h"
#include "map/map.h"
#include "pers/pers.h"
#include "ui/ui.h"
#include "ui/playerservice.h"
#include "veh/crewservice.h"
#include "veh/screensservice.h"

namespace {

class FpUplinks : public ::testing::Environment {
  void SetUp() override
  {
    // The soldier's own calls; the entries the soldier never makes keep their neutral answers.
    crewServiceInstall(nullptr);
    static CREW_SERVICE crew = crewService();
    crew.applyWound = persApplyWound;
    crew.cameraShake = persAddCameraShake;
    crew.shakeHead = persShakeHead;
    crew.gunsightElevation = persGunsightElevation;
    crew.setFieldOfView = persSetFieldOfView;
    crew.sightDrawBinoculars = persSightDrawBinoculars;
    crew.sightDrawScopeOverlay = persSightDrawScopeOverlay;
    crew.sightsReset = persSightsReset;
    crew.sightLoadInstrument = persSightLoadInstrument;
    crewServiceInstall(&crew);
    // The soldier's capture-layout calls are this executable's own (fpCaptureView*), so the
    // interface's layout is never reached.
    screensServiceInstall(nullptr);
    static SCREENS_SERVICE screens = screensService();
    screens.setFunctionHandler = imapSetFunctionHandler;
    screens.gameEvent = uiGameEvent;
    screens.setContextTarget = uiSetContextTarget;
    screens.setPlayerIcon = uiMapSetPlayerIconState;
    screensServiceInstall(&screens);
    // What the lessons hear reaches this executable's stand-ins of the lessons, as the lesson sink
    // reaches the real ones.
    lessonSetSink([](uint32_t type, std::initializer_list<TutorialValue> values) {
        TutorialManager::GetInstance()->PostEvent(type, values);
    });
    lessonSetRunningQuery(TutorialManager::IsRunning);
  }
};

const ::testing::Environment* const kFpUplinks = ::testing::AddGlobalTestEnvironment(new FpUplinks);

}  // namespace
