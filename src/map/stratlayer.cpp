// The strategic layer: symbols for the control points and bridges of the visible supercells,
// refreshed by 'CPup' messages, with selection reported as 'CPtg'; and the map's message filter.
#include "map/stratlayer.h"

#include <GL/gl.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "app/gameloop.h"
#include "client/GameClient.h"
#include "client/chat.h"
#include "client/strtservice.h"
#include "kaui/src/Message.h"

namespace {

constexpr uint32_t kCPup = kaui::FourCC("CPup");
constexpr uint32_t kCPtg = kaui::FourCC("CPtg");
constexpr uint32_t kRequestLifetimeMs = 5000;

const char* const kFilterNames[] = {
    "showsmallcps",  "showlargecps",   "showews",       "showfront",      "showrear",
    "showairfields", "showports",      "showobjectives", "showbrigades",  "showdeployments",
    "showorders",    "showmydivision", "showcps",       "showcivilian",   "showarmy",
    "showairforce",  "shownavy",       "showdepots",    "showbridges",    "shownames",
    "showcpnames",   "showfacnames",   "showicons",     "showflags",      "showclutter",
};

bool parseBool(const char* value) {
  return !(value && (std::strcmp(value, "false") == 0 || std::strcmp(value, "no") == 0 ||
                     std::strcmp(value, "0") == 0));
}

int sideOfCountry(int country) { return country == 4 ? 2 : 1; }

DorvObjectId keyId(int sx, int sy, int id) {
  DorvObjectId key;
  key.x = int16_t(sx * 16);
  key.y = int16_t(sy * 16);
  key.id = uint16_t(id);
  return key;
}

const MapStratSource kDatabase = {StratDB::Find, StratDB::GetSupercellCPs};
const MapStratSource* strat = &kDatabase;

}  // namespace

void mapSetStratSource(const MapStratSource* source) { strat = source ? source : &kDatabase; }

uint64_t mapStratKey(int sx, int sy, uint16_t id) {
  return uint64_t(uint16_t(sx * 16)) << 32 | uint64_t(uint16_t(sy * 16)) << 16 | id;
}

// ---- symbols ------------------------------------------------------------------------------------------

StratMapObject::StratMapObject(CPRenderer* renderer, const StratDB::StratObject& object, uint32_t)
    : renderer_(renderer) {
  icon_.texture = -2;  // not resolved yet
  visible_ = true;
  selectable_ = true;
  refreshes_ = 1;
  StratMapObject::Apply(object);
}

void StratMapObject::Apply(const StratDB::StratObject& object) {
  object_ = MapStratView(object);
  name_ = object.name ? object.name : "";
  object_.name = name_.c_str();
  ownerSide_ = sideOfCountry(object.country);
  objectiveState_ = 0;
  if (icon_.texture == -2 && renderer_)
    icon_ = renderer_->Resolve(object_, selected_);
}

void CPMapObject::Apply(const StratDB::StratObject& object) {
  StratMapObject::Apply(object);
  const uint32_t f = object.stratFlags;
  const int playerCountry = renderer_ ? renderer_->PlayerCountry() : 0;
  const int playerSide = playerCountry == 0 ? 0 : sideOfCountry(playerCountry);
  // The player's objective here: side 1 reads 0x40000 / 0x80000, side 2 0x100000 / 0x200000.
  const uint32_t attack = playerSide == 2 ? 0x100000 : 0x40000;
  objectiveState_ = playerSide == 0 ? 0 : (f & attack) ? 1 : (f & (attack << 1)) ? 2 : 0;
  status_.clear();
  contested_ = false;
  if (object.type == 5)
    return;
  if (renderer_)
    icon_ = renderer_->CountryFlag(object.country);  // the owner's flag
  contested_ = (f & 0x2) != 0;
  // Deep-water ports need the control point's facilities, which the layer does not read: the
  // port flag shows for the 0x1000 bit alone.
  if ((f & 0x1004) && (f & 0x1000))
    status_.push_back("portbaseflag");
  else if (f & 0x1004)
    status_.push_back("navybaseflag");
  if (f & 0x2000)
    status_.push_back("bomberbaseflag");
  else if (f & 0x10)
    status_.push_back("airbaseflag");
  if (f & 0x400)
    status_.push_back("paraflag");
  if (f & 0x8000)
    status_.push_back("holdall1");
  else if (f & 0x10000)
    status_.push_back("fallback1");
  else if (f & 0x20000)
    status_.push_back("alertcamped1");
  if (contested_)
    status_.push_back("contention1-off");
  if (f & 0x800000)
    status_.push_back("infattackicon_on2");
  else if (f & 0x80)
    status_.push_back("infattackicon_off2");
  if (f & 0x400000)
    status_.push_back("groundattackicon_on2");
  else if (f & 0x40)
    status_.push_back("groundattackicon_off2");
  if (f & 0x1000000)
    status_.push_back("seaattackicon_on2");
  else if (f & 0x100)
    status_.push_back("seaattackicon_off2");
}

