// The network library: connections to servers, registered messages packed into bit streams,
// framed and scrambled, delivered (reliably and in order where registered so) over TCP and UDP, and
// pumped from the program's loop. Everything reaches the program as callbacks run inside dorvPump.
#pragma once

#include <cstdint>

#include "dorv/bitpack.h"

// ---- Codes ------------------------------------------------------------------------------------
// Operations return a negative code; error reports to callbacks carry the positive one.
enum : int {
  DORV_EINVAL = 22,          // invalid argument, unknown or unused handle, message too large
  DORV_ESHUTDOWN = 11,       // library shutting down
  DORV_ENOSPACE = 28,        // no free handle, endpoint or buffer
  DORV_ECHANGED = 35,        // endpoint changed while read
  DORV_ECLOSED = 57,         // connection closed
  DORV_ENOTREGISTERED = 20000,
  DORV_ETIMEDOUT = 20001,    // reliable message not acknowledged or answered in time
  DORV_EFALLBACK = 20002,    // datagram connection fell back to TCP
  DORV_ESTALE = 20004,       // duplicate or stale ordered frame
  DORV_ENOSENDBUF = 20009,
  DORV_ENORECVBUF = 20011,
  DORV_EWOULDBLOCK = 20012,  // send buffer full: part of a frame waits to be sent
  DORV_ENODEFERBUF = 20013,
  DORV_EFILEEND = 20014,
  DORV_EFILEABORT = 20015,
  DORV_EFILERESEND = 20018,
  DORV_EREFUSED = 20019,     // connection refused
  DORV_EREDIRECTING = 20020, // a redirect is already in progress
  DORV_ESEQGAP = 20032,      // gap in a stream connection's sequence numbers
  DORV_EBADFRAME = 20040,    // (report only) a received frame or message was malformed and dropped
  DORV_EREMOTEADMIN = 20041, // (report only) a peer sent a library administration command
};

// Endpoint kinds.
enum : int { DORV_KIND_UDP_FALLBACK = 0, DORV_KIND_UDP = 1, DORV_KIND_TCP = 2, DORV_KIND_BROADCAST = 5 };

// Connection numbers: 10-73 handles, 74-137 network endpoints, 0-9 local endpoints.
constexpr int DORV_FIRST_HANDLE = 10;
constexpr int DORV_LAST_HANDLE = 73;
constexpr int DORV_FIRST_ENDPOINT = 74;
constexpr int DORV_LAST_ENDPOINT = 137;
constexpr int DORV_TABLE_SIZE = 138;
constexpr uint32_t DORV_VERSION = 0x01040000;

// ---- Messages ---------------------------------------------------------------------------------
struct DorvPublicBlock;
using DorvHandle = DorvPublicBlock*;

// The context every send and receive callback gets.
struct ACTION_OBJECT {
  int connection = 0;           // receive: the handle when the connection has one, else the endpoint; send: the endpoint
  DorvHandle handle = nullptr;  // the message's public block
  int sequence = 0;             // sequence number of the frame being processed
  void* record = nullptr;       // send: the record given to dorvSend
  DorvBuffer buffer;            // the payload (after the message header), bounded by the payload length on receive
  int position = 0;             // bit position in buffer; every packer call advances it
  int length = -1;              // send: fixed size or -1; receive: payload bytes
  int32_t sendTime = -1;        // receive: the sender's 20-bit clock
  int32_t receiveTime = -1;
  int32_t secondTime = -1;
  uint32_t peerAddress = 0;     // receive: host order, 0 when unknown
  int peerPort = 0;
  int kind = -1;                // receive: endpoint kind
  int endpoint = -1;            // the endpoint number the message travels on
};

using DorvActionFn = int (*)(ACTION_OBJECT* action);
// A packer used once to learn a message's fixed size (direction 1, position 0, an all-zero record).
using DorvSizeFn = int (*)(int direction, DorvBuffer buf, int pos, void* record, int width);
// Error and failure callbacks: (connection, report or message bytes, length in bytes, message handle, code).
using DorvErrorFn = void (*)(int connection, const void* report, int length, DorvHandle handle, int code);
// The error callback of a request whose failure needs no handling.
inline void dorvIgnoreFailure(int, const void*, int, DorvHandle, int) {}

