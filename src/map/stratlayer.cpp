// The strategic layer: symbols for the control points and bridges of the visible supercells,
// refreshed by 'CPup' messages, with selection reported as 'CPtg'; and the map's message filter.
#include "map/stratlayer.h"

#include <GL/gl.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstdio>
#include <cstring>
#include <vector>

#include "app/core/frameclock.h"
#include "base/utf8.h"
#include "client/GameClient.h"
#include "map/map.h"
#include "client/chat.h"
#include "client/classdata.h"
#include "client/hcunit.h"
#include "client/strtservice.h"
#include "dorv/names.h"
#include "kaui/src/Message.h"
#include "kaui/src/Viewport.h"
#include "map/hostservice.h"

namespace {

// In a CPup the sx, sy and id fields are parallel lists, one entry per object. A CPtg carries at
// most one object, and one without sx means that nothing is tracked.
constexpr uint32_t kCPup = kaui::FourCC("CPup");
constexpr uint32_t kCPtg = kaui::FourCC("CPtg");
// MapMessageFilter::Filter takes a CPup that comes less than this long after a recorded request as
// its answer. After that the request counts as lost, and the next CPup sends a new one.
constexpr uint32_t kRequestLifetimeMs = 5000;

// The constructor makes one entry per name here, and SetFilter ignores a name without an entry, so
// a new switch has to be added to this list before a setting can reach it.
const char* const kFilterNames[] = {
    "showsmallcps",  "showlargecps",   "showews",       "showfront",      "showrear",
    "showairfields", "showports",      "showobjectives", "showbrigades",  "showdeployments",
    "showorders",    "showmydivision", "showcps",       "showcivilian",   "showarmy",
    "showairforce",  "shownavy",       "showdepots",    "showbridges",    "shownames",
    "showcpnames",   "showfacnames",   "showicons",     "showflags",      "showclutter",
};

// Anything but the three listed words is true, a null and an empty value included. The comparison
// is case-sensitive, so "False" is true as well.
bool parseBool(const char* value) {
  return !(value && (std::strcmp(value, "false") == 0 || std::strcmp(value, "no") == 0 ||
                     std::strcmp(value, "0") == 0));
}

// Every side in the map is the strategic database's side of a country.
int sideOfCountry(int country) { return StratDB::StratObject::SideOfCountry(country); }

// The attack objective bit of a side (the defend bit is the next one up); none but for sides 1, 2.
uint32_t attackBit(int side) { return side == 1 ? 0x40000u : side == 2 ? 0x100000u : 0; }

// The database id holds supercell * 16 in x and y, narrowed to 16 bits: supercell 3 becomes 48 and
// -1 becomes -16. Supercells outside -2048 to 2047 would wrap onto others.
DorvObjectId keyId(int sx, int sy, int id) {
  DorvObjectId key;
  key.x = int16_t(sx * 16);
  key.y = int16_t(sy * 16);
  key.id = uint16_t(id);
  return key;
}

// The functions are given by position, so their order must follow the members of MapStratSource.
const MapStratSource kDatabase = {StratDB::Find, StratDB::GetSupercellCPs, StratDB::GetLinked};
const MapStratSource* strat = &kDatabase;

}  // namespace

// Only the pointer is kept, so the source must live as long as it is in use. Null goes back to the
// database, which keeps strat non-null for the callers that use it unchecked.
void mapSetStratSource(const MapStratSource* source) { strat = source ? source : &kDatabase; }

StratDB::StratObject* mapFindStratRecord(int sx, int sy, int id) { return strat->find(keyId(sx, sy, id)); }

// Packs x into bits 32 to 47, y into bits 16 to 31 and the id into the low 16. The casts to
// uint16_t come before widening, so a negative supercell cannot spill into the other fields: sx -1
// gives 0xFFF0. MessageReceived searches with this key while AddObject files symbols under Key(),
// so the two must agree.
uint64_t mapStratKey(int sx, int sy, uint16_t id) {
  return uint64_t(uint16_t(sx * 16)) << 32 | uint64_t(uint16_t(sy * 16)) << 16 | id;
}

// ---- symbols ------------------------------------------------------------------------------------------

StratMapObject::StratMapObject(CPRenderer* renderer, const StratDB::StratObject& object, uint32_t time)
    : renderer_(renderer) {
  icon_.texture = -2;  // not resolved yet
  visible_ = true;
  selectable_ = true;
  refreshes_ = 1;
  // Starts at one of frames 0 to 7 of the ten, so neighbouring brigades do not all animate in
  // step.
  frame_ = std::rand() & 7;
  nextFrame_ = (time + uint32_t(std::rand())) & 0xFF;
  blinkNext_ = (time + uint32_t(std::rand())) & 0xFF;
  // During construction a call cannot reach an override in a derived class, so this fills in the
  // base values only; the flag, garrison and status row need CPMapObject::Apply.
  StratMapObject::Apply(object);
}

