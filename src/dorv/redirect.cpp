// The library's authentication sequence (service 250, messages 212 and 213) and the redirect
// protocol (service 15): a server may move a connection this side opened to another of its
// hosts. The new connection takes over the handle only after its handshake and the new host's
// positive answer; until then, and whenever the redirect fails, the old connection stays as it was.
#include <arpa/inet.h>

#include <cstring>

#include "dorv/auth.h"
#include "dorv/endpoint.h"
#include "dorv/filexfer.h"
#include "dorv/proto.h"

namespace {

constexpr uint8_t kRedirectService = dorvproto::kServiceRedirect;
constexpr uint8_t kAuthService = dorvproto::kServiceAuth;
constexpr int kReliableTimeout = 30000;
// How long a redirect may wait for its new host when the old connection has no time-out.
constexpr int kDefaultRedirectWait = 30000;

enum RedirectMessage : uint8_t { kOrder = 0, kAnswer = 1, kLeave = 2, kStatus = 3, kIdentify = 4 };

// The redirect order as it travels: five 32-bit words and a 16-bit port.
struct RedirectOrder {
  uint32_t first = 0, second = 0, spare = 0, kind = 0, address = 0;
  uint16_t port = 0;
};

struct Redirect {
  bool active = false;
  RedirectOrder order;
  int handle = -1;    // the handle being moved
  int oldNumber = -1; // the endpoint that holds it now
  int newNumber = -1; // the endpoint opened for the new host
  uint32_t started = 0;
  int wait = kDefaultRedirectWait;
};

Redirect gRedirect;
DorvAuthReplyFn gReplyFn = nullptr;
DorvRedirectDoneFn gDoneFn = nullptr;
DorvErrorFn gFailureFn = nullptr;

DorvHandle gOrderHandle = nullptr, gAnswerHandle = nullptr, gLeaveHandle = nullptr, gStatusHandle = nullptr,
           gIdentifyHandle = nullptr, gAuthHandle = nullptr, gAuthReplyHandle = nullptr;

// ---- Packers ----------------------------------------------------------------------------------

// The authentication record and the identification: second word, first word, 76-byte text.
int packAuthRecord(ACTION_OBJECT* a)
{
  DorvAuthRecord* r = static_cast<DorvAuthRecord*>(a->record);
  if (!r)
    return -DORV_EINVAL;
  int p = dorvPackU32(1, a->buffer, a->position, &r->second, 32);
  p = dorvPackU32(1, a->buffer, p, &r->first, 32);
  return a->position = dorvPackBytes(1, a->buffer, p, r->text, sizeof r->text);
}

int packSigned(ACTION_OBJECT* a)
{
  int32_t* v = static_cast<int32_t*>(a->record);
  if (!v)
    return -DORV_EINVAL;
  return a->position = dorvPackInt32(1, a->buffer, a->position, v, 32);
}

int packNothing(ACTION_OBJECT* a)
{
  return a->position;
}

int unpackOrder(ACTION_OBJECT* a, RedirectOrder* o)
{
  int p = a->position;
  for (uint32_t* w : {&o->first, &o->second, &o->spare, &o->kind, &o->address})
    p = dorvPackU32(0, a->buffer, p, w, 32);
  p = dorvPackU16(0, a->buffer, p, &o->port, 16);
  return a->position = p;
}

// ---- Redirect ---------------------------------------------------------------------------------

int sendStatus(int oldNumber, int32_t value)
{
  DorvEndpoint* old = dorvEndpointRecord(oldNumber);
  if (!old || old->state != DORV_CONNECTED || !gStatusHandle)
    return -DORV_EINVAL;
  return dorvSendOn(old, gStatusHandle, &value);
}

// Tells the server and the program that a redirect failed; the old connection keeps its handle.
void reportFailure(int handle, int oldNumber, int32_t result)
{
  dorvPostFailure(handle, result < 0 ? -result : result, nullptr, 0, kRedirectService * 256 + kOrder);
  sendStatus(oldNumber, result);
  if (gFailureFn) {
    int32_t report[4] = {result < 0 ? -result : result, handle, oldNumber, -2};
    gFailureFn(handle, report, sizeof report, gOrderHandle, result < 0 ? -result : result);
  }
}

// Ends the redirect in progress with `result`, closing its new endpoint.
void abandonRedirect(int32_t result)
{
  if (!gRedirect.active)
    return;
  const Redirect r = gRedirect;
  gRedirect = Redirect{};
  DorvEndpoint* target = dorvEndpointRecord(r.newNumber);
  if (target) {
    target->redirectData = nullptr;
    if (target->state != DORV_CLOSED)
      dorvCloseEndpoint(target);
  }
  reportFailure(r.handle, r.oldNumber, result);
}

// Redirect order (15/0): accepted only on a connected endpoint this side opened through a
// handle, coming from the server at the other end of it.
int receiveOrder(ACTION_OBJECT* a)
{
  RedirectOrder order;
  if (unpackOrder(a, &order) < 0) {
    dorvReport(a->connection, DORV_EBADFRAME, "redirect order too short; dropped");
    return -DORV_EINVAL;
  }
  DorvEndpoint* ep = dorvActionEndpoint(a);
  const bool ownConnection = ep && !dorvPostingLocal() && ep->parent == nullptr && ep->redirectFrom < 0 &&
                             ep->handle >= DORV_FIRST_HANDLE && ep->handle <= DORV_LAST_HANDLE &&
                             ep->state == DORV_CONNECTED;
  const bool fromServer = ep && ep->current.sin_addr.s_addr == ep->remote.sin_addr.s_addr &&
                          ep->current.sin_port == ep->remote.sin_port;
  if (!ownConnection || !fromServer) {
    dorvReport(a->connection, DORV_EINVAL, "redirect order on a connection this side did not open from its server; dropped");
    return a->position;  // reported once here; not an unpacking failure
  }
  const int handle = ep->handle;
  const int oldNumber = ep->number;
  int result;
  if (gRedirect.active) {
    result = -DORV_EREDIRECTING;
  } else if (order.kind > DORV_KIND_TCP) {
    result = -DORV_EINVAL;
  } else {
    result = dorvOpenEndpoint(handle, dorvApplyAddressPrefix(order.address), order.port, int(order.kind),
                              ep->timeout, true, false);
  }
  if (result < 0) {
    reportFailure(handle, oldNumber, result);
    return a->position;
  }
  DorvEndpoint* target = dorvEndpointRecord(result);
  gRedirect.active = true;
  gRedirect.order = order;
  gRedirect.handle = handle;
  gRedirect.oldNumber = oldNumber;
  gRedirect.newNumber = result;
  gRedirect.started = dorvClockMs20();
  gRedirect.wait = ep->timeout > 0 ? ep->timeout : kDefaultRedirectWait;
  dorvPostLink(handle, oldNumber);
  target->redirectFrom = oldNumber;
  target->redirectData = &gRedirect.order;
  return a->position;
}

// Redirect answer (15/1) from the new host: negative refuses, otherwise the new connection
// takes the handle over and the old one is told to leave.
int receiveAnswer(ACTION_OBJECT* a)
{
  int32_t value = 0;
  const int pos = a->position = dorvPackInt32(0, a->buffer, a->position, &value, 32);
  DorvEndpoint* target = dorvActionEndpoint(a);
  if (pos < 0)
    return -DORV_EINVAL;
  if (!gRedirect.active || !target || target->number != gRedirect.newNumber || dorvPostingLocal()) {
    dorvReport(a->connection, DORV_EINVAL, "redirect answer outside a redirect of this side; dropped");
    return pos;  // reported once here; not an unpacking failure
  }
  if (value < 0) {
    abandonRedirect(value);
    return pos;
  }
  const Redirect r = gRedirect;
  gRedirect = Redirect{};
  DorvEndpoint* old = dorvEndpointRecord(r.oldNumber);
  if (!old || old->state == DORV_CLOSED) {
    target->redirectData = nullptr;
    dorvCloseEndpoint(target);
    return pos;
  }
  const int leave = dorvSendOn(old, gLeaveHandle, nullptr);
  dorvSwapEndpoints(old, target);
  // The old endpoint's number now holds the new connection under the handle; the other record
  // holds the old socket without a handle.
  old->redirectFrom = -1;
  old->redirectData = nullptr;
  old->handle = r.handle;
  target->handle = -1;
  target->redirectFrom = -1;
  target->redirectData = nullptr;
  if (leave < 0 && leave != -DORV_EWOULDBLOCK)
    dorvCloseEndpoint(target);
  if (gDoneFn) {
    DorvRedirectInfo info{old->remoteAddr, uint32_t(old->remotePort), 0, r.handle, old->localAddr};
    gDoneFn(&info);
  }
  return pos;
}

// ---- Authentication ---------------------------------------------------------------------------

// Authentication reply (250/213): a negative value reports its error and closes the connection;
// the reply callback hears it either way.
int receiveAuthReply(ACTION_OBJECT* a)
{
  int32_t value = -1;
  int pos = dorvPackInt32(0, a->buffer, a->position, &value, 32);
  if (pos < 0)
    value = -1;
  else
    a->position = pos;
  const int connection = a->connection;
  if (value < 0) {
    dorvPostError(connection, -value);
    DorvEndpoint* ep = dorvActionEndpoint(a);
    if (ep)
      dorvCloseEndpoint(ep);
  }
  if (gReplyFn)
    gReplyFn(connection, value);
  return a->position;
}

}  // namespace

