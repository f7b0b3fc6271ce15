// Paced file transfer between the two peers of a connection: the sender offers a file by name and
// size, the receiving program accepts or refuses it through the file callback given to dorvInit,
// and the data flows in 480-byte chunks at a set rate. Up to 10 transfers per connection.
//
// Received files are created only inside the folder set with dorvFileSetFolder (no folder: every
// offer is refused), under the offered name stripped of any path, with mode 0600; a file appears
// under its name only once it arrived whole. The library registers no messages for the transfer:
// a program that wants it calls dorvFileRegisterMessages on both peers.
#pragma once

#include <cstdint>
#include <string>

#include "dorv/dorv.h"

constexpr int DORV_FILE_SLOTS = 10;
constexpr int DORV_FILE_CHUNK = 480;
constexpr int DORV_FILE_NAME_MAX = 260;  // bytes of a remote name with its terminating zero
constexpr int DORV_FILE_REFUSED = 61;
constexpr int DORV_FILE_BUSY = 49;

using DorvFileProgressFn = void (*)(DorvFileSlot* slot);

struct DorvFileSlot {
  int inUse = 0;
  int sending = 0;
  int number = 0;         // this side's slot number (0-9)
  int remoteNumber = -2;  // the peer's, -2 until known
  uint32_t size = 0;
  int fd = -1;
  std::string localPath;   // sender: the file sent; receiver: where it is written (inside the folder)
  std::string remoteName;  // the name offered
  int status = -DORV_EINVAL;  // 20014 end of file, 20015 aborted, 61 refused, or the peer's code
  int rate = 0;               // bytes per second
  int chunksPerSecond = 1;
  int chunksPerTick = 1;
  int tickInterval = 1000;    // ms
  uint32_t nextSend = 0;      // 20-bit stamp
  uint32_t bytesMoved = 0;
  float throughput = 0;       // bytes per ms
  uint32_t lastMeasure = 0;
  uint32_t measuredBytes = 0;
  int32_t chunkCounter = 0;
  uint32_t waitUntil = 0;     // sending pauses until then after send-buffer pressure
  bool waiting = false;
  int endpoint = -1;          // the endpoint number of the connection
  DorvFileProgressFn progress = nullptr;
  DorvFileProgressFn error = nullptr;
  std::string partPath;       // receiver: the file being written, renamed to localPath at the end
};

// Offers a file: the send result, or -22 (unknown connection), -errno (the file cannot be
// examined), -28 (all 10 slots busy).
int dorvSendFile(int connection, DorvFileProgressFn progress, DorvFileProgressFn error, const char* localPath,
                 const char* remoteName, int rate);
// Aborts a transfer of this side: sends the peer an abort (code 20015).
int dorvAbortFile(int connection, int slot);
// The one folder received files are created in.
void dorvFileSetFolder(const char* folder);
// Registers the transfer's five messages as ids first..first+4 of a program service: 0, or -22.
int dorvFileRegisterMessages(uint8_t service, uint8_t first);
// The slot `slot` of a connection, or null.
DorvFileSlot* dorvFileSlotOf(int connection, int slot);

// Inside the library: called by its upper layer.
struct DorvEndpoint;
void dorvFileInit(DorvFileFn fileCallback);
void dorvFileService();
void dorvFileEndpointClosing(DorvEndpoint* ep);
void dorvFileShutdown();
