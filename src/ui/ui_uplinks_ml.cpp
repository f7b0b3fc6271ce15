// The interface's side of the vehicle physics' calls up: its chat lines and what the lessons hear.
#include "ui/ui_uplinks_ml.h"

#include "ui/uiuplinks.h"
#include "ml/mluplinks.h"
#include "ui/chat.h"

void uiInstallMlUplinks()
{
    static const ML_INTERFACE_OPS ops = {
        .chatText = [](const char* text) { uiChatPrintfShort("%s", text); },
        .chatWide = [](const wchar_t* text) { uiChatPrintfWide(L"%ls", text); },
        .chatLoc = [](int table, int number) { uiChatPrintLoc(table, number); },
        .chatLocalized = [](int table, int number, bool alert, const wchar_t* a1, const wchar_t* a2) {
            uiChatPrintLocalized(table, number, alert, a1, a2);
        },
        .chatTemplate = [](const wchar_t* templ, const wchar_t* const args[6]) {
            uiChatPrintfWide(L"%ls", uiChatFillTemplate(templ, args).c_str());
        },
        .lessonObjectUsed = [](const char* name) {
            uiLessons().postEvent(TUT_EVENT_COLLISION, {TutorialValue(name)});
        },
        .lessonVehicleState = [] {
            uiLessons().postEvent(TUT_EVENT_STATE_VEHICLE, {});
        },
    };
    mlSetInterfaceOps(&ops);
}
