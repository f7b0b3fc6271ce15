// The library's interface: start and shutdown, the connection table that turns endpoints into the
// handles programs see, connecting, listening, sending and the pump.
#include "dorv/dorv.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <sys/socket.h>

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <exception>

#include "dorv/endpoint.h"
#include "dorv/proto.h"
#include "dorv/reliable.h"

// Maps the handle numbers programs use to endpoints through gTable, where a handle record's link
// names the endpoint and the endpoint record's backLink names the handle. dorvInit comes first;
// before it, and once a shutdown has begun, connecting and listening are refused. Opening reserves
// a handle and then its endpoint, and dorvPump afterwards polls, services time-outs and so drives
// the callbacks. Pumps count their nesting depth: a nested one does not free closed endpoints, and
// a shutdown asked for inside a callback waits for the outermost pump to end.
void dorvControlForget();

namespace {

DorvTableRecord* gTable = nullptr;
bool gInitialized = false;
bool gShuttingDown = false;
int gOpenHandles = 0;
DorvExitFn gExit = nullptr;
DorvErrorFn gDefaultError = nullptr;
DorvFileFn gFileCallback = nullptr;
uint32_t gPrefix = 0;
uint32_t gVersionWord = 0;
DorvReportFn gReportHook = nullptr;

// Pump bookkeeping.
bool gPumpStarted = false;
// These marks are 20-bit stamps, so they are compared through dorvClockSince.
uint32_t gSecondMark = 0, gPeriodicMark = 0, gLastPump = 0;
int gPumpsThisSecond = 0, gPumpsLastSecond = 0, gLargestGap = 0;
uint64_t gPumpTotal = 0, gGapTotal = 0;
int gPumpDepth = 0;
bool gShutdownPending = false;

void clearRecord(DorvTableRecord& r) { r = DorvTableRecord(); }

void exitHandler(int) { dorvCallExit(); }

}  // namespace

// The one bounds check for table numbers; it also gives null before the start and after the
// shutdown, when there is no table.
DorvTableRecord* dorvTable(int number) {
  if (gTable == nullptr || number < 0 || number >= DORV_TABLE_SIZE) return nullptr;
  return &gTable[number];
}

DorvErrorFn dorvDefaultError() { return gDefaultError; }

void dorvCallExit() {
  if (gExit) gExit(0, 0, 0, 0, 0);
}

bool dorvIsInitialized() { return gInitialized; }

int dorvEndpointOf(int connection) {
  if (gTable == nullptr || connection < 0 || connection >= DORV_TABLE_SIZE) return -DORV_EINVAL;
  // A handle is resolved through its link and must be in use. Larger numbers are taken to be
  // endpoints already and come back unchanged, so callers still have to check what
  // dorvEndpointRecord returns.
  if (connection >= DORV_FIRST_HANDLE && connection <= DORV_FIRST_ENDPOINT) {
    if (connection == DORV_FIRST_ENDPOINT && gTable[connection].link == -35) return connection;
    if (!gTable[connection].inUse || gTable[connection].link < 0) return -DORV_EINVAL;
    return gTable[connection].link;
  }
  return connection;
}

void dorvSetReportHook(DorvReportFn hook) { gReportHook = hook; }

void dorvReport(int connection, int code, const char* format, ...) {
  char text[300];
  va_list args;
  va_start(args, format);
  std::vsnprintf(text, sizeof text, format, args);
  va_end(args);
  if (gReportHook) gReportHook(connection, code, text);
  else std::printf("[dorv] connection %d: %s (%d)\n", connection, text, code);
}

// Releases the handle records of a closed endpoint and of the handle that owned it.
void dorvReleaseHandle(int endpoint) {
  DorvTableRecord* e = dorvTable(endpoint);
  if (e == nullptr) return;
  const int handle = e->backLink;
  // The handle may have been given to another endpoint by now. Without comparing its link, a late
  // release would wipe the new connection's record and count it as closed.
  if (handle >= DORV_FIRST_HANDLE && handle <= DORV_LAST_HANDLE && gTable[handle].inUse && gTable[handle].link == endpoint) {
    clearRecord(gTable[handle]);
    gOpenHandles--;
  }
  clearRecord(*e);
}

