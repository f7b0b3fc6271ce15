// The three developer tuning panels' views (light, cloud, water): captions, sliders, radio buttons
// and buttons of the toolkit on the game interface's root view. The values they edit live in the
// sky, cloud and water modules; the logs are read and written by those modules' panel logic.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "kaui/src/ChoiceControls.h"
#include "kaui/src/Control.h"
#include "kaui/src/Slider.h"
#include "kaui/src/Viewport.h"
#include "ogl/pi.h"
#include "rn/rn.h"
#include "sky/sky.h"
#include "ui/skypanels.h"
#include "ui/ui.h"

namespace {

typedef void (*PanelCallback)(int value);

// fmt must hold exactly one conversion for a double; a result longer than 63 characters is cut.
std::string format(const char* fmt, double v) {
  char text[64];
  snprintf(text, sizeof text, fmt, v);
  return text;
}

class PanelViews;

// A panel's view that tells its panel when something else (a screen change clearing the root)
// deletes it, so the panel never touches a deleted view.
class TrackedView {
 public:
  // Null means no panel wants to hear of the deletion; the destructor then reports nothing.
  PanelViews* owner = nullptr;
};
// Declared ahead because Tracked's destructor needs it before PanelViews and PanelSlider are
// defined.
void forgetView(PanelViews* owner, kaui::View* view);

template <class Base>
class Tracked : public Base, public TrackedView {
 public:
  using Base::Base;
  // Runs whoever deletes the view, and before the Base part is destroyed, so the pointer handed on
  // can still be compared with the panel's list.
  ~Tracked() override {
    if (owner) forgetView(owner, this);
  }
};

// The views one panel added to the root, removed and deleted together.
class PanelViews {
 public:
  explicit PanelViews(kaui::View* root) : root_(root) {}
  // The list is moved out and each view's owner cleared before its deletion, so no destructor
  // calls back into a panel that is itself being destroyed. Views go in reverse order of adding,
  // each taken off the root before it is deleted.
  virtual ~PanelViews() {
    std::vector<kaui::View*> views;
    views.swap(views_);
    for (auto it = views.rbegin(); it != views.rend(); ++it) {
      if (auto* t = dynamic_cast<TrackedView*>(*it)) t->owner = nullptr;
      if (root_) root_->RemoveChild(*it);
      delete *it;
    }
  }
  // Drops the pointer without deleting the view, which is already being destroyed. The loop must
  // stop after the erase, as that invalidates its iterator.
  void Forget(kaui::View* view) {
    for (auto it = views_.begin(); it != views_.end(); ++it)
      if (*it == view) {
        views_.erase(it);
        break;
      }
  }
  kaui::View* Root() const { return root_; }
  const std::vector<kaui::View*>& Views() const { return views_; }
  int Count() const { return int(views_.size()); }
  // Takes over a view made with new; T must derive from TrackedView as well as from a toolkit
  // view. With a null root the view is still recorded and deleted with the panel, but has no
  // parent.
  template <class T>
  T* Add(T* view, float x, float y, float w, float h) {
    static_cast<TrackedView*>(view)->owner = this;
    view->ResizeTo(w, h);
    view->MoveTo(x, y);
    view->Show();  // views start hidden
    if (root_) root_->AddChild(view);
    views_.push_back(view);
    return view;
  }
  kaui::Caption* Caption(const std::string& text, float x, float y, float w, float h, const float text4[4],
                         const float back4[4]) {
    auto* c = Add(new Tracked<kaui::Caption>, x, y, w, h);
    c->SetTextColor(text4[0], text4[1], text4[2], text4[3]);
    c->SetBackgroundColor(back4[0], back4[1], back4[2], back4[3]);
    c->SetValue(kaui::Scalar(text.c_str()));
    return c;
  }

