// The library's own service 0: notifications it posts to itself (so every program callback runs
// from a message dispatch), the three-way connection handshake, keep-alives, acknowledgements,
// datagram goodbyes, resets and the administration commands.
#include <arpa/inet.h>
#include <sys/socket.h>

#include <cstring>

#include "dorv/endpoint.h"
#include "dorv/proto.h"
#include "dorv/reliable.h"

using namespace dorvproto;

namespace {

// Packs, receives and posts the control messages, each described by a table row that pairs a
// packer with a receiver. dorvRegisterControlMessages must run first, because it fills gH, from
// which the sending and posting functions take their handles. A receiver unpacks from a->position,
// updates the endpoint or the connection table and may answer through dorvSendOn. In the handshake
// the opener becomes connected on the reply and the acceptor on the acknowledgement. For a local
// event, a posting function puts a record in the handle and passes it to dorvPostLocal; the
// matching receiver then runs the program's callback or changes the table.
DorvHandle gH[32] = {};  // handles of the service-0 messages, by id

// ---- Records ----------------------------------------------------------------------------------
struct Words {
  // Zeroed, so words a poster leaves unset go out as 0.
  int32_t w[8] = {};
};

// dorvPostFailure, sendFailed and recvFailed each clamp to these 460 bytes, so a new size must be
// changed in all of them.
struct FailureRecord {
  int32_t w[8] = {};  // code, bytes pointer (unused on the wire), length, connection, handle, 0, 0, id
  uint8_t bytes[460] = {};
};

struct Handshake {
  uint16_t version = 0;
  uint32_t timeout = 0;
  uint32_t echoed = 0;
  uint32_t clock = 0;
};

struct KeepAlive {
  // echoed is the last clock seen from the peer, delay the time it was held here, and bytes what
  // has arrived since the previous report.
  uint32_t clock = 0, echoed = 0, delay = 0, bytes = 0;
};

struct KeepAliveReply {
  uint32_t clock = 0, echoed = 0, before = 0, receiveDelta = 0, bytes = 0;
};

// Packs the first N words of the record, or zeros when there is no record. The loop stops at the
// first negative position, which is then returned as the error.
template <int N>
int packWords(ACTION_OBJECT* a) {
  Words* r = static_cast<Words*>(a->record);
  Words scratch;
  if (r == nullptr) r = &scratch;
  for (int i = 0; i < N && a->position >= 0; ++i) a->position = dorvPackInt32(1, a->buffer, a->position, &r->w[i], 32);
  return a->position;
}

// Unpacks N words; false when the message is too short.
template <int N>
bool unpackWords(ACTION_OBJECT* a, Words* r) {
  for (int i = 0; i < N; ++i) {
    a->position = dorvPackInt32(0, a->buffer, a->position, &r->w[i], 32);
    if (a->position < 0) return false;
  }
  return true;
}

// For messages without a body: the unchanged position counts as success.
int noData(ACTION_OBJECT* a) { return a->position; }

// Tells a message posted by this process from one that came over a connection. Notifications carry
// table numbers and lead to program callbacks, so their receivers stop when this returns true. It
// is called after unpacking, so that the returned position already lies past the words.
bool fromPeer(const ACTION_OBJECT* a, const char* what) {
  if (dorvPostingLocal()) return false;
  dorvReport(a->connection, DORV_EBADFRAME, "%s from a peer dropped", what);
  return true;
}

// A refused message is reported here once and returns its position: a negative result would be
// reported a second time as a message that could not be unpacked.

// ---- Notifications ----------------------------------------------------------------------------
int recvAccepted(ACTION_OBJECT* a) {
  Words r;
  if (!unpackWords<7>(a, &r)) return -DORV_EINVAL;
  if (fromPeer(a, "accepted notification")) return a->position;
  // The word order must match the one recvAck fills in: remote address and port, listener,
  // endpoint, time-out, local address, kind.
  DorvAcceptInfo info{uint32_t(r.w[0]), uint32_t(r.w[1]), r.w[2], r.w[3], r.w[4], uint32_t(r.w[5]), r.w[6]};
  DorvTableRecord* rec = dorvTable(info.endpoint);
  // Marked in use before the callback, which may already call back into the library with this
  // endpoint.
  if (rec) rec->inUse = 1;
  DorvTableRecord* lis = dorvTable(a->connection);
  if (lis && lis->accept) lis->accept(&info);
  return a->position;
}

int recvConnected(ACTION_OBJECT* a) {
  Words r;
  if (!unpackWords<1>(a, &r)) return -DORV_EINVAL;
  if (fromPeer(a, "connected notification")) return a->position;
  DorvTableRecord* h = dorvTable(a->connection);
  DorvTableRecord* e = dorvTable(r.w[0]);
  // Both directions are linked before the callback runs, because dorvEndpointOf resolves a handle
  // through its link and the program may want to send at once.
  if (h && e && a->connection >= DORV_FIRST_HANDLE && a->connection <= DORV_LAST_HANDLE) {
    h->link = r.w[0];
    e->backLink = a->connection;
    if (h->connect) h->connect(a->connection);
  }
  return a->position;
}

int recvError(ACTION_OBJECT* a) {
  Words r;
  if (!unpackWords<4>(a, &r)) return -DORV_EINVAL;
  if (fromPeer(a, "error notification")) return a->position;
  DorvErrorFn fn = nullptr;
  // The listener's callback comes first, then the connection's, then the default. A word of -2
  // skips the listener; other numbers outside the table give a null record and fall through in the
  // same way.
  if (r.w[3] != -2) {
    DorvTableRecord* lis = dorvTable(r.w[3]);
    if (lis) fn = lis->error;
  }
  if (fn == nullptr) {
    DorvTableRecord* c = dorvTable(a->connection);
    if (c) fn = c->error;
  }
  if (fn == nullptr) fn = dorvDefaultError();
  if (fn) fn(a->connection, r.w, 16, a->handle, r.w[0]);
  return a->position;
}

int sendFailed(ACTION_OBJECT* a) {
  FailureRecord* r = static_cast<FailureRecord*>(a->record);
  if (r == nullptr) return -DORV_EINVAL;
  for (int i = 0; i < 8 && a->position >= 0; ++i) a->position = dorvPackInt32(1, a->buffer, a->position, &r->w[i], 32);
  // The length word has already been packed as it stands, so recvFailed repeats this clamp to
  // arrive at the same byte count.
  const int length = r->w[2] < 0 ? 0 : (r->w[2] > 460 ? 460 : r->w[2]);
  return dorvPackBytes(1, a->buffer, a->position, r->bytes, length);
}

int recvFailed(ACTION_OBJECT* a) {
  FailureRecord r;
  Words w;
  if (!unpackWords<8>(a, &w)) return -DORV_EINVAL;
  if (fromPeer(a, "failure notification")) return a->position;
  std::memcpy(r.w, w.w, sizeof r.w);
  const int length = r.w[2] < 0 ? 0 : (r.w[2] > 460 ? 460 : r.w[2]);
  if (dorvPackBytes(0, a->buffer, a->position, r.bytes, length) < 0) return -DORV_EINVAL;
  // The id is split high byte first: 0x0105 becomes 1 and 5. A negative id means there is no
  // message to look up, and no callback runs.
  const uint8_t ids[2] = {uint8_t(r.w[7] >> 8), uint8_t(r.w[7])};
  DorvHandle h = r.w[7] >= 0 ? dorvHandleOfMessage(ids) : nullptr;
  if (h && h->failure) h->failure(r.w[3], r.bytes, length, h, r.w[0]);
  return a->position;
}

int recvLink(ACTION_OBJECT* a) {
  Words r;
  if (!unpackWords<2>(a, &r)) return -DORV_EINVAL;
  if (fromPeer(a, "link notification")) return a->position;
  DorvTableRecord* h = dorvTable(r.w[0]);
  DorvTableRecord* e = dorvTable(r.w[1]);
  if (h && e) {
    h->link = r.w[1];
    e->backLink = r.w[0];
    // The endpoint takes over what the program stored on the handle before the link existed;
    // afterwards dorvSetUserData and dorvSetUserValue write to both records.
    e->user = h->user;
    e->userValue = h->userValue;
  }
  return a->position;
}

int recvClosed(ACTION_OBJECT* a) {
  Words r;
  if (!unpackWords<1>(a, &r)) return -DORV_EINVAL;
  if (fromPeer(a, "closed notification")) return a->position;
  // The word is the endpoint number; the handle is found through the record's back link.
  dorvReleaseHandle(r.w[0]);
  return a->position;
}

// ---- Handshake --------------------------------------------------------------------------------
// Message 5 carries version, time-out and clock; 6 and 7 also echo the requester's clock.
int packHandshake(int dir, ACTION_OBJECT* a, Handshake* h, bool withEcho) {
  int p = dorvPackU16(dir, a->buffer, a->position, &h->version, 16);
  p = dorvPackU32(dir, a->buffer, p, &h->timeout, 24);
  if (withEcho) p = dorvPackU32(dir, a->buffer, p, &h->echoed, 24);
  p = dorvPackU32(dir, a->buffer, p, &h->clock, 24);
  return a->position = p;
}

Handshake* recordOr(ACTION_OBJECT* a, Handshake* scratch) {
  return a->record ? static_cast<Handshake*>(a->record) : scratch;
}

// Without a record a zeroed handshake is packed.
int sendRequest(ACTION_OBJECT* a) {
  Handshake s;
  return packHandshake(1, a, recordOr(a, &s), false);
}
int sendReplyOrAck(ACTION_OBJECT* a) {
  Handshake s;
  return packHandshake(1, a, recordOr(a, &s), true);
}

void sendHandshake(DorvEndpoint* ep, uint8_t id, uint32_t echoed) {
  Handshake h;
  // Version 0 means none has been settled yet, so the new protocol is offered.
  h.version = uint16_t(ep->version ? ep->version : kProtocolNew);
  h.timeout = uint32_t(ep->timeout) & 0xFFFFFF;
  h.echoed = echoed & 0xFFFFFF;
  h.clock = dorvClockMs20();
  ep->lastHandshakeSend = h.clock;
  if (gH[id]) dorvSendOn(ep, gH[id], &h);
}

void recordAddresses(DorvEndpoint* ep) {
  // The system may have picked the local address and port, so they are read back from the socket.
  // If that fails, the earlier values stay.
  socklen_t len = sizeof ep->local;
  if (ep->fd >= 0 && getsockname(ep->fd, reinterpret_cast<sockaddr*>(&ep->local), &len) == 0) {
    ep->localAddr = ntohl(ep->local.sin_addr.s_addr);
    ep->localPort = ntohs(ep->local.sin_port);
  }
}

// A datagram endpoint talks to the peer that answered from now on.
void adoptPeer(DorvEndpoint* ep) {
  ep->remote = ep->current;
  ep->remoteAddr = ntohl(ep->current.sin_addr.s_addr);
  ep->remotePort = ntohs(ep->current.sin_port);
  // Connecting a datagram socket sends nothing and just fixes its peer. The flag keeps this to one
  // successful call; after a failure the next handshake message tries again.
  if (ep->datagram && ep->fd >= 0 && !ep->socketConnected) {
    if (connect(ep->fd, reinterpret_cast<const sockaddr*>(&ep->remote), sizeof ep->remote) == 0) ep->socketConnected = true;
  }
}

int recvRequest(ACTION_OBJECT* a) {
  Handshake h;
  if (packHandshake(0, a, &h, false) < 0) return -DORV_EINVAL;
  DorvEndpoint* ep = dorvActionEndpoint(a);
  if (ep == nullptr) return -DORV_EINVAL;
  ep->peerClock = int(h.clock & 0xFFFFF);
  ep->lastHandshakeReceive = dorvClockMs20();
  // A version other than the new one is treated as the old protocol, so ep->version is set from
  // here on, which recvAck requires.
  ep->version = h.version == kProtocolNew ? kProtocolNew : kProtocolOld;
  ep->sendMode = ep->version;
  adoptPeer(ep);
  // Stamped before the reply goes out, because recvAck measures the round trip from here. A
  // repeated request starts the measurement again.
  ep->handshakeSent = dorvClockMs20();
  sendHandshake(ep, kMsgConnectReply, h.clock);
  return a->position;
}

// The opener's handshake completes when the reply arrives.
int recvReply(ACTION_OBJECT* a) {
  Handshake h;
  if (packHandshake(0, a, &h, true) < 0) return -DORV_EINVAL;
  DorvEndpoint* ep = dorvActionEndpoint(a);
  if (ep == nullptr) return -DORV_EINVAL;
  if (ep->state == DORV_CONNECTED) {  // a repeated reply: our acknowledgement was lost
    sendHandshake(ep, kMsgConnectAck, h.clock);
    return a->position;
  }
  // An endpoint with a parent was accepted by a listener and completes in recvAck instead.
  if (ep->state != DORV_OPENING || ep->parent != nullptr) return a->position;
  int timeout = int(h.timeout);
  // A time-out of 1200 is raised to 3000 and gives a keep-alive interval of 1000, while 30000
  // gives 10000, so three intervals fit into one time-out. Zero disables the time-out and uses the
  // long interval.
  if (timeout > 0 && timeout < 3000) timeout = 3000;
  ep->timeout = timeout;
  ep->timeoutEnabled = timeout >= 1;
  ep->keepAliveInterval = timeout >= 3000 ? timeout / 3 : timeout == 0 ? 166666 : 1000;
  ep->sendMode = h.version;
  ep->version = ep->recvMode;
  // The first round-trip figure, counted from the stamp dorvSendHandshakeRequest took; the
  // smoothed value starts from it.
  ep->smoothedRtt = ep->lastRtt = dorvClockSince(int32_t(ep->handshakeSent));
  ep->peerClock = int(h.clock & 0xFFFFF);
  ep->lastHandshakeReceive = dorvClockMs20();
  ep->lastKeepAlive = dorvClockMs20();
  adoptPeer(ep);
  // Set before anything is sent or posted, so that a repeated reply takes the branch above and
  // code run from the calls below sees the connection as open.
  ep->state = DORV_CONNECTED;
  recordAddresses(ep);
  sendHandshake(ep, kMsgConnectAck, h.clock);
  // Sending the acknowledgement can change the state, so the connection is announced only if it is
  // still up.
  if (ep->state != DORV_CONNECTED) return a->position;
  // The upper layer is asked first; the connected notification is posted here only when it returns
  // false.
  if (!dorvUpperHandshakeDone(ep)) dorvPostConnected(ep);
  return a->position;
}

// The acceptor's handshake completes with the opener's acknowledgement.
int recvAck(ACTION_OBJECT* a) {
  Handshake h;
  if (packHandshake(0, a, &h, true) < 0) return -DORV_EINVAL;
  DorvEndpoint* ep = dorvActionEndpoint(a);
  // Version 0 means no request has been handled here yet. A repeated acknowledgement also ends
  // here, because the state is no longer DORV_OPENING, so the program gets one accept.
  if (ep == nullptr || ep->state != DORV_OPENING || ep->version == 0) return a->position;
  ep->sendMode = ep->version;
  ep->peerClock = int(h.clock & 0xFFFFF);
  ep->lastHandshakeReceive = dorvClockMs20();
  ep->smoothedRtt = ep->lastRtt = dorvClockSince(int32_t(ep->handshakeSent));
  adoptPeer(ep);
  ep->state = DORV_CONNECTED;
  recordAddresses(ep);
  Words info;
  info.w[0] = int32_t(ep->remoteAddr);
  info.w[1] = ep->remotePort;
  info.w[2] = ep->parent ? ep->parent->number : -1;
  info.w[3] = ep->number;
  info.w[4] = ep->timeout;
  info.w[5] = int32_t(ep->localAddr);
  info.w[6] = ep->kind;
  gH[kMsgAccepted]->record = &info;
  // recvAccepted looks for the accept callback in the record it is posted to, so the listener's
  // handle is preferred. Without a parent that has a handle, the endpoint's own number is used.
  const int listener = ep->parent && ep->parent->handle >= 0 ? ep->parent->handle : ep->number;
  dorvPostLocal(listener, gH[kMsgAccepted]);
  return a->position;
}

// A connect request that was never answered: a kind-0 opening falls back to TCP, others close.
void failedRequest(int connection, const void*, int, DorvHandle, int code) {
  DorvEndpoint* ep = dorvEndpointRecord(dorvEndpointOf(connection));
  // The failure may arrive after the handshake finished or the endpoint closed, and is then
  // ignored.
  if (ep == nullptr || ep->state == DORV_CONNECTED || ep->state == DORV_CLOSED) return;
  if (ep->kind == DORV_KIND_UDP_FALLBACK && ep->state == DORV_OPENING) {
    // Moves the last receive time back by the time-out: at stamp 4000 with a time-out of 10000 it
    // becomes 1042576, which is -6000 wrapped to 20 bits. The bound of 0x7FFFF keeps the delta
    // within what dorvClockAdd accepts.
    ep->lastReceive = dorvClockAdd(int32_t(dorvClockMs20()), -ep->timeout > -0x7FFFF ? -ep->timeout : -0x7FFFF) & 0xFFFFF;
    dorvServiceEndpoint(ep);  // its time-out has passed: the service opens the TCP fall-back
    return;
  }
  dorvCloseEndpoint(ep);
}

// ---- Keep-alive -------------------------------------------------------------------------------
int packKeepAlive(int dir, ACTION_OBJECT* a, KeepAlive* k) {
  int p = dorvPackU32(dir, a->buffer, a->position, &k->clock, 20);
  p = dorvPackU32(dir, a->buffer, p, &k->echoed, 20);
  p = dorvPackU32(dir, a->buffer, p, &k->delay, 20);
  p = dorvPackU32(dir, a->buffer, p, &k->bytes, 32);
  return a->position = p;
}

int packKeepAliveReply(int dir, ACTION_OBJECT* a, KeepAliveReply* k) {
  int p = dorvPackU32(dir, a->buffer, a->position, &k->clock, 20);
  p = dorvPackU32(dir, a->buffer, p, &k->echoed, 20);
  p = dorvPackU32(dir, a->buffer, p, &k->before, 20);
  p = dorvPackU32(dir, a->buffer, p, &k->receiveDelta, 20);
  p = dorvPackU32(dir, a->buffer, p, &k->bytes, 32);
  return a->position = p;
}

int sendKeepAlive(ACTION_OBJECT* a) {
  KeepAlive s;
  return packKeepAlive(1, a, a->record ? static_cast<KeepAlive*>(a->record) : &s);
}

int sendKeepAliveReply(ACTION_OBJECT* a) {
  KeepAliveReply s;
  return packKeepAliveReply(1, a, a->record ? static_cast<KeepAliveReply*>(a->record) : &s);
}

int recvKeepAlive(ACTION_OBJECT* a) {
  KeepAlive k;
  if (packKeepAlive(0, a, &k) < 0) return -DORV_EINVAL;
  DorvEndpoint* ep = dorvActionEndpoint(a);
  if (ep == nullptr || ep->state != DORV_CONNECTED) return a->position;
  const uint32_t now = dorvClockMs20();
  KeepAliveReply r;
  r.clock = now;
  r.echoed = k.clock;
  // Taken before peerClock is overwritten further down, so the reply reports the clock known
  // before this message.
  r.before = uint32_t(ep->peerClock) & 0xFFFFF;
  // Earlier receive time minus now, so zero or negative, kept in 20 bits: 300 ms ago becomes
  // 1048276. recvKeepAliveReply restores the sign.
  r.receiveDelta = uint32_t(dorvClockDiff(int32_t(ep->lastHandshakeReceive), int32_t(now))) & 0xFFFFF;
  r.bytes = ep->bytesReceived - ep->keepAliveBytes;
  // Moving the mark makes the next report count just the bytes that arrive after this one.
  // dorvSendKeepAlive shares it.
  ep->keepAliveBytes = ep->bytesReceived;
  if (gH[kMsgKeepAliveReply]) dorvSendOn(ep, gH[kMsgKeepAliveReply], &r);
  ep->peerClock = int(k.clock);
  ep->lastHandshakeReceive = now;
  // Our own clock comes back with the time the peer held it; adding the two removes that wait. A
  // clock of 1000 held for 200 ms gives 1200, so at 1250 the trip took 50 ms. The mask keeps the
  // delay in dorvClockAdd's range.
  if (k.echoed != 0) dorvRttSample(ep, uint32_t(dorvClockAdd(int32_t(k.echoed), int32_t(k.delay & 0x7FFFF))));
  // Bytes per second: 5000 bytes in 250 ms give 20000. The product is formed in 64 bits so it
  // cannot overflow, and a zero delay is skipped to avoid dividing by it.
  if (k.delay != 0) ep->throughput = int(uint64_t(k.bytes) * 1000u / k.delay);
  return a->position;
}

int recvKeepAliveReply(ACTION_OBJECT* a) {
  KeepAliveReply r;
  if (packKeepAliveReply(0, a, &r) < 0) return -DORV_EINVAL;
  DorvEndpoint* ep = dorvActionEndpoint(a);
  if (ep == nullptr) return a->position;
  ep->peerClock = int(r.clock);
  ep->lastHandshakeReceive = dorvClockMs20();
  // Sampled only after a single transmission, because an answer to a resent message cannot be
  // matched to one particular send.
  if (ep->sendQueue && ep->sendQueue->ackTransmissions == 1) dorvRttSample(ep, ep->sendQueue->ackFirstSend);
  // Bit 19 is the sign of the 20-bit value: 1048276 is extended to -300 and negated to 300 ms.
  const int delay = -dorvClockDiff(int32_t(r.receiveDelta | ((r.receiveDelta & 0x80000) ? 0xFFF00000u : 0)), 0);
  if (delay > 0) ep->throughput = int(uint64_t(r.bytes) * 1000u / uint32_t(delay));
  return a->position;
}

// ---- Acknowledgement, goodbye, reset -----------------------------------------------------------
int sendAckBlock(ACTION_OBJECT* a) {
  DorvSequenceBlock s;
  DorvSequenceBlock* b = a->record ? static_cast<DorvSequenceBlock*>(a->record) : &s;
  return a->position = dorvPackSequenceBlock(1, a->buffer, a->position, b);
}

int recvAckBlock(ACTION_OBJECT* a) {
  DorvSequenceBlock b;
  if ((a->position = dorvPackSequenceBlock(0, a->buffer, a->position, &b)) < 0) return -DORV_EINVAL;
  DorvEndpoint* ep = dorvActionEndpoint(a);
  // One sequence number stands for all queued messages up to it, so a block that got lost is
  // covered by a later one.
  if (ep) dorvQueueAckUpTo(ep->sendQueue, b.sequence);
  return a->position;
}

int recvReset(ACTION_OBJECT* a) {
  DorvEndpoint* ep = dorvActionEndpoint(a);
  // A listener is left alone here and in the goodbye receivers, since it serves other peers as
  // well.
  if (ep && ep->state != DORV_LISTENING) dorvCloseEndpointCode(ep, DORV_ECLOSED, false);
  return a->position;
}

int recvDisconnect(ACTION_OBJECT* a) {
  DorvEndpoint* ep = dorvActionEndpoint(a);
  if (ep == nullptr || ep->state == DORV_LISTENING) return a->position;
  // The first goodbye is answered with our own and an acknowledgement. Both go out before the
  // close, while the endpoint can still send.
  if (ep->state != DORV_CLOSING && ep->state != DORV_CLOSED) {
    if (gH[kMsgDisconnect]) dorvSendOn(ep, gH[kMsgDisconnect], nullptr);
    if (gH[kMsgDisconnectAck]) dorvSendOn(ep, gH[kMsgDisconnectAck], nullptr);
    dorvCloseEndpointCode(ep, DORV_ECLOSED, false);
    return a->position;
  }
  // Our own goodbye is already under way, so the peer's is just acknowledged; a closed endpoint
  // stays silent.
  if (ep->state == DORV_CLOSING && gH[kMsgDisconnectAck]) dorvSendOn(ep, gH[kMsgDisconnectAck], nullptr);
  return a->position;
}

int recvDisconnectAck(ACTION_OBJECT* a) {
  DorvEndpoint* ep = dorvActionEndpoint(a);
  if (ep && ep->state != DORV_LISTENING) dorvCloseEndpointCode(ep, DORV_ECLOSED, false);
  return a->position;
}

// ---- Administration ---------------------------------------------------------------------------
int32_t gAdminWord = 0;

int packAdminWord(ACTION_OBJECT* a) {
  int32_t* v = a->record ? static_cast<int32_t*>(a->record) : &gAdminWord;
  return a->position = dorvPackInt32(1, a->buffer, a->position, v, 32);
}

// From a peer, a shutdown closes only the connection it came on.
bool remoteAdmin(ACTION_OBJECT* a, const char* what) {
  // True means the message has been dealt with here and the caller must stop.
  if (dorvPostingLocal()) return false;
  dorvReport(a->connection, DORV_EREMOTEADMIN, "%s from a peer: closing that connection only", what);
  DorvEndpoint* ep = dorvActionEndpoint(a);
  if (ep) dorvCloseEndpointCode(ep, DORV_ECLOSED, false);
  return true;
}

int recvShutdownRequest(ACTION_OBJECT* a) {
  int32_t v = 0;
  // A request too short to hold its word is treated as carrying 0, so the shutdown still goes
  // ahead.
  if ((a->position = dorvPackInt32(0, a->buffer, a->position, &v, 32)) < 0) v = 0;
  if (remoteAdmin(a, "shutdown request")) return 0;
  gAdminWord = v;
  // The notice is posted ahead of the shutdown, which takes the table and handlers down.
  dorvPostLocal(a->connection, gH[kMsgShutdownNotice]);
  dorvPostLocal(a->connection, gH[kMsgShutdown]);
  return 0;
}

int recvShutdown(ACTION_OBJECT* a) {
  if (remoteAdmin(a, "shutdown")) return 0;
  // Inside a pump this just marks the shutdown as pending, so the exit callback can run before the
  // teardown.
  dorvShutdown();
  dorvCallExit();
  return 0;
}

int recvNotice(ACTION_OBJECT* a) { return a->position; }

int recvDebugCommand(ACTION_OBJECT* a) {
  int32_t v = 0;
  if ((a->position = dorvPackInt32(0, a->buffer, a->position, &v, 32)) < 0) return -DORV_EINVAL;
  int level = -1;
  // The letters follow the order of the log's level letters: 'w' sets the print threshold to 4,
  // which hides levels 5 and up. Other letters change nothing.
  switch (v) {
    case 'f': level = 0; break;
    case 'e': level = 1; break;
    case 'a': level = 2; break;
    case 'm': level = 3; break;
    case 'w': level = 4; break;
    case 'n': level = 5; break;
    default: break;
  }
  // Passing a bare level also clears the print output's flags.
  if (level >= 0) dbgSetLevel2(level);
  return a->position;
}

struct Row {
  uint8_t id;
  DorvActionFn send;
  DorvActionFn receive;
  int deliveryClass;
  int mode;
  int timeout;
  DorvErrorFn failure;  // null: the default error callback (notifications) or an empty one
};

}  // namespace

