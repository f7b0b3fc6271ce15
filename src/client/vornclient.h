// The client-control service (128): activation of the connection and server dialogs, and the
// error-information reports the frame loop sends.
//
// The activation message names the server (address and port) the client uses and starts (type 1)
// or stops (type 2) the second game channel; every activation updates the server time reckoning.
#pragma once

#include <cstddef>
#include <cstdint>

#include "client/gamerecords.h"

constexpr uint8_t VORN_SERVICE = 128;

// Registers service 128's messages (3, 1, 4, 5); 0, or -22 when a registration threw.
int vornClientInstallCallbacks();
// Resets the own-state send counter of the client-control glue (after a login).
void vornClientResetSendCounter();
// The own-state send counter's current value, then counts one more send.
uint32_t vornClientNextSendCount();

// ---- activation state ----

struct VornActivationState {
  uint32_t serverAddress = 0;   // the first address with the library's address prefix applied
  uint32_t serverTime = 0;      // the game host's clock (seconds) in the last activation
  uint32_t localSeconds = 0;    // the network clock's seconds when it arrived
  int activations = 0;          // activation messages handled
};
const VornActivationState& vornActivationState();
// The game host's clock now: local seconds now + (server time - local seconds at activation).
uint32_t vornServerTimeNow();
// Handles one unpacked activation arriving on `connection` (what message 3's receiver does).
void vornHandleActivation(int connection, const VORN_ACTIVATE& record);

// The second channel's start and stop, replaceable by tests (null restores the channel's own).
struct VornChannelOps {
  int (*start)(const char* address, int port, uint32_t value1, uint32_t value2, uint32_t value3,
               const uint8_t* keyData, size_t keyBytes);
  void (*stop)();
};
void vornSetChannelOps(const VornChannelOps* ops);

// ---- error-information reports (message 4) ----

constexpr int kErrInfoQueueSize = 10;
constexpr int kErrInfoTextMax = 127;      // texts of types 2 and 3
constexpr int kErrInfoLongTextMax = 256;  // the text of type 4
// The program version "1.29.3.255", major first.
constexpr uint32_t kErrInfoVersionWord = 0x011D03FF;

struct ERRINFO_REPORT {
  uint32_t type = 0;  // 0: a free slot; 1-4
  uint32_t sequence = 0;
  uint32_t version = kErrInfoVersionWord;
  uint32_t localTime = 0;
  uint32_t serverTime = 0;
  uint32_t serverAddress = 0;
  uint32_t flag = 0;  // 8 bits on the wire
  uint32_t values[2] = {};  // types 1, 4; type 3 uses values[0]
  int32_t signedValue = 0;  // type 2
  char text1[kErrInfoTextMax + 1] = {};
  char text2[kErrInfoTextMax + 1] = {};
  uint8_t bytes[32] = {};  // type 3
  char longText[kErrInfoLongTextMax + 1] = {};

  // Texts travel as their length (characters plus terminator) and bytes; unpacking refuses a
  // length outside 1..the text's room.
  int packer(int direction, ACTION_OBJECT* action);
};

// Queues a report (its header filled from the activation state and the clock); the slot, or -1
// when the queue is full or the type is not 1-4.
int errinfoQueueReport(const ERRINFO_REPORT& report);
// Reports waiting in the queue.
int errinfoPendingCount();
// Sends every queued report in slot order as message 4 on `connection` and empties the queue;
// nothing while `connection` is negative (no game host). The number sent. errinfoSendPending
// (client/gamenet.h) does this once a frame on the game client's host connection.
int errinfoSendPendingOn(int connection);
