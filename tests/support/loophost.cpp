// The loopback test host: listener, accepted connections and per-message routes over the library.
#include "support/loophost.h"

#include <map>

#include "dorv/endpoint.h"

namespace qx3test {

namespace {

// Runs a listener in the client's process and sorts each received message to a host or a client
// handler, depending on whether its endpoint is among those the host accepted. Routes and the
// current host are shared by the whole process. startLibrary empties the routes, so messages and
// handlers are set after it. A manual clock can replace the library's time source.
uint64_t gManualMs = 0;
uint64_t manualMicroseconds() { return gManualMs * 1000; }

// The handlers may be set before the message is registered; a null handle means route has yet to
// register it.
struct Route {
  LoopHost::Handler host;
  LoopHost::Handler client;
  DorvHandle handle = nullptr;
};
std::map<int, Route> gRoutes;
LoopHost* gHost = nullptr;

int routeReceive(ACTION_OBJECT* action) {
  const int id = dorvMessageId(action->handle);
  auto it = gRoutes.find(id);
  if (it == gRoutes.end()) return action->position;
  if (gHost && gHost->owns(action->endpoint)) {
    if (it->second.host) it->second.host(*gHost, action->connection, action);
  } else if (it->second.client) {
    // Handlers take a host by reference, so an idle one is passed when no host is started.
    static LoopHost none;
    it->second.client(gHost ? *gHost : none, action->connection, action);
  }
  // Claims the whole message whatever the handler read: 4 bytes give 32 bits.
  return action->length >= 0 ? action->length * 8 : action->position;
}

}  // namespace

void ManualClock::install(uint64_t startMs) {
  gManualMs = startMs;
  dorvClockSetSource(manualMicroseconds);
}
// The library's clock is refreshed at once; advancing 250 ms moves the source by 250000
// microseconds.
void ManualClock::advance(int ms) {
  gManualMs += uint64_t(ms);
  dorvClockUpdate();
}
void ManualClock::remove() { dorvClockSetSource(nullptr); }
uint64_t ManualClock::nowMs() { return gManualMs; }

// Shuts down a library still running and drops its routes, whose handles belong to the old start.
int startLibrary(DorvErrorFn defaultError, DorvExitFn exitCallback) {
  if (dorvIsInitialized()) dorvShutdown();
  dorvTestForgetShutdown();
  gRoutes.clear();
  return dorvInit(-1, "loophost", nullptr, defaultError, exitCallback);
}

void stopLibrary() {
  dorvShutdown();
  dorvTestForgetShutdown();
  gRoutes.clear();
  dorvSetReportHook(nullptr);
  dorvSetSendFilter(nullptr);
}

LoopHost::LoopHost() = default;
LoopHost::~LoopHost() { stop(); }

bool LoopHost::start(int kind, int timeoutMs) {
  stop();
  // Set before listening so that the accept callback can record connections.
  gHost = this;
  const uint32_t loopback = 0x7F000001;
  listener_ = kind == DORV_KIND_TCP ? dorvListen(loopback, accepted, 0, timeoutMs, 0)
                                    : dorvListenDatagram(loopback, accepted, 0, timeoutMs, kind);
  if (listener_ < 0) return false;
  DorvConnectionInfo info{};
  if (dorvGetConnectionInfo(listener_, &info) < 0) return false;
  port_ = info.localPort;
  return port_ != 0;
}

// Only the listener is disconnected; the accepted connections are just forgotten.
void LoopHost::stop() {
  if (listener_ >= 0 && dorvIsInitialized()) dorvDisconnect(listener_);
  listener_ = -1;
  accepted_.clear();
  if (gHost == this) gHost = nullptr;
}

void LoopHost::accepted(const DorvAcceptInfo* info) {
  if (gHost) gHost->accepted_.push_back(info->endpoint);
}

std::vector<int> LoopHost::connections() const {
  std::vector<int> open;
  for (int c : accepted_) {
    DorvEndpoint* ep = dorvEndpointRecord(c);
    if (ep && ep->state == DORV_CONNECTED) open.push_back(c);
  }
  return open;
}

bool LoopHost::owns(int connection) const {
  for (int c : accepted_)
    if (c == connection) return true;
  return false;
}

// The first successful registration wins: later calls return its handle and ignore their other
// arguments.
DorvHandle LoopHost::route(uint8_t service, uint8_t message, DorvActionFn send, int deliveryClass, int reliableTimeout) {
  Route& r = gRoutes[service * 256 + message];
  if (r.handle) return r.handle;
  DorvDescriptor d;
  d.send = send;
  d.receive = routeReceive;
  d.deliveryClass = deliveryClass;
  d.reliableTimeout = reliableTimeout;
  d.service = service;
  d.message = message;
  // Services up to 15 go through the library's system registration.
  r.handle = service <= 15 ? dorvRegisterSystemObject(&d) : dorvRegisterObject(&d);
  return r.handle;
}

void LoopHost::onHost(uint8_t service, uint8_t message, Handler handler) { gRoutes[service * 256 + message].host = std::move(handler); }

void LoopHost::onClient(uint8_t service, uint8_t message, Handler handler) {
  gRoutes[service * 256 + message].client = std::move(handler);
}

// Only the record's pointer is kept, so the record must outlive the route; changes to it show in
// later replies.
void LoopHost::script(uint8_t service, uint8_t message, DorvHandle reply, void* record) {
  onHost(service, message, [reply, record](LoopHost&, int connection, ACTION_OBJECT*) { dorvSend(connection, reply, record); });
}

// Tests the condition once more after the last pump, so its effect is not missed.
bool LoopHost::pumpUntil(const std::function<bool()>& done, int rounds, int waitMs) {
  for (int i = 0; i < rounds; ++i) {
    if (done()) return true;
    dorvPump(waitMs);
  }
  return done();
}

}  // namespace qx3test
