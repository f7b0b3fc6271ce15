// A graphics context for tests that draws nothing and records every call as a line of text, with
// a fixed-metric font table (each character 6 units wide, fonts 10 units high).
#pragma once

#include <cmath>
#include <cstdio>
#include <cstring>
#include <cwchar>
#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "kaui/src/GraphicsContext.h"
#include "kaui/src/Message.h"
#include "kaui/src/MessageHandler.h"

// Turns drawing and state calls into lines of text in calls, while keeping just enough state to
// know where and how something would be drawn. Translation, colour and clip follow the calls as
// they arrive, and DrawQuad combines them into a Fill in absolute coordinates. Font numbers come
// from LoadFont and pass through Resolve, so measuring with font 0 gives zero until SetFont has
// succeeded. A test clears the record, draws, then reads calls or fills.
class RecordingContext : public kaui::GraphicsContext {
public:
    static constexpr float kCharWidth = 6;
    static constexpr float kFontHeight = 10;

    void Begin() override { log("Begin"); }
    // Saves the translation and colour but not the clip, so a clip set before the matching
    // PopState stays in force after it.
    void PushState() override {
        log("PushState");
        stack_.push_back(State{tx_, ty_, color_});
    }
    void PopState() override {
        log("PopState");
        // An unmatched pop is logged but changes nothing, since back() on an empty vector is
        // undefined.
        if (stack_.empty()) return;
        tx_ = stack_.back().tx;
        ty_ = stack_.back().ty;
        color_ = stack_.back().color;
        stack_.pop_back();
    }
    void BindTexture(int id) override { log("BindTexture %d", id); }
    void EnableTexture() override { log("EnableTexture"); }
    void DisableTexture() override { log("DisableTexture"); }
    void SetClip(float x0, float y0, float x1, float y1) override {
        log("SetClip %g %g %g %g", x0, y0, x1, y1);
        // Stored in absolute coordinates with the translation of this moment, so a later Translate
        // doesn't move it. At translation (10, 5), a clip of 0 0 20 20 is logged as such but kept
        // as 10 5 30 25.
        clip_ = {x0 + tx_, y0 + ty_, x1 + tx_, y1 + ty_};
    }
    void SetColor(float r, float g, float b, float a) override {
        log("SetColor %g %g %g %g", r, g, b, a);
        color_ = {r, g, b, a};
    }
    void Translate(float dx, float dy) override {
        // The fraction is dropped toward zero on each call, before adding: 2.7 counts as 2, and
        // two moves of 0.6 leave the origin where it was.
        const float ix = std::trunc(dx), iy = std::trunc(dy);
        log("Translate %g %g", ix, iy);
        tx_ += ix;
        ty_ += iy;
    }
    void FillPolygon(int count, const float* points) override { log("FillPolygon%s", pointsText(count, points).c_str()); }
    void DrawQuad(const kaui::Quad& q, const kaui::Quad* uv) override {
        log("DrawQuad%s", pointsText(4, q.v).c_str());
        Fill f;
        // Points 0 and 2 are taken as opposite corners, in the order given, so x0 may exceed x1.
        // The log line keeps all four points in local coordinates.
        f.x0 = q.X(0) + tx_;
        f.y0 = q.Y(0) + ty_;
        f.x1 = q.X(2) + tx_;
        f.y1 = q.Y(2) + ty_;
        f.color = color_;
        f.clip = clip_;
        fills.push_back(f);
    }
    void DrawLines(int count, const float* points, bool closed) override {
        log("DrawLines%s%s", pointsText(count, points).c_str(), closed ? " closed" : "");
    }
    void DrawWideLines(int count, const float* points, bool closed, float width) override {
        log("DrawWideLines %g", width);
    }
    void DrawCircle(float radius, bool filled) override { log("DrawCircle %g", radius); }
    void DrawText(unsigned font, const char* text) override {
        // The font is logged as passed, not resolved: 0 for the current font appears as 0 in the
        // line.
        log("DrawText %u %s at %g %g", font, text ? text : "", tx_, ty_);
    }
    void DrawText(unsigned font, const wchar_t* text) override {
        std::string narrow;
        for (const wchar_t* p = text; p && *p; p++) narrow += char(*p);
        log("DrawText %u %s at %g %g", font, narrow.c_str(), tx_, ty_);
    }
    float FontHeight(unsigned font) override { return Resolve(font) ? kFontHeight : 0; }
    float TextWidth(unsigned font, const char* text) override {
        return Resolve(font) && text ? kCharWidth * float(std::strlen(text)) : 0;
    }
    float TextWidth(unsigned font, const wchar_t* text) override {
        return Resolve(font) && text ? kCharWidth * float(std::wcslen(text)) : 0;
    }
    bool SetFont(const char* file, int size) override {
        // A failed load returns before current_ changes, so the previous font stays selected.
        unsigned n = LoadFont(file, size);
        if (!n) return false;
        current_ = n;
        return true;
    }
    // With no current font the name is empty, LoadFont gives 0 and the result is false.
    bool SetFontSize(int size) override { return SetFont(FontName(current_).c_str(), size); }
    unsigned CurrentFont() override { return current_; }
    // Any non-empty file name "loads"; each (file, size) gets its own number.
    unsigned LoadFont(const char* file, int size) override {
        if (!file || !*file) return 0;
        auto key = std::make_pair(std::string(file), size);
        auto it = fonts_.find(key);
        if (it != fonts_.end()) return it->second;
        names_.push_back(key);
        // Counted after the push, so numbers start at 1 and 0 is left to mean failure; font n
        // lives at names_[n - 1].
        unsigned n = unsigned(names_.size());
        fonts_[key] = n;
        return n;
    }
    std::string FontName(unsigned font) override {
        unsigned n = Resolve(font);
        return n ? names_[n - 1].first : std::string();
    }
    unsigned FontSize(unsigned font) override {
        unsigned n = Resolve(font);
        return n ? unsigned(names_[n - 1].second) : 0;
    }
    void DrawTexture(const TextureInfo& t, float x0, float y0, float x1, float y1) override {
        // A negative id leaves no line in the log.
        if (t.id < 0) return;
        log("DrawTexture %d %g %g %g %g", t.id, x0, y0, x1, y1);
    }
    void DrawTextureFlipped(const TextureInfo& t, float x0, float y0, float x1, float y1, bool fx,
                            bool fy) override {
        log("DrawTextureFlipped %d", t.id);
    }
    void DrawTextureRotated(const TextureInfo& t, float x0, float y0, float x1, float y1,
                            unsigned turns) override {
        log("DrawTextureRotated %d %u", t.id, turns);
    }

