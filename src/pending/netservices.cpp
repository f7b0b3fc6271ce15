// The frame loop's calls into client layers not built yet: nothing is pending, tracked or
// running on a second channel.
#include "app/gamenet.h"

void errinfoSendPending() {}
void stoSendJoules() {}
void stoExpire() {}
void netcode2Update() {}
