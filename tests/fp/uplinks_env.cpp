// The soldier's calls up reach this executable's stand-ins of the persona and the interface, as
// they reach the real ones in the program.
#include <gtest/gtest.h>

#include "fp/fpsoldier.h"
#include "fp/fpuplinks.h"
#include "imap/src/imap.h"
#include "lua/lua.h"
#include "lua/uihooks.h"
#include "map/map.h"
#include "pers/pers.h"
#include "ui/chat.h"
#include "ui/ui.h"

namespace {

void postLesson(uint32_t type, std::initializer_list<TutorialValue> values = {})
{
  if (TutorialManager* tm = TutorialManager::GetInstance()) tm->PostEvent(type, values);
}

class FpUplinks : public ::testing::Environment {
  void SetUp() override
  {
    // No test here draws the overlays, so none needs the player's vehicle category.
    static const FP_PERSONA_OPS persona = {
        persInDeathView,      persGetPhysiology,       persApplyWound,
        persAddCameraShake,   persShakeHead,           persGunsightElevation,
        persSetFieldOfView,   [](int) { return 0; },   persSightDrawBinoculars,
        persSightDrawScopeOverlay, persSightResetAll,  persSightLoadGunsight,
        persSightLoadInstrument,   persSightSetBaseFov,
    };
    // The capture layout's calls are this executable's own (fpCaptureView*), so its entries stay
    // empty.
    static const FP_INTERFACE_OPS interface = {
        [](const char* text) { uiChatPrintfShort("%s", text); },
        [](int table, int number) { uiChatPrintLoc(table, number); },
        [](int table, int number, int colour, const wchar_t* prefix, const wchar_t* suffix) {
          uiChatPrintLocAffixed(table, number, colour, prefix, suffix);
        },
        [](const char* key, const wchar_t* const args[6]) {
          uiChatPrintfWide(L"%ls", uiChatFillTemplate(uiChatLocalize(key), args).c_str());
        },
        [](int code, const char* name) {
          if (name) uiGameEvent(code, "'%s'", name);
          else uiGameEvent(code, nullptr);
        },
        uiWideToUtf8,
        uiUtf8ToWide,
        [](const char* file) { uiPlaySound(file, 1, 1.0f); },
        uiSetContextTarget,
        uiMapSetPlayerIconState,
        [](uint32_t code) {
          imapSetFunctionHandler(code, [](int value, uint32_t functionCode, const imapHandlerInfo* info) {
            return fpFPSControlInput(value, functionCode, info ? uint32_t(info->sourceKind) : 0u);
          });
        },
        []() -> void* { return nullptr; },
        [](void*, const char*) { return false; },
        [](void*) {},
        [] { return TutorialManager::IsRunning(); },
        [](int weapon, int state) { postLesson(TUT_EVENT_STATE_TROOP, {weapon, state}); },
        [] { postLesson(TUT_EVENT_DIED); },
        [](int position) { postLesson(TUT_EVENT_FPS_POSE, {position}); },
        [](int weaponType, int weapon) { postLesson(TUT_EVENT_WEAPON_SWITCH, {weaponType, weapon}); },
    };
    fpSetPersonaOps(&persona);
    fpSetInterfaceOps(&interface);
  }
};

const ::testing::Environment* const kFpUplinks = ::testing::AddGlobalTestEnvironment(new FpUplinks);

}  // namespace
