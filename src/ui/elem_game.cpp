// The interface's own element types beside "imageuv": icons cut from icon sheets ("rankicon",
// "mapkeyicon"), a compass rose that turns with the camera ("compass"), a marker that follows a
// point of the world with a range label and an edge arrow ("target") and a movie ("movie"), with
// the script classes "target" and "movie".
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <GL/gl.h>

#include "base/fastroot.h"
#include "kaui/src/ElementDOM.h"
#include "kaui/src/GLGraphicsContext.h"
#include "kaui/src/GraphicsContext.h"
#include "kaui/src/Layout.h"
#include "kaui/src/Message.h"
#include "kaui/src/View.h"
#include "ogl/draw2d.h"
#include "ogl/frustum.h"
#include "ogl/movietexture.h"
#include "ogl/pi.h"
#include "trn/trn.h"
#include "ui/js_game.h"
#include "ui/ui.h"
#include "ui/uiprivate.h"

using kaui::js::Args;
using kaui::js::jsval;

using namespace uiprops;

namespace {

// ---- icon sheets ----------------------------------------------------------------------------

drawIcon* gRankSheet = nullptr;
drawIcon* gMapKeySheet = nullptr;

// Loads a sheet on first use and keeps it in the slot, so that icons built from the same slot
// share one sheet. A null result is not remembered as a failure: the next call asks drawIconCreate
// again.
drawIcon* sheet(drawIcon** slot, const char* name) {
    if (!*slot) *slot = drawIconCreate(name);
    return *slot;
}

class SheetIconView : public kaui::View {
public:
    SheetIconView(drawIcon* icons, int index) : icons_(icons), index_(index) {}

    void Draw() override {
        kaui::GraphicsContext* gc = GetGraphicsContext();
        // Drawing is skipped while the sheet is missing or its texture is not valid; the next Draw
        // tests again, so an icon can appear later without being rebuilt.
        if (!gc || !icons_ || !piIsTextureValid(icons_->texture, 0)) return;
        float u1, v1, u2, v2;
        drawIconGetRect(icons_, index_, &u1, &v1, &u2, &v2);
        gc->EnableTexture();
        gc->BindTexture(icons_->texture);
        // White leaves the texture's own colours unchanged, whatever colour was set before.
        gc->SetColor(1, 1, 1, 1);
        const kaui::Quad corners = kaui::CornerQuad(0, 0, Width(), Height());
        const kaui::Quad uv = kaui::CornerQuad(u1, v1, u2, v2);
        gc->DrawQuad(corners, &uv);
    }