int dorvInit(int logMode, const char* logName, DorvFileFn fileCallback, DorvErrorFn defaultError, DorvExitFn exitCallback) {
  // The flag stays set after a shutdown, so a normal process starts the library once.
  if (gShuttingDown) return -DORV_ESHUTDOWN;
  if (gInitialized) return -DORV_EINVAL;
  gOpenHandles = 0;
  if (!dbgInit(logMode, logName)) {
    std::fprintf(stderr, "cant init dbug!");
    return -DORV_EINVAL;
  }
  // 0x217 splits into threshold 7 and flags 0x210; of these, 0x200 makes a level 0 message abort.
  dbgSetLevel(0x217);
  dbgSetLevel2(0x217);
  dorvClockUpdate();
  dorvMessageInit();
  gTable = new DorvTableRecord[DORV_TABLE_SIZE]();
  gInitialized = true;
  gShuttingDown = false;
  gExit = exitCallback;
  gDefaultError = defaultError;
  dbgSetHandler(0, exitHandler);
  // Must precede the registration of the control messages, which it would otherwise remove.
  dorvRegistryClear();
  gPumpStarted = false;
  int r = dorvRegisterControlMessages(defaultError);
  if (r < 0) return r;
  dorvUpperInit(fileCallback);
  gFileCallback = fileCallback;
  gVersionWord = DORV_VERSION;
  return 0;
}

namespace {

// Takes the first free handle and opens its endpoint; returns the handle or the negative error.
int openHandle(const DorvTableRecord& callbacks, uint32_t address, int port, int kind, int timeoutMs, bool active) {
  int handle = -1;
  for (int i = DORV_FIRST_HANDLE; i <= DORV_LAST_HANDLE; ++i)
    if (!gTable[i].inUse) {
      handle = i;
      break;
    }
  if (handle < 0) {
    dorvSetError(DORV_ENOSPACE);
    return -DORV_ENOSPACE;
  }
  // The callbacks are in place before the endpoint opens, so that events raised while opening can
  // find them.
  gTable[handle] = callbacks;
  gTable[handle].inUse = 1;
  gOpenHandles++;
  const int ep = dorvOpenEndpoint(handle, address, port, kind, timeoutMs, active, true);
  if (ep < 0) {
    // Opening may have linked an endpoint before it failed, so that record is cleared first, while
    // the handle still names it.
    if (gTable[handle].link >= 0) clearRecord(gTable[gTable[handle].link]);
    clearRecord(gTable[handle]);
    gOpenHandles--;
    return ep;
  }
  return handle;
}

int refusal() { return gShuttingDown ? -DORV_ESHUTDOWN : -DORV_EINVAL; }

}  // namespace

int dorvConnect(uint32_t address, int port, DorvConnectFn onConnect, int timeoutMs, int kind, DorvErrorFn onError) {
  // Kinds 3 and 4 cannot be opened by connecting.
  if (gShuttingDown || !gInitialized || kind == 3 || kind == 4) return refusal();
  dorvClockUpdate();
  DorvTableRecord r;
  r.connect = onConnect;
  r.error = onError;
  return openHandle(r, dorvApplyAddressPrefix(address), port, kind, timeoutMs, true);
}

int dorvListen(uint32_t localAddress, DorvAcceptFn onAccept, int port, int timeoutMs, intptr_t dataWord) {
  if (gShuttingDown || !gInitialized) return refusal();
  dorvClockUpdate();
  DorvTableRecord r;
  r.accept = onAccept;
  r.dataWord = dataWord;
  return openHandle(r, localAddress, port, DORV_KIND_TCP, timeoutMs, false);
}

int dorvListenDatagram(uint32_t localAddress, DorvAcceptFn onAccept, int port, int timeoutMs, int kind) {
  if (gShuttingDown || !gInitialized || (kind != 0 && kind != 1)) return refusal();
  dorvClockUpdate();
  DorvTableRecord r;
  r.accept = onAccept;
  return openHandle(r, localAddress, port, kind, timeoutMs, false);
}