// In full: the flag and name of the base symbol with the status icons in a row above it;
// otherwise the flag alone.
void CPMapObject::Draw(SuperCellMapView* view) {
  const bool full = IsShownInFull();
  const std::string name = name_;
  if (!full)
    name_.clear();
  StratMapObject::Draw(view);
  name_ = name;
  object_.name = name_.c_str();
  kaui::GraphicsContext* gc = view->GetGraphicsContext();
  if (!full || !gc || !renderer_ || view->Width() <= 0)
    return;
  const float z = renderer_->IconSize() / (view->Width() / view->Scale());
  float x = AnchorX() - z / 2;
  const float y = AnchorY() + z / 2;
  gc->SetColor(1, 1, 1, 1);
  for (const char* status : status_) {
    const MapIcon* icon = renderer_->StatusIcon(status);
    if (!icon || !icon->Valid())
      continue;
    kaui::GraphicsContext::TextureInfo t;
    t.id = icon->texture;
    t.uv = kaui::CornerQuad(icon->ua, icon->va, icon->ub, icon->vb);
    gc->DrawTexture(t, x, y, x + z * 0.75f, y + z * 0.75f);
    x += z * 0.75f;
  }
}

bool CPMapObject::IsShownInFull() const {
  if (hovered_ || selected_ || !renderer_)
    return true;
  const uint32_t f = object_.stratFlags;
  auto on = [&](const char* name) { return renderer_->Filter(name); };
  return on("showcps") || (on("showews") && (f & 0x3C003C2)) || (on("showfront") && (f & 0x4000)) ||
         (on("showrear") && !(f & 0x4000)) || (on("showobjectives") && (f & 0x3C0000)) ||
         (on("showairfields") && (f & 0x10)) || (on("showports") && (f & 0x4)) ||
         (on("showdeployments") && (f & 0x3400)) || (on("showorders") && (f & 0x38000));
}

bool CPMapObject::IsHit(SuperCellMapView* view, float sx, float sy) {
  return IsShownInFull() && StratMapObject::IsHit(view, sx, sy);
}

void CPMapObject::Over(SuperCellMapView* view, int state) {
  const bool was = hovered_;
  StratMapObject::Over(view, state);
  if (was == hovered_)
    return;
  if (hovered_ && renderer_ && renderer_->GetLocalizer())
    view->SetTip(TooltipText().c_str());
  else
    view->SetTip(L"");
}

std::wstring CPMapObject::TooltipText() const {
  CPRenderer::Localizer text = renderer_ ? renderer_->GetLocalizer() : nullptr;
  if (!text)
    return L"";
  auto line = [&](const char* key) { return std::wstring(text(key)) + L"\n"; };
  const uint32_t f = object_.stratFlags;
  std::wstring out;
  switch (object_.country) {
    case 1: out += line("widgets.map.tooltip.town.british"); break;
    case 3: out += line("widgets.map.tooltip.town.french"); break;
    case 4: out += line("widgets.map.tooltip.town.german"); break;
    default: out += line("widgets.map.tooltip.town.neutral"); break;
  }
  const int country = renderer_->PlayerCountry();
  if (country != 0) {
    const uint32_t attack = country == 4 ? 0x100000 : 0x40000;
    if (f & attack)
      out += line("widgets.map.tooltip.objective.attack");
    else if (f & (attack << 1))
      out += line("widgets.map.tooltip.objective.defend");
  }
  if (f & 0x8000)
    out += line("widgets.map.tooltip.orders.haac");
  else if (f & 0x10000)
    out += line("widgets.map.tooltip.orders.fallback");
  else if (f & 0x20000)
    out += line("widgets.map.tooltip.orders.overrun");
  if (f & 0x2)
    out += line("widgets.map.tooltip.contested");
  if (f & 0x3C003C0)
    out += line("widgets.map.tooltip.enemy");
  return out;
}

namespace {

// Posts a message about the object to the view, reply-to the layer; an empty one with a null
// object.
void postToView(SuperCellMapView* view, CPRenderer* renderer, uint32_t what,
                const MapStratView* object) {
  kaui::MessageLoop* loop = view->Looper();
  if (!loop)
    return;
  kaui::Message message(what);
  if (object) {
    message.AddLong("sx", object->supercellX);
    message.AddLong("sy", object->supercellY);
    message.AddLong("id", object->id);
  }
  loop->PostMessage(&message, view, renderer);
}

}  // namespace

