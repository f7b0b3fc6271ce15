// The table the persona reaches the lessons through, installed at start-up by the shell: the
// events a running lesson hears of the player (a HUD key worked, the player died). With no table
// installed nothing is told.
#pragma once

#include <cstdint>
#include <initializer_list>

#include "app/lessonevents.h"

// The persona → lessons table.
struct PERS_LESSON_OPS {
  void (*postEvent)(uint32_t type, std::initializer_list<TutorialValue> values);
};
void persSetLessonOps(const PERS_LESSON_OPS* ops);
const PERS_LESSON_OPS& persLessons();