    void SetIndex(int index) { index_ = index; }
    int Index() const { return index_; }

private:
    // Borrowed from the slot that sheet() fills. The view has no destructor to free it, since
    // other icons use the same sheet.
    drawIcon* icons_;
    int index_;
};

// The common attributes, and the script class named by "class" (unless the layout loader already
// recorded one).
void applyAttributes(const _xmlNode* node, kaui::View* view, kaui::View* parent) {
    kaui::ApplyCommonAttributes(node, view, parent);
    std::string cls;
    // Only receives the result of the lookup; its value is not used, just whether FindString
    // succeeds.
    const char* existing = nullptr;
    if (kaui::LayoutAttribute(node, "class", &cls) && !cls.empty() &&
        view->Attributes()->FindString("dom/class", &existing, 0) != kaui::kMsgOK)
        view->Attributes()->AddString("dom/class", cls.c_str());
}

// The fallback stands for a missing attribute only. Text that is present but not a number goes
// through atoi and gives 0: with a fallback of 5, no attribute gives 5 and "x" gives 0.
int intAttribute(const _xmlNode* node, const char* name, int fallback) {
    std::string text;
    return kaui::LayoutAttribute(node, name, &text) ? std::atoi(text.c_str()) : fallback;
}

// Follows the same rule as intAttribute: the fallback serves a missing attribute, while unreadable
// text gives 0. atof stops at the first character that does not fit, so "2.5m" gives 2.5.
double numberAttribute(const _xmlNode* node, const char* name, double fallback) {
    std::string text;
    return kaui::LayoutAttribute(node, name, &text) ? std::atof(text.c_str()) : fallback;
}

// The index is taken from the layout as it stands, without a range check here; a missing "rank"
// shows icon 0.
kaui::View* buildRankIcon(const _xmlNode* node, kaui::View* parent) {
    kaui::View* view = new SheetIconView(sheet(&gRankSheet, "ui\\uidata\\chat\\commrank"),
                                        intAttribute(node, "rank", 0));
    applyAttributes(node, view, parent);
    return view;
}

kaui::View* buildMapKeyIcon(const _xmlNode* node, kaui::View* parent) {
    kaui::View* view = new SheetIconView(sheet(&gMapKeySheet, "ui\\uidata\\map\\mapkey"),
                                        intAttribute(node, "icon", 0));
    applyAttributes(node, view, parent);
    return view;
}

// A missing or empty attribute gives a default TextureInfo without asking the atlas, so the
// builders can call this for optional images.
kaui::GraphicsContext::TextureInfo textureAttribute(const _xmlNode* node, const char* name) {
    std::string text;
    if (kaui::LayoutAttribute(node, name, &text) && !text.empty())
        return uiAtlasTexture(text.c_str(), false);
    return kaui::GraphicsContext::TextureInfo();
}

// ---- compass --------------------------------------------------------------------------------

class CompassView : public kaui::View {
public:
    explicit CompassView(const kaui::GraphicsContext::TextureInfo& texture) : texture_(texture) {}

    void Draw() override {
        kaui::GraphicsContext* gc = GetGraphicsContext();
        if (!gc) return;
        // It turns the drawing straight through GL: a fingerprint cannot follow it.
        if (gc->fingerprinting) return gc->FoldUnknown();
        // Read anew at each draw, so the rose follows the camera without any update call.
        const double degrees = jsCompassAngle();
        glPushMatrix();
        // GL applies the last call first: the rose's centre moves to the origin, is turned there,
        // and is moved back. Without the two translations it would swing around the view's corner.
        glTranslatef(Width() / 2, Height() / 2, 0);
        glRotatef(float(degrees), 0, 0, 1);
        glTranslatef(-Width() / 2, -Height() / 2, 0);
        gc->EnableTexture();
        gc->BindTexture(texture_.id);
        gc->SetColor(1, 1, 1, 1);
        gc->DrawTexture(texture_, 0, 0, Width(), Height());
        // Restores the matrix, so that what is drawn after the compass is not turned with it.
        glPopMatrix();
    }

private:
    kaui::GraphicsContext::TextureInfo texture_;
};

kaui::View* buildCompass(const _xmlNode* node, kaui::View* parent) {
    kaui::View* view = new CompassView(textureAttribute(node, "src"));
    applyAttributes(node, view, parent);
    return view;
}

// ---- target ---------------------------------------------------------------------------------

bool (*gVehiclePosition)(double out[3]) = nullptr;

class TargetView;
// The target views alive: each takes its point's place on the screen before the interface draws.
std::vector<TargetView*> gTargets;

class TargetView : public kaui::View {
public:
    // The list holds plain pointers, so constructor and destructor must stay paired: a view that
    // is destroyed without leaving the list would be followed by jsUpdateTargets afterwards.
    TargetView() { gTargets.push_back(this); }
    ~TargetView() override { gTargets.erase(std::remove(gTargets.begin(), gTargets.end(), this), gTargets.end()); }

    // How far above the point the label's box begins; the callout's tip bridges this distance.
    float size = 100;
    // The point in world coordinates, in the same axes as the vehicle's position, since
    // jsTargetRange subtracts one from the other directly.
    double world[3] = {0, 0, 0};
    // The result of the last Update: x and y in the window, and a depth in the third element. Draw
    // treats a depth above 1 as a point behind the camera. A change to world does not show here
    // until Update runs again.
    double screen[3] = {0, 0, 0};
    kaui::GraphicsContext::TextureInfo target, arrow;