int dorvRegisterControlMessages(DorvErrorFn defaultError) {
  // Modes, classes and time-outs apply per message. The send and receive entries of a row must
  // agree on the body layout.
  const Row rows[] = {
      {kMsgAccepted, packWords<7>, recvAccepted, 0, 59, 0, nullptr},
      {kMsgConnected, packWords<1>, recvConnected, 0, 59, 0, nullptr},
      {kMsgError, packWords<4>, recvError, 0, 59, 0, nullptr},
      {kMsgFailed, sendFailed, recvFailed, 0, 56, 0, nullptr},
      {kMsgReset, noData, recvReset, 0, 56, 0, dorvIgnoreFailure},
      {kMsgConnectRequest, sendRequest, recvRequest, 3, 56, 10000, failedRequest},
      {kMsgConnectReply, sendReplyOrAck, recvReply, 3, 56, 10000, dorvIgnoreFailure},
      {kMsgConnectAck, sendReplyOrAck, recvAck, 0, 56, 0, dorvIgnoreFailure},
      {kMsgDisconnect, noData, recvDisconnect, 0, 56, 0, dorvIgnoreFailure},
      {kMsgDisconnectAck, noData, recvDisconnectAck, 0, 56, 0, dorvIgnoreFailure},
      {kMsgKeepAlive, sendKeepAlive, recvKeepAlive, 2, 56, 10000, dorvIgnoreFailure},
      {kMsgKeepAliveReply, sendKeepAliveReply, recvKeepAliveReply, 0, 56, 0, dorvIgnoreFailure},
      {kMsgAck, sendAckBlock, recvAckBlock, 0, 56, 0, dorvIgnoreFailure},
      {kMsgLink, packWords<2>, recvLink, 0, 59, 0, nullptr},
      {kMsgShutdownRequest, packAdminWord, recvShutdownRequest, 0, 56, 0, dorvIgnoreFailure},
      {kMsgShutdown, packAdminWord, recvShutdown, 0, 56, 0, dorvIgnoreFailure},
      {kMsgClosed, packWords<1>, recvClosed, 0, 59, 0, nullptr},
      {kMsgShutdownNotice, packAdminWord, recvNotice, 0, 57, 0, dorvIgnoreFailure},
      {kMsgDebugCommand, packAdminWord, recvDebugCommand, 0, 56, 0, dorvIgnoreFailure},
  };
  for (const Row& r : rows) {
    DorvDescriptor d;
    d.send = r.send;
    d.receive = r.receive;
    d.failure = r.failure ? r.failure : defaultError;
    d.deliveryClass = r.deliveryClass;
    d.deliveryMode = r.mode;
    d.reliableTimeout = r.timeout;
    d.service = kServiceLibrary;
    d.message = r.id;
    // Stored by message id, so an id must stay below the 32 entries of gH.
    gH[r.id] = dorvRegisterSystemObject(&d);
    // The first failure ends the registration; handles obtained before it stay in gH until
    // dorvControlForget.
    if (gH[r.id] == nullptr) return -DORV_EINVAL;
  }
  return 0;
}