 private:
  kaui::View* root_;
  std::vector<kaui::View*> views_;
};

const float kYellow[4] = {1, 1, 0, 1};
const float kWhite[4] = {1, 1, 1, 1};
const float kClear[4] = {0, 0, 0, 0};

// A button or radio button that calls its function with its value when released.
template <class Base>
class Callback : public Tracked<Base> {
 public:
  Callback(PanelCallback fn, int value) : fn_(fn), value_(value) {}
  // The function runs before the toolkit's own handling of the release, which still uses this
  // object, so a callback must not delete the button or close its panel.
  bool MouseUp(float x, float y, int button) override {
    if (fn_) fn_(value_);
    return Tracked<Base>::MouseUp(x, y, button);
  }

 private:
  PanelCallback fn_;
  int value_;
};
typedef Callback<kaui::Button> CallbackButton;
typedef Callback<kaui::RadioButton> CallbackRadio;

// A slider telling its owner about a value change (drag) and about its release.
class PanelSlider : public Tracked<kaui::Slider> {
 public:
  PanelSlider() : Tracked<kaui::Slider>(kHorizontal) {}
  // Called while the thumb is dragged and once more on release, so an override must bear being
  // given the same value twice.
  virtual void Changed(float value) {}
  virtual void Released(float value) {}
  bool MouseDragged(float x, float y, int button, bool dragStart) override {
    const bool taken = Tracked<kaui::Slider>::MouseDragged(x, y, button, dragStart);
    // The toolkit moves the thumb first, so the value read here is the new one.
    if (IsThumbGrabbed()) Changed(GetValue().AsFloat());
    return taken;
  }
  bool MouseDown(float x, float y, int button) override {
    // A press on a disabled slider is not remembered, so its release reports nothing.
    down_ = Enabled();
    return Tracked<kaui::Slider>::MouseDown(x, y, button);
  }
  bool MouseUp(float x, float y, int button) override {
    const bool wasDown = down_;
    down_ = false;
    const bool taken = Tracked<kaui::Slider>::MouseUp(x, y, button);
    // Reporting only after a press seen by this slider keeps out stray releases. Changed comes
    // first, so that a click without a drag updates the caption too, and then Released.
    if (wasDown) {
      Changed(GetValue().AsFloat());
      Released(GetValue().AsFloat());
    }
    return taken;
  }
  // Belongs to the panel like any other view. forgetView sets it to null when the caption is
  // deleted first, so it has to be tested before use.
  kaui::Caption* caption = nullptr;

 private:
  bool down_ = false;
};

// Clears slider captions that point to the dying view, then drops it from the list. If the view is
// itself a slider it is still listed here, but its PanelSlider part is already gone and the cast
// gives null.
void forgetView(PanelViews* owner, kaui::View* view) {
  for (kaui::View* v : owner->Views())
    if (auto* slider = dynamic_cast<PanelSlider*>(v))
      if (slider->caption == view) slider->caption = nullptr;
  owner->Forget(view);
}

kaui::View* g_rootOverride = nullptr;
// A panel keeps the root it got when it was built, so a changed override affects only panels
// opened later.
kaui::View* panelRoot() { return g_rootOverride ? g_rootOverride : uiGetViewport(); }

// ---- light panel ------------------------------------------------------------------------------

class LightSlider : public PanelSlider {
 public:
  // The kind selects what a drag changes: 0 a colour component, 2 and 3 the fog densities, 4 and 5
  // the near and far fog distances. The index matters only for kind 0. The scale turns the
  // slider's position into the value shown: position 0.25 at scale 10000 is 2500.
  LightSlider(int kind, int index, float scale) : kind_(kind), index_(index), scale_(scale) {}
  void Changed(float t) override {
    const float v = t * scale_;
    if (kind_ == 2 || kind_ == 3) return;  // the densities are only shown
    if (caption) caption->SetValue(kaui::Scalar(format("%f", v).c_str()));
    if (kind_ == 0) {
      // The colour takes the bare position t, while the caption shows the scaled value v.
      lighttoolSetColour(index_, t);  // writes sky set 0 and re-applies the set
      return;
    }
    if (kind_ == 4) rnSetFogNear(v);
    if (kind_ == 5) rnSetFogFar(v);
    trnSetFog(trnSkyGetSetIndex(), trnSkyGetFogOption(), 1);
  }
  int Kind() const { return kind_; }
  int Index() const { return index_; }
  float Scale() const { return scale_; }

