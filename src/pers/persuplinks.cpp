// The persona's table of calls up to the lessons and its neutral answer while none is installed.
#include "pers/persuplinks.h"

namespace {

const PERS_LESSON_OPS kNoLessons = {
    .postEvent = [](uint32_t, std::initializer_list<TutorialValue>) {},
};

const PERS_LESSON_OPS* gLessons = &kNoLessons;

}  // namespace

void persSetLessonOps(const PERS_LESSON_OPS* ops) { gLessons = ops ? ops : &kNoLessons; }
const PERS_LESSON_OPS& persLessons() { return *gLessons; }
