// A stand-in for the vehicle type script class in the client object's tests: the identities with
// type byte 1 ("tank", type number 101) and 2 ("truck", 102) name vehicle types, every other one
// none. The object shows its id and, when built from a spawn list, its counter's capacity.
#pragma once

#include <cstring>

#include "ui/js_client.h"

namespace clienttest {

class FakeVehtype : public kaui::js::Object {
public:
    explicit FakeVehtype(const WEAPON_SPEC& s) : kaui::js::Object(&cls(), none(), nullptr), spec(s) {}
    static kaui::js::Class& cls() {
        static kaui::js::Class c = {"vehtype"};
        return c;
    }
    static const kaui::js::FunctionSpec* none() {
        static const kaui::js::FunctionSpec n[] = {{nullptr, nullptr, 0, 0}};
        return n;
    }
    WEAPON_SPEC spec;
};

inline kaui::js::Object* fakeVehtypeForSpec(const WEAPON_SPEC& spec, const WeaponCounter* counter, int* number) {
    if (spec.wType != 1 && spec.wType != 2) return nullptr;
    FakeVehtype* o = new FakeVehtype(spec);
    kaui::js::root_ptr<FakeVehtype> hold(o);
    o->DefineProperty("id", kaui::js::NewString(spec.wType == 1 ? "tank" : "truck"), jsclient::kFixed);
    if (counter) o->DefineProperty("capacity", kaui::js::IntValue(counter->capacity), jsclient::kFixed);
    *number = 100 + spec.wType;
    return o;
}

inline bool fakeVehtypeSpec(kaui::js::jsval v, WEAPON_SPEC* spec) {
    FakeVehtype* o = kaui::js::Cast<FakeVehtype>(v);
    if (o) *spec = o->spec;
    return o != nullptr;
}

// Installs the stand-in for a test's life.
struct FakeVehtypes {
    FakeVehtypes() {
        static const JsVehtypeHooks hooks = {.forSpec = fakeVehtypeForSpec, .specOf = fakeVehtypeSpec};
        jsClientSetVehtypeHooks(&hooks);
    }
    ~FakeVehtypes() { jsClientSetVehtypeHooks(nullptr); }
};

inline WEAPON_SPEC spec(uint8_t country, uint8_t type) {
    WEAPON_SPEC s{};
    s.wCountry = country, s.wCategory = 4, s.wClass = 1, s.wType = type;
    return s;
}

}  // namespace clienttest