int dorvSendAuthentication(int connection, DorvAuthRecord* record, DorvAuthReplyFn onReply)
{
  gReplyFn = onReply;
  return dorvSend(connection, gAuthHandle, record);
}

void dorvSetAuthCallbacks(DorvRedirectDoneFn onDone, DorvErrorFn onFailure)
{
  gDoneFn = onDone;
  gFailureFn = onFailure;
}

void dorvGetAuthCallbacks(DorvRedirectDoneFn* onDone, DorvErrorFn* onFailure)
{
  if (onDone)
    *onDone = gDoneFn;
  if (onFailure)
    *onFailure = gFailureFn;
}

bool dorvRedirectInProgress()
{
  return gRedirect.active;
}

// ---- The core's calls into this layer -----------------------------------------------------------

int dorvUpperInit(DorvFileFn fileCallback)
{
  gRedirect = Redirect{};
  struct Row { uint8_t service; uint8_t message; DorvActionFn send; DorvActionFn receive; DorvHandle* handle; };
  const Row rows[] = {
      {kRedirectService, kOrder, nullptr, receiveOrder, &gOrderHandle},
      {kRedirectService, kAnswer, nullptr, receiveAnswer, &gAnswerHandle},
      {kRedirectService, kIdentify, packAuthRecord, nullptr, &gIdentifyHandle},
      {kRedirectService, kLeave, packNothing, nullptr, &gLeaveHandle},
      {kRedirectService, kStatus, packSigned, nullptr, &gStatusHandle},
      {kAuthService, 212, packAuthRecord, nullptr, &gAuthHandle},
      {kAuthService, 213, nullptr, receiveAuthReply, &gAuthReplyHandle},
  };
  for (const Row& row : rows)
    *row.handle = nullptr;
  for (const Row& row : rows) {
    DorvDescriptor d;
    d.send = row.send;
    d.receive = row.receive;
    d.failure = dorvIgnoreFailure;
    d.deliveryClass = 0;
    d.deliveryMode = 56;
    d.reliableTimeout = kReliableTimeout;
    d.service = row.service;
    d.message = row.message;
    *row.handle = row.service <= 15 ? dorvRegisterSystemObject(&d) : dorvRegisterObject(&d);
    // The first refusal ends the run; the library starts without the later messages.
    if (!*row.handle)
      break;
  }
  dorvFileInit(fileCallback);
  return 0;
}

