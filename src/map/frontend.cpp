// The map front end: the "mapview" layout element and its layer configuration, the look-ups the
// layers use, the scale bar and the zoom controls.
#include "map/frontend.h"

#include "map/aws.h"
#include "map/hclinks.h"
#include "map/playerlayer.h"
#include "map/terrainrender.h"
#include "map/waypointlayer.h"
#include "map/hostservice.h"
#include "app/core/loc.h"

#include <GL/gl.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "app/core/frameclock.h"
#include "client/GameClient.h"
#include "map/map.h"
#include "kaui/src/Message.h"
#include "kaui/src/Viewport.h"
#include "ob/ob.h"
#include "ogl/atlas.h"
#include "rn/rn.h"
#include "trn/trn.h"

namespace {

// An attribute's text, or null.
std::string attribute(xmlNode* node, const char* name, bool* present) {
  // xmlGetProp hands over an allocated copy, so the text is copied out before that copy is freed.
  // A missing attribute also comes back as an empty string; only the present flag tells it from an
  // empty one.
  xmlChar* v = xmlGetProp(node, reinterpret_cast<const xmlChar*>(name));
  *present = v != nullptr;
  std::string out = v ? reinterpret_cast<const char*>(v) : "";
  if (v)
    xmlFree(v);
  return out;
}

// The fallback serves a missing attribute only: one that is there but holds no number reads as 0
// through atof.
double number(xmlNode* node, const char* name, double fallback) {
  bool present;
  std::string v = attribute(node, name, &present);
  return present ? std::atof(v.c_str()) : fallback;
}

bool named(xmlNode* node, const char* name) {
  return node && node->type == XML_ELEMENT_NODE &&
         std::strcmp(reinterpret_cast<const char*>(node->name), name) == 0;
}

// Anything but these three exact spellings counts as true, so "off" and "False" both leave a layer
// enabled.
bool parseBool(const std::string& v) { return !(v == "false" || v == "no" || v == "0"); }

void fillIcon(const piTextureInfo& info, MapIcon* out) {
  out->texture = info.texture;
  out->ua = info.u1;
  out->va = info.v1;
  out->ub = info.u2;
  out->vb = info.v2;
}

// The set-up of a "strat" layer: client, icons, country flags, size, filters.
CPRenderer* makeStratLayer(xmlNode* node) {
  CPRenderer* layer = new CPRenderer;
  GameClient* client = GameClient::Instance();
  layer->SetClient(client);
  // uiMapStratUpdate posts its 'CPup' messages to the registered listeners; a strat layer left out
  // of that list would not be told when an object's owner or flags change.
  mapAddControlPointListener(layer);
  layer->SetIconResolver(uiMapCPIconName);
  const struct {
    int country;
    const char* flag;
  } flags[] = {{1, "british_cp_flag"}, {3, "french_cp_flag"}, {4, "german_cp_flag"}};
  for (const auto& f : flags) {
    MapIcon icon;
    uiMapAtlasIcon(f.flag, &icon);
    layer->SetCountryFlag(f.country, icon);
  }
  // The facilities' small flags and the brigade animation strips, by country.
  const struct {
    int country;
    const char* flag;
    const char* brigade;
  } countries[] = {{1, "briticonflag1", "ui/uidata/icons/brigade/britbat-anim.bmp"},
                   {3, "frenchiconflag1", "ui/uidata/icons/brigade/frenbat-anim.bmp"},
                   {4, "germaniconflag1", "ui/uidata/icons/brigade/germbat-anim.bmp"}};
  for (const auto& c : countries) {
    MapIcon icon;
    uiMapAtlasIcon(c.flag, &icon);
    layer->SetFacilityFlag(c.country, icon);
    layer->SetBrigadeTexture(c.country, mapHostService().texture(c.brigade));
  }
  for (const char* name :
       {"portbaseflag", "navybaseflag", "bomberbaseflag", "airbaseflag", "paraflag", "holdall1",
        "fallback1", "alertcamped1", "contention1-off", "infattackicon_on2", "infattackicon_off2",
        "groundattackicon_on2", "groundattackicon_off2", "seaattackicon_on2", "seaattackicon_off2"}) {
    MapIcon icon;
    uiMapAtlasIcon(name, &icon);
    layer->SetStatusIcon(name, icon);
  }
  layer->SetLocalizer(locText);
  int height = 768;
  if (kaui::Viewport* viewport = mapHostService().viewport())
    height = int(viewport->Height());
  // Icons are 32 units at a height of 768 and grow in proportion: 1080 gives 45. Without a
  // viewport, as under the neutral host service, the height stays 768.
  layer->SetIconSize(32.0f * float(height) / 768.0f);
  layer->cpUpdateOnClick_ = rnOnline != 0;
  for (xmlNode* child = node->children; child; child = child->next) {
    if (!named(child, "filter"))
      continue;
    bool hasName, hasValue;
    std::string name = attribute(child, "name", &hasName);
    std::string value = attribute(child, "value", &hasValue);
    if (hasName && hasValue)
      layer->SetFilter(name.c_str(), value.c_str());
  }
  return layer;
}

int atlasLookup(const std::string& image, float out[4]) {
  piTextureInfo info;
  mapImageTexture(image.c_str(), &info);
  out[0] = info.u1;
  out[1] = info.v1;
  out[2] = info.u2;
  out[3] = info.v2;
  return info.texture;
}

}  // namespace