    // Projects the world position into window coordinates with the current camera.
    void Update() {
        // The projection takes the third axis with the opposite sign, so it is flipped in a copy;
        // world itself keeps its sign for the range.
        const double point[3] = {world[0], world[1], -world[2]};
        jsWorldToScreen(point, screen);
    }

    // What the layout's "label" attribute calls the point (empty: the range stands alone).
    std::string name;

    // The label: the point's name and the range to the player's vehicle in whole metres. The
    // view's id is the layout's own handle and never reaches the player.
    std::string Label() const {
        // The longest text fits: 80 characters of name, ": ", ten digits and " m" make 94, plus
        // the terminator. The precision in the format keeps this true for a longer name.
        char text[100];
        if (name.empty())
            std::snprintf(text, sizeof text, "%u m", jsTargetRange(world));
        else
            std::snprintf(text, sizeof text, "%.80s: %u m", name.c_str(), jsTargetRange(world));
        return text;
    }

    void Draw() override {
        kaui::GraphicsContext* gc = GetGraphicsContext();
        if (!gc) return;
        // It follows the camera and turns its arrow straight through GL.
        if (gc->fingerprinting) return gc->FoldUnknown();
        float tc[4], bg[4], border[4];
        GetTextColor(&tc[0], &tc[1], &tc[2], &tc[3]);
        GetBackgroundColor(&bg[0], &bg[1], &bg[2], &bg[3]);
        GetBorderColor(&border[0], &border[1], &border[2], &border[3]);
        // The label is drawn for a point ahead only. With the point behind, this block is skipped
        // and labelBox_ keeps its earlier corners, while the arrow below is still handled.
        const bool front = screen[2] <= 1;
        if (front) {
            const float sx = float(screen[0]), sy = float(screen[1]);
            gc->DisableTexture();
            gc->SetColor(tc[0], tc[1], tc[2], tc[3]);
            // From here the drawing's origin is the point itself, so the callout's tip is simply
            // (0, 0) and the box's corners are offsets from it.
            gc->Translate(sx, sy);
            const std::string label = Label();
            const unsigned font = gc->CurrentFont();
            const float fh = gc->FontHeight(font);
            const float w = gc->TextWidth(font, label.c_str());
            // The box's upper edge over the point: the size, one line of text and a margin of 4
            // below and above it. With size 100 and a font height of 12 the box reaches from 100
            // to 120.
            const float top = size + fh + 8;
            // The label's box stays inside the view (the window) however near its edge the point
            // lies: it slides sideways and down, the callout still pointing at the point.
            const float half = w / 2 + 4;
            // In a view 800 wide with half = 40, a point at 10 gives ox = 30 and a box from 0 to
            // 80; a point at 790 gives ox = -30 and a box from 720 to 800. The outer max lets the
            // left edge win when the box is wider than the view.
            float ox = std::max(half - sx, std::min(0.0f, Width() - half - sx));
            // In a view 600 high, a point at 550 with top = 120 gives -70, which puts the upper
            // edge at exactly 600. The offset is never positive here, so the box is not pushed up.
            float oy = std::min(0.0f, Height() - sy - top);
            // Runs after the clamping to the view, because it starts from the offsets found there
            // and changes them further.
            ClearOfCompasses(sx, sy, half, top, &ox, &oy);
            const float l = ox - half, r = ox + half, b = size + oy, t = top + oy;
            // Kept with the point's position added back, because l, b, r and t are relative to the
            // point while readers of LabelBox() expect corners in the view.
            labelBox_[0] = sx + l, labelBox_[1] = sy + b, labelBox_[2] = sx + r, labelBox_[3] = sy + t;
            // Five corners: down the box's left side, to the tip at the point, and up the right
            // side. The tip stays at the origin when the box slides, so only the callout's slant
            // changes.
            const float callout[10] = {l, t, l, b, 0, 0, r, b, r, t};
            gc->SetColor(bg[0], bg[1], bg[2], bg[3]);
            gc->FillPolygon(5, callout);
            // The text lies on a pale plate when the layout gives the label no background of its
            // own, so that it reads over the dark of a sight's mask as over the sky.
            if (bg[3] < 0.5f) {
                const float plate[8] = {l, b, r, b, r, t, l, t};
                gc->SetColor(1, 1, 1, 0.7f);
                gc->FillPolygon(4, plate);
            }
            gc->SetColor(border[0], border[1], border[2], border[3]);
            gc->DrawWideLines(5, callout, true, 3);
            const float box[8] = {l, b, r, b, r, t, l, t};
            gc->DrawWideLines(4, box, true, 4);
            gc->EnableTexture();
            gc->SetColor(tc[0], tc[1], tc[2], tc[3]);
            // The margin of 4 matches the 4 added to half and the 8 added to top, which centres
            // the text in its box.
            gc->Translate(l + 4, b + 4);
            gc->DrawText(font, label.c_str());
            // Both translations are undone by hand, the inner one first. The arrow below is placed
            // from the view's own origin and would be displaced by any remainder.
            gc->Translate(-(l + 4), -(b + 4));
            gc->Translate(-sx, -sy);
        }
        const float hw = Width() / 2, hh = Height() / 2;
        float dx, dy;
        if (screen[2] < 1) {
            dx = float(screen[0]) - hw;
            dy = float(screen[1]) - hh;
        } else {
            // For a point behind the camera the projected position comes out mirrored through the
            // centre, so the offset is negated to make the arrow point the way to turn.
            dx = hw - float(screen[0]);
            dy = hh - float(screen[1]);
        }
        // The arrow is left out only for a point ahead and within 100 of the view's centre: an
        // offset of (30, 40) is 50 away and shows none, (300, 400) is 500 away and does. A point
        // behind gets the arrow at any distance.
        if (!(screen[2] < 1 && mathFastSqrt(dx * dx + dy * dy) <= 100)) {
            glPushMatrix();
            glTranslatef(hw, hh, 0);
            // The angle is measured from straight up, hence dx before dy. A point straight above
            // gives 0, one to the right gives -90, a quarter turn clockwise.
            glRotatef(float(-std::atan2(dx, dy) * 180 / M_PI), 0, 0, 1);
            gc->SetColor(0.74f, 0.88f, 0.80f, 0.66f);
            gc->EnableTexture();
            gc->BindTexture(arrow.id);
            kaui::GLDrawQuad(kaui::Quad(-15, -15, 30, 30), &arrow.uv);
            // Takes back the arrow's tint, so that it does not colour what is drawn next.
            gc->SetColor(1, 1, 1, 1);
            glPopMatrix();
            arrowDrawn_ = true;
        } else {
            arrowDrawn_ = false;
        }
        gc->SetColor(1, 1, 1, 1);
    }

