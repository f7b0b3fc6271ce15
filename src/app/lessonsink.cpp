// The one sink of the lessons' events.
#include "app/lessonsink.h"

namespace {
LESSONSINK gLessonSink = nullptr;
}  // namespace

LESSONSINK lessonSetSink(LESSONSINK sink)
{
  const LESSONSINK previous = gLessonSink;
  gLessonSink = sink;
  return previous;
}

bool lessonSinkInstalled() { return gLessonSink != nullptr; }

void lessonPost(uint32_t type, std::initializer_list<TutorialValue> values)
{
  if (gLessonSink) gLessonSink(type, values);
}