 private:
  int kind_, index_;
  float scale_;
};

struct LightPanel : PanelViews {
  using PanelViews::PanelViews;
  std::vector<LightSlider*> colourSliders;
};
// Null while the panel is closed; the pointer is the only record of its being open.
LightPanel* g_light = nullptr;

void lightFogMode(int mode) { piSetRenderState(35, uint32_t(mode)); }
void lightSave(int) { lighttoolSave("."); }

// start is in real units and is divided by the scale to get a position, the reverse of Changed;
// max is already a position. A fog distance of 2500 at scale 10000 puts the thumb at 0.25. A zero
// scale puts it at 0 rather than dividing by it.
LightSlider* lightSlider(LightPanel* p, int kind, int index, float scale, float x, float y, float start, float max) {
  auto* s = p->Add(new LightSlider(kind, index, scale), x, y, 100, 16);
  s->SetMinimum(0.0f);
  s->SetMaximum(max);
  s->SetValue(kaui::Scalar(scale != 0.0f ? start / scale : 0.0f));
  s->caption = p->Caption(format("%f", start), x + 100, y, 32, 16, kWhite, kClear);
  return s;
}

void buildLightPanel(LightPanel* p) {
  const float H = float(piGetScreenHeight());
  for (const LightToolGroup& g : lighttoolGroups) {
    p->Caption(g.label, float(g.x), H - float(g.labelOffset), 120, 16, kYellow, kClear);
    for (int c = 0; c < 3; ++c) {
      // Each group covers three consecutive colour components from firstFloat on, with one slider
      // each, 32 apart: a labelOffset of 64 puts them at H - 96, H - 128 and H - 160.
      const int i = g.firstFloat + c;
      const float y = H - float(g.labelOffset + 32 * (c + 1));
      p->colourSliders.push_back(lightSlider(p, 0, i, g.scale, float(g.x), y, trnSkyGetColorComponent(i), 1.0f));
    }
  }
  const float x = 632;
  static const int modes[3] = {9729, 2048, 2049};
  static const char* const names[3] = {"LINEAR", "EXP", "EXP2"};
  for (int k = 0; k < 3; ++k) {
    auto* r = p->Add(new CallbackRadio(lightFogMode, modes[k]), x + 32.0f * float(k), H - 64, 16, 16);
    r->SetLabel(kaui::Scalar(names[k]));
  }
  float start = 0, end = 0;
  trnSkyGetFogDensities(&start, &end);
  p->Caption("FOG START DENSITY", x, H - 96, 120, 16, kYellow, kClear);
  lightSlider(p, 2, -1, 0.05f, x, H - 120, start, 0.0005f);
  p->Caption("FOG END DENSITY", x, H - 152, 120, 16, kYellow, kClear);
  lightSlider(p, 3, -1, 0.05f, x, H - 176, end, 0.0005f);
  p->Caption("FOG START", x, H - 224, 120, 16, kYellow, kClear);
  lightSlider(p, 4, -1, 10000.0f, x, H - 256, rnGetFogNear(), 1.0f);
  p->Caption("FOG END", x, H - 288, 120, 16, kYellow, kClear);
  lightSlider(p, 5, -1, 10000.0f, x, H - 320, rnGetFogFar(), 1.0f);
  auto* save = p->Add(new CallbackButton(lightSave, 0), 256, H - 32, 64, 32);
  save->SetLabel(kaui::Scalar("SAVE"));
}

// ---- cloud panel ------------------------------------------------------------------------------

class CloudSlider : public PanelSlider {
 public:
  explicit CloudSlider(int kind) : kind_(kind) {}
  // Dragging updates only the caption; the cloud field is written once, on release. Both cut the
  // fraction off, so 12.7 is shown and stored as 12.
  void Changed(float v) override {
    if (caption) caption->SetValue(kaui::Scalar(format("%.0f", double(int(v))).c_str()));
  }
  void Released(float v) override { cloudtoolSetField(kind_, int(v)); }
  // Sets the thumb and the caption from the cloud module without writing the field back.
  void Reload() {
    const int v = cloudtoolGetField(kind_);
    SetValue(kaui::Scalar(float(v)));
    if (caption) caption->SetValue(kaui::Scalar(format("%.0f", double(v)).c_str()));
  }