// Values derived from the record are reset before they are worked out again, so nothing of an
// earlier record stays behind. The CPMapObject override runs this first and then fills in the
// fields it cleared.
void StratMapObject::Apply(const StratDB::StratObject& object) {
  object_ = MapStratView(object);
  // The symbol keeps its own copy of the name. Assigning to name_ may move its buffer, so
  // object_.name has to be pointed at it again after each assignment.
  name_ = object.name ? object.name : "";
  object_.name = name_.c_str();
  ownerSide_ = sideOfCountry(object.country);
  objectiveState_ = 0;
  facilityScaleLimit_ = 0;
  displayedUnit_ = 0;
  primaryTexture_ = -1;
  partnerTexture_ = -1;
  unitCount_ = 0;
  myDivisionHere_ = false;
  labelFont_ = -1;  // the name may have changed
  // The layer is asked only while the texture is still -2; once it has given another number, later
  // updates keep that icon.
  if (icon_.texture == -2 && renderer_)
    icon_ = renderer_->Resolve(object_, selected_);
  if (object.stratClass == 1) {
    // The player's objective at a control point, a bridge included: side 1 reads 0x40000 /
    // 0x80000, side 2 0x100000 / 0x200000; no country, no objective.
    const uint32_t f = object.stratFlags;
    const int playerCountry = renderer_ ? renderer_->PlayerCountry() : 0;
    const uint32_t attack = attackBit(sideOfCountry(playerCountry));
    // 1 is attack, 2 defend, 0 none, and attack wins if both bits are set. For a player of side 2
    // the attack bit is 0x100000, so a record with only 0x200000 set gives 2.
    objectiveState_ = attack == 0 ? 0 : (f & attack) ? 1 : (f & (attack << 1)) ? 2 : 0;
  }
  if (object.stratClass == 2) {
    // Facilities of a large parent (a town rather than a village) stay on the map further out.
    const StratDB::StratObject* parent =
        const_cast<StratDB::StratObject&>(object).ParentStratObject();
    // IsShownAtScale compares the view's scale with this limit. A facility without a parent gets
    // the nearer limit, 0.4, and the 0 set above means no limit.
    facilityScaleLimit_ = parent && parent->type > 2 ? 1.3f : 0.4f;
  }
}

// Moves the outline's alpha up and down between one step and 1. A call makes at most one step
// however late it comes, so the blink slows down with the frame rate instead of jumping.
void StratMapObject::BlinkStep(uint32_t now) {
  const uint32_t period = renderer_ ? renderer_->BlinkPeriod() : 50;
  const float step = renderer_ ? renderer_->BlinkStep() : 0.2f;
  // The signed difference keeps the comparison right when the millisecond counter wraps. Since
  // blinkNext_ is already one period ahead of the last step, steps lie at least two periods apart:
  // 100 ms with the default of 50.
  if (int32_t(now - (blinkNext_ + period)) < 0)
    return;
  blinkNext_ = now + period;
  blinkAlpha_ += rising_ ? step : -step;
  if (blinkAlpha_ >= 1) {
    blinkAlpha_ = 1;
    rising_ = false;
  } else if (blinkAlpha_ <= 0) {
    // Restarts at one step instead of 0, so the outline does not vanish completely at the bottom
    // of the cycle.
    blinkAlpha_ = step;
    rising_ = true;
  }
}

// Moves on by one frame at most per call and wraps from 9 to 0, matching the ten tenths that
// frameQuad cuts from the strip.
void StratMapObject::AdvanceAnimation(uint32_t now) {
  if (int32_t(now - nextFrame_) < 0)
    return;
  nextFrame_ = now + framePeriod_;
  frame_ = frame_ >= 9 ? 0 : frame_ + 1;
}

// Gives pixels per supercell, with the scale held at the cap: a view 800 pixels wide at scale 4
// gives 200, and at scale 16 with a cap of 8 it gives 100 rather than 50. Sizes divided by a
// capped result stop growing in supercells beyond the cap, so they shrink on screen. The result is
// 0 for an empty view or scale, which callers must test before dividing. A cap of 1e9 is in effect
// no cap.
float StratMapObject::PixelScale(const SuperCellMapView* view, float cap) {
  const float scale = std::fmin(view->Scale(), cap);
  return view->Width() > 0 && scale > 0 ? view->Width() / scale : 0;
}

unsigned StratMapObject::FontOf(const SuperCellMapView* view) {
  return view->Font() < 0 ? 0u : unsigned(view->Font());
}

float StratMapObject::FontHeightOf(SuperCellMapView* view) {
  kaui::GraphicsContext* gc = view->GetGraphicsContext();
  return gc ? gc->FontHeight(FontOf(view)) : 0;
}

void StratMapObject::DrawIconSquare(kaui::GraphicsContext* gc, const MapIcon& icon, float x, float y,
                                    float side) {
  kaui::GraphicsContext::TextureInfo t;
  t.id = icon.texture;
  t.uv = kaui::CornerQuad(icon.ua, icon.va, icon.ub, icon.vb);
  mapDrawTexture(gc, t, x, y, x + side, y + side);
}

// Draws in the current frame, with the alpha BlinkStep last left, so callers run BlinkStep first.
// Texturing is left off and the colour changed, and callers set the colour back to white.
void StratMapObject::DrawObjectiveOutline(kaui::GraphicsContext* gc, float x, float y, float w,
                                          float h) {
  if (objectiveState_ == 1)
    gc->SetColor(1, 0.3f, 0.3f, blinkAlpha_);
  else
    gc->SetColor(0.3f, 1, 0.3f, blinkAlpha_);
  gc->DisableTexture();
  const float points[8] = {x, y, x + w, y, x + w, y + h, x, y + h};
  mapDrawLines(4, points, true, 2);
}

// The base symbol (only symbols without their own drawing use it): the icon as a square of the
// layer's icon size around the anchor.
void StratMapObject::Draw(SuperCellMapView* view) {
  // Children are drawn first and so lie under the symbol.
  MapObject::Draw(view);
  kaui::GraphicsContext* gc = view->GetGraphicsContext();
  const float p = PixelScale(view, 1e9f);
  if (!gc || !icon_.Valid() || p <= 0)
    return;
  // Turns the icon size from pixels into supercells: 32 pixels at 200 pixels per supercell are
  // 0.16, which keeps the icon the same size on screen at any scale.
  const float z = (renderer_ ? renderer_->IconSize() : 32.0f) / p;
  gc->SetColor(1, 1, 1, 1);
  DrawIconSquare(gc, icon_, AnchorX() - z / 2, AnchorY() - z / 2, z);
}

