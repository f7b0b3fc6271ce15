// Inside the network library: endpoint records, frames, reliable queues, and the calls between the
// core and its upper layer (authentication, redirect, file transfer). Not for programs.
#pragma once

#include <netinet/in.h>

#include <cstdint>

#include "dorv/dorv.h"

struct DorvArena;
struct DorvQueue;
struct DorvQueueNode;

// A frame in transit: a pooled block with the peer's address.
struct DorvGram {
  DorvGram* next = nullptr;
  DorvGram* prev = nullptr;
  sockaddr_in address{};
  int length = 0;      // bytes used
  int actualSize = 0;  // the block's class size
  uint8_t* data = nullptr;
};

enum DorvState : uint8_t { DORV_OPENING = 0, DORV_LISTENING = 1, DORV_CONNECTED = 2, DORV_CLOSING = 3, DORV_CLOSED = 5 };

struct DorvEndpoint {
  DorvEndpoint* next = nullptr;  // active-list links
  DorvEndpoint* prev = nullptr;
  DorvEndpoint* parent = nullptr;  // listener of an accepted endpoint
  int publicNumber = -1;
  int number = -1;
  int handle = -1;             // owning handle, -1 when none
  int redirectFrom = -1;       // a redirect target: the endpoint it will replace; -1 otherwise
  int timeout = 0;             // ms, 0 none
  uint32_t lastReceive = 0, lastSend = 0, lastHandshakeSend = 0, lastHandshakeReceive = 0;
  uint32_t bytesSent = 0, bytesReceived = 0, counter1 = 0, counter2 = 0;
  int fd = -1;
  int version = 0;             // negotiated protocol version
  int maxBits = 0, maxBytes = 0;
  uint8_t* recvBuf = nullptr;  // 16384 bytes
  int recvFill = 0;
  sockaddr_in local{}, current{}, remote{};
  DorvQueue* deferQueue = nullptr;
  DorvQueue* sendQueue = nullptr;
  DorvQueue* recvQueue = nullptr;
  DorvArena* arena = nullptr;
  int lastRtt = 0, smoothedRtt = 0, rttVariance = 0, rto = 600;
  DorvState state = DORV_OPENING;
  uint32_t localAddr = 0, remoteAddr = 0;  // host order
  int localPort = 0, remotePort = 0;
  int family = AF_INET;
  bool socketConnected = false;
  bool readyToRead = false;
  int kind = 2;
  int sendMode = 0, recvMode = 0;
  uint32_t flags = 0;
  bool stream = false, datagram = false;
  bool timeoutEnabled = false;
  uint32_t generation = 0;
  bool connectPending = false;  // TCP connect in progress
  bool refusedReported = false; // a refused connect has been reported
  uint8_t options[2] = {0, 0};

  // Block of queues and counters.
  void* fileSlots = nullptr;     // the upper layer's file-transfer slots
  void* redirectData = nullptr;  // the upper layer's pending redirect block
  uint32_t created = 0;
  int keepAliveInterval = 0;
  uint32_t lastKeepAlive = 0;
  uint32_t keepAliveBytes = 0;    // bytes received at the previous keep-alive
  int peerClock = 0;              // last clock received from the peer
  int throughput = 0;
  int lastSequence[4] = {-1, -1, -1, -1};
  int sendAttempts = 0, undrained = 0, partialLength = 0;
  DorvGram* rxHead = nullptr;  // received frames
  DorvGram* rxTail = nullptr;
  DorvGram* txHead = nullptr;  // outgoing frames
  DorvGram* txTail = nullptr;
  uint16_t unreliableSequence = 0;
  uint32_t handshakeSent = 0;     // when message 5 went out
  int keepAliveSentCount = 0;
  uint32_t keepAliveSentAt = 0;
};

// The frame being processed: the current connection and sequence block.
struct DorvSequenceBlock {
  uint16_t sequence = 0;
  uint8_t deliveryClass = 0;
  uint8_t bundle = 0;
  uint16_t ack = 0;
  uint32_t sendTime = 0;
};

// Endpoint table and operations.
DorvEndpoint* dorvEndpointRecord(int number);  // null when the number has no active record
// The endpoint an action runs on: its own, or its connection's (null when neither is active).
inline DorvEndpoint* dorvActionEndpoint(const ACTION_OBJECT* a)
{
  return a->endpoint >= 0 ? dorvEndpointRecord(a->endpoint) : dorvEndpointRecord(dorvEndpointOf(a->connection));
}
int dorvOpenEndpoint(int owner, uint32_t address, int port, int kind, int timeoutMs, bool active, bool linkHandle);
int dorvCloseEndpoint(DorvEndpoint* ep);
// Closes reporting `code`; a datagram connection says goodbye first unless `goodbye` is false.
int dorvCloseEndpointCode(DorvEndpoint* ep, int code, bool goodbye);
void dorvCloseAllEndpoints();
void dorvServiceAll();
void dorvMarkSocketsChanged();
int dorvOpenEndpointCount();
// Dispatches one message to its receive callback (ep null: a local post).
int dorvDispatchOn(DorvEndpoint* ep, int connection, const DorvSequenceBlock& block, const uint8_t* msg, int length,
                   uint32_t receiveTime, uint32_t secondTime);
