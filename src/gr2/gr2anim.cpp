// The third-person soldier module's start and end.
#include "fp/fp.h"
#include "gr2/gr2model.h"

namespace {
bool running = false;
}

int gr2AnimInit() {
  if (running) return 1;
  // The tables load what the data holds; a missing model, animation or blend is a log line and
  // leaves its entry empty.
  fpTPSLoadData();
  gr2Init();
  running = true;
  return 1;
}

void gr2AnimShutdown() {
  if (!running) return;
  fpTPSFreeData();
  gr2Shutdown();
  running = false;
}
