// The "mapview" and "stratobject" script classes.
#include "map/mapscriptobject.h"

#include <string>

#include "map/mapscript.h"
#include "map/mapview.h"

namespace js = kaui::js;

namespace {

enum { kScale = 101, kStabilized = 111 };
enum { kStratClass = 0, kStratType = 1, kStratName = 2 };

bool getNextHandle(js::Args& args) {
  if (!args.This<jsMapView>() || args.Count() < 1)
    return args.Fail("getnexthandle: a mapview and a kind are needed");
  const std::string kind = js::ToUTF8(args.Arg(0));
  args.SetResult(js::NewUTF8String(mapGetNextHandle(kind.c_str()).c_str()));
  return true;
}

bool approveReports(js::Args& args) {
  if (!args.This<jsMapView>())
    return args.Fail("approvereports: not a mapview");
  mapApproveReports();
  args.SetResult(js::UndefinedValue());
  return true;
}

bool addLayer(js::Args& args) {
  jsMapView* self = args.This<jsMapView>();
  if (!self || args.Count() < 1)
    return args.Fail("addlayer: a mapview and a text are needed");
  const std::string text = js::ToUTF8(args.Arg(0));
  mapAddLayerText(self->view_, text.c_str());
  args.SetResult(js::UndefinedValue());
  return true;
}

const js::FunctionSpec kMapViewFunctions[] = {
    {"getnexthandle", getNextHandle, 1, 0},
    {"approvereports", approveReports, 0, 0},
    {"addlayer", addLayer, 1, 0},
    {nullptr, nullptr, 0, 0},
};

const js::PropertySpec kMapViewProperties[] = {
    {"scale", kScale, js::PROP_PERMANENT},
    {"stabilized", kStabilized, js::PROP_READONLY | js::PROP_PERMANENT},
    {nullptr, 0, 0},
};

const js::PropertySpec kStratProperties[] = {
    {"stratclass", kStratClass, js::PROP_READONLY | js::PROP_PERMANENT},
    {"name", kStratName, js::PROP_READONLY | js::PROP_PERMANENT},
    {nullptr, 0, 0},
};

const char* className(int objectClass) {
  static const char* const kNames[] = {"none", "cp", "facility", "building", "link", "waypoint"};
  return objectClass >= 0 && objectClass < 6 ? kNames[objectClass] : "";
}

}  // namespace

js::Class jsMapView::cls = {"mapview"};
js::Class jsStratObject::cls = {"stratobject"};

jsMapView::jsMapView(SuperCellMapView* view)
    : js::Object(&cls, kMapViewFunctions, kMapViewProperties), view_(view) {}

bool jsMapView::GetProperty(int tinyid, js::jsval* vp) {
  if (!view_)
    return false;
  switch (tinyid) {
    case kScale:
      *vp = js::NumberValue(view_->Scale());
      return true;
    case kStabilized:
      *vp = js::BoolValue(view_->PanDone());
      return true;
    default:
      return true;
  }
}

bool jsMapView::SetProperty(int tinyid, js::jsval* vp) {
  if (!view_)
    return false;
  double value;
  if (tinyid == kScale && js::ToNumber(*vp, &value))
    view_->SetScale(float(value));
  return true;
}

jsStratObject::jsStratObject(const StratDB::StratObject* object, int objectClass)
    : js::Object(&cls, nullptr, kStratProperties), object_(object), class_(objectClass) {
  // A building and the other classes without a type table have no "strattype" at all.
  if (const char* type = object ? mapStratTypeName(objectClass, objectClass == 2 ? object->stratClass : object->type) : nullptr)
    DefineProperty("strattype", js::InternName(type), js::PROP_READONLY | js::PROP_PERMANENT);
}

bool jsStratObject::GetProperty(int tinyid, js::jsval* vp) {
  if (!object_)
    return false;
  switch (tinyid) {
    case kStratClass:
      *vp = js::InternName(className(class_));
      return true;
    case kStratName:
      *vp = js::NewUTF8String(object_->name ? object_->name : "");
      return true;
    default:
      return true;
  }
}
