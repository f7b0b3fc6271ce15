// The lessons' side of the vehicles' table: the vehicle events a running lesson hears, installed
// at start-up.
#include "lua/lua.h"
#include "veh/vehuplinks.h"

namespace {

void input(uint32_t functionCode, int value) {
  if (TutorialManager* tm = TutorialManager::GetInstance())
    tm->PostEvent(TUT_EVENT_INPUT, {TutorialValue(int(functionCode)), TutorialValue(value)});
}

void enterPlace(const char* name) {
  if (TutorialManager* tm = TutorialManager::GetInstance()) tm->PostEvent(TUT_EVENT_ENTER, {TutorialValue(name)});
}

void leavePlace(const char* name) {
  if (TutorialManager* tm = TutorialManager::GetInstance()) tm->PostEvent(TUT_EVENT_LEAVE, {TutorialValue(name)});
}

const VEH_LESSON_OPS kLessonsForVehicles = {.input = input, .enterPlace = enterPlace, .leavePlace = leavePlace};

}  // namespace

void luaInstallVehUplinks() { vehSetLessonOps(&kLessonsForVehicles); }