    // Every filled quad in absolute coordinates, with the colour and the clip then in force.
    struct Fill {
        float x0, y0, x1, y1;
        std::vector<float> color;
        std::vector<float> clip;
    };

    // Compares from the start of each line, so "DrawTexture" also finds the flipped and rotated
    // calls.
    bool Contains(const std::string& prefix) const {
        for (const std::string& l : calls)
            if (l.compare(0, prefix.size(), prefix) == 0) return true;
        return false;
    }
    // Empties the records but keeps translation, colour, clip and fonts, so drawing goes on from
    // the same state.
    void Clear() {
        calls.clear();
        fills.clear();
    }

    std::vector<std::string> calls;
    std::vector<Fill> fills;

private:
    struct State {
        float tx, ty;
        std::vector<float> color;
    };

    unsigned Resolve(unsigned font) const {
        // Font 0 means the current one. A number that was never given out resolves to 0, which the
        // callers treat as no font.
        unsigned n = font ? font : current_;
        return n >= 1 && n <= names_.size() ? n : 0;
    }
    static std::string pointsText(int count, const float* p) {
        std::string s;
        char buf[64];
        for (int i = 0; i < count; i++) {
            std::snprintf(buf, sizeof buf, " (%g,%g)", p[2 * i], p[2 * i + 1]);
            s += buf;
        }
        return s;
    }
    template <class... A>
    void log(const char* fmt, A... args) {
        char buf[256];
        // Lines longer than 255 characters are cut off here, which a polygon with many points can
        // reach.
        std::snprintf(buf, sizeof buf, fmt, args...);
        calls.push_back(buf);
    }
    // Chosen over the template when there are no arguments, so the text is stored as it stands and
    // not read as a format.
    void log(const char* text) { calls.push_back(text); }

    float tx_ = 0, ty_ = 0;
    std::vector<float> color_{1, 1, 1, 1};
    std::vector<float> clip_{-1e9f, -1e9f, 1e9f, 1e9f};
    std::vector<State> stack_;
    std::map<std::pair<std::string, int>, unsigned> fonts_;
    std::vector<std::pair<std::string, int>> names_;
    unsigned current_ = 0;
};

// A handler that records the codes it receives, with the reply-to handler of each.
class RecordingHandler : public kaui::MessageHandler {
public:
    // The two lists grow together, so replies[i] belongs to received[i]. The message itself is
    // seen by onReceive during the call and isn't kept.
    void MessageReceived(kaui::Message* m, kaui::MessageHandler* replyTo) override {
        received.push_back(m->what);
        replies.push_back(replyTo);
        if (onReceive) onReceive(m);
    }
    std::vector<uint32_t> received;
    std::vector<kaui::MessageHandler*> replies;
    std::function<void(kaui::Message*)> onReceive;
};