// ---- building a view ----------------------------------------------------------------------------------

SuperCellMapView* uiMapCreateMapView(xmlNode* node) {
  SuperCellMapView* view = new SuperCellMapView;
  // The message filter, then the key filter, on the view; the key filter also on the interface's
  // loop, so keys reach the map whichever view has the focus.
  kaui::ref_ptr<MapMessageFilter> messages = new MapMessageFilter;
  kaui::ref_ptr<MapInputFilter> keys = new MapInputFilter(view);
  view->AddFilter(messages.get());
  view->AddFilter(keys.get());
  if (kaui::MessageLoop* loop = mapHostService().messageLoop())
    loop->AddFilter(keys.get());
  // Online the view starts over the eye (the world origin plus the eye's place in drawing space);
  // offline on the player's area (the demo world's supercell 18, 235).
  if (rnOnline) {
    FLOAT64VECTOR origin{};
    trnGetWorldOrigin(&origin);
    const float* eye = obGetEyePosition();
    view->SetPositionXY(float(origin.x + (eye ? eye[0] : 0.0f)), float(origin.y + (eye ? eye[1] : 0.0f)), true);
  } else {
    view->SetPositionSuperCell(18, 235);
  }
  // A null element keeps the position chosen above and the class's own scale, and gets neither
  // scale bar nor layers.
  if (!node)
    return view;
  const double sx = number(node, "sx", -1000), sy = number(node, "sy", -1000);
  // -1000 stands for a missing attribute, and both values must be above it: sx="18" without sy
  // leaves the view where it started.
  if (sx > -1000 && sy > -1000)
    view->SetPositionSuperCell(float(sx), float(sy));
  view->SetScaleLimits(float(number(node, "minscale", 0.1)), float(number(node, "maxscale", 64)));
  view->SetScale(float(number(node, "scale", 1)));
  bool scalebar;
  std::string bar = attribute(node, "scalebar", &scalebar);
  // The bar is opt-in: a missing attribute adds none, while any value other than "off" adds it.
  if (scalebar && bar != "off")
    view->Objects()->push_back(new ScaleMapObject);
  for (xmlNode* child = node->children; child; child = child->next)
    if (child->type == XML_ELEMENT_NODE)
      uiMapAddLayer(view, child);
  return view;
}