    // Moves the label's offset (ox, oy from the point at sx, sy; the box half wide and `top`
    // high over the point) clear of every compass shown beside the target: sideways to its left
    // or down below it, whichever is the shorter way and keeps the box in the view.
    void ClearOfCompasses(float sx, float sy, float half, float top, float* ox, float* oy) const {
        if (!Parent()) return;
        float originX = 0, originY = 0;
        // The view's own origin in the viewport. Compasses are converted to the same space and
        // then taken relative to this origin, so they compare directly with the label's corners.
        ConvertToViewport(&originX, &originY);
        constexpr float kGap = 4;
        for (int32_t i = 0; i < Parent()->CountChildren(); ++i) {
            const kaui::View* c = Parent()->ChildAt(i);
            if (!dynamic_cast<const CompassView*>(c) || !c->IsVisible()) continue;
            float cl = 0, cb = 0, cr = c->Width(), ct = c->Height();
            c->ConvertToViewport(&cl, &cb);
            c->ConvertToViewport(&cr, &ct);
            // Widens the compass by the gap on all four sides while making it relative to this
            // view; touching the widened edge counts as clear in the test below.
            cl -= originX + kGap, cr -= originX - kGap, cb -= originY + kGap, ct -= originY - kGap;
            // Computed inside the loop, so that each further compass is tested against the box as
            // already moved by the ones before it.
            const float l = sx + *ox - half, r = sx + *ox + half, b = sy + size + *oy, t = sy + top + *oy;
            if (r <= cl || l >= cr || t <= cb || b >= ct) continue;
            const float left = cl - r, down = cb - t;  // both below zero
            const bool leftFits = l + left >= 0, downFits = b + down >= 0;
            // If clearing to the left takes 44 and going down takes 30, the box goes down when
            // that keeps its lower edge at 0 or above; on a tie it goes left. When neither way
            // fits, the offsets stay as they are and the box overlaps.
            if (leftFits && (!downFits || -left <= -down))
                *ox += left;
            else if (downFits)
                *oy += down;
        }
    }

