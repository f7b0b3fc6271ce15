// In-world popup messages: a node's "popup=" text queued when the soldier looks at it, shown
// through the game UI's script and withdrawn once the soldier moves away; and the name of the
// strategic object being captured.
#include <cstring>
#include <map>
#include <string>

#include "ob/ob.h"
#include "ob/sceneservice.h"

namespace {

// The script event that shows (with the text) and hides (without) the popup.
constexpr int kPopupEvent = 3;
// A message lasts while the soldier stays within this squared distance (square metres).
constexpr double kStayRadiusSq = 2.0;
// The longest message text kept.
constexpr size_t kMaxText = 255;

struct PopupMessage {
  bool shown = false;
  bool done = false;
  double position[3] = {0, 0, 0};
  std::string text;
};

std::map<OBJECT*, PopupMessage> gQueue;
char gCaptureTarget[128];
int gMode = 0;
int gOption = 0;

// The local player's vehicle-model position in metres; false without a model.
bool modelPosition(double out[3])
{
  double velocity[3], acceleration[3];
  return sceneService().playerMotion(out, velocity, acceleration);
}

// Shows (text) or hides (null) the popup through the game UI's script.
void scriptEvent(const char* text)
{
  sceneService().popupEvent(kPopupEvent, text);
}

POPUPPOSITIONFN gPosition = modelPosition;
POPUPEVENTFN gEvent = scriptEvent;

bool playerPosition(double out[3]) { return gPosition(out); }

// 1 while the object is live and the player stands near where the message was queued.
int verifyMessage(OBJECT* object, const double position[3])
{
  double now[3];
  if (!obIsObject(object) || !playerPosition(now))
    return 0;
  double d = 0;
  for (int i = 0; i < 3; ++i)
    d += (now[i] - position[i]) * (now[i] - position[i]);
  return d <= kStayRadiusSq ? 1 : 0;
}

}  // namespace

int popupAddMessage(const char* text, OBJECT* object)
{
  if (!text || !object)
    return 0;
  if (gQueue.count(object))
    return 1;
  PopupMessage m;
  // Without a model of the player there is no place the message belongs to.
  if (!playerPosition(m.position))
    return 0;
  // One line, at most 255 characters: the script gets it as one quoted argument.
  size_t length = strcspn(text, "\r\n");
  m.text.assign(text, length < kMaxText ? length : kMaxText);
  gQueue.emplace(object, std::move(m));
  return 1;
}

int popupUpdate()
{
  if (gQueue.empty())
    return 1;
  for (auto& [object, m] : gQueue) {
    if (verifyMessage(object, m.position)) {
      if (!m.shown) {
        gEvent(m.text.c_str());
        m.shown = true;
      }
    } else {
      m.done = true;
      gEvent(nullptr);
    }
  }
  for (auto it = gQueue.begin(); it != gQueue.end();)
    it = it->second.done ? gQueue.erase(it) : std::next(it);
  return 1;
}

int popupFrame() { return popupUpdate(); }

void popupSetHooks(POPUPPOSITIONFN position, POPUPEVENTFN event)
{
  gPosition = position ? position : modelPosition;
  gEvent = event ? event : scriptEvent;
}

void popupClear() { gQueue.clear(); }

void popupObjectFreed(OBJECT* object)
{
  auto it = gQueue.find(object);
  if (it == gQueue.end())
    return;
  if (it->second.shown)
    gEvent(nullptr);
  gQueue.erase(it);
}

int popupQueuedCount() { return int(gQueue.size()); }

int popupSetCaptureTarget(const char* name)
{
  // An object without a name (the strategic database holds "" for none) keeps the last name.
  if (!name || !*name)
    return 0;
  memset(gCaptureTarget, 0, sizeof gCaptureTarget);
  strncpy(gCaptureTarget, name, sizeof gCaptureTarget - 1);
  return 1;
}

const char* popupGetCaptureTarget() { return gCaptureTarget; }

void popupSetMode(int value) { gMode = value; }
void popupSetOption(int value) { gOption = value; }
int popupInit() { return 1; }
int popupReset() { return 1; }
