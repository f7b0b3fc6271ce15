// What a capture needs of the interface and the world connection: the "capture" layout, shown
// during a capture, whose element script draws the progress; the capture request and report.
#include "client/GameClient.h"
#include "client/comm.h"
#include "fp/fpsoldier.h"
#include "kaui/src/ElementDOM.h"
#include "kaui/src/View.h"
#include "ui/ui.h"

void* fpCaptureViewOpen() {
  if (kaui::View* open = uiFindView("capture")) return open;
  return uiLoadScreen("capture", true, true);
}

namespace {
// The open capture layout when it is the one the handle names; null once the interface has
// closed or replaced it (the handle is never followed on its own).
kaui::View* openView(void* handle) {
  kaui::View* open = handle ? uiFindView("capture") : nullptr;
  return open == handle ? open : nullptr;
}
}  // namespace

bool fpCaptureViewRun(void* handle, const char* script) {
  kaui::View* view = openView(handle);
  if (!view || !script) return false;
  auto* element = dynamic_cast<kaui::DOM::ElementDOM*>(view->GetUserData("dom"));
  return element && element->Run(script);
}

void fpCaptureViewClose(void* handle) {
  kaui::View* view = openView(handle);
  if (!view) return;
  view->Hide();
  view->Close();
}

namespace {
int worldConnection() {
  GameClient* client = GameClient::Instance();
  return client ? client->GetWorldConnection() : -1;
}
}  // namespace

void fpCaptureSendStart(const DorvObjectId& object) { commSendCaptureStart(worldConnection(), object); }

void fpCaptureSendReport(const DorvObjectId& object, uint32_t value) {
  commSendCaptureReport(worldConnection(), object, value);
}
