// Server-tracked objects not built yet: nothing is tracked, reported or expired.
#include "app/gamenet.h"

void stoSendJoules() {}
void stoExpire() {}
