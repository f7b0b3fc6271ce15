// The "capture" layout the soldier shows during a capture.
#include "kaui/src/ElementDOM.h"
#include "kaui/src/View.h"
#include "ui/ui.h"

namespace {

// The open capture layout when it is the one the handle names; null once the interface has
// closed or replaced it (the handle is never followed on its own).
kaui::View* openView(void* handle)
{
    kaui::View* open = handle ? uiFindView("capture") : nullptr;
    return open == handle ? open : nullptr;
}

}  // namespace

void* uiCaptureViewOpen()
{
    if (kaui::View* open = uiFindView("capture"))
        return open;
    return uiLoadScreen("capture", true, true);
}

bool uiCaptureViewRun(void* handle, const char* script)
{
    kaui::View* view = openView(handle);
    if (!view || !script)
        return false;
    auto* element = dynamic_cast<kaui::DOM::ElementDOM*>(view->GetUserData("dom"));
    return element && element->Run(script);
}

void uiCaptureViewClose(void* handle)
{
    kaui::View* view = openView(handle);
    if (!view)
        return;
    view->Hide();
    view->Close();
}