    bool ArrowDrawn() const { return arrowDrawn_; }
    const float* LabelBox() const { return labelBox_; }

private:
    bool arrowDrawn_ = false;
    // The label box's corners (left, bottom, right, top) at the last draw with the point ahead.
    float labelBox_[4] = {0, 0, 0, 0};
};

kaui::View* buildTarget(const _xmlNode* node, kaui::View* parent) {
    TargetView* view = new TargetView();
    view->target = textureAttribute(node, "tsrc");
    view->arrow = textureAttribute(node, "asrc");
    view->size = float(numberAttribute(node, "ts", 100));
    view->world[0] = numberAttribute(node, "tx", 0);
    view->world[1] = numberAttribute(node, "ty", 0);
    view->world[2] = numberAttribute(node, "tz", 0);
    kaui::LayoutAttribute(node, "label", &view->name);
    applyAttributes(node, view, parent);
    return view;
}

// ---- movie ----------------------------------------------------------------------------------

uint32_t frameTime() {
    kaui::MessageLoop* loop = uiGetMessageLoop();
    return loop ? loop->CurrentTime() : 0;
}

class MovieView : public kaui::View {
public:
    ~MovieView() override { delete movie_; }

    // Takes the movie (null: none) and resets the drawing rectangle.
    void SetMovie(MovieTexture* movie) {
        // The view owns its movie: the old one is deleted here and the last one in the destructor,
        // so a pointer passed in must not be kept or deleted by the caller.
        delete movie_;
        movie_ = movie;
        rect_[0] = rect_[1] = 0;
        // The size is copied, not followed: a view resized later keeps drawing into the old
        // rectangle until SetMovie is called again.
        rect_[2] = Width();
        rect_[3] = Height();
    }
    MovieTexture* Movie() const { return movie_; }

