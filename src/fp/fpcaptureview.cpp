// What a capture needs of the interface and the world connection: the "capture" layout, shown
// during a capture, whose element script draws the progress (the interface's, through the
// soldier's table); the capture request and report.
#include "client/GameClient.h"
#include "client/comm.h"
#include "fp/fpsoldier.h"
#include "veh/screensservice.h"

void* fpCaptureViewOpen() { return screensService().captureViewOpen(); }
bool fpCaptureViewRun(void* handle, const char* script) { return screensService().captureViewRun(handle, script); }
void fpCaptureViewClose(void* handle) { screensService().captureViewClose(handle); }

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