void StratMapObject::Select(SuperCellMapView* view) {
  selected_ = true;
  postToView(view, renderer_, kCPtg, &object_);
}

void StratMapObject::Deselect(SuperCellMapView* view) {
  selected_ = false;
  postToView(view, renderer_, kCPtg, nullptr);
}

void CPMapObject::Select(SuperCellMapView* view) {
  StratMapObject::Select(view);
  if (renderer_ && renderer_->cpUpdateOnClick_)
    postToView(view, renderer_, kCPup, &object_);
}

// The symbol: the icon as a square of the layer's icon size around the anchor, the name beside
// it while hovered or selected.
void StratMapObject::Draw(SuperCellMapView* view) {
  MapObject::Draw(view);
  kaui::GraphicsContext* gc = view->GetGraphicsContext();
  if (!gc || !icon_.Valid() || view->Width() <= 0)
    return;
  if (object_.type == 5 && renderer_ && !renderer_->Filter("showbridges"))
    return;
  const float p = view->Width() / view->Scale();
  const float z = renderer_ ? renderer_->IconSize() / p : 0.05f;
  const float x = AnchorX() - z / 2, y = AnchorY() - z / 2;
  gc->SetColor(1, 1, 1, ownerSide_ == 2 ? 0.45f : 0.5f + (hovered_ || selected_ ? 0.5f : 0.0f));
  kaui::GraphicsContext::TextureInfo texture;
  texture.id = icon_.texture;
  texture.uv = kaui::CornerQuad(icon_.ua, icon_.va, icon_.ub, icon_.vb);
  gc->DrawTexture(texture, x, y, x + z, y + z);
  if ((hovered_ || selected_) && !name_.empty()) {
    gc->PushState();
    gc->Translate(x + z, y);
    const float p8 = view->Width() / std::fmin(view->Scale(), 8.0f);
    glScalef(1 / p8, 1 / p8, 1);  // text units are pixels
    gc->SetColor(selected_ ? 0.0f : 1.0f, 1.0f, selected_ ? 0.0f : 1.0f, 1);
    gc->DrawText(0u, name_.c_str());
    gc->PopState();
  }
  gc->SetColor(1, 1, 1, 1);
}

bool StratMapObject::IsHit(SuperCellMapView* view, float sx, float sy) {
  if (!icon_.Valid() || view->Width() <= 0)
    return false;
  const float p10 = view->Width() / std::fmin(view->Scale(), 10.0f);
  const float half = (renderer_ ? renderer_->IconSize() : 32.0f) / p10 / 2;
  return std::fabs(sx - AnchorX()) <= half && std::fabs(sy - AnchorY()) <= half;
}

// ---- the layer ----------------------------------------------------------------------------------------

// A supercell of the strategic layer. The load thread only marks it loaded; its symbols are made
// from the strategic database at its first draw on the main thread, so the database is never
// read from the load thread.
class CPRenderer::Cell : public SuperCellMapView::Renderer::SuperCell {
 public:
  Cell(CPRenderer* renderer, int x, int y) : SuperCell(renderer, x, y), layer_(renderer) {}
  void Load() override {
    if (!Loaded())
      MarkLoaded();
  }
  void Draw(kaui::GraphicsContext*) override {
    if (!filled_) {
      filled_ = true;
      Fill();
    }
    if (layer_->view_)
      objects_->Draw(layer_->view_);
  }

 private:
  void Fill() {
    std::vector<StratDB::StratObject*> cps;
    strat->supercellCPs(cps, x_, y_);
    const uint32_t time = layer_->view_ ? layer_->view_->LoopTime() : uint32_t(gameloopTime);
    for (StratDB::StratObject* cp : cps) {
      if (!cp)
        continue;
      kaui::ref_ptr<StratMapObject> symbol =
          cp->type == 5 ? static_cast<StratMapObject*>(new CPMapBridgeObject(layer_, *cp, time))
                        : new CPMapObject(layer_, *cp, time);
      objects_->push_back(symbol.get());
      layer_->AddObject(symbol.get());
    }
  }
  CPRenderer* layer_;
  bool filled_ = false;
};

CPRenderer::CPRenderer() {
  for (const char* name : kFilterNames)
    filters_[name] = true;
  filters_["shownames"] = filters_["showcpnames"] = filters_["showfacnames"] = false;
}

CPRenderer::~CPRenderer() {
  LoadThread::Instance()->RemoveRenderer(this);
  if (client_)
    client_->RemoveControlPointListener(this);
  if (Looper())
    Looper()->RemoveHandler(this);
  objects_.clear();
}

void CPRenderer::SetCountryFlag(int country, const MapIcon& icon) {
  if (country >= 0 && country <= 9)
    flags_[country] = icon;
}