bool dorvPostingLocal();
void dorvRegistryClear();
void dorvMessageInit();
int dorvScramble(const uint8_t* in, int n, uint8_t* out);
int dorvUnscramble(const uint8_t* in, int n, uint8_t* out);
// Test hook: lets a test process start the library again after a shutdown.
void dorvTestForgetShutdown();
// Test hook: frees the endpoints closed so far at once, as the pump's next one-second mark would,
// so that a test process need not wait for it. Refused (false) inside a pump, where a caller up the
// stack may still hold a closed record.
bool dorvTestFreeClosedEndpoints();
// Test hook: every frame about to be written passes here first; returning false drops it unsent.
void dorvSetSendFilter(bool (*filter)(int endpoint, const uint8_t* frame, int length));
// Whether the test hook's filter lets a frame about to be written pass (true without a filter).
bool dorvSendFilterPasses(int endpoint, const uint8_t* frame, int length);
int dorvCloseNumber(int number);
// Exchanges the contents of two records (fall-back and redirect); numbers and list links stay.
void dorvSwapEndpoints(DorvEndpoint* a, DorvEndpoint* b);
void dorvPoll(int waitMs);
void dorvServiceEndpoint(DorvEndpoint* ep);
int dorvSendDatagrams(DorvEndpoint* ep);
int dorvPushFrame(DorvEndpoint* ep, const uint8_t* bytes, int length);
// The largest message of a TCP endpoint: set (1 or 0) and read (bytes or -1).
int dorvSetMaxMessage(int endpoint, int bytes);
int dorvGetMaxMessage(int endpoint);
// Processes one received frame (stream or datagram form, with the 3-byte marker and length).
void dorvReceiveFrame(DorvEndpoint* ep, const uint8_t* frame, int length);
// Scans a stream endpoint's receive buffer for whole frames and processes them.
void dorvScanStream(DorvEndpoint* ep);
// Sends a registered message on an endpoint: the road of dorvSend after the handle is resolved.
int dorvSendOn(DorvEndpoint* ep, DorvHandle handle, void* record);
// Frames and sends an already packed message (ids and payload) of the given class.
int dorvSendMessageBytes(DorvEndpoint* ep, const uint8_t* message, int length, int deliveryClass, int reliableTimeout);
void dorvFreeClosedEndpoints();

// Notifications the library posts to itself.
void dorvPostError(int connection, int code, int listener = -2);
void dorvPostClosed(DorvEndpoint* ep);
void dorvPostConnected(DorvEndpoint* ep);
void dorvPostLink(int handle, int endpoint);
void dorvPostFailure(int connection, int code, const uint8_t* message, int length, int messageId);
// One dropped or refused peer input: log line and report hook.
void dorvReport(int connection, int code, const char* format, ...) __attribute__((format(printf, 3, 4)));

int dorvPackSequenceBlock(int direction, DorvBuffer buf, int pos, DorvSequenceBlock* block);
DorvEndpoint* dorvCurrentEndpoint();

// The library's own messages (service 0), registered by dorvInit.
int dorvRegisterControlMessages(DorvErrorFn defaultError);
void dorvSendHandshakeRequest(DorvEndpoint* ep);
int dorvSendKeepAlive(DorvEndpoint* ep);

// Connection table access for the library's notifications.
struct DorvTableRecord {
  int inUse = 0;
  DorvAcceptFn accept = nullptr;
  DorvConnectFn connect = nullptr;
  DorvErrorFn error = nullptr;
  intptr_t dataWord = 0;
  void* user = nullptr;
  intptr_t userValue = 0;
  int link = -35;
  int backLink = -35;
};
DorvTableRecord* dorvTable(int number);
DorvErrorFn dorvDefaultError();
void dorvReleaseHandle(int endpoint);
void dorvCallExit();

// ---- The upper layer (authentication, redirect, file transfer) --------------------------------
// Defined by the upper layer's sources; the core calls them at these points.
// dorvInit: register services 15 and 250 and keep the file callback.
int dorvUpperInit(DorvFileFn fileCallback);
// The opener's handshake completed on `ep`; returns true when the upper layer took over (a redirect
// target sends its identification instead of the connected notification).
bool dorvUpperHandshakeDone(DorvEndpoint* ep);
// `ep` is closing with `code`: release its file-transfer slots; a redirect target that closes before
// the redirect completed leaves the old connection intact.
void dorvUpperEndpointClosing(DorvEndpoint* ep, int code);
// The periodic pass of every pump's 500 ms service (file-transfer pacing).
void dorvUpperService();
// The library shuts down or resets.
void dorvUpperShutdown();