// The public block of a message object; its address is the message's handle.
struct DorvPublicBlock {
  DorvErrorFn failure = nullptr;
  int32_t reliableTimeout = 0;
  int32_t deferral = 0;
  void* unpackRecord = nullptr;
  void* record = nullptr;  // set by each send
  intptr_t userWord = 0;
};

// Registration descriptor, filled by the caller and copied by registration.
struct DorvDescriptor {
  DorvSizeFn size = nullptr;
  DorvActionFn send = nullptr;
  DorvActionFn receive = nullptr;
  DorvErrorFn failure = nullptr;
  int deliveryClass = 0;    // 0 unreliable, 1 deferred, 2 reliable, 3 reliable ordered (0-7 accepted)
  int timingMode = 0;
  intptr_t userWord = 0;
  int deliveryMode = 56;    // 56, 57, 59 or 60
  int reliableTimeout = 0;  // ms; 0: the connection's time-out, or 3000
  int deferral = 0;         // ms
  uint8_t service = 0;
  uint8_t message = 0;
};

// Registers a message of a program service (id above 15) / of the library's own services (15 or less).
DorvHandle dorvRegisterObject(const DorvDescriptor* descriptor);
DorvHandle dorvRegisterSystemObject(const DorvDescriptor* descriptor);
DorvDescriptor* dorvNewDescriptor();
void dorvFreeDescriptor(DorvDescriptor* descriptor);
int dorvUnregisterObject(DorvHandle handle);
int dorvUnregisterByCallback(DorvActionFn callback);
DorvHandle dorvHandleOfMessage(const uint8_t ids[2]);
int dorvClassOfMessage(const uint8_t ids[2]);
int dorvMessageId(DorvHandle handle);  // service * 256 + message, or -22
// Packs the header and the callback's payload; returns the message's length in bits or negative.
int dorvPackMessage(int direction, DorvBuffer buf, int pos, DorvHandle handle, int connection);
// Packs a message into a private buffer and dispatches it at once to its own receive callback.
int dorvPostLocal(int connection, DorvHandle handle);

// ---- Library interface ------------------------------------------------------------------------
struct DorvFileSlot;
using DorvConnectFn = void (*)(int handle);
using DorvFileFn = int (*)(DorvFileSlot* slot);
using DorvExitFn = void (*)(int, int, int, int, int);

// What the accept callback of a listener gets about a new connection.
struct DorvAcceptInfo {
  uint32_t peerAddress;  // host order
  uint32_t peerPort;
  int32_t listener;      // listener endpoint number
  int32_t endpoint;      // new endpoint number
  int32_t timeout;
  uint32_t localAddress;
  int32_t kind;
};
using DorvAcceptFn = void (*)(const DorvAcceptInfo* info);

struct DorvConnectionInfo {
  int endpoint;
  int handle;
  int version;
  int lastRtt;
  int smoothedRtt;
  uint32_t bytesSent;
  uint32_t bytesReceived;
  uint32_t counter1;
  uint32_t counter2;
  uint8_t state;  // 0 opening, 1 listening, 2 connected, 3 closing, 5 closed
  int kind;
  int family;
  uint32_t localAddress;
  int localPort;
  uint32_t remoteAddress;
  int remotePort;
};

// Starts the library. Log mode -1 writes no log file. 0, -22 (already started or a step failed), -11.
int dorvInit(int logMode, const char* logName, DorvFileFn fileCallback, DorvErrorFn defaultError,
             DorvExitFn exitCallback);