 private:
  int kind_;
};

struct CloudPanel : PanelViews {
  using PanelViews::PanelViews;
  std::vector<CloudSlider*> sliders;
  kaui::Button* seed = nullptr;
};
CloudPanel* g_cloud = nullptr;

const float kGreen[4] = {0, 1, 0, 1};
const float kCloudBack[4] = {1, 0, 0.3f, 0.3f};

void cloudLayer(int layer) {
  // The layer is switched before the reload, because the sliders read their fields by kind alone
  // and name no layer.
  cloudsSetActiveLayer(layer);
  if (g_cloud)
    for (CloudSlider* s : g_cloud->sliders) s->Reload();
}
void cloudSeed(int) {
  const int seed = cloudtoolNewSeed();
  if (g_cloud && g_cloud->seed) g_cloud->seed->SetLabel(kaui::Scalar(format("%.0f", double(seed)).c_str()));
}
void cloudSave(int) { cloudtoolSave("."); }

void buildCloudPanel(CloudPanel* p) {
  const float W = float(piGetScreenWidth()), H = float(piGetScreenHeight()), y0 = H - 32;
  const tagTERRAINCLOUD* set = trnGetCloudSet(0);
  p->seed = p->Add(new CallbackButton(cloudSeed, 0), W - 128, y0, 32, 32);
  p->seed->SetLabel(kaui::Scalar(format("%.0f", double(set ? set->seed : 0)).c_str()));
  p->Add(new CallbackButton(cloudSave, 0), W - 192, y0, 32, 32)->SetLabel(kaui::Scalar("SAVE"));
  // Needs seven entries in cloudtoolKinds, in the order of the kinds that cloudtoolGetField and
  // cloudtoolSetField take.
  for (int kind = 0; kind < 7; ++kind) {
    const float y = y0 - 16 - 48.0f * float(kind);
    auto* s = p->Add(new CloudSlider(kind), 50, y, 400, 16);
    s->SetMinimum(0.0f);
    s->SetMaximum(float(cloudtoolKinds[kind].max));
    p->Caption(cloudtoolKinds[kind].label, 50, y + 16, 50, 14, kGreen, kCloudBack);
    // Created empty; Reload fills it, so it must be attached before that call.
    s->caption = p->Caption("", 50 + 400 + 2, y - 2, 50, 14, kGreen, kCloudBack);
    s->Reload();
    p->sliders.push_back(s);
  }
  static const char* const layers[3] = {"LAYER 1", "LAYER 2", "LAYER 3"};
  for (int k = 0; k < 3; ++k) {
    const float y = y0 - 64 - 32.0f * float(k);
    auto* r = p->Add(new CallbackRadio(cloudLayer, k), 550, y, 16, 16);
    // Marks the layer that is already active, the one whose fields the sliders have just loaded.
    if (k == cloudsGetActiveLayer()) r->SetValue(kaui::Scalar(true));
    p->Caption(layers[k], 570, y, 50, 14, kGreen, kCloudBack);
  }
}

// ---- water panel ------------------------------------------------------------------------------

class WaterSlider : public PanelSlider {
 public:
  WaterSlider(int index, int component) : index_(index), component_(component) {}
  void Changed(float v) override {
    if (!waterToolSlider(index_, component_, v)) return;  // outside the range: nothing happens
    if (caption) caption->SetValue(kaui::Scalar(format("%f", v).c_str()));
  }

