// What happened, told to the running lesson: every module posts its lesson events (codes and
// values in app/core/lessonevents.h) to one sink, which the scripts' host installs when it starts
// (lessonSetSink); until then, and while no lesson runs, an event goes nowhere. The host installs
// with it the answer to whether a lesson runs (lessonSetRunningQuery), which every module reads
// through lessonRunning; false until it is installed.
#pragma once

#include <cstdint>
#include <initializer_list>

#include "app/core/lessonevents.h"

typedef void (*LESSONSINK)(uint32_t type, std::initializer_list<TutorialValue> values);
// Installs the sink (the scripts' host does when it starts); null removes it. The sink it replaces.
LESSONSINK lessonSetSink(LESSONSINK sink);
bool lessonSinkInstalled();
// Installs the answer to whether a lesson runs (the scripts' host does, with the sink); null
// removes it.
void lessonSetRunningQuery(bool (*running)());
// Whether a lesson runs.
bool lessonRunning();
void lessonPost(uint32_t type, std::initializer_list<TutorialValue> values = {});