    void Draw() override {
        if (!movie_) return;
        // Advances the movie to the frame clock before drawing, so playback moves on only when the
        // view is drawn.
        movie_->Update(int(frameTime()));
        movie_->Draw(rect_[0], rect_[1], rect_[2], rect_[3]);
    }
    void Show() override {
        if (movie_) movie_->Idle();
        kaui::View::Show();
    }
    void Hide() override {
        if (movie_) movie_->Idle();
        kaui::View::Hide();
    }

private:
    MovieTexture* movie_ = nullptr;
    float rect_[4] = {0, 0, 0, 0};
};

// A movie of "movies/<name>.mov" under the data folder, or null when it does not open.
MovieTexture* openMovie(const std::string& name) {
    // The name must be a single file name within the movie folder, so separators of either kind
    // and ".." are refused, as is an empty name. The ".." test looks anywhere in the name: "a..b"
    // is refused too.
    if (name.empty() || name.find('/') != std::string::npos || name.find('\\') != std::string::npos ||
        name.find("..") != std::string::npos) {
        std::fprintf(stderr, "movie: refused name \"%.80s\"\n", name.c_str());
        return nullptr;
    }
    MovieTexture* movie = new MovieTexture();
    // On success the caller owns the movie; SetMovie takes it over.
    if (movie->Open(name.c_str())) return movie;
    delete movie;
    return nullptr;
}

kaui::View* buildMovie(const _xmlNode* node, kaui::View* parent) {
    MovieView* view = new MovieView();
    // Comes before SetMovie, which copies the view's width and height as they are at that moment.
    // If the movie does not open, the view stays without one and draws nothing.
    applyAttributes(node, view, parent);
    std::string name;
    if (kaui::LayoutAttribute(node, "src", &name)) view->SetMovie(openMovie(name));
    return view;
}

// ---- script classes ---------------------------------------------------------------------------


kaui::js::Class kTargetClass = {"target"};
// The order matters: the range checks take kTargetTex as the first id and kTz as the last, and
// kTx, kTy and kTz must be consecutive because id - kTx is the index into world. With kTx = 103,
// kTy = 104 gives index 1.
enum { kTargetTex = 100, kArrowTex, kTargetSize, kTx, kTy, kTz };
const kaui::js::PropertySpec kTargetProps[] = {
    {"targettex", kTargetTex, kRW}, {"arrowtex", kArrowTex, kRW}, {"targetsize", kTargetSize, kRW},
    {"tx", kTx, kRW},               {"ty", kTy, kRW},             {"tz", kTz, kRW},
    {nullptr, 0, 0},
};

class jsTargetView : public kaui::DOM::ElementDOM {
public:
    jsTargetView(kaui::View* view, kaui::DOM::ElementDOM* document)
        : kaui::DOM::ElementDOM(view, document, &kTargetClass) {}

    // Null when the element's view is not a TargetView, so the callers test the result before
    // using it.
    TargetView* Target() const { return dynamic_cast<TargetView*>(GetView()); }

    bool GetProperty(int id, jsval* vp) override {
        TargetView* t = Target();
        if (id < kTargetTex || id > kTz) return kaui::DOM::ElementDOM::GetProperty(id, vp);
        if (id == kTargetTex) *vp = targetTex_.get();
        else if (id == kArrowTex) *vp = arrowTex_.get();
        else if (id == kTargetSize) *vp = size_.get();
        else if (t) *vp = kaui::js::NumberValue(t->world[id - kTx]);
        return true;
    }

    bool SetProperty(int id, jsval* vp) override {
        TargetView* t = Target();
        if (id < kTargetTex || id > kTz) return kaui::DOM::ElementDOM::SetProperty(id, vp);
        double d = 0;
        switch (id) {
        case kTargetTex:
            targetTex_.set(*vp);
            if (t) t->target = uiAtlasTexture(kaui::js::ToUTF8(*vp).c_str(), false);
            break;
        case kArrowTex:
            arrowTex_.set(*vp);
            if (t) t->arrow = uiAtlasTexture(kaui::js::ToUTF8(*vp).c_str(), false);
            break;
        case kTargetSize:
            size_.set(*vp);
            // The script value is stored in any case, but the view's size changes only when the
            // value converts to a number.
            if (t && kaui::js::ToNumber(*vp, &d)) t->size = float(d);
            break;
        default:
            // Moves the point for the range at once; its place on the screen follows at the next
            // Update, from the script's update() or from jsUpdateTargets.
            if (t && kaui::js::ToNumber(*vp, &d)) t->world[id - kTx] = d;
            break;
        }
        return true;
    }

private:
    // The values as the script assigned them, held in roots because this object keeps them between
    // calls.
    kaui::js::jsval_root targetTex_, arrowTex_, size_;
};

// update(): recomputes the target's screen position; false for another element.
bool nTargetUpdate(Args& a) {
    jsTargetView* e = a.This<jsTargetView>();
    TargetView* t = e ? e->Target() : nullptr;
    if (t) t->Update();
    // A wrong element is reported through the result and the call itself still succeeds, unlike
    // the movie functions, which return false for it.
    a.SetResult(kaui::js::BoolValue(t != nullptr));
    return true;
}
const kaui::js::FunctionSpec kTargetFunctions[] = {{"update", nTargetUpdate, 0, 0},
                                                   {nullptr, nullptr, 0, 0}};

kaui::js::Class kMovieClass = {"movie"};
const kaui::js::PropertySpec kMovieProps[] = {{"playing", 0, kRO}, {nullptr, 0, 0}};

// The movie element's object answers only `playing` itself; the standard element properties are
// served as for every element.
class jsMovieView : public kaui::DOM::ElementDOM {
public:
    jsMovieView(kaui::View* view, kaui::DOM::ElementDOM* document)
        : kaui::DOM::ElementDOM(view, document, &kMovieClass) {}

