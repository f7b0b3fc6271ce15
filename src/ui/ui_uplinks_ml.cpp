// The interface's side of the vehicle physics' calls up: its chat lines and what the lessons hear.
#include "ui/ui_uplinks_ml.h"

#include "ui/uiuplinks.h"
#include "ml/mluplinks.h"
#include "ui/chat.h"

void uiInstallMlUplinks()
{
    static const ML_INTERFACE_OPS ops = {
        [](const char* text) { uiChatPrintfShort("%s", text); },
        [](const wchar_t* text) { uiChatPrintfWide(L"%ls", text); },
        [](int table, int number) { uiChatPrintLoc(table, number); },
        [](int table, int number, bool alert, const wchar_t* a1, const wchar_t* a2) {
            uiChatPrintLocalized(table, number, alert, a1, a2);
        },
        [](const wchar_t* templ, const wchar_t* const args[6]) {
            uiChatPrintfWide(L"%ls", uiChatFillTemplate(templ, args).c_str());
        },
        [](const char* name) {
            uiLessons().postEvent(TUT_EVENT_COLLISION, {TutorialValue(name)});
        },
        [] {
            uiLessons().postEvent(TUT_EVENT_STATE_VEHICLE, {});
        },
    };
    mlSetInterfaceOps(&ops);
}
