// The interface's side of the vehicle physics' calls up: its chat lines and what the lessons hear.
#include "ui/ui_uplinks_ml.h"

#include "ui/uiuplinks.h"
#include "ml/mluplinks.h"
#include "ui/chat.h"

void uiInstallMlUplinks()
{
    static const ML_INTERFACE_OPS ops = {
        .lessonObjectUsed = [](const char* name) {
            uiLessons().postEvent(TUT_EVENT_COLLISION, {TutorialValue(name)});
        },
        .lessonVehicleState = [] {
            uiLessons().postEvent(TUT_EVENT_STATE_VEHICLE, {});
        },
    };
    mlSetInterfaceOps(&ops);
}