    MovieView* Movie() const { return dynamic_cast<MovieView*>(GetView()); }

    bool GetProperty(int id, jsval* vp) override {
        // Id 0 is `playing`, the only entry in kMovieProps; it is false when the view has no
        // movie.
        if (id != 0) return kaui::DOM::ElementDOM::GetProperty(id, vp);
        MovieView* m = Movie();
        *vp = kaui::js::BoolValue(m && m->Movie() && m->Movie()->IsPlaying());
        return true;
    }
    bool SetProperty(int id, jsval* vp) override {
        // A write to `playing` is accepted and ignored; playback is changed through play().
        return id == 0 ? true : kaui::DOM::ElementDOM::SetProperty(id, vp);
    }
};

MovieView* movieOf(Args& a) {
    jsMovieView* e = a.This<jsMovieView>();
    return e ? e->Movie() : nullptr;
}

// play(): pauses a playing movie, else plays it from the frame clock's time.
bool nMoviePlay(Args& a) {
    MovieView* m = movieOf(a);
    if (!m) return false;
    a.SetResult(kaui::js::UndefinedValue());
    if (MovieTexture* movie = m->Movie()) {
        if (movie->IsPlaying()) movie->Stop();
        else movie->Play(int(frameTime()));
    }
    return true;
}

bool nMovieRewind(Args& a) {
    MovieView* m = movieOf(a);
    if (!m) return false;
    a.SetResult(kaui::js::UndefinedValue());
    if (m->Movie()) m->Movie()->Rewind();
    return true;
}

// load(name): replaces the movie when the new one opens.
bool nMovieLoad(Args& a) {
    MovieView* m = movieOf(a);
    if (!m || a.Count() < 1) return false;
    MovieTexture* movie = openMovie(kaui::js::ToUTF8(a.Arg(0)));
    // A failed open leaves the current movie in place, and the script sees false.
    if (movie) m->SetMovie(movie);
    a.SetResult(kaui::js::BoolValue(movie != nullptr));
    return true;
}

const kaui::js::FunctionSpec kMovieFunctions[] = {
    {"play", nMoviePlay, 0, 0},
    {"rewind", nMovieRewind, 0, 0},
    {"load", nMovieLoad, 1, 0},
    {nullptr, nullptr, 0, 0},
};

template <class Element, class ViewType>
kaui::DOM::ElementDOM* makeElement(const kaui::js::PropertySpec* props,
                                   const kaui::js::FunctionSpec* functions, kaui::View* view,
                                   kaui::DOM::ElementDOM* document) {
    // Tested before anything is created, so an element object of this kind is never tied to a view
    // of another type; null tells the caller that none was made.
    if (!dynamic_cast<ViewType*>(view)) return nullptr;
    Element* e = new Element(view, document);
    e->DefineProperties(props);
    e->DefineFunctions(functions);
    return e;
}

kaui::DOM::ElementDOM* targetFactory(const char*, kaui::View* view, kaui::DOM::ElementDOM* doc) {
    return makeElement<jsTargetView, TargetView>(kTargetProps, kTargetFunctions, view, doc);
}
kaui::DOM::ElementDOM* movieFactory(const char*, kaui::View* view, kaui::DOM::ElementDOM* doc) {
    return makeElement<jsMovieView, MovieView>(kMovieProps, kMovieFunctions, view, doc);
}

}  // namespace

