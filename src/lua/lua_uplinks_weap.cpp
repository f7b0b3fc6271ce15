// The lessons' side of the weapons' table: the shots and building hits a running lesson hears,
// installed at start-up.
#include "lua/lua.h"
#include "weap/weapuplinks.h"

namespace {

void weaponFired(const weaponType* type) {
  if (TutorialManager* tm = TutorialManager::GetInstance())
    tm->PostEvent(TUT_EVENT_WEAPON_FIRE, {TutorialValue::Object("weaponType", type)});
}

void buildingHit(trnCDTerrainObject* record, OBJECT* object, const double point[3]) {
  if (TutorialManager* tm = TutorialManager::GetInstance())
    tm->PostEvent(TUT_EVENT_HIT, {TutorialValue::Object("trnCDTerrainObject", record),
                                  TutorialValue::Object("OBJECT", object), point[0], point[1], point[2]});
}

const WEAP_LESSON_OPS kLessonsForWeapons = {.weaponFired = weaponFired, .buildingHit = buildingHit};

}  // namespace

void luaInstallWeapUplinks() { weapSetLessonOps(&kLessonsForWeapons); }