void uiMapAddLayer(SuperCellMapView* view, xmlNode* node) {
  // An object element is handled here and then leaves by the layer test below, since an element
  // has one name. Elements of other names leave there too, so the caller need not sort them.
  if (view && named(node, "object"))
    uiMapAddObjectElement(view, node);
  if (!view || !named(node, "layer"))
    return;
  bool present;
  const std::string type = attribute(node, "type", &present);
  bool idPresent;
  const std::string id = attribute(node, "id", &idPresent);
  SuperCellMapView::Renderer* layer = nullptr;
  if (type == "texture") {
    // One tile covers the whole map image, from supercell (-26, 210) to (38, 274), so
    // uiMapGetMapTexture can ignore the column and row it is asked for.
    auto* t = new MapTextureRenderer;
    t->SetTextureCallback(uiMapGetMapTexture);
    t->SetOrigin(-26, 210);
    t->SetGridSize(1, 1);
    t->SetTileSize(64, 64);
    layer = t;
  } else if (type == "icon") {
    layer = new IconMapRenderer(id == "rendered" ? uiMapRenderedIconLookup : uiMapIconLookup,
                                uiMapReadSuperCellFile);
  } else if (type == "strat") {
    layer = makeStratLayer(node);
  } else if (type == "aws") {
    layer = new AWSLayer;
  } else if (type == "hclinks") {
    layer = new StrategicLayer;
  } else if (type == "waypoints") {
    auto* w = new WaypointLayer;
    w->waypointTexture_ = mapHostService().texture("ui/textures/waypoint.bmp");
    w->vehicleTexture_ = mapHostService().texture("ui/textures/mapvehicles.bmp");
    w->markerTexture_ = mapHostService().texture("ui/textures/marker.bmp");
    layer = w;
  } else if (!(layer = uiMapNewTerrainLayer(type.c_str(), node)) &&
             !(layer = uiMapNewPlayerLayer(type.c_str()))) {
    if (present)
      std::fprintf(stderr, "map: layer type \"%s\" is not offered; nothing added\n", type.c_str());
    return;
  }
  layer->name_ = id;
  // The layer's own limits serve as the fallbacks, so a missing attribute keeps what the layer was
  // built with.
  layer->minScale_ = float(number(node, "minscale", layer->minScale_));
  layer->maxScale_ = float(number(node, "maxscale", layer->maxScale_));
  bool enabledPresent;
  std::string enabled = attribute(node, "enabled", &enabledPresent);
  if (enabledPresent)
    layer->enabled_ = parseBool(enabled);
  view->AddRenderer(layer);
}

// ---- look-ups ------------------------------------------------------------------------------------------

void uiMapAtlasIcon(const char* name, MapIcon* out) {
  piTextureInfo info;
  mapImageTexture(name, &info);
  fillIcon(info, out);
}

// The type has a meaning only together with the class: type 5 is a bridge under class 1, but under
// class 2 it reaches the default and has no icon, as does type 6.
const char* uiMapCPIconImage(int objectClass, int type) {
  if (objectClass == 1)
    return type == 5 ? "bridge1_off" : nullptr;
  if (objectClass != 2)
    return nullptr;
  switch (type) {
    case 1: return "city1-off";
    case 2: return "factory1-off";
    case 3: return "base1-off";
    case 4: return "gdepot1-off";
    case 7: return "firebase1-off";
    case 8: return "airbase1-off";
    case 9: return "armybase1-off";
    case 10: return "navybase1-off";
    default: return nullptr;
  }
}

void uiMapCPIconName(const MapStratView& object, bool, MapIcon* out) {
  if (const char* image = uiMapCPIconImage(object.stratClass, object.type))
    uiMapAtlasIcon(image, out);
}

int uiMapGetMapTexture(int, int) {
  static int texture = -2;
  // -2 means not asked yet. The first answer is kept for good, even the neutral host service's 0,
  // so the first call must come after the real service is installed.
  if (texture == -2)
    texture = mapHostService().texture("ui/textures/trelk-map.bmp");
  return texture;
}

int uiMapRenderedIconLookup(SuperCellMapView::Renderer*, const char* name, float out[4]) {
  // Names starting with "bld" get no icon here; the -1 makes the icon cell skip their quad.
  if (!name || std::strncmp(name, "bld", 3) == 0)
    return -1;
  // "farm.bmp" is tried as "farm", then as "farm_icon". The second call overwrites the rectangle
  // of the first, so out belongs to the texture returned.
  int texture = atlasLookup(mapIconImageName(name, true, false), out);
  if (texture < 0)
    texture = atlasLookup(mapIconImageName(name, true, true), out);
  return texture;
}

int uiMapIconLookup(SuperCellMapView::Renderer*, const char* name, float out[4]) {
  return atlasLookup(mapIconImageName(name, false, false), out);
}

// ---- updates and controls ------------------------------------------------------------------------------

void uiMapStratUpdate(const StratDB::StratObject* object) {
  kaui::MessageLoop* loop = mapHostService().messageLoop();
  if (!object || !loop)
    return;
  // The values are read out of the object now, so a layer acting on the message later need not
  // reach back to the object.
  kaui::Message message(kaui::FourCC("CPup"));
  message.AddLong("sx", object->supercellX);
  message.AddLong("sy", object->supercellY);
  message.AddLong("id", object->id);
  message.AddLong("owner", object->country);
  message.AddLong("flags", int32_t(object->stratFlags));
  for (kaui::MessageHandler* handler : mapControlPointListeners())
    loop->PostMessage(&message, handler);
}

SuperCellMapView* uiMapFind(const char* id) {
  kaui::Viewport* viewport = mapHostService().viewport();
  return viewport && id ? dynamic_cast<SuperCellMapView*>(viewport->FindView(id)) : nullptr;
}

