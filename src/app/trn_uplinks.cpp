// The terrain's world hooks (trn/trnhooks.h), filled by the shell: the sound cache (fx), the
// animated soldiers' tables (gr2layer) and the chat line (ui).
#include "app/startup.h"
#include "fx/snd.h"
#include "gr2/gr2layer.h"
#include "trn/trnhooks.h"
#include "ui/chat.h"

namespace {

bool loadSoundCache(const char* file) { return snCacheLoad(file) != 0; }
bool animationsInit() { return gr2AnimInit() != 0; }
void chatLine(const char* text) { uiChatPrintfShort("%s", text); }

}  // namespace

void startupInstallWorldHooks()
{
  TRN_WORLD_HOOKS& hooks = trnWorldHooks();
  hooks.loadSoundCache = loadSoundCache;
  hooks.animationsInit = animationsInit;
  hooks.animationsShutdown = gr2AnimShutdown;
  hooks.chatLine = chatLine;
}
