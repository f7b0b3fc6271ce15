// The map front end: building a map view and its layers from a "mapview" layout element, the
// icon and texture look-ups the layers are given, the scale bar, the zoom controls and the
// strategic update the scripts post.
#pragma once

#include <libxml/tree.h>

#include "kaui/src/ElementDOM.h"
#include "map/iconlayer.h"
#include "map/stratlayer.h"

// Builds a map view from a "mapview" element (null: the default view only); its layer and object
// children are added in document order.
SuperCellMapView* uiMapCreateMapView(xmlNode* node);
// The script element of a layout's map view ("mapview" class); null for any other view.
kaui::DOM::ElementDOM* uiMapCreateScriptObject(const char* className, kaui::View* view,
                                               kaui::DOM::ElementDOM* document);
// Adds one "layer" (by "type") or "object" element to the view; unknown types add nothing.
void uiMapAddLayer(SuperCellMapView* view, xmlNode* node);

// Looks an image up in the interface atlases; the texture is negative when nothing is found.
void uiMapAtlasIcon(const char* name, MapIcon* out);
// The icon of a bridge or facility, by class and type; `out` is left alone for other objects.
void uiMapCPIconName(const MapStratView& object, bool selected, MapIcon* out);
// The atlas image name behind uiMapCPIconName, or null.
const char* uiMapCPIconImage(int objectClass, int type);
// The whole-map image's texture, loaded on the first call (main thread).
int uiMapGetMapTexture(int column, int row);
// The icon look-ups of the icon layers ("rendered" and the others).
int uiMapRenderedIconLookup(SuperCellMapView::Renderer* layer, const char* name, float out[4]);
int uiMapIconLookup(SuperCellMapView::Renderer* layer, const char* name, float out[4]);

// Posts 'CPup' for the object to every map layer registered with the game client.
void uiMapStratUpdate(const StratDB::StratObject* object);
// Control functions 516 (zoom in) and 517 (zoom out) on the in-game map, mini-map and full map.
int uiMapZoomKey(int value, int code);
// The map view of that id under the interface's viewport, or null.
SuperCellMapView* uiMapFind(const char* id);

// The scale bar: the largest power of ten of kilometres that fits 45% of the view width.
class ScaleMapObject : public SuperCellMapView::MapObject {
 public:
  ScaleMapObject();
  void Draw(SuperCellMapView* view) override;
  // The bar's length in kilometres for a view, and its label ("10 km", "100 m").
  static double Kilometres(float viewWidth, float scale);
  static std::string Label(double kilometres);

 private:
  int texture_;
};

// The key filter of a map view: key messages reach the view whichever view has the focus.
class MapInputFilter : public kaui::MessageFilter {
 public:
  explicit MapInputFilter(SuperCellMapView* view) : view_(view) {}
  bool Filter(kaui::Message* message, kaui::MessageHandler** target,
              kaui::MessageHandler** replyTo) override;

 private:
  SuperCellMapView* view_;
};
