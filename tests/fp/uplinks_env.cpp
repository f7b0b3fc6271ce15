// The soldier's calls up reach this executable's stand-ins of the persona and the interface: the
// persona's through a table of them, the interface's through the interface's own table.
#include <gtest/gtest.h>

#include "app/core/lessonsink.h"
#include "fp/fpuplinks.h"
#include "lua/lua.h"
#include "pers/pers.h"
#include "ui/ui_uplinks_fp.h"
#include "ui/playerservice.h"

// The soldier's capture-layout calls are this executable's own (fpCaptureView*), so the
// interface's are never reached.
void* uiCaptureViewOpen() { return nullptr; }
bool uiCaptureViewRun(void*, const char*) { return false; }
void uiCaptureViewClose(void*) {}

namespace {

class FpUplinks : public ::testing::Environment {
  void SetUp() override
  {
    static const FP_PERSONA_OPS persona = {
        .inDeathView = persInDeathView,
        .physiology = persGetPhysiology,
        .applyWound = persApplyWound,
        .cameraShake = persAddCameraShake,
        .shakeHead = persShakeHead,
        .gunsightElevation = persGunsightElevation,
        .setFieldOfView = persSetFieldOfView,
        .sightDrawBinoculars = persSightDrawBinoculars,
        .sightDrawScopeOverlay = persSightDrawScopeOverlay,
        .sightResetAll = persSightResetAll,
        .sightLoadGunsight = persSightLoadGunsight,
        .sightLoadInstrument = persSightLoadInstrument,
        .sightSetBaseFov = persSightSetBaseFov,
    };
    fpSetPersonaOps(&persona);
    // What the lessons hear reaches this executable's stand-ins of the lessons, as the lesson sink
    // reaches the real ones.
    static PLAYER_SERVICE player = playerService();
    player.lessonRunning = [] { return TutorialManager::IsRunning(); };
    playerServiceInstall(&player);
    lessonSetSink([](uint32_t type, std::initializer_list<TutorialValue> values) {
        TutorialManager::GetInstance()->PostEvent(type, values);
    });
    uiInstallFpUplinks();
  }
};

const ::testing::Environment* const kFpUplinks = ::testing::AddGlobalTestEnvironment(new FpUplinks);

}  // namespace