// Needed after the registry is cleared: with null handles, posting and sending become no-ops
// instead of using entries that are gone.
void dorvControlForget() {
  for (auto& h : gH) h = nullptr;
}

void dorvSendHandshakeRequest(DorvEndpoint* ep) {
  ep->handshakeSent = dorvClockMs20();
  // Cleared until the versions are settled; recvReply sets it again.
  ep->version = 0;
  Handshake h;
  h.version = kProtocolNew;
  h.timeout = uint32_t(ep->timeout) & 0xFFFFFF;
  h.clock = dorvClockMs20();
  ep->lastHandshakeSend = h.clock;
  if (gH[kMsgConnectRequest]) dorvSendOn(ep, gH[kMsgConnectRequest], &h);
}

int dorvSendKeepAlive(DorvEndpoint* ep) {
  if (gH[kMsgKeepAlive] == nullptr) return -DORV_EINVAL;
  KeepAlive k;
  const uint32_t now = dorvClockMs20();
  k.clock = now;
  k.echoed = uint32_t(ep->peerClock) & 0xFFFFF;
  // How long the peer's clock has been held here, so that the peer can take this wait out of its
  // round trip.
  k.delay = uint32_t(dorvClockSince(int32_t(ep->lastHandshakeReceive))) & 0xFFFFF;
  k.bytes = ep->bytesReceived - ep->keepAliveBytes;
  ep->keepAliveBytes = ep->bytesReceived;
  ep->keepAliveSentAt = now;
  return dorvSendOn(ep, gH[kMsgKeepAlive], &k);
}