 private:
  int index_, component_;
};

PanelViews* g_water = nullptr;

void waterSave(int) { waterToolSave("."); }

// Gives one component in the slider's units. Index 7 is a vector, 0 when there is none; from 9 on
// it is a packed colour with component 0 in the lowest byte. Of 0xFF8040, component 1 is 0x80, or
// 128 / 255, about 0.502. The other indices are single numbers and ignore the component.
float waterValue(int index, int component) {
  if (index == 7) {
    const float* v = trnWaterGetVectorParam(7);
    return v ? v[component] : 0.0f;
  }
  if (index >= 9) return float((trnWaterGetColorParam(index) >> (8 * component)) & 0xFF) / 255.0f;
  return trnWaterGetParam(index);
}

void buildWaterPanel(PanelViews* p) {
  const float W = float(piGetScreenWidth()), H = float(piGetScreenHeight());
  // The offsets count down from the screen height. components is the number of sliders under the
  // label, and must fit what waterValue returns for that index.
  struct Row {
    const char* label;
    float x, labelOffset, sliderOffset, lo, hi;
    int index, components;
  };
  // The rows stand in screen order, not in index order: the deep colour is 10 and the shallow one
  // 9.
  static const Row rows[] = {
      {"HDR MULTIPLIER", 64, 64, 90, 0, 100, 0, 1},       {"FRESNEL BIAS", 64, 128, 154, 0, 1, 1, 1},
      {"FRESNEL SCALE", 64, 196, 222, 0, 1, 2, 1},        {"FRESNEL POWER", 64, 260, 286, 0, 10, 3, 1},
      {"BUMP SCALE", 64, 324, 350, 0, 2, 4, 1},           {"WATER AMOUNT", 64, 388, 414, 0, 2, 5, 1},
      {"REFLECTION AMOUNT", 64, 452, 478, 0, 2, 6, 1},    {"BUMP SPEED", 224, 64, 90, -1, 1, 7, 2},
      {"TEXTURE SCALE", 224, 160, 186, 0, 50, 8, 1},      {"DEEP COLOR", 384, 64, 90, 0, 1, 10, 3},
      {"SHALLOW COLOR", 384, 204, 230, 0, 1, 9, 3},       {"REFLECTION COLOR", 384, 344, 370, 0, 1, 11, 3}};
  static const float channelText[3][4] = {{1, 0, 0, 1}, {0, 1, 0, 1}, {0, 0, 1, 1}};
  for (const Row& r : rows) {
    p->Caption(r.label, r.x, H - r.labelOffset, 120, 16, kYellow, kClear);
    for (int c = 0; c < r.components; ++c) {
      const float y = H - r.sliderOffset - 32.0f * float(c);
      auto* s = p->Add(new WaterSlider(r.index, c), r.x, y, 100, 16);
      s->SetMinimum(r.lo);
      s->SetMaximum(r.hi);
      const float v = waterValue(r.index, c);
      s->SetValue(kaui::Scalar(v));
      // Three components mean a colour, whose captions are tinted red, green and blue by channel.
      s->caption = p->Caption(format("%3f", v), r.x + 100, y, 64, 16, r.components == 3 ? channelText[c] : kWhite,
                              kClear);
    }
  }
  p->Add(new CallbackButton(waterSave, 0), W / 2 - 32, H - 32, 64, 32)->SetLabel(kaui::Scalar("SAVE"));
}

}  // namespace