// Opens a connection (kind 2 TCP; 0, 1 UDP); returns a handle 10-73 or a negative code. Completion
// comes through the connect callback, failure through the error callback.
int dorvConnect(uint32_t address, int port, DorvConnectFn onConnect, int timeoutMs, int kind, DorvErrorFn onError);
// Listens on a local address and port (port 0: the system chooses; read it back with
// dorvGetConnectionInfo). The data word is handed to error reports of the listener.
int dorvListen(uint32_t localAddress, DorvAcceptFn onAccept, int port, int timeoutMs, intptr_t dataWord);
// Listens for datagram connections (kind 0 or 1) on a local address and port.
int dorvListenDatagram(uint32_t localAddress, DorvAcceptFn onAccept, int port, int timeoutMs, int kind);
// Sends a registered message; the size of the last frame written, -20012 when the socket would
// block (the frame stays queued), or negative.
int dorvSend(int connection, DorvHandle handle, void* record);
int dorvSendTo(int connection, uint32_t address, int port, DorvHandle handle, void* record);
// Services the network once, waiting at most waitMs for sockets (negative: 0).
void dorvPump(int waitMs);
int dorvDisconnect(int connection);
int dorvSetUserData(int connection, void* pointer);
void* dorvGetUserData(int connection);
int dorvSetUserValue(int connection, intptr_t value);
intptr_t dorvGetUserValue(int connection);
int dorvGetConnectionInfo(int connection, DorvConnectionInfo* info);
uint32_t dorvGetPeerAddress(int connection);
uint32_t* dorvResolveHost(const char* name);  // zero-terminated; free with delete[]
int dorvInetAton(const char* text, uint32_t* address);
void dorvSetAddressPrefix(uint32_t address);
uint32_t dorvApplyAddressPrefix(uint32_t address);
uint32_t dorvVersion();
void dorvReset();
void dorvShutdown();
bool dorvIsInitialized();
// The endpoint number a connection number stands for, or -22.
int dorvEndpointOf(int connection);

// ---- Clock and utilities ----------------------------------------------------------------------
uint32_t dorvClockUpdate();                // refreshes; returns the 20-bit stamp
uint32_t dorvClockMs20();                  // 20-bit stamp of the last refresh
int32_t dorvClockLowBits(int n);
int32_t dorvClockAdd(int32_t stamp, int32_t delta);
int32_t dorvClockSub(int32_t a, int32_t b);
int32_t dorvClockDiff(int32_t a, int32_t b);
int32_t dorvClockSince(int32_t stamp);
uint32_t dorvClockSeconds();               // whole seconds of the last refresh
uint32_t dorvClockMs32();                  // 32-bit milliseconds of the last refresh
uint64_t dorvClockMs64();                  // 64-bit milliseconds of the last refresh
uint32_t dorvCounterDiff(uint32_t a, uint32_t b);
// Test hook: a source of microseconds used instead of the system's monotonic counter (null: the system's).
void dorvClockSetSource(uint64_t (*microseconds)());
int* dorvSetError(int code);
int dorvGetError();
const char* dorvAddrString(uint32_t address);
const char* dorvSockaddrString(const void* sockaddrIn);
const char* dorvAddrText(uint32_t address, char* buffer, int size);
const char* dorvTimeText();
const char* dorvHexDump(const void* bytes, int length);
void dorvSleep(int ms);

// Every dropped or refused peer input (malformed frame, unknown message, remote administration) is
// reported to this hook when one is set, else as one log line on standard output: (connection, code, text).
using DorvReportFn = void (*)(int connection, int code, const char* text);
void dorvSetReportHook(DorvReportFn hook);

// ---- Debug message log ------------------------------------------------------------------------
int dbgInit(int mode, const char* logName);
void dbgSetLevel(int flags);
void dbgSetLevel2(int flags);
int dbgPrint(const char* file, int line, int levelFlags, const char* format, ...)
    __attribute__((format(printf, 4, 5)));
int dbgTrace(const char* file, int line, int levelFlags, const char* format, ...)
    __attribute__((format(printf, 4, 5)));
using DbgHandlerFn = void (*)(int flags);
void dbgSetHandler(int level, DbgHandlerFn handler);
void dbgClose();
int dbgThreshold(int kind);  // the threshold of kind 0 or 1