int uiMapZoomKey(int value, int code) {
  kaui::Viewport* viewport = mapHostService().viewport();
  if (!viewport)
    return 1;
  for (const char* id : {"ingamemap", "minimap", "fullmap"}) {
    kaui::View* found = viewport->FindView(id);
    auto* map = dynamic_cast<SuperCellMapView*>(found);
    // The id may name the map itself or a panel around it; in a panel the map is looked up as
    // "mapview".
    if (!map && found)
      map = dynamic_cast<SuperCellMapView*>(found->FindView("mapview"));
    if (!map)
      continue;
    // Releasing the key (value 0) stops the zoom whichever code it carries. A press gives 1 for
    // 516 and -1 for any other code, so no code but the two zoom functions should be routed here.
    map->SetKeyZoom(value == 0 ? 0 : code == 516 ? 1 : -1, gameloopTime);
  }
  return 1;
}

bool MapInputFilter::Filter(kaui::Message* message, kaui::MessageHandler** target, kaui::MessageHandler**) {
  // A key for another view is handed to the map here; one addressed to the map itself (it has the
  // focus) reaches it as its target, so neither of the two filters hands it over again.
  const bool forMap = target && *target == static_cast<kaui::MessageHandler*>(view_);
  if (message && view_ && view_->IsVisible() && !forMap &&
      (message->what == kaui::FourCC("KEYD") || message->what == kaui::FourCC("KEYU")))
    view_->MessageReceived(message, nullptr);
  return false;
}

// ---- the scale bar ---------------------------------------------------------------------------------------

ScaleMapObject::ScaleMapObject() : texture_(mapHostService().texture("ui/textures/map-scale")) { visible_ = true; }

double ScaleMapObject::Kilometres(float viewWidth, float scale) {
  // A supercell is 12.8 km and k is pixels per supercell, so the scale is the number of supercells
  // across the view. The width cancels out: at scale 1, p over 45% of the width is 0.174, its
  // logarithm -0.76 floors to -1, and adding 1 gives m = 1, a bar of 1 km. Scale 64 comes to 100
  // km. Both arguments must be above zero.
  const double k = double(viewWidth) / double(scale);
  const double p = k * 0.078125;  // pixels per kilometre
  const float m = float(std::pow(10.0, std::floor(std::log10(p / (0.45 * viewWidth))) + 1));
  return 1.0 / double(m);
}

std::string ScaleMapObject::Label(double kilometres) {
  char text[32];
  // Rounding to whole numbers hides the float step in Kilometres: 1 / 0.1f is a hair under 10 and
  // still prints "10 km". Below one, 0.1 prints "100 m".
  if (kilometres >= 1)
    std::snprintf(text, sizeof text, "%.0f km", kilometres);
  else
    std::snprintf(text, sizeof text, "%.0f m", kilometres * 1000);
  return text;
}

void ScaleMapObject::Draw(SuperCellMapView* view) {
  kaui::GraphicsContext* gc = view->GetGraphicsContext();
  const float w = view->Width(), h = view->Height();
  if (!gc || w <= 0 || h <= 0)
    return;
  const float k = w / view->Scale();
  const double km = Kilometres(w, view->Scale());
  float cx, cy;
  view->GetPositionSuperCell(&cx, &cy);
  glPushMatrix();
  // Drawing is in supercell units, so pixel distances are divided by k. The origin goes to the
  // middle of the view's width, 40 pixels in from the low-y edge: for a height of 600 that is 260
  // pixels from the centre.
  glTranslatef(cx, cy - (h / 2 - 40) / k, 0);
  gc->SetColor(1, 1, 1, 1);
  const float length = float(km / 12.8), height = 16 / k;
  if (texture_ >= 0) {
    kaui::GraphicsContext::TextureInfo t;
    t.id = texture_;
    t.uv = kaui::CornerQuad(0, 0, 1, 1);
    mapDrawTexture(gc, t, 0, 0, length, height);
  }
  const std::string label = Label(km);
  const float width = gc->TextWidth(0u, label.c_str());
  // This shift is in supercell units and must come before the scaling, after which one unit is one
  // pixel for the text. The label ends 2 pixels before the bar.
  glTranslatef(-(width + 2) / k, 0, 0);
  glScalef(1 / k, 1 / k, 1);
  gc->DrawText(0u, label.c_str());
  glPopMatrix();
}