void CPRenderer::SetFilter(const char* name, const char* value) {
  if (!name)
    return;
  if (std::strcmp(name, "cpupdateonclick") == 0) {
    cpUpdateOnClick_ = parseBool(value);
    return;
  }
  if (std::strcmp(name, "showclutter") == 0) {
    filters_[name] = true;  // any value switches facilities on
    return;
  }
  if (std::strcmp(name, "shownames") == 0 || std::strcmp(name, "showcpnames") == 0) {
    filters_["shownames"] = filters_["showcpnames"] = parseBool(value);
    return;
  }
  auto it = filters_.find(name);
  if (it != filters_.end())
    it->second = parseBool(value);
}

bool CPRenderer::Filter(const char* name) const {
  auto it = filters_.find(name);
  return it != filters_.end() && it->second;
}

const MapIcon* CPRenderer::StatusIcon(const char* name) const {
  auto it = status_.find(name);
  return it == status_.end() ? nullptr : &it->second;
}

const MapIcon& CPRenderer::Resolve(const MapStratView& object, bool selected) {
  static MapIcon icon;
  icon = MapIcon();
  if (resolver_)
    resolver_(object, selected, &icon);
  return icon;
}

void CPRenderer::Draw(SuperCellMapView* view, int x0, int y0, int x1, int y1) {
  if (registerWithLoop_ && view->Looper()) {
    view->Looper()->AddHandler(this);
    registerWithLoop_ = false;
  }
  Renderer::Draw(view, x0, y0, x1, y1);
}

SuperCellMapView::Renderer::SuperCell* CPRenderer::NewSuperCell(Renderer*, int x, int y) {
  return new Cell(this, x, y);
}

void CPRenderer::MessageReceived(kaui::Message* message, kaui::MessageHandler* replyTo) {
  if (message && message->what == kCPup) {
    int32_t id;
    for (int32_t i = 0; message->FindLong("id", &id, i) == 0; ++i) {
      int32_t sx = 0, sy = 0;
      if (message->FindLong("sx", &sx, i) != 0 || message->FindLong("sy", &sy, i) != 0)
        continue;
      StratMapObject* symbol = FindObject(mapStratKey(sx, sy, uint16_t(id)));
      if (!symbol)
        continue;
      if (StratDB::StratObject* object = strat->find(keyId(sx, sy, id)))
        symbol->Refresh(*object);
    }
  }
  kaui::MessageHandler::MessageReceived(message, replyTo);
}

StratMapObject* CPRenderer::FindObject(uint64_t key) const {
  auto it = objects_.find(key);
  return it == objects_.end() ? nullptr : it->second.get();
}

void CPRenderer::AddObject(StratMapObject* object) {
  if (object)
    objects_[object->Key()] = object;
}

void CPRenderer::RemoveObject(StratMapObject* object) {
  if (object)
    objects_.erase(object->Key());
}

// ---- the map's message filter ----------------------------------------------------------------------

namespace {

int requestStatus(const DorvObjectId& id) {
  return strtRequestCPFacilities(GameClient::Instance()->GetHostConnection(), id);
}

}  // namespace

MapMessageFilter::MapMessageFilter(StatusRequest request)
    : kaui::MessageFilter(kaui::kAnyMessage), request_(request ? request : requestStatus) {}

MapMessageFilter::~MapMessageFilter() {
  chatSetSenderId(FULL_OBJ_ID{});
}

bool MapMessageFilter::Filter(kaui::Message* message, kaui::MessageHandler**,
                              kaui::MessageHandler**) {
  if (!message)
    return false;
  int32_t sx = 0, sy = 0, id = 0;
  if (message->what == kCPtg) {
    FULL_OBJ_ID tracked{};
    if (message->FindLong("sx", &sx) == 0) {
      message->FindLong("sy", &sy);
      message->FindLong("id", &id);
      tracked = keyId(sx, sy, id & 0xFFFF);
    }
    chatSetSenderId(tracked);
  } else if (message->what == kCPup) {
    const uint32_t now = uint32_t(gameloopTime);
    for (int32_t i = 0; message->FindLong("id", &id, i) == 0; ++i) {
      if (message->FindLong("sx", &sx, i) != 0 || message->FindLong("sy", &sy, i) != 0)
        continue;
      const uint64_t key = mapStratKey(sx, sy, uint16_t(id));
      auto it = outstanding_.find(key);
      if (it != outstanding_.end() && now - it->second < kRequestLifetimeMs) {
        // The update this request asked for (or one that crossed it): no new request.
        outstanding_.erase(it);
        continue;
      }
      outstanding_[key] = now;
      request_(keyId(sx, sy, id & 0xFFFF));
    }
  }
  return false;
}