double jsCompassAngle() {
    // Looks only at the first two components of the camera's z axis, so its tilt does not matter.
    // An axis of (0, 1) gives 0 and (1, 0) gives -90.
    return -std::atan2(frustum.zAxis[0], frustum.zAxis[1]) * 180 / M_PI;
}

void jsTargetSetVehicleSource(bool (*source)(double out[3])) { gVehiclePosition = source; }

unsigned jsTargetRange(const double world[3]) {
    double vehicle[3];
    // Without a source, or when the source has no position to give, the range is 0, the same as
    // for a target at the vehicle's own place.
    if (!gVehiclePosition || !gVehiclePosition(vehicle)) return 0;
    const double dx = world[0] - vehicle[0], dy = world[1] - vehicle[1], dz = world[2] - vehicle[2];
    double d = std::sqrt(dx * dx + dy * dy + dz * dz);
    // Written as a negation so that it also catches NaN, for which each comparison is false. With
    // the upper limit below, the conversion to unsigned stays in range; it drops the fraction, so
    // 99.9 becomes 99.
    if (!(d >= 0)) d = 0;
    if (d > 4294967295.0) d = 4294967295.0;
    return unsigned(d);
}

void jsUpdateTargets() {
    // Goes through each living target, shown or not, since the list is filled by the constructor.
    // It must run after the camera is set and before drawing, because Draw uses the stored
    // position.
    for (TargetView* t : gTargets) t->Update();
}

std::string jsTargetLabel(kaui::View* view) {
    TargetView* t = dynamic_cast<TargetView*>(view);
    return t ? t->Label() : std::string();
}

bool jsTargetArrowDrawn(kaui::View* view) {
    TargetView* t = dynamic_cast<TargetView*>(view);
    return t && t->ArrowDrawn();
}

bool jsTargetLabelBox(kaui::View* view, float box[4]) {
    TargetView* t = dynamic_cast<TargetView*>(view);
    if (!t) return false;
    // Copies the corners of the last label drawn; they are all 0 until a first draw with the point
    // ahead.
    std::copy(t->LabelBox(), t->LabelBox() + 4, box);
    return true;
}

int jsIconIndex(kaui::View* view) {
    SheetIconView* icon = dynamic_cast<SheetIconView*>(view);
    // -1 stands for a view that is not a sheet icon.
    return icon ? icon->Index() : -1;
}

// The first group ties layout tags to the functions that build views, the second ties script class
// names to the factories that wrap such views. Only "movie" and "target" have script members of
// their own.
void jsRegisterGameElements() {
    kaui::RegisterElement("rankicon", buildRankIcon);
    kaui::RegisterElement("compass", buildCompass);
    kaui::RegisterElement("movie", buildMovie);
    kaui::RegisterElement("mapkeyicon", buildMapKeyIcon);
    kaui::RegisterElement("target", buildTarget);
    kaui::DOM::RegisterElementClass("movie", movieFactory);
    kaui::DOM::RegisterElementClass("target", targetFactory);
}

void jsFreeElementSheets() {
    drawIconFree(gMapKeySheet);
    // Cleared so that sheet() loads the sheet again for the next "mapkeyicon" instead of handing
    // out the freed pointer.
    gMapKeySheet = nullptr;
}