int dorvSend(int connection, DorvHandle handle, void* record) {
  if (handle == nullptr || !gInitialized) return -DORV_EINVAL;
  const int number = dorvEndpointOf(connection);
  DorvEndpoint* ep = dorvEndpointRecord(number);
  // An endpoint of kind 3 may send without being connected; others have to finish the handshake
  // first.
  if (ep == nullptr || (ep->state != DORV_CONNECTED && ep->kind != 3)) {
    dorvSetError(DORV_EINVAL);
    return -DORV_EINVAL;
  }
  if (dorvMessageId(handle) < 0) return -DORV_EINVAL;
  return dorvSendOn(ep, handle, record);
}

int dorvSendTo(int connection, uint32_t address, int port, DorvHandle handle, void* record) {
  if (handle == nullptr || !gInitialized) return -DORV_EINVAL;
  DorvEndpoint* ep = dorvEndpointRecord(dorvEndpointOf(connection));
  if (ep == nullptr || (ep->state != DORV_CONNECTED && ep->kind != 3)) return -DORV_EINVAL;
  // Address 0 means our own address, and an address whose last byte is 0 takes ours: with 7 as our
  // last byte it ends in 7. Port 0 means our own port.
  if (address == 0) address = ep->localAddr;
  else if ((address & 0xFF) == 0) address |= ep->localAddr & 0xFF;
  if (port == 0) port = ep->localPort;
  // The target is swapped in for this one send and put back afterwards, so later sends go to the
  // usual peer. The connected flag is cleared meanwhile, because the socket's fixed peer does not
  // apply.
  const sockaddr_in saved = ep->remote;
  const bool savedConnected = ep->socketConnected;
  ep->remote.sin_addr.s_addr = htonl(address);
  ep->remote.sin_port = htons(uint16_t(port));
  ep->socketConnected = false;
  const int r = dorvSendOn(ep, handle, record);
  ep->remote = saved;
  ep->socketConnected = savedConnected;
  return r;
}

namespace {

// One level of pumping: left however the pump ends, a callback's exception included, so that
// closed endpoints are freed again and a shutdown asked for inside it still happens.
class PumpLevel {
 public:
  // The count at entry lets the destructor tell an exception thrown during this pump from one that
  // was already in flight when the pump began.
  PumpLevel() : unwinding_(std::uncaught_exceptions()) { gPumpDepth++; }
  // May throw, since the shutdown runs program callbacks; a destructor that is noexcept by default
  // would end the process instead.
  ~PumpLevel() noexcept(false) {
    // Lowered before the shutdown, which would otherwise see itself inside a pump and just be
    // marked pending again.
    gPumpDepth--;
    if (gPumpDepth != 0 || !gShutdownPending) return;
    gShutdownPending = false;
    if (std::uncaught_exceptions() == unwinding_) {
      dorvShutdown();
      return;
    }
    // Already leaving with a callback's exception: a second one from the shutdown's own
    // notifications cannot travel with it.
    try {
      dorvShutdown();
    } catch (...) {
    }
  }
  PumpLevel(const PumpLevel&) = delete;
  PumpLevel& operator=(const PumpLevel&) = delete;

 private:
  int unwinding_;
};

}  // namespace

void dorvPump(int waitMs) {
  if (!gInitialized || gShuttingDown) return;
  PumpLevel level;
  const uint32_t now = dorvClockUpdate();
  // The marks start at the first pump; counted from zero they would report a gap that did not
  // happen.
  if (!gPumpStarted) {
    gPumpStarted = true;
    gSecondMark = gPeriodicMark = gLastPump = now;
  }
  if (dorvClockSince(int32_t(gSecondMark)) > 1000) {
    gPumpsLastSecond = gPumpsThisSecond;
    gPumpsThisSecond = 0;
    gSecondMark = now;
    // Only at depth 1, because an outer pump may still be working with an endpoint that closed.
    if (gPumpDepth == 1) dorvFreeClosedEndpoints();
  }
  gPumpsThisSecond++;
  // Messages are dispatched from here, so callbacks can run and pump again.
  dorvPoll(waitMs);
  gPumpTotal++;
  const int gap = dorvClockSince(int32_t(gLastPump));
  gGapTotal += uint64_t(gap > 0 ? gap : 0);
  if (gap > gLargestGap) gLargestGap = gap;
  gLastPump = dorvClockMs20();
  // Time-outs and keep-alives are looked at in half-second steps, so they can act that much late,
  // and later still when the program pumps rarely.
  if (gInitialized && !gShuttingDown && dorvClockSince(int32_t(gPeriodicMark)) >= 500) {
    gPeriodicMark = dorvClockMs20();
    dorvServiceAll();
    dorvUpperService();
    dorvClockUpdate();
  }
}

