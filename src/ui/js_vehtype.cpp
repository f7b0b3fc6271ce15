// The script object "vehtype" of a vehicle type.
#include "ui/js_vehtype.h"

#include <cstdio>

#include "ui/js_client.h"
#include "ui/ui.h"
#include "veh/vehtype.h"

namespace {

enum { kVCategory, kVClass, kDescription };

// These three are looked up when read, through GetProperty, while the constructor sets the rest
// once as plain properties.
const kaui::js::PropertySpec kVehTypeProps[] = {
    {"vcategory", kVCategory, kaui::js::PROP_PERMANENT},
    {"vclass", kVClass, kaui::js::PROP_PERMANENT},
    {"description", kDescription, kaui::js::PROP_PERMANENT},
    {nullptr, 0, 0},
};

}  // namespace

kaui::js::Class jsVehtype::cls = {"vehtype"};

// Numbers outside 0 to 5 give an empty string, never null: 3 gives "air", 6 gives "".
const char* jsVehtypeCategoryName(int category) {
  static const char* const kNames[] = {"none", "floater", "person", "air", "ground", "sea"};
  return category >= 0 && category < 6 ? kNames[category] : "";
}

jsVehtype::jsVehtype(vehType* type) : kaui::js::Object(&cls, nullptr, kVehTypeProps), type_(type) {
  // An object without a type is allowed. It has none of the plain properties, and GetProperty
  // fails for it.
  if (!type_) return;
  const WEAPON_SPEC spec = type_->WeaponSpec;
  jsclient::Define(this, "country", jsclient::NewCountry(spec.wCountry));
  jsclient::Define(this, "type", kaui::js::InternName(jsVehtypeCategoryName(type_->Type)));
  jsclient::Define(this, "infotext", kaui::js::NewUTF8String(type_->InfoText.c_str()));
  jsclient::Define(this, "id", kaui::js::NewUTF8String(type_->Id));
  jsclient::Define(this, "index", kaui::js::IntValue(type_->VehicleTypeNum));
  jsclient::Define(this, "onlineonly", kaui::js::IntValue(type_->OnlineOnly));
  jsclient::Define(this, "ismulticrew", kaui::js::BoolValue(type_->VehicleIsMultiCrew != 0));
  jsclient::Define(this, "vcategoryid", kaui::js::IntValue(spec.wCategory));
  jsclient::Define(this, "vclassid", kaui::js::IntValue(spec.wClass));
}

bool jsVehtype::GetProperty(int tinyid, kaui::js::jsval* vp) {
  if (!type_) return false;
  const WEAPON_SPEC spec = type_->WeaponSpec;
  // Large enough for each key below: the longest has 9 characters of prefix, four numbers of at
  // most 11 characters and three dots, 56 in all.
  char key[64];
  switch (tinyid) {
    case kVCategory:
      snprintf(key, sizeof key, "common.vehicles.categories.%d", spec.wCategory);
      *vp = kaui::js::NewWString(uiLocalize(key));
      return true;
    case kVClass:
      snprintf(key, sizeof key, "common.vehicles.classes.%d", spec.wClass);
      *vp = kaui::js::NewWString(uiLocalize(key));
      return true;
    case kDescription: {
      // The key joins country, category, class and type in that order, so 1, 2, 3 and 4 look up
      // "vehicles.1.2.3.4".
      snprintf(key, sizeof key, "vehicles.%d.%d.%d.%d", spec.wCountry, spec.wCategory, spec.wClass, spec.wType);
      const wchar_t* text = uiLocalizeOptional(key);
      // Without a text of its own: the type's own name.
      if (!text)
        *vp = kaui::js::NewUTF8String(type_->Description);
      else
        *vp = kaui::js::NewWString(text);
      return true;
    }
    default:
      return false;
  }
}

// Null comes back both for a value that isn't a vehtype object and for one made without a type, so
// callers need just one check.
vehType* jsVehtypeType(kaui::js::jsval v) {
  jsVehtype* object = kaui::js::Cast<jsVehtype>(v);
  return object ? object->type_ : nullptr;
}