bool dorvUpperHandshakeDone(DorvEndpoint* ep)
{
  if (!ep || ep->redirectFrom < 0 || !gRedirect.active || ep->number != gRedirect.newNumber)
    return false;
  // The new host learns which redirect this is and who we are.
  DorvAuthRecord id;
  id.first = gRedirect.order.first;
  id.second = gRedirect.order.second;
  std::memcpy(id.text, dorvproto::kBanner, sizeof id.text);
  if (!gIdentifyHandle || dorvSendOn(ep, gIdentifyHandle, &id) < 0)
    abandonRedirect(-DORV_EINVAL);
  return true;
}

void dorvUpperEndpointClosing(DorvEndpoint* ep, int code)
{
  if (!ep)
    return;
  dorvFileEndpointClosing(ep);
  if (!gRedirect.active)
    return;
  if (ep->number == gRedirect.newNumber) {
    // The new host never took over: the old connection carries on.
    ep->redirectData = nullptr;
    const Redirect r = gRedirect;
    gRedirect = Redirect{};
    reportFailure(r.handle, r.oldNumber, -(code ? code : DORV_ECLOSED));
  } else if (ep->number == gRedirect.oldNumber) {
    abandonRedirect(-DORV_ECLOSED);
  }
}

void dorvUpperService()
{
  if (gRedirect.active && dorvClockSince(int32_t(gRedirect.started)) >= gRedirect.wait)
    abandonRedirect(-DORV_ETIMEDOUT);
  dorvFileService();
}

void dorvUpperShutdown()
{
  gRedirect = Redirect{};
  gReplyFn = nullptr;
  dorvFileShutdown();
}
