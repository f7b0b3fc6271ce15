// The tutorial is not built yet: no tutorial ever runs, so every event is ignored.
#include "lua/lua.h"

TutorialManager* TutorialManager::GetInstance() {
  static TutorialManager manager;
  return &manager;
}

void TutorialManager::PostEvent(uint32_t type, ...) {}
void TutorialManager::StoreCompletionMask(const char* tutorial, uint32_t low, uint32_t high) {}
void TutorialManager::SetComplete(const char* tutorial, int lesson, bool set) {}
