// The one sink of the lessons' events.
#include "app/core/lessonsink.h"

#include "app/core/services.h"

namespace {
LESSONSINK gLessonSink = nullptr;
Service lessonService("the lesson sink (lessonSetSink)");
bool (*gLessonRunning)() = nullptr;
}  // namespace

LESSONSINK lessonSetSink(LESSONSINK sink) { return serviceInstallSink(gLessonSink, sink, lessonService); }

bool lessonSinkInstalled() { return gLessonSink != nullptr; }

void lessonSetRunningQuery(bool (*running)()) { gLessonRunning = running; }

bool lessonRunning() { return gLessonRunning && gLessonRunning(); }

void lessonPost(uint32_t type, std::initializer_list<TutorialValue> values)
{
  if (gLessonSink) gLessonSink(type, values);
}
