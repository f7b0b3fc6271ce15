// A view tree under a viewport with a recording graphics context, attached to a message loop,
// and a view that records the input operations it receives.
#pragma once

#include <string>
#include <vector>

#include "kaui/src/MessageHandler.h"
#include "kaui/src/View.h"
#include "kaui/src/Viewport.h"
#include "recording_context.h"

// Records each input call as text ("down 5 7 0") and answers with `handles`.
class InputView : public kaui::View {
public:
    explicit InputView(bool handles = true) : handles_(handles) {}
    bool KeyDown(int key, unsigned short c) override { return note("keydown", float(key), float(c), 0); }
    bool MouseDown(float x, float y, int b) override { return note("down", x, y, b); }
    bool MouseUp(float x, float y, int b) override { return note("up", x, y, b); }
    bool MouseMoved(float x, float y, int state) override {
        note("move", x, y, state);
        return kaui::View::MouseMoved(x, y, state);
    }
    bool MouseDragged(float x, float y, int b, bool start) override {
        note(start ? "dragstart" : "drag", x, y, b);
        return kaui::View::MouseDragged(x, y, b, start) || handles_;
    }
    bool MouseScroll(float x, float y, int dir) override { return note("scroll", x, y, dir); }
    void MessageReceived(kaui::Message* m, kaui::MessageHandler* replyTo) override {
        codes.push_back(m->what);
        kaui::View::MessageReceived(m, replyTo);
    }

    std::vector<std::string> log;
    std::vector<uint32_t> codes;

private:
    bool note(const char* what, float x, float y, int n) {
        char buf[96];
        std::snprintf(buf, sizeof buf, "%s %g %g %d", what, x, y, n);
        log.push_back(buf);
        return handles_;
    }
    bool handles_;
};

struct ViewTree {
    kaui::MessageLoop loop;
    RecordingContext* gc;
    kaui::Viewport* vp;

    explicit ViewTree(float width = 1024, float height = 768) : gc(new RecordingContext) {
        vp = new kaui::Viewport(gc, 0, 0, width, height);
        loop.AddHandler(vp);
    }
    ~ViewTree() { delete vp; }

    // Adds a shown view with that frame to the parent (the viewport when null).
    template <class V>
    V* add(V* view, float x, float y, float w, float h, kaui::View* parent = nullptr,
           const char* id = nullptr) {
        view->MoveTo(x, y);
        view->ResizeTo(w, h);
        if (id) view->SetName(id);
        (parent ? parent : vp)->AddChild(view);
        view->Show();
        return view;
    }
    kaui::View* add(float x, float y, float w, float h, kaui::View* parent = nullptr,
                    const char* id = nullptr) {
        return add(new kaui::View, x, y, w, h, parent, id);
    }
    void dispatch(uint32_t now = 0) { loop.DispatchMessages(now); }
};