bool StratMapObject::IsHit(SuperCellMapView* view, float sx, float sy) {
  // With the cap of 10 the hit square stops growing in supercells further out. At width 800 and
  // scale 20 this gives 80, so a 32 pixel icon is hit within 0.2 supercells of its anchor on both
  // axes.
  const float p10 = PixelScale(view, 10);
  if (!icon_.Valid() || p10 <= 0)
    return false;
  const float half = (renderer_ ? renderer_->IconSize() : 32.0f) / p10 / 2;
  return std::fabs(sx - AnchorX()) <= half && std::fabs(sy - AnchorY()) <= half;
}

// The base version must run first, because it clears the garrison fields set here. The status
// names are collected in drawing order, and DrawFull looks up their icons by name at each draw.
void CPMapObject::Apply(const StratDB::StratObject& object) {
  StratMapObject::Apply(object);
  const uint32_t f = object.stratFlags;
  const int playerCountry = renderer_ ? renderer_->PlayerCountry() : 0;
  const int playerSide = sideOfCountry(playerCountry);
  status_.clear();
  contested_ = false;
  // Cell::Fill makes a CPMapBridgeObject for type 5; it keeps the icon the base resolved and has
  // no flag, garrison or status row.
  if (object.type == 5)
    return;
  // Set at every update, unlike the resolved icon, so a change of owner shows at once.
  if (renderer_)
    icon_ = renderer_->CountryFlag(object.country);  // the owner's flag
  unitCount_ = int(object.units.size());
  contested_ = (f & 0x2) != 0;
  // The garrison: the unit shown for the player, its brigade animation and its partner's.
  displayedUnit_ = object.PickUnit(playerSide, playerCountry, 0);
  if (const HCUnit* unit = displayedUnit_ ? HCUnit::FindById(displayedUnit_) : nullptr) {
    const uint16_t partner = object.FirstUnitOfSide(sideOfCountry(unit->country), unit->country);
    if (renderer_) {
      primaryTexture_ = renderer_->BrigadeTexture(unit->country);
      // Only countries 1 and 3 are partners of each other. For any other country this is 0,
      // partnerTexture_ stays -1 and DrawFull draws no second animation.
      const int partnerCountry = unit->country == 1 ? 3 : unit->country == 3 ? 1 : 0;
      if (partner && partnerCountry)
        partnerTexture_ = renderer_->BrigadeTexture(partnerCountry);
    }
  }
  // The player's division is here when one of the units is the division of the selected brigade
  // or one of its brigades.
  GameClient* client = renderer_ ? renderer_->Client() : nullptr;
  // Both the division itself and its brigades count: if the selected brigade's parent has id 40, a
  // unit with id 40 or with parentId 40 matches. Without a selected brigade, or one without a
  // parent, the flag stays false.
  if (unitCount_ && client) {
    const HCUnit* brigade = HCUnit::FindById(client->GetClassData()->selectedBrigade.detail.id);
    const HCUnit* division = brigade ? brigade->parent : nullptr;
    for (uint16_t id : object.units) {
      const HCUnit* unit = division ? HCUnit::FindById(id) : nullptr;
      if (unit && (unit->id == division->id || unit->parentId == division->id)) {
        myDivisionHere_ = true;
        break;
      }
    }
  }
  // In each of the groups below only the first match adds an icon. Bit 0x1000 or a deep-water port
  // gives the port flag, which leaves the navy flag for points with 0x4 alone.
  if (const_cast<StratDB::StratObject&>(object).IsDeepWaterPort() || ((f & 0x1004) && (f & 0x1000)))
    status_.push_back("portbaseflag");
  else if (f & 0x1004)
    status_.push_back("navybaseflag");
  if (f & 0x2000)
    status_.push_back("bomberbaseflag");
  else if (f & 0x10)
    status_.push_back("airbaseflag");
  if (f & 0x400)
    status_.push_back("paraflag");
  // The same bits in the same order as the order lines in TooltipText, so icon and tooltip name
  // the same order when several bits are set.
  if (f & 0x8000)
    status_.push_back("holdall1");
  else if (f & 0x10000)
    status_.push_back("fallback1");
  else if (f & 0x20000)
    status_.push_back("alertcamped1");
  if (contested_)
    status_.push_back("contention1-off");
  // Each kind of attack has two bits, and the high one, with the "on" icon, wins over the low one:
  // here 0x800000 over 0x80.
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

CPMapObject::~CPMapObject() {
  // Facilities that outlive their control point in another list no longer reach it.
  auto detach = [](SuperCellMapView::MapObjectList* list) {
    if (list)
      for (auto& object : *list)
        if (auto* facility = dynamic_cast<FacilityMapObject*>(object.get()))
          facility->Detach();
  };
  // Facilities in others_ are also held by the layer's own object list, and both kinds by its
  // symbol table, so they can still exist when this object goes.
  detach(children_.get());
  detach(others_.get());
}

void CPMapObject::Draw(SuperCellMapView* view) {
  if (children_)
    children_->Draw(view);  // its facilities of the same supercell, under it
  // Decided at every draw, because hover, selection and filters change without an update of the
  // record.
  if (IsShownInFull())
    DrawFull(view);
  else
    DrawCompact(view);
}

namespace {

// The brigade strip's 10 frames side by side.
kaui::Quad frameQuad(int frame) {
  // Frame 3 covers u from 0.3 to 0.4 over the full height.
  const float u0 = float(frame) / 10, u1 = float(frame + 1) / 10;
  return kaui::CornerQuad(u0, 0, u1, 1);
}

void drawFrame(kaui::GraphicsContext* gc, int texture, int frame, float x, float y, float side) {
  kaui::GraphicsContext::TextureInfo t;
  t.id = texture;
  t.uv = frameQuad(frame);
  mapDrawTexture(gc, t, x, y, x + side, y + side);
}

void fillRect(kaui::GraphicsContext* gc, const float box[4]) {
  const float points[8] = {box[0], box[1], box[0] + box[2], box[1], box[0] + box[2], box[1] + box[3],
                           box[0], box[1] + box[3]};
  mapFillPolygon(4, points);
}

}  // namespace

// Fills box with x, y, width and height in the frame that DrawFull scales by 1/p8. DrawFull
// reserves and paints this box, and IsHit calls it to have the label measured.
void CPMapObject::LabelBox(SuperCellMapView* view, float box[4]) {
  const float p = PixelScale(view, 1e9f);
  const float fh = FontHeightOf(view);
  kaui::GraphicsContext* gc = view->GetGraphicsContext();
  const unsigned font = FontOf(view);
  // The text is measured only when the font differs from the one last measured. Apply sets
  // labelFont_ to -1, so a changed name is measured again as well.
  if (gc && labelFont_ != int(font)) {
    labelFont_ = int(font);
    labelWidth_ = std::floor(gc->TextWidth(font, name_.c_str()));
  }
  const float s = p > 0 ? 0.6f * fh / p : 0, q = s / 4;
  const float lw = labelFont_ < 0 ? 0 : labelWidth_;
  if (displayedUnit_) {
    box[0] = -(32 / p + 2 * q) - 5;
    box[2] = lw + 32 / p + 3 * q + 34;
  } else {
    box[0] = -q - 5;
    box[2] = lw + 2 * q + 34;
  }
  box[1] = -(s + 3 * q);
  box[3] = s + fh + 4 * q;
}

void CPMapObject::DrawFull(SuperCellMapView* view) {
  kaui::GraphicsContext* gc = view->GetGraphicsContext();
  const float p = PixelScale(view, 1e9f), p8 = PixelScale(view, 8);
  if (!gc || p <= 0 || !renderer_)
    return;
  const uint32_t now = view->LoopTime();
  const float fh = FontHeightOf(view);
  const float s = 0.6f * fh / p, q = s / 4;
  float box[4];
  LabelBox(view, box);
  float colour[3];
  renderer_->SideColour(object_.country, colour);

  // The town's label box keeps its place; waypoint labels drawn later keep clear of it.
  const float left = AnchorX() - s / 2 + box[0] / p8, top = AnchorY() - s / 2 + box[1] / p8;
  // Uses the same origin and the same 1/p8 factor as the translation and scaling that follow; a
  // change to one must be made to the other, or labels would avoid the wrong place.
  view->Labels().Reserve({left, top, left + box[2] / p8, top + box[3] / p8});
  gc->PushState();
  mapTranslate(AnchorX() - s / 2, AnchorY() - s / 2);
  // The label box and the name in the pixel frame.
  gc->PushState();
  // Up to scale 8 one unit of this frame is one pixel: at width 800 and scale 4, p8 is 200 and a
  // unit is 1/200 supercell. Further out a unit is less than a pixel and the label shrinks with
  // the map.
  glScalef(1 / p8, 1 / p8, 1);
  if (contested_)
    gc->SetColor(0.5f, 0.5f, 0, 0.7f);
  else
    gc->SetColor(0.3f, 0.3f, 0.3f, displayedUnit_ ? 1.0f : 0.6f);
  fillRect(gc, box);
  mapTranslate(19, 0);
  if (selected_)
    gc->SetColor(0, 1, 0, 1);
  else
    gc->SetColor(colour[0], colour[1], colour[2],
                 hovered_ || (object_.stratFlags & 0x4000) ? 1.0f : 0.8f);
  gc->EnableTexture();
  gc->DrawText(FontOf(view), name_.c_str());
  gc->PopState();
  // The owner's flag, the status icons in a row above it.
  gc->SetColor(1, 1, 1, 1);
  if (icon_.Valid())
    DrawIconSquare(gc, icon_, 0, ((s + fh + 4 * q) / p8 - s) / 2, s);
  float x = -q;
  for (const char* status : status_) {
    const MapIcon* icon = renderer_->StatusIcon(status);
    if (icon && icon->Valid())
      DrawIconSquare(gc, *icon, x, -(s + 2 * q), 1.5f * s);
    // Moves on even when the layer has no icon for the name, so a missing icon leaves a gap and
    // the others keep their places.
    x += 1.5f * s;
  }
  // The garrison: the brigade animation, its partner half size, and up to five pips.
  if (primaryTexture_ >= 0) {
    // Both animations use this one frame counter, so the partner runs in step with the first
    // brigade.
    AdvanceAnimation(now);
    const float b = 64 / p8 / 1.5f;
    gc->SetColor(1, 1, 1, 1);
    drawFrame(gc, primaryTexture_, frame_, -2.5f * q, 0, b);
    if (partnerTexture_ >= 0) {
      // The inner state keeps the half size and the offset away from the pips drawn next.
      gc->PushState();
      mapTranslate(-2 / p8, 33 / p8);
      glScalef(0.5f, 0.5f, 1);
      drawFrame(gc, partnerTexture_, frame_, -2.5f * q, 0, b);
      gc->PopState();
    }
    gc->SetColor(colour[0], colour[1], colour[2], 1);
    gc->DisableTexture();
    gc->PushState();
    mapTranslate(-4 * q, b - 2 * q);
    // One pip per unit, each 3q above the last: three units give three pips, eight give five. The
    // shifts add up, and the PopState after the loop undoes them together.
    for (int i = 0; i < std::min(unitCount_, 5); ++i) {
      mapFillCircle(q);
      mapTranslate(0, -3 * q);
    }
    gc->PopState();
  }
  // The player's objective: the label box's outline, blinking.
  if (objectiveState_) {
    BlinkStep(now);
    gc->PushState();
    glScalef(1 / p8, 1 / p8, 1);
    DrawObjectiveOutline(gc, box[0], box[1], box[2], box[3]);
    gc->PopState();
  }
  gc->SetColor(1, 1, 1, 1);
  gc->PopState();
}

void CPMapObject::DrawCompact(SuperCellMapView* view) {
  kaui::GraphicsContext* gc = view->GetGraphicsContext();
  const float p = PixelScale(view, 1e9f), p8 = PixelScale(view, 8);
  if (!gc || !icon_.Valid() || p <= 0)
    return;
  const float fh = FontHeightOf(view);
  const float s = 0.6f * fh / p, q = s / 4;
  gc->PushState();
  mapTranslate(AnchorX() - s / 2, AnchorY() - s / 2);
  gc->SetColor(1, 1, 1, ownerSide_ == 2 ? 0.45f : 0.5f);
  // The same origin and offset as the flag in DrawFull, so the flag stays put when the symbol
  // changes between compact and full.
  DrawIconSquare(gc, icon_, 0, ((s + fh + 4 * q) / p8 - s) / 2, s);
  gc->SetColor(1, 1, 1, 1);
  gc->PopState();
}

// Hover and selection override the filters; otherwise one filter that is on and fits is enough.
// "showfront" and "showrear" split on bit 0x4000, so with both on every point is full. The mask
// 0x3C0000 holds the objective bits of both sides, so the other side's objectives count too. A
// record with flags 0x4010 is full with only "showairfields" on and compact with only "showrear"
// on.
bool CPMapObject::IsShownInFull() const {
  if (hovered_ || selected_ || !renderer_)
    return true;
  const uint32_t f = object_.stratFlags;
  auto on = [&](const char* name) { return renderer_->Filter(name); };
  return on("showcps") || (on("showews") && (f & 0x3C003C2)) || (on("showfront") && (f & 0x4000)) ||
         (on("showrear") && !(f & 0x4000)) || (on("showobjectives") && (f & 0x3C0000)) ||
         (on("showbrigades") && displayedUnit_) || (on("showairfields") && (f & 0x10)) ||
         (on("showports") && (f & 0x4)) || (on("showdeployments") && (f & 0x3400)) ||
         (on("showorders") && (f & 0x38000)) || (on("showmydivision") && myDivisionHere_);
}

// A compact symbol cannot be hit, so hovering over it does not open it; a filter or a selection
// has to show it in full first.
bool CPMapObject::IsHit(SuperCellMapView* view, float sx, float sy) {
  const float p10 = PixelScale(view, 10);
  if (!IsShownInFull() || p10 <= 0)
    return false;
  float box[4];
  LabelBox(view, box);  // measures the label when it has not been drawn yet
  const float fh = FontHeightOf(view);
  const float e = 0.6f * fh / p10, f = e / 4;
  const float lw = labelFont_ < 0 ? 0 : labelWidth_;
  const float x0 = AnchorX() - (e + f + 10) / (2 * p10), w = (lw + 2 * f + 34) / p10;
  const float y0 = AnchorY() - (e + 5) / (2 * p10), h = (4 * f + fh + e) / p10;
  return sx >= x0 && sx <= x0 + w && sy >= y0 && sy <= y0 + h;
}

// HoverAtSuperCell calls this on every mouse move over the symbol. Comparing hovered_ before and
// after the base call limits the tooltip work to the moves that enter or leave.
void CPMapObject::Over(SuperCellMapView* view, int state) {
  const bool was = hovered_;
  StratMapObject::Over(view, state);
  if (was == hovered_)
    return;
  if (hovered_ && renderer_ && renderer_->GetLocalizer()) {
    view->SetTip(TooltipText().c_str());
    return;
  }
  // Reached on leaving, and on entering without a localizer; only leaving also hides a tooltip
  // already on screen.
  view->SetTip(L"");
  if (!hovered_)
    if (kaui::Viewport* viewport = mapHostService().viewport())
      viewport->HideTooltip();
}

std::wstring CPMapObject::TooltipText() const {
  // A localizer can only have come from a layer, so past the null check the code below uses
  // renderer_ without testing it again.
  CPRenderer::Localizer text = renderer_ ? renderer_->GetLocalizer() : nullptr;
  if (!text)
    return L"";
  // A key without a translation gives an empty text, which line() turns into a blank line.
  auto key = [&](const char* k) {
    const wchar_t* t = text(k);
    return std::wstring(t ? t : L"");
  };
  auto line = [&](const char* k) { return key(k) + L"\n"; };
  const uint32_t f = object_.stratFlags;
  std::wstring out;
  switch (object_.country) {
    case 1: out += line("widgets.map.tooltip.town.british"); break;
    case 3: out += line("widgets.map.tooltip.town.french"); break;
    case 4: out += line("widgets.map.tooltip.town.german"); break;
    default: out += line("widgets.map.tooltip.town.neutral"); break;
  }
  // A player without a side gets 0 here and no objective line. As in Apply, attack comes before
  // defend.
  if (const uint32_t attack = attackBit(sideOfCountry(renderer_->PlayerCountry()))) {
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
  if (object_.units.empty())
    return out;
  // The garrison: each division heading once, then its brigades (the player's marked).
  out += L"\n" + line("widgets.map.tooltip.units");
  GameClient* client = renderer_->Client();
  const uint16_t mine = client ? client->GetClassData()->selectedBrigade.detail.id : 0;
  // Only the last heading is remembered, so a division is named once only if its units stand next
  // to each other in the list; units in the order A, B, A would name A twice.
  uint16_t lastHeading = 0;
  bool marked = false;
  auto wide = [](const char* s) {
    std::wstring w;
    const unsigned char* p = reinterpret_cast<const unsigned char*>(s ? s : "");
    while (*p) {
      uint32_t cp = 0;
      const int n = utf8Decode(p, &cp);
      // A byte that does not decode becomes a question mark and is skipped alone, so the loop
      // moves on for any input and picks up again at the next good character.
      w += n > 0 ? wchar_t(cp) : L'?';
      p += n > 0 ? n : 1;
    }
    return w;
  };
  for (uint16_t id : object_.units) {
    const HCUnit* unit = HCUnit::FindById(id);
    if (!unit)
      continue;
    // A unit of type 1 goes under its parent's name, while another type is its own heading and is
    // then listed with the division headquarters text. A type 1 unit without a parent is listed
    // without a new heading.
    const HCUnit* heading = unit->type == 1 ? unit->parent : unit;
    if (heading && heading->id != lastHeading) {
      lastHeading = heading->id;
      out += wide(heading->name);
      out += heading->country == 3 ? L" - FR" : heading->country == 4 ? L" - DE"
             : heading->country == 1 ? L" - UK" : L"";
      out += L"\n";
    }
    // mine is 0 when there is no client or no selected brigade, and then nothing is marked and the
    // closing line is left out.
    if (mine && unit->id == mine) {
      out += L"*";
      marked = true;
    }
    out += L"     ";
    out += unit->type == 1 ? wide(unit->name) : key("widgets.map.tooltip.divhq");
    const BrigadeControlList* control = client ? client->FindBrigadeControlList(unit->id) : nullptr;
    if (control && control->officer) {
      const wchar_t* officer = nameToWide(control->officer);
      out += L" - OIC: ";
      out += officer ? officer : L"";
    }
    out += L"\n";
  }
  if (marked)
    out += L"\n" + line("widgets.map.tooltip.yours");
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
  // MessageReceived and MapMessageFilter::Filter read these same fields. A CPtg without them makes
  // the filter clear the tracked object.
  if (object) {
    message.AddLong("sx", object->supercellX);
    message.AddLong("sy", object->supercellY);
    message.AddLong("id", object->id);
  }
  loop->PostMessage(&message, view, renderer);
}

// Compares by identity, not by key. A null object is in no list, so an empty selection does not
// count as one of the facilities.
bool holds(const SuperCellMapView::MapObjectList* list, const SuperCellMapView::MapObject* object) {
  if (!list || !object)
    return false;
  for (const auto& entry : *list)
    if (entry.get() == object)
      return true;
  return false;
}

}  // namespace

void StratMapObject::Select(SuperCellMapView* view) {
  selected_ = true;
  if (renderer_)
    postToView(view, renderer_, kCPtg, &object_);
}

void StratMapObject::Deselect(SuperCellMapView* view) {
  selected_ = false;
  if (renderer_)
    postToView(view, renderer_, kCPtg, nullptr);
}

void CPMapObject::Select(SuperCellMapView* view) {
  StratMapObject::Select(view);
  // The map's message filter answers a CPup for which no request is outstanding by asking the host
  // for this object's status, so a click can fetch fresh data.
  if (renderer_ && renderer_->cpUpdateOnClick_)
    postToView(view, renderer_, kCPup, &object_);
  // Its facilities, made once per selection (a facility selected in between keeps them).
  if (!renderer_ || !strat->linked || (children_ && !children_->empty()))
    return;
  // Looks the record up afresh, since the symbol holds only a view of it. If it is not found, the
  // list is empty and no facilities are made.
  const StratDB::StratObject* self =
      strat->find(keyId(object_.supercellX, object_.supercellY, object_.id));
  const std::vector<StratDB::StratObject*> linked = self ? strat->linked(self) : std::vector<StratDB::StratObject*>{};
  if (linked.empty())
    return;
  if (!children_)
    children_ = new SuperCellMapView::MapObjectList;
  for (StratDB::StratObject* object : linked) {
    if (!object)
      continue;
    // The reference keeps the new facility alive until one of the lists below holds it.
    kaui::ref_ptr<StratMapObject> facility = new FacilityMapObject(this, renderer_, *object, 0);
    // A facility in the same supercell is drawn and hit through this symbol's children. One in
    // another supercell goes into the layer's own list, which is drawn after the supercells, and
    // others_ records it so that RemoveFacilities can find it again.
    if (object->supercellX == object_.supercellX && object->supercellY == object_.supercellY) {
      children_->push_back(facility.get());
    } else {
      if (!others_)
        others_ = new SuperCellMapView::MapObjectList;
      others_->push_back(facility.get());
      renderer_->objects_->push_back(facility.get());
    }
    // Enters it in the symbol table, so a CPup for the facility reaches it.
    renderer_->AddObject(facility.get());
  }
}

// Takes view->Selected() to be the new selection already; if it still named the old one,
// facilities would be kept or dropped wrongly.
void CPMapObject::Deselect(SuperCellMapView* view) {
  StratMapObject::Deselect(view);
  // Selecting one of its own facilities keeps them.
  if (holds(children_.get(), view->Selected()) || holds(others_.get(), view->Selected()))
    return;
  RemoveFacilities();
}

void CPMapObject::RemoveFacilities() {
  kaui::ref_ptr<CPMapObject> keep = this;  // a facility's Deselect may hold the last other reference
  if (children_) {
    if (renderer_)
      for (auto& child : *children_)
        if (auto* facility = dynamic_cast<StratMapObject*>(child.get()))
          renderer_->RemoveObject(facility);
    children_->clear();
  }
  // These facilities are in three places: the symbol table, the layer's own list and others_. Left
  // in the layer's list, one would go on being drawn after its control point was deselected.
  if (others_) {
    if (renderer_)
      for (auto& other : *others_) {
        if (auto* facility = dynamic_cast<StratMapObject*>(other.get()))
          renderer_->RemoveObject(facility);
        renderer_->objects_->Remove(other.get());
      }
    others_->clear();
  }
}

size_t CPMapObject::FacilityCount() const {
  return (children_ ? children_->size() : 0) + (others_ ? others_->size() : 0);
}

FacilityMapObject::FacilityMapObject(CPMapObject* parent, CPRenderer* renderer,
                                     const StratDB::StratObject& object, uint32_t time)
    : StratMapObject(renderer, object, time), parent_(parent) {}

void FacilityMapObject::Deselect(SuperCellMapView* view) {
  kaui::ref_ptr<FacilityMapObject> keep = this;  // the parent's Deselect may drop this facility
  StratMapObject::Deselect(view);
  // Going back to the parent keeps the facilities. Any other selection is left to the parent's
  // Deselect, which keeps them for a sibling facility and removes them, this one included, for
  // everything else.
  if (parent_ && view->Selected() != parent_)
    parent_->Deselect(view);
}

bool FacilityMapObject::IsShownAtScale(float scale) const {
  if (object_.type == 7)
    return (object_.stratFlags & 0x1) != 0;
  return renderer_ && renderer_->Filter("showclutter") &&
         (facilityScaleLimit_ == 0 || scale <= facilityScaleLimit_);
}

void FacilityMapObject::Draw(SuperCellMapView* view) {
  kaui::GraphicsContext* gc = view->GetGraphicsContext();
  const float p = PixelScale(view, 1e9f), p8 = PixelScale(view, 8);
  if (!gc || !icon_.Valid() || p <= 0 || !renderer_ || !IsShownAtScale(view->Scale()))
    return;
  float r, g, b, alpha;
  // Only the alpha is used, so facilities fade together with the map background.
  view->GetBackgroundColor(&r, &g, &b, &alpha);
  const float z = renderer_->IconSize() / p;
  const float x = AnchorX() - z / 2, y = AnchorY() - z / 2;
  gc->SetColor(1, 1, 1, alpha);
  DrawIconSquare(gc, icon_, x, y, z);
  const MapIcon& flag = renderer_->FacilityFlag(object_.country);
  if (flag.Valid())
    DrawIconSquare(gc, flag, x - z / 6, y + z / 4, z);
  if (selected_ || hovered_) {
    // A selected facility has its name in green, also while hovered; one that is only hovered has
    // it in its owner's side colour.
    float colour[3] = {0, 1, 0};
    if (!selected_)
      renderer_->SideColour(object_.country, colour);
    gc->PushState();
    mapTranslate(x, y - z / 4);
    glScalef(1 / p8, 1 / p8, 1);
    gc->SetColor(colour[0], colour[1], colour[2], alpha);
    gc->DrawText(FontOf(view), name_.c_str());
    gc->PopState();
  }
  gc->SetColor(1, 1, 1, 1);
}

// A facility that is not drawn at this scale cannot be hit either.
bool FacilityMapObject::IsHit(SuperCellMapView* view, float sx, float sy) {
  return IsShownAtScale(view->Scale()) && StratMapObject::IsHit(view, sx, sy);
}

// False without a layer, which is what lets Draw use renderer_ unchecked after this test. The mask
// holds the objective bits of both sides.
bool CPMapBridgeObject::IsShown() const {
  return renderer_ && (renderer_->Filter("showbridges") ||
                       (renderer_->Filter("showobjectives") && (object_.stratFlags & 0x3C0000)));
}

void CPMapBridgeObject::Draw(SuperCellMapView* view) {
  kaui::GraphicsContext* gc = view->GetGraphicsContext();
  const float p = PixelScale(view, 1e9f), p8 = PixelScale(view, 8);
  if (!gc || !icon_.Valid() || p <= 0 || !IsShown())
    return;
  const float z = renderer_->IconSize() / p;
  const float x = AnchorX() - z / 2, y = AnchorY() - z / 2;
  gc->SetColor(1, 1, 1, 1);
  DrawIconSquare(gc, icon_, x, y, z);
  gc->PushState();
  mapTranslate(x, y);
  glScalef(1 / p8, 1 / p8, 1);
  if (selected_ || hovered_) {
    gc->PushState();
    mapTranslate(0, -z / 4);
    gc->SetColor(0, 1, 0, 1);
    gc->DrawText(FontOf(view), name_.c_str());
    gc->PopState();
  }
  if (objectiveState_) {
    BlinkStep(view->LoopTime());
    // The icon's side in units of the scaled frame: a 32 pixel icon gives 32 up to scale 8, so the
    // outline is 24 by 16, set 5 and 9 units in from the icon's corner.
    const float m = z * p8;
    mapTranslate(5, 9);
    DrawObjectiveOutline(gc, 0, 0, 0.75f * m, 0.5f * m);
  }
  gc->PopState();
  gc->SetColor(1, 1, 1, 1);
}

bool CPMapBridgeObject::IsHit(SuperCellMapView* view, float sx, float sy) {
  return IsShown() && StratMapObject::IsHit(view, sx, sy);
}

// ---- the layer ----------------------------------------------------------------------------------------

// A supercell of the strategic layer. The load thread only marks it loaded; its symbols are made
// from the strategic database at its first draw on the main thread, so the database is never
// read from the load thread.
class CPRenderer::Cell : public SuperCellMapView::Renderer::SuperCell {
 public:
  Cell(CPRenderer* renderer, int x, int y) : SuperCell(renderer, x, y), layer_(renderer) {}
  // Runs on the load thread, so it must touch nothing but the loaded mark; Renderer::Draw calls
  // Draw only once that mark is set.
  void Load() override {
    if (!Loaded())
      MarkLoaded();
  }
  void Draw(kaui::GraphicsContext*) override {
    if (!filled_) {
      // Set before filling, so a supercell without control points is not looked up again at each
      // draw. Later changes reach the symbols through CPup messages, not through a second Fill.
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
      // Both branches of the choice need one common type, hence the cast. The reference holds the
      // symbol until the list has taken it.
      kaui::ref_ptr<StratMapObject> symbol =
          cp->type == 5 ? static_cast<StratMapObject*>(new CPMapBridgeObject(layer_, *cp, time))
                        : new CPMapObject(layer_, *cp, time);
      objects_->push_back(symbol.get());
      // Without this entry MessageReceived could not find the symbol for an update.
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
  // Done here, before the members of this class go, because the thread may be in a Load of one of
  // its cells. The base destructor repeats it when the queue holds nothing more of this layer.
  LoadThread::Instance()->RemoveRenderer(this);
  mapRemoveControlPointListener(this);
  if (Looper())
    Looper()->RemoveHandler(this);
  // A script may keep a symbol past its layer: it no longer reaches the layer.
  for (auto& symbol : symbols_)
    if (symbol.second)
      symbol.second->ForgetLayer();
  symbols_.clear();
}

void CPRenderer::SetCountryFlag(int country, const MapIcon& icon) {
  if (country >= 0 && country <= 9)
    flags_[country] = icon;
}

void CPRenderer::SetFacilityFlag(int country, const MapIcon& icon) {
  if (country >= 0 && country <= 9)
    facilityFlags_[country] = icon;
}

void CPRenderer::SetBrigadeTexture(int country, int texture) {
  if (country >= 0 && country <= 9)
    brigadeTextures_[country] = texture;
}

void CPRenderer::SideColour(int ownerCountry, float rgb[3]) const {
  // Side 2 (country 4) in orange, side 1 in light blue.
  const float side1[3] = {0.5f, 0.8f, 1.0f}, side2[3] = {1.0f, 0.7f, 0.4f};
  // All countries but 4 get the side 1 colour, a neutral owner included.
  const float* c = ownerCountry == 4 ? side2 : side1;
  rgb[0] = c[0];
  rgb[1] = c[1];
  rgb[2] = c[2];
}

// Names with rules of their own are handled before the general lookup, and a name that is not in
// filters_ is ignored. "cpupdateonclick" sets a member instead of a filter, so Filter does not
// know it.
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
  // These two names are one setting: whichever is given, both entries change.
  if (std::strcmp(name, "shownames") == 0 || std::strcmp(name, "showcpnames") == 0) {
    filters_["shownames"] = filters_["showcpnames"] = parseBool(value);
    return;
  }
  auto it = filters_.find(name);
  if (it != filters_.end())
    it->second = parseBool(value);
}

// An unknown name reads as off.
bool CPRenderer::Filter(const char* name) const {
  auto it = filters_.find(name);
  return it != filters_.end() && it->second;
}

const MapIcon* CPRenderer::StatusIcon(const char* name) const {
  auto it = status_.find(name);
  return it == status_.end() ? nullptr : &it->second;
}

const MapIcon& CPRenderer::Resolve(const MapStratView& object, bool selected) {
  // One icon shared by all calls: the next call overwrites the returned reference, so a caller
  // must copy it, as StratMapObject::Apply does. Without a resolver the result is a default icon.
  static MapIcon icon;
  icon = MapIcon();
  if (resolver_)
    resolver_(object, selected, &icon);
  return icon;
}

void CPRenderer::Draw(SuperCellMapView* view, int x0, int y0, int x1, int y1) {
  // The layer can only join the message loop once its view has one, so this is tried at each draw
  // until it succeeds, and then not again.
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
    // Walks the parallel lists until an index has no id. An entry without coordinates, or for an
    // object that has no symbol yet, is skipped and the rest still count; a symbol made later
    // reads the current record in Fill.
    for (int32_t i = 0; message->FindLong("id", &id, i) == 0; ++i) {
      int32_t sx = 0, sy = 0;
      if (message->FindLong("sx", &sx, i) != 0 || message->FindLong("sy", &sy, i) != 0)
        continue;
      StratMapObject* symbol = FindObject(mapStratKey(sx, sy, uint16_t(id)));
      if (!symbol)
        continue;
      // If the record is gone, the symbol keeps what it last showed.
      if (StratDB::StratObject* object = strat->find(keyId(sx, sy, id)))
        symbol->Refresh(*object);
    }
  }
  kaui::MessageHandler::MessageReceived(message, replyTo);
}

int CPRenderer::PlayerCountry() const { return client_ ? client_->GetPlayerInfo().country : 0; }

StratMapObject* CPRenderer::FindObject(uint64_t key) const {
  auto it = symbols_.find(key);
  return it == symbols_.end() ? nullptr : it->second.get();
}

// One symbol per key: adding another with the same key replaces the first in the table, and
// RemoveObject erases by key.
void CPRenderer::AddObject(StratMapObject* object) {
  if (object)
    symbols_[object->Key()] = object;
}

void CPRenderer::RemoveObject(StratMapObject* object) {
  if (object)
    symbols_.erase(object->Key());
}

// ---- the map's message filter ----------------------------------------------------------------------

namespace {

// The connection is fetched at each request, not kept, so the filter does not hold on to an old
// one.
int requestStatus(const DorvObjectId& id) {
  return strtRequestCPFacilities(GameClient::Instance()->GetHostConnection(), id);
}

}  // namespace

// A null request selects the status request to the host. The filter is registered for all messages
// and picks out the two codes itself.
MapMessageFilter::MapMessageFilter(StatusRequest request)
    : kaui::MessageFilter(kaui::kAnyMessage), request_(request ? request : requestStatus) {}

MapMessageFilter::~MapMessageFilter() {
  chatSetSenderId(FULL_OBJ_ID{});
}

// Returns false on every path, for the two codes it acts on as well, and leaves both handler
// arguments alone.
bool MapMessageFilter::Filter(kaui::Message* message, kaui::MessageHandler**,
                              kaui::MessageHandler**) {
  if (!message)
    return false;
  int32_t sx = 0, sy = 0, id = 0;
  if (message->what == kCPtg) {
    // Starts as an empty id, so a CPtg without sx, as posted on a deselect, clears what chat
    // tracks.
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
      // A CPup at 1000 finds no entry, records 1000 and sends a request. The answer at 1300 is 300
      // ms later, so it only erases the entry; without this test each answer would ask again
      // without end. With no answer, a CPup at 6500 is past the limit and sends a new request. The
      // unsigned difference stays right when the counter wraps.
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