// Non-zero reloads the colour sliders of an open panel and does not open or close it; zero closes
// an open panel or opens a closed one.
void lighttoolToggle(int refresh) {
  if (refresh) {
    if (g_light == nullptr) return;
    int i = 0;
    // Slider n is given component n, counted by i and not taken from the slider's own index, so
    // the groups must cover the components in order from 0.
    for (LightSlider* s : g_light->colourSliders) {
      const float v = trnSkyGetColorComponent(i++);
      s->SetValue(kaui::Scalar(s->Scale() != 0.0f ? v / s->Scale() : 0.0f));
      if (s->caption) s->caption->SetValue(kaui::Scalar(format("%f", v).c_str()));
    }
    return;
  }
  if (g_light != nullptr) {
    delete g_light;
    g_light = nullptr;
    return;
  }
  // The log is read before the panel is built, so that the sliders start from the values it
  // brought in.
  lighttoolReadLog("lightlog.xml");
  trnSetFog(trnSkyGetSetIndex(), trnSkyGetFogOption(), 1);
  g_light = new LightPanel(panelRoot());
  buildLightPanel(g_light);
}

void cloudtoolToggle(int open) {
  // Closes in either case, so a call to open while open reads the log again and builds a new
  // panel. Only the low byte of the argument counts: 256 closes.
  delete g_cloud;
  g_cloud = nullptr;
  if ((open & 0xFF) == 0) return;
  cloudtoolReadLog("cloudlog.xml");
  g_cloud = new CloudPanel(panelRoot());
  buildCloudPanel(g_cloud);
}

void waterToolToggle() {
  if (g_water != nullptr) {
    delete g_water;
    g_water = nullptr;
    return;
  }
  waterToolReadLog("waterlog.txt");
  g_water = new PanelViews(panelRoot());
  buildWaterPanel(g_water);
}

// Returns -1 for a closed panel, which differs from 0 for an open one that has lost all its views.
// Any panel number but 0 and 1 means water.
int skyPanelViewCount(int panel) {
  const PanelViews* p = panel == 0 ? static_cast<PanelViews*>(g_light)
                        : panel == 1 ? static_cast<PanelViews*>(g_cloud)
                                     : g_water;
  return p ? p->Count() : -1;
}

// Null goes back to the interface's viewport. The view is not owned here.
void skyPanelSetRoot(kaui::View* root) { g_rootOverride = root; }

void skyPanelsFromEnvironment() {
  // Read once, on the first call; later changes of the variable have no effect. The names are
  // searched as substrings, so "light,water" opens two panels.
  static const char* names = getenv("QX3_TUNING_PANELS");
  static int built[3] = {0, 0, 0};
  if (names == nullptr || panelRoot() == nullptr) return;
  // A screen change may have cleared the root: a panel that lost views is built again.
  bool changed = false;
  const bool wanted[3] = {strstr(names, "light") != nullptr, strstr(names, "cloud") != nullptr,
                          strstr(names, "water") != nullptr};
  for (int k = 0; k < 3; ++k) {
    // A panel with as many views as when it was last built is left alone. A closed one counts -1,
    // so it is built on the first call, and again after being closed by hand.
    if (!wanted[k] || skyPanelViewCount(k) == built[k]) continue;
    if (k == 0) {
      // An open panel that lost views needs two toggles, one to close and one to open;
      // cloudtoolToggle(1) does both in one call.
      if (skyPanelViewCount(0) >= 0) lighttoolToggle(0);
      lighttoolToggle(0);
    } else if (k == 1) {
      cloudtoolToggle(1);
    } else {
      if (skyPanelViewCount(2) >= 0) waterToolToggle();
      waterToolToggle();
    }
    built[k] = skyPanelViewCount(k);
    changed = true;
  }
  if (changed)
    printf("[Sky] tuning panels open: light %d, cloud %d, water %d views\n", skyPanelViewCount(0),
           skyPanelViewCount(1), skyPanelViewCount(2));
}
