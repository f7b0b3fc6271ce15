// The one sink of the lessons' events.
#include "app/core/lessonsink.h"

#include "app/core/services.h"

namespace {
LESSONSINK gLessonSink = nullptr;
Service lessonService("the lesson sink (lessonSetSink)");
bool (*gLessonRunning)() = nullptr;
Service lessonRunningService("the lesson sink's running query (lessonSetRunningQuery)");
}  // namespace

LESSONSINK lessonSetSink(LESSONSINK sink) { return serviceInstallSink(gLessonSink, sink, lessonService); }

bool lessonSinkInstalled() { return gLessonSink != nullptr; }

void lessonSetRunningQuery(bool (*running)()) { serviceInstallSink(gLessonRunning, running, lessonRunningService); }

bool lessonRunning() { return gLessonRunning && gLessonRunning(); }

void lessonPost(uint32_t type, std::initializer_list<TutorialValue> values)
{
  if (gLessonSink) gLessonSink(type, values);
}