int dorvDisconnect(int connection) {
  if (!gInitialized) return -DORV_EINVAL;
  if (connection >= DORV_FIRST_HANDLE && connection <= DORV_LAST_HANDLE && !gTable[connection].inUse) return -DORV_EINVAL;
  DorvEndpoint* ep = dorvEndpointRecord(dorvEndpointOf(connection));
  if (ep == nullptr) return -DORV_EINVAL;
  return dorvCloseEndpoint(ep);
}

int dorvSetUserData(int connection, void* pointer) {
  DorvTableRecord* r = connection >= DORV_FIRST_HANDLE ? dorvTable(connection) : nullptr;
  if (r == nullptr) return 0;
  r->user = pointer;
  // Written to the endpoint's record as well, so the pointer is found under either number.
  if (connection <= DORV_LAST_HANDLE && r->link >= DORV_FIRST_ENDPOINT) gTable[r->link].user = pointer;
  return 1;
}

void* dorvGetUserData(int connection) {
  DorvTableRecord* r = connection >= DORV_FIRST_HANDLE ? dorvTable(connection) : nullptr;
  if (r == nullptr) return nullptr;
  // Data set under the endpoint number is not copied to the handle, so a null pointer here means
  // looking there.
  if (r->user == nullptr && connection <= DORV_LAST_HANDLE && r->link >= DORV_FIRST_ENDPOINT) return gTable[r->link].user;
  return r->user;
}

int dorvSetUserValue(int connection, intptr_t value) {
  DorvTableRecord* r = connection >= DORV_FIRST_HANDLE ? dorvTable(connection) : nullptr;
  if (r == nullptr) return 0;
  r->userValue = value;
  if (connection <= DORV_LAST_HANDLE && r->link >= DORV_FIRST_ENDPOINT) gTable[r->link].userValue = value;
  return 1;
}

intptr_t dorvGetUserValue(int connection) {
  DorvTableRecord* r = connection >= DORV_FIRST_HANDLE ? dorvTable(connection) : nullptr;
  if (r == nullptr) return 0;
  // Zero counts as unset, so a handle whose value is 0 reports the endpoint's value.
  if (r->userValue == 0 && connection <= DORV_LAST_HANDLE && r->link >= DORV_FIRST_ENDPOINT) return gTable[r->link].userValue;
  return r->userValue;
}

int dorvGetConnectionInfo(int connection, DorvConnectionInfo* info) {
  const int number = dorvEndpointOf(connection);
  DorvEndpoint* ep = dorvEndpointRecord(number);
  if (ep == nullptr || info == nullptr) return -DORV_EINVAL;
  // Compared again after copying: if the endpoint changed meanwhile, the caller gets an error and
  // its structure stays untouched.
  const uint32_t generation = ep->generation;
  DorvConnectionInfo i{};
  i.endpoint = ep->number;
  i.handle = ep->handle;
  i.version = ep->version;
  i.lastRtt = ep->lastRtt;
  i.smoothedRtt = ep->smoothedRtt;
  i.bytesSent = ep->bytesSent;
  i.bytesReceived = ep->bytesReceived;
  i.counter1 = ep->counter1;
  i.counter2 = ep->counter2;
  i.state = ep->state;
  i.kind = ep->kind;
  i.family = ep->family;
  // For another family the addresses and ports stay 0.
  if (ep->family == AF_INET) {
    i.localAddress = ep->localAddr;
    i.localPort = ep->localPort;
    i.remoteAddress = ep->remoteAddr;
    i.remotePort = ep->remotePort;
  }
  if (generation != ep->generation) return -DORV_ECHANGED;
  *info = i;
  return ep->number;
}

