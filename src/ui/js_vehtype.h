// The script object "vehtype": a vehicle type of the vehicle database as the spawn lists, the
// mission entries and the weapon lists show it.
#pragma once

#include "kaui/src/ScriptObject.h"

struct vehType;

class jsVehtype : public kaui::js::Object {
 public:
  // Defines the type's plain values (country, type, infotext, id, index, onlineonly, ismulticrew,
  // vcategoryid, vclassid). A list that carries an availability counter adds "counter" itself.
  explicit jsVehtype(vehType* type);
  // vcategory, vclass and description, localised on every read.
  bool GetProperty(int tinyid, kaui::js::jsval* vp) override;
  // Assignments are accepted and change nothing.
  bool SetProperty(int tinyid, kaui::js::jsval* vp) override { return true; }

  vehType* type_;  // not owned: types live as long as the process
  static kaui::js::Class cls;
};

// The vehicle type of a vehtype object, or null for any other value.
vehType* jsVehtypeType(kaui::js::jsval v);
// The name of a vehicle category: "none", "floater", "person", "air", "ground", "sea"; "" for
// other values.
const char* jsVehtypeCategoryName(int category);
