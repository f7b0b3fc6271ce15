// Socket endpoints: opening, accepting, reading and writing TCP and UDP sockets, the select-based
// poll, the periodic service (keep-alives, time-outs, retransmissions) and closing.
#include "dorv/endpoint.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/tcp.h>
#include <sys/ioctl.h>
#include <sys/select.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <deque>

#include "dorv/proto.h"
#include "dorv/reliable.h"

namespace {

// Indexed by connection number. newEndpoint fills slots 74 to 137, a null slot is free, and
// destroyEndpoint empties it again.
DorvEndpoint* gEndpoints[DORV_TABLE_SIZE] = {};
// Closed endpoints wait here until dorvFreeClosedEndpoints runs, so code further up the call stack
// can still read the state of a record that was closed beneath it.
std::deque<DorvEndpoint*> gClosed;
// Must be set whenever a socket is opened, closed or done connecting. dorvPoll then rebuilds both
// descriptor sets before its next select.
bool gSetsChanged = true;
fd_set gReadSet, gWriteSet;
int gMaxFd = -1;
int gOpenCount = 0;

constexpr int kRecvBufferBytes = 16384;
// Stream reads stop here, which leaves the last 10 bytes of the buffer zero.
constexpr int kRecvFillLimit = 16374;

sockaddr_in makeAddr(uint32_t address, int port) {
  sockaddr_in sa{};
  sa.sin_family = AF_INET;
  sa.sin_addr.s_addr = htonl(address);
  sa.sin_port = htons(uint16_t(port));
  return sa;
}

// The number the program knows the connection by: its handle if it has one, else the endpoint
// number.
int connectionOf(const DorvEndpoint* ep) { return ep->handle >= 0 ? ep->handle : ep->number; }
int listenerOf(const DorvEndpoint* ep) { return ep->parent ? connectionOf(ep->parent) : -2; }

// Needed after a bind to port 0 or an outgoing connect, where the system picks the local port.
void readBackLocal(DorvEndpoint* ep) {
  socklen_t len = sizeof ep->local;
  if (ep->fd >= 0 && getsockname(ep->fd, reinterpret_cast<sockaddr*>(&ep->local), &len) == 0) {
    ep->localAddr = ntohl(ep->local.sin_addr.s_addr);
    ep->localPort = ntohs(ep->local.sin_port);
  }
}

void setRemote(DorvEndpoint* ep, const sockaddr_in& sa) {
  ep->remote = sa;
  ep->remoteAddr = ntohl(sa.sin_addr.s_addr);
  ep->remotePort = ntohs(sa.sin_port);
}

// Clearing fd makes a second call do nothing and takes the endpoint out of the next rebuilt select
// sets.
void closeSocket(DorvEndpoint* ep) {
  if (ep->fd >= 0) {
    shutdown(ep->fd, SHUT_RDWR);
    close(ep->fd);
    ep->fd = -1;
    gSetsChanged = true;
  }
}

void freeGrams(DorvGram*& head, DorvGram*& tail) {
  while (head) {
    DorvGram* g = head;
    head = g->next;
    dorvPoolFree(g);
  }
  tail = nullptr;
}

void pushBack(DorvGram*& head, DorvGram*& tail, DorvGram* g) {
  g->next = nullptr;
  g->prev = tail;
  if (tail) tail->next = g;
  else head = g;
  tail = g;
}

DorvGram* popFront(DorvGram*& head, DorvGram*& tail) {
  DorvGram* g = head;
  if (g) {
    head = g->next;
    if (head) head->prev = nullptr;
    else tail = nullptr;
    g->next = g->prev = nullptr;
  }
  return g;
}

// Puts a frame that could not be sent, or was sent in part, back ahead of later ones, so the order
// on the wire is kept.
void pushFront(DorvGram*& head, DorvGram*& tail, DorvGram* g) {
  g->prev = nullptr;
  g->next = head;
  if (head) head->prev = g;
  else tail = g;
  head = g;
}

// An owner of -1001 means the endpoint owns itself: newEndpoint then stores its own number as the
// handle. An acceptedFd of 0 or more skips socket creation.
struct OpenOptions {
  int owner = -1001;
  uint32_t address = 0;
  int port = 0;
  int kind = DORV_KIND_TCP;
  int timeout = 0;
  bool active = true;
  bool listening = false;
  bool linkHandle = true;
  bool handshake = true;
  DorvEndpoint* parent = nullptr;
  int acceptedFd = -1;
};

// Takes a free network record and sets it up by kind (no socket yet).
DorvEndpoint* newEndpoint(const OpenOptions& o) {
  if (o.kind == 3 || o.kind == 4 || o.kind > 6 || o.kind < 0) {
    dorvSetError(DORV_EINVAL);
    return nullptr;
  }
  int number = -1;
  for (int i = DORV_FIRST_ENDPOINT; i <= DORV_LAST_ENDPOINT; ++i)
    if (gEndpoints[i] == nullptr) {
      number = i;
      break;
    }
  if (number < 0) {
    dorvSetError(DORV_ENOSPACE);
    return nullptr;
  }
  DorvEndpoint* ep = new DorvEndpoint();
  ep->number = ep->publicNumber = number;
  ep->handle = o.owner == -1001 ? number : o.owner;
  ep->parent = o.parent;
  ep->recvBuf = new uint8_t[kRecvBufferBytes]();
  const uint32_t now = dorvClockMs20();
  ep->lastReceive = ep->lastSend = ep->created = ep->lastKeepAlive = now;
  int timeout = o.timeout < 0 ? 0 : o.timeout;
  // Zero means no time-out. Anything from 1 to 2999 ms is raised, so 500 becomes 3000.
  if (timeout > 0 && timeout < 3000) timeout = 3000;
  if (o.kind == DORV_KIND_BROADCAST) timeout = 0;
  ep->timeout = timeout;
  // A third of the time-out, so several keep-alives fit into one period: 9000 ms gives 3000. The
  // -1 for broadcast turns keep-alives off, because the service pass requires a positive interval.
  ep->keepAliveInterval = o.kind == DORV_KIND_BROADCAST ? -1 : timeout >= 3000 ? timeout / 3 : timeout == 0 ? 166666 : 1000;
  // Listeners are opened with active false, so silence does not close them. Accepted children keep
  // the default true and use the listener's time-out.
  ep->timeoutEnabled = o.active && timeout >= 1;
  ep->kind = o.kind;
  switch (o.kind) {
    case 0: case 2: ep->maxBytes = 1338; break;
    case 1: case 5: ep->maxBytes = 1356; break;
    default: ep->maxBytes = 1386; break;
  }
  ep->maxBits = ep->maxBytes * 8;
  ep->sendMode = ep->recvMode = (o.kind == 0 || o.kind == 1 || o.kind == 2) ? dorvproto::kProtocolOld : 0;
  ep->stream = o.kind == DORV_KIND_TCP;
  ep->datagram = o.kind == 0 || o.kind == 1 || o.kind == 5;
  ep->state = o.listening ? DORV_LISTENING : DORV_OPENING;
  ep->generation = 1;
  // The record is not in the table or in gOpenCount yet, so it is freed by hand here.
  // destroyEndpoint would lower the count for an endpoint that was not counted.
  if (!dorvQueuesCreate(ep)) {
    delete[] ep->recvBuf;
    delete ep;
    dorvSetError(DORV_ENOSPACE);
    return nullptr;
  }
  gEndpoints[number] = ep;
  gOpenCount++;
  return ep;
}

void destroyEndpoint(DorvEndpoint* ep) {
  dorvQueuesDestroy(ep);
  freeGrams(ep->rxHead, ep->rxTail);
  freeGrams(ep->txHead, ep->txTail);
  delete[] ep->recvBuf;
  if (ep->number >= 0 && ep->number < DORV_TABLE_SIZE && gEndpoints[ep->number] == ep) gEndpoints[ep->number] = nullptr;
  gOpenCount--;
  delete ep;
}

// Returns 0 or a positive error code. On failure the socket may already exist, and openWith closes
// it.
int openSocket(DorvEndpoint* ep, const OpenOptions& o) {
  const sockaddr_in given = makeAddr(o.address, o.port);
  int one = 1;
  // The given address is the peer's here, not one to bind or connect to. This branch cannot fail,
  // and acceptOne relies on that when it cleans up.
  if (o.acceptedFd >= 0) {
    ep->fd = o.acceptedFd;
    ioctl(ep->fd, FIONBIO, &one);
    ep->socketConnected = true;
    setRemote(ep, given);
    readBackLocal(ep);
    return 0;
  }
  if (ep->kind == DORV_KIND_TCP) {
    ep->fd = socket(AF_INET, SOCK_STREAM, 0);
    if (ep->fd < 0) return errno;
    setsockopt(ep->fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    // Without this, connect would hold up the program's loop until the peer answers. With it, the
    // call returns at once with EINPROGRESS.
    fcntl(ep->fd, F_SETFL, fcntl(ep->fd, F_GETFL) | O_NONBLOCK);
    if (o.listening) {
      if (bind(ep->fd, reinterpret_cast<const sockaddr*>(&given), sizeof given) < 0) return errno;
      if (listen(ep->fd, 128) < 0) return errno;
      readBackLocal(ep);
      return 0;
    }
    // Small frames go out at once instead of being held back to be merged with later data.
    setsockopt(ep->fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    setRemote(ep, given);
    if (connect(ep->fd, reinterpret_cast<const sockaddr*>(&given), sizeof given) == 0) {
      ep->socketConnected = true;
      ep->lastSend = ep->lastReceive = dorvClockMs20();
      readBackLocal(ep);
      return 0;
    }
    if (errno == EINPROGRESS || errno == EAGAIN) {
      // rebuildSets now watches the socket for writing. When it becomes writable, serviceReady
      // calls completeConnect to learn the outcome.
      ep->connectPending = true;
      return 0;
    }
    return errno;
  }
  if (ep->kind == 0 || ep->kind == 1 || ep->kind == 5) {
    ep->fd = socket(AF_INET, SOCK_DGRAM, 0);
    if (ep->fd < 0) return errno;
    fcntl(ep->fd, F_SETFL, fcntl(ep->fd, F_GETFL) | O_NONBLOCK);
    int size = 262144;
    setsockopt(ep->fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    setsockopt(ep->fd, SOL_SOCKET, SO_BROADCAST, &one, sizeof one);
    setsockopt(ep->fd, SOL_SOCKET, SO_RCVBUF, &size, sizeof size);
    setsockopt(ep->fd, SOL_SOCKET, SO_SNDBUF, &size, sizeof size);
    // An outgoing datagram socket binds to any address and port 0, so the system picks the port.
    // Listeners and broadcast endpoints bind to the given address instead.
    sockaddr_in local = makeAddr(0, 0);
    if (o.listening || ep->kind == 5) local = given;
    if (bind(ep->fd, reinterpret_cast<const sockaddr*>(&local), sizeof local) < 0) return errno;
    readBackLocal(ep);
    if (!o.listening) {
      sockaddr_in remote = given;
      // Broadcasts go to the last address of the surrounding block of 256: 0x0A010203 becomes
      // 0x0A0102FF.
      if (ep->kind == 5) remote.sin_addr.s_addr = htonl((o.address & 0xFFFFFF00u) | 0xFF);
      setRemote(ep, remote);
    }
    return 0;
  }
  return DORV_EINVAL;
}

// A listener's new endpoint for a peer: it owns itself and takes the listener's kind and time-out.
OpenOptions childOptions(const DorvEndpoint* listener, const sockaddr_in& peer) {
  OpenOptions o;
  o.owner = -1001;
  o.address = ntohl(peer.sin_addr.s_addr);
  o.port = ntohs(peer.sin_port);
  o.kind = listener->kind;
  o.timeout = listener->timeout;
  o.parent = const_cast<DorvEndpoint*>(listener);
  o.linkHandle = false;
  return o;
}

// Returns the new endpoint's number or a negative code. When openSocket fails, the error is posted
// first, while the record still exists to supply its number, and the record is destroyed
// afterwards.
int openWith(const OpenOptions& o) {
  DorvEndpoint* ep = newEndpoint(o);
  if (ep == nullptr) return -dorvGetError();
  const int err = openSocket(ep, o);
  if (err != 0) {
    dorvPostError(o.owner >= 0 ? o.owner : ep->number, err);
    closeSocket(ep);
    destroyEndpoint(ep);
    dorvSetError(err);
    return -err;
  }
  if (o.listening && ep->kind != DORV_KIND_TCP) ep->current = ep->local;
  if (o.linkHandle && o.owner >= DORV_FIRST_HANDLE && o.owner <= DORV_LAST_HANDLE) dorvPostLink(o.owner, ep->number);
  // Broadcast has no peer to shake hands with, so the endpoint counts as connected at once.
  if (ep->kind == DORV_KIND_BROADCAST) {
    ep->socketConnected = true;
    ep->state = DORV_CONNECTED;
    dorvPostConnected(ep);
  } else if (!o.listening && o.handshake && (ep->datagram || (ep->socketConnected && o.acceptedFd < 0))) {
    // The side that opens the connection speaks first. A TCP connect still in progress gets its
    // request from completeConnect, and an accepted socket sends none from here.
    dorvSendHandshakeRequest(ep);
  }
  gSetsChanged = true;
  return ep->number;
}

}  // namespace

// Negative error codes give null too, so the result of openWith can be passed in directly and
// tested once.
DorvEndpoint* dorvEndpointRecord(int number) {
  if (number < 0 || number >= DORV_TABLE_SIZE) return nullptr;
  return gEndpoints[number];
}

int dorvOpenEndpoint(int owner, uint32_t address, int port, int kind, int timeoutMs, bool active, bool linkHandle) {
  OpenOptions o;
  o.owner = owner;
  o.address = address;
  o.port = port;
  o.kind = kind;
  o.timeout = timeoutMs;
  o.active = active;
  o.listening = !active;
  o.linkHandle = linkHandle;
  return openWith(o);
}

int dorvOpenEndpointCount() { return gOpenCount; }

// Closes with `code` reported to the program (57 for an ordinary close). A datagram connection
// first says goodbye unless `goodbye` is false.
int dorvCloseEndpointCode(DorvEndpoint* ep, int code, bool goodbye) {
  if (ep == nullptr || dorvEndpointRecord(ep->number) != ep) return -DORV_EINVAL;
  // A second close is a no-op, so the closed endpoint is neither reported again nor queued twice
  // for freeing.
  if (ep->state == DORV_CLOSED) return 0;
  dorvUpperEndpointClosing(ep, code);
  // A redirect target that never took over leaves its handle to the old connection.
  const bool ownsHandle = ep->handle >= 0 && ep->redirectFrom < 0;
  if (ep->redirectFrom >= 0) {
    ep->handle = -1;
    ep->redirectFrom = -1;
  }
  // The socket stays open in the closing state so that dorvServiceEndpoint can send the disconnect
  // message. A later close finds that state, skips this branch and finishes the job.
  if (goodbye && (ep->kind == 0 || ep->kind == 1) && (ep->state == DORV_OPENING || ep->state == DORV_CONNECTED)) {
    ep->state = DORV_CLOSING;
    // Dating the last send 2000 ms back makes the next service pass send the disconnect at once,
    // since it waits for more than 1000 ms. The mask keeps the stamp within 20 bits.
    ep->lastHandshakeSend = dorvClockAdd(int32_t(dorvClockMs20()), -2000) & 0xFFFFF;
    if (ownsHandle) {
      dorvPostError(connectionOf(ep), code, listenerOf(ep));
      dorvPostClosed(ep);
      // With no handle left, the final close does not report the connection a second time.
      ep->handle = -1;
    }
    return 0;
  }
  // The state becomes closed before the reports go out, so a close of the same endpoint made from
  // there returns 0 at once.
  closeSocket(ep);
  ep->state = DORV_CLOSED;
  if (ownsHandle) {
    dorvPostError(connectionOf(ep), code, listenerOf(ep));
    dorvPostClosed(ep);
  }
  ep->handle = -1;
  gClosed.push_back(ep);
  return 0;
}

int dorvCloseEndpoint(DorvEndpoint* ep) { return dorvCloseEndpointCode(ep, DORV_ECLOSED, true); }

int dorvCloseNumber(int number) { return dorvCloseEndpoint(dorvEndpointRecord(number)); }

void dorvFreeClosedEndpoints() {
  while (!gClosed.empty()) {
    DorvEndpoint* ep = gClosed.front();
    gClosed.pop_front();
    // Children outlive their listener. Without this, listenerOf and the peer search in
    // dorvListenerDatagram would work with a pointer to freed memory.
    for (int i = DORV_FIRST_ENDPOINT; i <= DORV_LAST_ENDPOINT; ++i)
      if (gEndpoints[i] && gEndpoints[i]->parent == ep) gEndpoints[i]->parent = nullptr;
    destroyEndpoint(ep);
  }
}

// Closes every endpoint at once and frees them (shutdown and reset).
void dorvCloseAllEndpoints() {
  for (int i = DORV_FIRST_ENDPOINT; i <= DORV_LAST_ENDPOINT; ++i) {
    DorvEndpoint* ep = gEndpoints[i];
    if (ep == nullptr) continue;
    // No goodbye here: it would leave datagram endpoints in the closing state, and the freeing
    // below takes only those queued as closed.
    if (ep->state != DORV_CLOSED) dorvCloseEndpointCode(ep, DORV_ECLOSED, false);
  }
  dorvFreeClosedEndpoints();
  gSetsChanged = true;
}

// Exchanges the connections of two records while each keeps its number and place, so a number held
// elsewhere then leads to the other socket. Pointers are exchanged, not duplicated, so each buffer
// still has one owner.
void dorvSwapEndpoints(DorvEndpoint* a, DorvEndpoint* b) {
  if (a == nullptr || b == nullptr || a == b) return;
  DorvEndpoint t = *a;
  *a = *b;
  *b = t;
  // Each record keeps its place: links, numbers and file-transfer slots.
  std::swap(a->next, b->next);
  std::swap(a->prev, b->prev);
  std::swap(a->number, b->number);
  std::swap(a->publicNumber, b->publicNumber);
  std::swap(a->fileSlots, b->fileSlots);
  // The queues moved along with the contents and still point at their former record.
  if (a->sendQueue) a->sendQueue->endpoint = a, a->deferQueue->endpoint = a, a->recvQueue->endpoint = a;
  if (b->sendQueue) b->sendQueue->endpoint = b, b->deferQueue->endpoint = b, b->recvQueue->endpoint = b;
  // Tells dorvPoll that a readiness result taken before the swap no longer belongs to this slot.
  a->generation++;
  b->generation++;
  gSetsChanged = true;
}

// Returns 1 or 0, not an error code. Datagram endpoints are refused and keep the size that
// newEndpoint set.
int dorvSetMaxMessage(int endpoint, int bytes) {
  DorvEndpoint* ep = dorvEndpointRecord(endpoint);
  if (ep == nullptr || !ep->stream || bytes < 2 || bytes > DORV_MAX_BITS / 8) return 0;
  ep->maxBytes = bytes;
  ep->maxBits = bytes * 8;
  return 1;
}

int dorvGetMaxMessage(int endpoint) {
  DorvEndpoint* ep = dorvEndpointRecord(endpoint);
  return ep && ep->stream ? ep->maxBytes : -1;
}

// Copies the bytes, so the caller keeps its own buffer. Nothing is sent until dorvSendDatagrams
// runs.
int dorvPushFrame(DorvEndpoint* ep, const uint8_t* bytes, int length) {
  if (ep == nullptr || bytes == nullptr || length <= 0) return -DORV_EINVAL;
  DorvGram* g = dorvPoolAlloc(length);
  if (g == nullptr) return -DORV_ENOSPACE;
  std::memcpy(g->data, bytes, size_t(length));
  // The destination is fixed at queueing time, so a later change of the endpoint's remote address
  // does not redirect this frame.
  g->address = ep->remote;
  pushBack(ep->txHead, ep->txTail, g);
  return 0;
}

// Writes until the queue is empty or the socket refuses. Returns the size of the last write or a
// negative code, and may close the endpoint on the way.
int dorvSendDatagrams(DorvEndpoint* ep) {
  if (ep == nullptr) return -DORV_EINVAL;
  int result = 0;
  bool wrote = false;
  while (ep->txHead) {
    DorvGram* g = popFront(ep->txHead, ep->txTail);
    ssize_t n;
    // A missing socket is treated as a broken pipe and so ends in the close below.
    if (ep->fd < 0) {
      n = -1;
      errno = EPIPE;
    } else if (ep->socketConnected && ep->kind != DORV_KIND_BROADCAST) {
      n = send(ep->fd, g->data, size_t(g->length), MSG_NOSIGNAL);
    } else {
      // Each frame carries its own address, so one unconnected socket can serve several peers.
      n = sendto(ep->fd, g->data, size_t(g->length), MSG_NOSIGNAL, reinterpret_cast<const sockaddr*>(&g->address),
                 sizeof g->address);
    }
    if (n > 0) {
      ep->bytesSent += uint32_t(n);
      ep->lastSend = dorvClockMs20();
      result = int(n);
      wrote = true;
      // If 60 bytes of a 100-byte frame were taken, the other 40 move to the front of the buffer
      // and the frame returns to the head. Another frame sent in between would break up the byte
      // stream.
      if (n < g->length) {  // keep the unsent rest at the head
        std::memmove(g->data, g->data + n, size_t(g->length - n));
        g->length -= int(n);
        ep->partialLength = g->length;
        pushFront(ep->txHead, ep->txTail, g);
        result = -DORV_EWOULDBLOCK;
        break;
      }
      dorvPoolFree(g);
      continue;
    }
    const int e = errno;
    // The frame goes back before the error is judged, so a full send buffer loses nothing and
    // dorvServiceAll tries again on its next pass.
    pushFront(ep->txHead, ep->txTail, g);
    if (e == EPIPE || e == ECONNRESET) {
      dorvCloseEndpointCode(ep, e, false);
      result = -e;
    } else if (e == EAGAIN || e == EWOULDBLOCK) {
      result = -DORV_EWOULDBLOCK;
    } else {
      result = -e;
    }
    break;
  }
  if (ep->txHead == nullptr && wrote && result >= 0) {
    ep->undrained = 0;
    return result;
  }
  // Reached unless this call wrote something and emptied the queue. A peer that stops reading
  // keeps the counter growing, and the endpoint is closed once it was above 128 before the
  // increment.
  ep->sendAttempts++;
  if (ep->undrained++ > 128 && ep->state != DORV_CLOSED) dorvCloseEndpoint(ep);
  if (result < 0) dorvSetError(-result);
  return result;
}

// ---- Receiving --------------------------------------------------------------------------------
void dorvScanStream(DorvEndpoint* ep) {
  using dorvproto::kFrameMarker;
  // A frame is one marker byte, two length bytes with the high one first, and the body. Complete
  // frames are copied to the receive queue, and an incomplete tail stays for the next read.
  const uint8_t* b = ep->recvBuf;
  const int fill = ep->recvFill;
  int i = 0, queued = 0;
  while (i < fill) {
    // Bytes outside a frame are skipped one at a time until the next marker, which is how the scan
    // finds its place again after garbage.
    if (b[i] != kFrameMarker) {
      ++i;
      continue;
    }
    if (fill - i < 3) break;
    // Length bytes 0x01 and 0x2C give 300, so the whole frame takes 303 bytes.
    const int len = (b[i + 1] << 8) | b[i + 2];
    // An impossible length means this byte was no real marker. Just that one byte is skipped,
    // because a true marker may follow directly after it.
    if (len == 0 || len > dorvproto::kMaxBody) {
      ++i;
      continue;
    }
    if (fill - i < len + 3) break;
    DorvGram* g = dorvPoolAlloc(len + 3);
    // With the pool empty, the frame stays in the buffer and is scanned again after the next read.
    if (g == nullptr) break;
    std::memcpy(g->data, b + i, size_t(len + 3));
    g->address = ep->remote;
    pushBack(ep->rxHead, ep->rxTail, g);
    ep->counter1++;
    queued++;
    i += len + 3;
  }
  // The remainder moves to the front, where the next read appends to it. Source and target may
  // overlap, hence memmove.
  std::memmove(ep->recvBuf, ep->recvBuf + i, size_t(fill - i));
  ep->recvFill = fill - i;
  // Complete frames count as a sign of life. Stray bytes alone do not hold off the time-out.
  if (queued && ep->timeoutEnabled) ep->lastReceive = dorvClockMs20();
}

namespace {

// Reads what the socket holds into received frames; false when the endpoint closed.
bool readEndpoint(DorvEndpoint* ep) {
  if (ep->stream) {
    std::memset(ep->recvBuf + ep->recvFill, 0, size_t(kRecvBufferBytes - ep->recvFill));
    ssize_t n = recv(ep->fd, ep->recvBuf + ep->recvFill, size_t(kRecvFillLimit - ep->recvFill), 0);
    // Zero bytes from a stream socket means the peer has ended the connection.
    if (n == 0) {
      dorvCloseEndpoint(ep);
      return false;
    }
    if (n < 0) {
      if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR) {
        dorvSetError(0);
        return true;
      }
      dorvCloseEndpointCode(ep, errno, false);
      return false;
    }
    ep->bytesReceived += uint32_t(n);
    ep->recvFill += int(n);
    dorvScanStream(ep);
    return true;
  }
  bool any = false;
  for (;;) {
    // Room for the 3 header bytes built below plus up to 1400 bytes of datagram.
    DorvGram* g = dorvPoolAlloc(1404);
    if (g == nullptr) break;
    socklen_t len = sizeof g->address;
    ssize_t n = recvfrom(ep->fd, g->data + 3, 1400, 0, reinterpret_cast<sockaddr*>(&g->address), &len);
    if (n <= 0) {
      dorvPoolFree(g);
      break;
    }
    // Datagrams get the same header that stream frames carry, so dorvReceiveFrame sees one layout
    // for both. A datagram of 300 bytes gets length bytes 1 and 44.
    g->data[0] = dorvproto::kFrameMarker;
    g->data[1] = uint8_t(n >> 8);
    g->data[2] = uint8_t(n);
    g->length = int(n) + 3;
    ep->bytesReceived += uint32_t(n);
    pushBack(ep->rxHead, ep->rxTail, g);
    any = true;
  }
  if (any && ep->timeoutEnabled) ep->lastReceive = dorvClockMs20();
  return true;
}

// Processes at most `limit` received frames of an endpoint; returns how many it processed.
int processFrames(DorvEndpoint* ep, int limit) {
  int done = 0;
  while (ep->rxHead && done < limit) {
    // The frame goes back to the pool however its processing ends (a callback may throw).
    struct Free {
      DorvGram* g;
      ~Free() { dorvPoolFree(g); }
    } frame{popFront(ep->rxHead, ep->rxTail)};
    // Records who sent this frame. For a datagram listener this changes from frame to frame, and
    // dorvListenerDatagram reads it to find the right child.
    ep->current = frame.g->address;
    ++done;
    if (ep->state != DORV_CLOSED) dorvReceiveFrame(ep, frame.g->data, frame.g->length);
  }
  // Handling a frame may close the endpoint. The frames behind it are then dropped instead of
  // delivered.
  if (ep->state == DORV_CLOSED) freeGrams(ep->rxHead, ep->rxTail);
  return done;
}

// Takes one connection per call. Others waiting keep the listener readable, so the next poll picks
// them up.
void acceptOne(DorvEndpoint* listener) {
  sockaddr_in peer{};
  socklen_t len = sizeof peer;
  int fd = accept(listener->fd, reinterpret_cast<sockaddr*>(&peer), &len);
  if (fd < 0) return;
  OpenOptions o = childOptions(listener, peer);
  o.acceptedFd = fd;
  // With an accepted socket, openWith can fail only in newEndpoint, before an endpoint has taken
  // the descriptor. It therefore still belongs to this function and must be closed here.
  if (openWith(o) < 0) {
    shutdown(fd, SHUT_RDWR);
    close(fd);
  }
}

// A pending TCP connect became writable: it either completed or failed for good.
void completeConnect(DorvEndpoint* ep) {
  // Being writable does not tell success from failure. The outcome of the connect is read from
  // SO_ERROR, where 0 means connected.
  int err = 0;
  socklen_t len = sizeof err;
  if (getsockopt(ep->fd, SOL_SOCKET, SO_ERROR, &err, &len) < 0) err = errno;
  ep->connectPending = false;
  gSetsChanged = true;
  if (err != 0) {
    // A refused connect ends here and is reported once.
    dorvCloseEndpointCode(ep, err == ECONNREFUSED ? DORV_EREFUSED : err, false);
    return;
  }
  ep->socketConnected = true;
  // Restarts the silence clock, so the time spent connecting does not count against the time-out.
  ep->lastSend = ep->lastReceive = dorvClockMs20();
  readBackLocal(ep);
  dorvSendHandshakeRequest(ep);
}

void serviceReady(DorvEndpoint* ep) {
  // Readiness means different things by state: a waiting connection on a TCP listener, a finished
  // connect on a pending socket, data otherwise. Datagram listeners have data to read and fall
  // through to readEndpoint.
  if (ep->stream && ep->state == DORV_LISTENING) {
    acceptOne(ep);
    return;
  }
  if (ep->connectPending) {
    completeConnect(ep);
    return;
  }
  readEndpoint(ep);
}

void rebuildSets() {
  FD_ZERO(&gReadSet);
  FD_ZERO(&gWriteSet);
  gMaxFd = -1;
  for (DorvEndpoint* ep : gEndpoints) {
    // A descriptor of FD_SETSIZE or more does not fit an fd_set, and FD_SET would write past its
    // end. Such endpoints are left out of the poll.
    if (ep == nullptr || ep->state == DORV_CLOSED || ep->fd < 0 || ep->fd >= FD_SETSIZE) continue;
    if (ep->connectPending) FD_SET(ep->fd, &gWriteSet);
    else FD_SET(ep->fd, &gReadSet);
    if (ep->fd > gMaxFd) gMaxFd = ep->fd;
  }
  gSetsChanged = false;
}

}  // namespace

void dorvMarkSocketsChanged() { gSetsChanged = true; }

void dorvPoll(int waitMs) {
  if (waitMs < 0) waitMs = 0;
  if (gSetsChanged) rebuildSets();
  // 1500 ms becomes 1 second and 500000 microseconds.
  timeval tv{waitMs / 1000, (waitMs % 1000) * 1000};
  if (gMaxFd < 0) {
    // With no socket to wait on, sleeping keeps the program's loop at the pace it asked for.
    dorvSleep(waitMs);
    return;
  }
  // select overwrites the sets it is given, so it works on copies and the originals serve until
  // the next rebuild.
  fd_set rd = gReadSet, wr = gWriteSet;
  const int n = select(gMaxFd + 1, &rd, &wr, nullptr, &tv);
  if (n <= 0) return;
  // Which endpoints were ready, by number, before servicing changes the table.
  bool ready[DORV_TABLE_SIZE] = {};
  uint32_t generation[DORV_TABLE_SIZE] = {};
  for (int i = 0; i < DORV_TABLE_SIZE; ++i) {
    DorvEndpoint* ep = gEndpoints[i];
    if (ep && ep->fd >= 0 && ep->fd < FD_SETSIZE && ep->state != DORV_CLOSED &&
        (FD_ISSET(ep->fd, &rd) || FD_ISSET(ep->fd, &wr))) {
      ready[i] = true;
      generation[i] = ep->generation;
    }
  }
  for (int i = 0; i < DORV_TABLE_SIZE; ++i) {
    DorvEndpoint* ep = gEndpoints[i];
    // Servicing an earlier endpoint may have closed this one or swapped its connection. Reading on
    // a stale result is avoided by comparing the generation, and a skipped socket shows up again
    // in the next select.
    if (ready[i] && ep && ep->generation == generation[i] && ep->state != DORV_CLOSED && ep->fd >= 0) serviceReady(ep);
  }
  // Received frames are processed in turns of 10 per endpoint so one busy link cannot starve the rest.
  for (bool more = true; more;) {
    more = false;
    for (int i = 0; i < DORV_TABLE_SIZE; ++i) {
      DorvEndpoint* ep = gEndpoints[i];
      if (ep && ep->rxHead) {
        processFrames(ep, 10);
        // An endpoint with 25 frames takes three rounds, of 10, 10 and 5, with the others getting
        // their turn in between. The table is checked again because handling a frame may have
        // changed the slot.
        if (gEndpoints[i] == ep && ep->rxHead) more = true;
      }
    }
  }
}

// ---- Periodic service -------------------------------------------------------------------------
void dorvServiceEndpoint(DorvEndpoint* ep) {
  if (ep == nullptr || ep->state == DORV_CLOSED) return;
  const uint32_t now = dorvClockMs20();
  // Keep-alives at every allowed time-out (the shortest gives an interval of exactly 1000 ms).
  if (ep->state == DORV_CONNECTED && ep->keepAliveInterval > 0 && ep->parent == nullptr && ep->kind <= DORV_KIND_TCP &&
      dorvClockSince(int32_t(ep->lastKeepAlive)) > ep->keepAliveInterval) {
    // The stamp moves on only after a successful send, so a failed keep-alive is tried again on
    // the next pass. Endpoints with a parent listener send none.
    if (dorvSendKeepAlive(ep) >= 0) ep->lastKeepAlive = now;
  }
  if (ep->state == DORV_CLOSING && ep->datagram) {
    // The goodbye is repeated about once a second while the endpoint is closing, since a single
    // datagram can get lost.
    if (dorvClockSince(int32_t(ep->lastHandshakeSend)) > 1000) {
      ep->lastHandshakeSend = now;
      static DorvHandle disconnect = nullptr;
      const uint8_t ids[2] = {dorvproto::kServiceLibrary, dorvproto::kMsgDisconnect};
      disconnect = dorvHandleOfMessage(ids);
      if (disconnect) dorvSendOn(ep, disconnect, nullptr);
    }
  }
  if (ep->state == DORV_CLOSED) return;
  if (ep->timeoutEnabled && dorvClockSince(int32_t(ep->lastReceive)) >= ep->timeout) {
    if (ep->state == DORV_OPENING && ep->kind == DORV_KIND_UDP_FALLBACK) {
      // The datagram handshake got no answer: the same handle goes on over TCP.
      OpenOptions o;
      // The new TCP endpoint takes over the program's handle. linkHandle stays false because the
      // swap below puts the TCP connection under the number that the handle already stands for.
      o.owner = ep->handle;
      o.address = ep->remoteAddr;
      o.port = ep->remotePort;
      o.kind = DORV_KIND_TCP;
      o.timeout = ep->timeout;
      o.linkHandle = false;
      const int number = openWith(o);
      DorvEndpoint* tcp = dorvEndpointRecord(number);
      if (tcp) {
        // From here ep holds the TCP connection under its old number, and tcp holds the unanswered
        // datagram socket.
        dorvSwapEndpoints(ep, tcp);
        dorvPostError(connectionOf(ep), DORV_EFALLBACK);
        tcp->publicNumber = -1;
        // Without a handle, closing the old socket reports nothing to the program, whose
        // connection goes on over TCP.
        tcp->handle = -1;
        dorvCloseEndpointCode(tcp, DORV_ECLOSED, false);
        return;
      }
    }
    // Reached after silence in any open state, and also when the TCP fallback could not be opened.
    // It ends a closing datagram endpoint too, and no goodbye is sent to a peer that has stopped
    // answering.
    dorvCloseEndpointCode(ep, DORV_ECLOSED, false);
    return;
  }
  dorvReliableService(ep);
}

void dorvServiceAll() {
  for (int i = 0; i < DORV_TABLE_SIZE; ++i) {
    DorvEndpoint* ep = gEndpoints[i];
    if (ep && ep->state != DORV_CLOSED) {
      dorvServiceEndpoint(ep);
      // Frames that an earlier full socket left queued get their next attempt here. The slot is
      // checked first because the service call may have closed the endpoint.
      if (gEndpoints[i] == ep && ep->txHead && ep->state != DORV_CLOSED) dorvSendDatagrams(ep);
    }
  }
}

// ---- Datagram listeners -----------------------------------------------------------------------
void dorvListenerDatagram(DorvEndpoint* listener, const uint8_t* frame, int length, const uint8_t* msg, int msgLength) {
  const sockaddr_in from = listener->current;
  // Frames from a peer that already has a child endpoint are handed to that child. Address and
  // port must both match, so two clients on one host stay apart.
  for (int i = DORV_FIRST_ENDPOINT; i <= DORV_LAST_ENDPOINT; ++i) {
    DorvEndpoint* ep = gEndpoints[i];
    if (ep && ep != listener && ep->parent == listener && ep->state != DORV_CLOSED &&
        ep->remote.sin_addr.s_addr == from.sin_addr.s_addr && ep->remote.sin_port == from.sin_port) {
      ep->current = from;
      // The bytes arrived on the listener's socket, so the child's silence clock has to be
      // restarted by hand.
      if (ep->timeoutEnabled) ep->lastReceive = dorvClockMs20();
      dorvReceiveFrame(ep, frame, length);
      return;
    }
  }
  // Of the datagrams from unknown peers, only a connect request creates an endpoint. The length is
  // tested before the two id bytes are read.
  if (msgLength >= 2 && msg[0] == dorvproto::kServiceLibrary && msg[1] == dorvproto::kMsgConnectRequest) {
    OpenOptions o = childOptions(listener, from);
    // The peer has already started the handshake, so the child must not send a request of its own.
    o.handshake = false;
    DorvEndpoint* child = dorvEndpointRecord(openWith(o));
    if (child) {
      child->current = from;
      // The request is run again through the child, which then handles it as its own first frame.
      dorvReceiveFrame(child, frame, length);
    }
    return;
  }
  dorvReport(connectionOf(listener), DORV_EBADFRAME, "datagram from unknown %s answered with a reset", dorvSockaddrString(&from));
  const uint8_t ids[2] = {dorvproto::kServiceLibrary, dorvproto::kMsgReset};
  DorvHandle reset = dorvHandleOfMessage(ids);
  if (reset) {
    // The listener has no fixed peer, so its remote address is lent to the sender for this one
    // reply and put back afterwards.
    const sockaddr_in saved = listener->remote;
    listener->remote = from;
    dorvSendOn(listener, reset, nullptr);
    listener->remote = saved;
  }
}