uint32_t dorvGetPeerAddress(int connection) {
  DorvEndpoint* ep = dorvEndpointRecord(dorvEndpointOf(connection));
  return ep && ep->family == AF_INET ? ep->remoteAddr : 0;
}

uint32_t* dorvResolveHost(const char* name) {
  if (name == nullptr) return nullptr;
  addrinfo hints{};
  hints.ai_family = AF_INET;
  addrinfo* res = nullptr;
  if (getaddrinfo(name, nullptr, &hints, &res) != 0 || res == nullptr) return nullptr;
  int count = 0;
  for (addrinfo* p = res; p; p = p->ai_next) count++;
  // One zeroed entry more than needed ends the list. The caller owns the array and frees it with
  // delete[].
  uint32_t* out = new uint32_t[size_t(count) + 1]();
  int n = 0;
  for (addrinfo* p = res; p; p = p->ai_next) {
    const uint32_t a = ntohl(reinterpret_cast<sockaddr_in*>(p->ai_addr)->sin_addr.s_addr);
    bool seen = false;
    // Without a socket type in the hints, getaddrinfo can list one address several times, so
    // repeats are dropped.
    for (int k = 0; k < n; ++k) seen = seen || out[k] == a;
    if (!seen) out[n++] = a;
  }
  freeaddrinfo(res);
  return out;
}

int dorvInetAton(const char* text, uint32_t* address) {
  in_addr a{};
  if (text == nullptr || address == nullptr || inet_aton(text, &a) == 0) return 0;
  *address = ntohl(a.s_addr);
  return 1;
}

void dorvSetAddressPrefix(uint32_t address) { gPrefix = address & 0xFFFFFF00u; }

uint32_t dorvApplyAddressPrefix(uint32_t address) {
  // The prefix supplies the upper three bytes and the address keeps its last one. A prefix of 0
  // switches this off.
  return gPrefix == 0 ? address : (gPrefix | (address & 0xFF));
}

uint32_t dorvVersion() { return DORV_VERSION; }

void dorvReset() {
  if (!gInitialized) return;
  // Endpoints are closed while their records still exist. Registered messages and the default
  // callbacks survive a reset.
  dorvCloseAllEndpoints();
  for (int i = DORV_FIRST_HANDLE; i < DORV_TABLE_SIZE; ++i) clearRecord(gTable[i]);
  gOpenHandles = 0;
  dorvMarkSocketsChanged();
}

void dorvShutdown() {
  if (!gInitialized || gShuttingDown) return;
  if (gPumpDepth > 0) {  // inside a callback of the pump: finish when the pump returns
    gShutdownPending = true;
    return;
  }
  // Set before the handles are closed, so callbacks run by the closing can neither open
  // connections nor pump.
  gShuttingDown = true;
  for (int i = DORV_FIRST_HANDLE; i <= DORV_LAST_HANDLE; ++i)
    if (gTable[i].inUse) dorvDisconnect(i);
  // Catches endpoints that have no handle, such as accepted ones. The table must outlive this
  // step, as closing uses it.
  dorvCloseAllEndpoints();
  dorvUpperShutdown();
  dbgClose();
  delete[] gTable;
  gTable = nullptr;
  dorvRegistryClear();
  dorvControlForget();
  dorvPoolClear();
  gInitialized = false;
}

// Test hook: lets a test process start the library again after a shutdown.
void dorvTestForgetShutdown() { gShuttingDown = false; }

// Test hook: frees the closed endpoints now; nothing inside a pump.
bool dorvTestFreeClosedEndpoints() {
  // Refused inside a pump, where an endpoint may still be in use further up the stack.
  if (!gInitialized || gPumpDepth > 0) return false;
  dorvFreeClosedEndpoints();
  return true;
}