// ---- Posting notifications ---------------------------------------------------------------------
void dorvPostError(int connection, int code, int listener) {
  // Without a registered handle the event is dropped silently, as in the other posting functions.
  if (gH[kMsgError] == nullptr) return;
  Words w;
  w.w[0] = code;
  w.w[1] = connection;
  w.w[2] = dorvEndpointOf(connection);
  w.w[3] = listener;
  // The record is a local variable, so its words have to be packed before dorvPostLocal returns.
  gH[kMsgError]->record = &w;
  dorvPostLocal(connection, gH[kMsgError]);
}

void dorvPostClosed(DorvEndpoint* ep) {
  // An endpoint without a handle has no program record to notify.
  if (gH[kMsgClosed] == nullptr || ep->handle < 0) return;
  Words w;
  w.w[0] = ep->number;
  gH[kMsgClosed]->record = &w;
  dorvPostLocal(ep->handle, gH[kMsgClosed]);
}

void dorvPostConnected(DorvEndpoint* ep) {
  if (gH[kMsgConnected] == nullptr || ep->handle < 0) return;
  Words w;
  w.w[0] = ep->number;
  gH[kMsgConnected]->record = &w;
  dorvPostLocal(ep->handle, gH[kMsgConnected]);
}

void dorvPostLink(int handle, int endpoint) {
  if (gH[kMsgLink] == nullptr) return;
  Words w;
  w.w[0] = handle;
  w.w[1] = endpoint;
  gH[kMsgLink]->record = &w;
  dorvPostLocal(handle, gH[kMsgLink]);
}

void dorvPostFailure(int connection, int code, const uint8_t* message, int length, int messageId) {
  if (gH[kMsgFailed] == nullptr) return;
  static FailureRecord r;
  // The record is static and keeps its content between calls, so it is cleared first; otherwise
  // bytes of an earlier, longer failure would remain.
  r = FailureRecord();
  // A 600-byte message is cut to 460, and word 2 carries the cut length so that the callback sees
  // the size it really gets.
  const int n = length < 0 ? 0 : (length > 460 ? 460 : length);
  r.w[0] = code;
  r.w[2] = n;
  r.w[3] = connection;
  r.w[4] = connection;
  r.w[7] = messageId;
  if (message && n) std::memcpy(r.bytes, message, size_t(n));
  gH[kMsgFailed]->record = &r;
  dorvPostLocal(connection, gH[kMsgFailed]);
}
