// The interface's side of the soldier's calls up: chat lines, game events, interface sounds, the
// player's map icon, the control keys, the "capture" layout (ui/capturelayout.cpp) and what the
// lessons hear.
#include "ui/ui_uplinks_fp.h"

#include "fp/fpsoldier.h"
#include "fp/fpuplinks.h"
#include "imap/src/imap.h"
#include "fp/fpsoldier.h"
#include "fx/fx.h"
#include "ui/playerservice.h"
#include "map/map.h"
#include "ui/chat.h"
#include "ui/ui.h"

namespace {

// The input mapper's handler for the soldier's keys and axes.
int controlHandler(int value, uint32_t functionCode, const imapHandlerInfo* info)
{
    return fpFPSControlInput(value, functionCode, info ? uint32_t(info->sourceKind) : 0u);
}

}  // namespace

void uiInstallFpUplinks()
{
    static const FP_INTERFACE_OPS ops = {
        .gameEvent = [](int code, const char* name) {
            if (name)
                uiGameEvent(code, "'%s'", name);
            else
                uiGameEvent(code, nullptr);
        },
        .wideToUtf8 = uiWideToUtf8,
        .utf8ToWide = uiUtf8ToWide,
        .playSound = [](const char* file) { uiPlaySound(file, 1, 1.0f); },
        .setContextTarget = uiSetContextTarget,
        .setPlayerIcon = uiMapSetPlayerIconState,
        .bindControl = [](uint32_t code) { imapSetFunctionHandler(code, controlHandler); },
        .captureViewOpen = uiCaptureViewOpen,
        .captureViewRun = uiCaptureViewRun,
        .captureViewClose = uiCaptureViewClose,
        .lessonsRunning = [] { return playerService().lessonRunning(); },
    };
    fpSetInterfaceOps(&ops);
}
