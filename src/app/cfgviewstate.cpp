// Saving and restoring a view's state in the settings store: its controls' values, and its
// position, size and visibility under keys made from the view's name. Positions and sizes are
// kept in a 1024 x 768 frame so they survive a change of screen size.
#include <cstdio>

#include "app/cfgstore.h"
#include "app/core/options.h"
#include "kaui/src/Message.h"
#include "kaui/src/View.h"

namespace {

constexpr float kFrameWidth = 1024.0f;
constexpr float kFrameHeight = 768.0f;

enum {
    kViewControls = 1,
    kViewPosition = 2,
    kViewSize = 4,
    kViewVisible = 8,
};

// Screen units per frame unit; 1 while the screen size is unknown.
float scaleX() { return optWidth > 0 ? float(optWidth) / kFrameWidth : 1.0f; }
float scaleY() { return optHeight > 0 ? float(optHeight) / kFrameHeight : 1.0f; }

// "view.<name>.<what>" in a 129-byte key (longer names are cut there).
struct ViewKey {
    ViewKey(const char* name, const char* what) { std::snprintf(text, sizeof text, "view.%s.%s", name, what); }
    char text[129];
};

}  // namespace

void cfgStoreSaveViewState(kaui::View* view, int flags) {
    kaui::Message* store = cfgGetStore();
    if (!store || !view || !*view->Name()) return;
    const char* name = view->Name();
    if (flags & kViewControls) kaui::StoreControlValues(view, store);
    if (flags & kViewPosition) {
        cfgSetFloat(ViewKey(name, "x").text, view->X() / scaleX());
        cfgSetFloat(ViewKey(name, "y").text, view->Y() / scaleY());
    }
    if (flags & kViewSize) {
        cfgSetFloat(ViewKey(name, "width").text, view->Width() / scaleX());
        cfgSetFloat(ViewKey(name, "height").text, view->Height() / scaleY());
    }
    if (flags & kViewVisible) cfgSetBool(ViewKey(name, "visible").text, view->IsVisible());
}

void cfgStoreRestoreViewState(kaui::View* view, int flags) {
    kaui::Message* store = cfgGetStore();
    if (!store || !view || !*view->Name()) return;
    const char* name = view->Name();
    if (flags & kViewControls) kaui::LoadControlValues(view, store);
    float v;
    if (flags & kViewPosition) {
        if (cfgGetFloat(ViewKey(name, "x").text, &v)) view->MoveTo(v * scaleX(), view->Y());
        if (cfgGetFloat(ViewKey(name, "y").text, &v)) view->MoveTo(view->X(), v * scaleY());
    }
    if (flags & kViewSize) {
        if (cfgGetFloat(ViewKey(name, "width").text, &v)) view->ResizeTo(v * scaleX(), view->Height());
        if (cfgGetFloat(ViewKey(name, "height").text, &v)) view->ResizeTo(view->Width(), v * scaleY());
    }
    bool visible;
    if ((flags & kViewVisible) && cfgGetBool(ViewKey(name, "visible").text, &visible)) {
        if (visible)
            view->Show();
        else
            view->Hide();
    }
}

