// Paced file transfer: slots per connection, the offer, reply, data, end and abort records, the
// pacing pass and the folder-bound creation of received files.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "dorv/endpoint.h"
#include "dorv/filexfer.h"

namespace {

// Moves files between two connected peers in fixed-size chunks, tracked by slots that hang on the
// endpoint. dorvSendFile takes a slot and sends an offer; receiveOffer on the other side asks the
// file callback, opens a ".part" file and replies with its own slot number. receiveReply then
// opens the source, and each dorvFileService pass lets paceSlot send chunks until the file ends
// and an end record finishes both slots. After the offer, records name the slot of the side that
// receives them, which is why each side keeps the other's number in remoteNumber. dorvFileInit
// clears the message handles, so dorvFileRegisterMessages has to run after it.
enum FileMessage { kOffer = 0, kReply = 1, kData = 2, kEnd = 3, kAbort = 4, kMessages = 5 };

// Indexed by FileMessage. An entry stays null until its message is registered, and sendOn refuses
// to send through a null one.
DorvHandle gHandles[kMessages] = {};
DorvFileFn gFileCallback = nullptr;
// Folder for received files, without trailing slashes. While it is empty, openReceived refuses
// every offer.
std::string gFolder;
// Ticks of the pacing pass per second (it runs every 500 ms).
constexpr int kRateDivisor = 2;
// How long a sending slot rests after dataFailure has halved its rate.
constexpr int kPressurePauseMs = 2000;

// Offer and reply.
struct Header {
  int32_t word0 = 0;
  int32_t nameLength = 0;
  char name[DORV_FILE_NAME_MAX] = {};
  uint32_t size = 0;
  int32_t senderSlot = 0;
  // -2 stands for "no slot yet": an offer goes out with it, and receiveReply expects the same
  // value in the remoteNumber of an unanswered slot.
  int32_t otherSlot = -2;
  int32_t status = 0;
};

// The whole chunk area travels even for a short last chunk; valid tells how many of its bytes
// belong to the file. The receiving side does not look at counter.
struct Data {
  int32_t slot = 0;
  int32_t counter = 0;
  uint8_t bytes[DORV_FILE_CHUNK] = {};
  uint32_t valid = 0;
};

// Body of both end and abort records; slot is the number on the side that receives the record.
struct End {
  int32_t slot = 0;
  int32_t code = 0;
};

// The array is created on the first offer sent or received, so an endpoint without transfers costs
// nothing. Callers that only look pass attach false and must handle null, which also comes back
// for a null endpoint.
DorvFileSlot* slotsOf(DorvEndpoint* ep, bool attach)
{
  if (!ep)
    return nullptr;
  if (!ep->fileSlots && attach) {
    DorvFileSlot* slots = new DorvFileSlot[DORV_FILE_SLOTS];
    for (int i = 0; i < DORV_FILE_SLOTS; ++i)
      slots[i].number = i;
    ep->fileSlots = slots;
  }
  return static_cast<DorvFileSlot*>(ep->fileSlots);
}

// Needs a non-null endpoint. The slot is reset before use and both clocks start at now, so the
// first throughput measure does not span time before the transfer. Null means all slots are taken.
DorvFileSlot* freeSlot(DorvEndpoint* ep)
{
  DorvFileSlot* slots = slotsOf(ep, true);
  for (int i = 0; i < DORV_FILE_SLOTS; ++i) {
    if (!slots[i].inUse) {
      slots[i] = DorvFileSlot{};
      slots[i].number = i;
      slots[i].inUse = 1;
      slots[i].endpoint = ep->number;
      slots[i].lastMeasure = slots[i].nextSend = dorvClockMs20();
      return &slots[i];
    }
  }
  return nullptr;
}

// The slot a peer's record names, when it is in use.
DorvFileSlot* namedSlot(DorvEndpoint* ep, int32_t number)
{
  DorvFileSlot* slots = slotsOf(ep, false);
  if (!slots || number < 0 || number >= DORV_FILE_SLOTS || !slots[number].inUse)
    return nullptr;
  return &slots[number];
}

// Closes a slot: the file is closed, a partly received file removed, the slot freed.
void closeSlot(DorvFileSlot* s)
{
  if (s->fd >= 0)
    close(s->fd);
  s->fd = -1;
  if (!s->partPath.empty())
    unlink(s->partPath.c_str());
  // The reset wipes the number as well, and the slot's index in the array must survive it.
  const int number = s->number;
  *s = DorvFileSlot{};
  s->number = number;
}

// Ends a transfer with `code`: the progress callback for a finished or aborted one, else the error callback.
void finishSlot(DorvFileSlot* s, int code)
{
  s->status = code;
  // Only a receiving slot has a partPath. The file is closed and renamed before the callback runs,
  // so the callback finds it under localPath. Clearing partPath after a successful rename keeps
  // closeSlot from unlinking; if the rename fails, the path stays and closeSlot removes the
  // partial file.
  if (code == DORV_EFILEEND && !s->partPath.empty() && s->fd >= 0) {
    close(s->fd);
    s->fd = -1;
    if (rename(s->partPath.c_str(), s->localPath.c_str()) == 0)
      s->partPath.clear();
  }
  DorvFileProgressFn fn = (code == DORV_EFILEEND || code == DORV_EFILEABORT) ? s->progress : s->error;
  if (fn)
    fn(s);
  // The callback sees the final status and counters, but the slot is wiped right after it, so a
  // callback must not keep the pointer.
  closeSlot(s);
}

// The offered name without any folder part; empty when nothing usable is left.
std::string baseName(const std::string& name)
{
  // Both separators count, since the peer may use either: "a\b/c.txt" and "b\c.txt" both give
  // "c.txt". A name ending in a separator gives an empty string.
  size_t cut = name.find_last_of("/\\");
  std::string base = cut == std::string::npos ? name : name.substr(cut + 1);
  if (base == "." || base == "..")
    return {};
  return base;
}

int sendOn(int endpoint, FileMessage m, void* record)
{
  DorvEndpoint* ep = dorvEndpointRecord(endpoint);
  if (!ep || !gHandles[m])
    return -DORV_EINVAL;
  return dorvSendOn(ep, gHandles[m], record);
}

// Yields bytes per millisecond over at least one second; 50000 bytes in 2000 ms give 25.0. Calls
// that come sooner leave the previous value standing.
void updateThroughput(DorvFileSlot* s)
{
  const int elapsed = dorvClockSince(int32_t(s->lastMeasure));
  if (elapsed >= 1000) {
    s->throughput = float(s->bytesMoved - s->measuredBytes) / float(elapsed);
    s->measuredBytes = s->bytesMoved;
    s->lastMeasure = dorvClockMs20();
  }
}

// ---- Packers ----------------------------------------------------------------------------------

int packHeader(int dir, ACTION_OBJECT* a, Header* h)
{
  // A failed step leaves p negative and the later steps pass it on, so one test covers both
  // fields. The length must be checked before it is used as a byte count and as an index into
  // name.
  int p = dorvPackInt32(dir, a->buffer, a->position, &h->word0, 32);
  p = dorvPackInt32(dir, a->buffer, p, &h->nameLength, 32);
  // The name and its zero must fit the record's area.
  if (p >= 0 && (h->nameLength < 1 || h->nameLength > DORV_FILE_NAME_MAX))
    return a->position = -DORV_EINVAL;
  if (p < 0)
    return a->position = p;
  p = dorvPackBytes(dir, a->buffer, p, h->name, h->nameLength);
  // Terminates the name whatever the peer sent. "a.txt" travels with nameLength 6, so name[5] is
  // set to zero.
  h->name[h->nameLength - 1] = 0;
  p = dorvPackU32(dir, a->buffer, p, &h->size, 32);
  p = dorvPackInt32(dir, a->buffer, p, &h->senderSlot, 32);
  p = dorvPackInt32(dir, a->buffer, p, &h->otherSlot, 32);
  p = dorvPackInt32(dir, a->buffer, p, &h->status, 32);
  return a->position = p;
}

int packData(int dir, ACTION_OBJECT* a, Data* d)
{
  int p = dorvPackInt32(dir, a->buffer, a->position, &d->slot, 32);
  p = dorvPackInt32(dir, a->buffer, p, &d->counter, 32);
  p = dorvPackBytes(dir, a->buffer, p, d->bytes, DORV_FILE_CHUNK);
  p = dorvPackU32(dir, a->buffer, p, &d->valid, 32);
  return a->position = p;
}

int packEnd(int dir, ACTION_OBJECT* a, End* e)
{
  int p = dorvPackInt32(dir, a->buffer, a->position, &e->slot, 32);
  p = dorvPackInt32(dir, a->buffer, p, &e->code, 32);
  return a->position = p;
}

int sendHeader(ACTION_OBJECT* a) { return a->record ? packHeader(1, a, static_cast<Header*>(a->record)) : -DORV_EINVAL; }
int sendData(ACTION_OBJECT* a) { return a->record ? packData(1, a, static_cast<Data*>(a->record)) : -DORV_EINVAL; }
int sendEnd(ACTION_OBJECT* a) { return a->record ? packEnd(1, a, static_cast<End*>(a->record)) : -DORV_EINVAL; }

// ---- Receiving --------------------------------------------------------------------------------

// Creates the receiving file inside the folder; the status of the reply.
int openReceived(DorvFileSlot* s)
{
  std::string name = baseName(s->localPath);
  if (gFolder.empty() || name.empty())
    return DORV_FILE_REFUSED;
  s->localPath = gFolder + "/" + name;
  s->partPath = s->localPath + ".part";
  // O_TRUNC discards a leftover part file, and O_NOFOLLOW makes the open fail when the part path
  // is a symbolic link.
  s->fd = open(s->partPath.c_str(), O_CREAT | O_WRONLY | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (s->fd < 0) {
    // Without this, closeSlot would unlink a path that this slot never opened.
    s->partPath.clear();
    return errno;
  }
  // The mode given to open applies only when the file is created; a leftover part file would
  // otherwise keep its old permissions.
  fchmod(s->fd, 0600);
  return 0;
}

int receiveOffer(ACTION_OBJECT* a)
{
  Header h;
  if (packHeader(0, a, &h) < 0) {
    dorvReport(a->connection, DORV_EBADFRAME, "file offer malformed; dropped");
    return -DORV_EINVAL;
  }
  DorvEndpoint* ep = dorvActionEndpoint(a);
  if (!ep)
    return -DORV_EINVAL;
  // The reply repeats the offer's name and size with the slots turned round: otherSlot leads the
  // offerer back to its own slot, senderSlot tells it where to address data.
  Header reply = h;
  reply.otherSlot = h.senderSlot;
  DorvFileSlot* s = freeSlot(ep);
  if (!s) {
    reply.senderSlot = -1;
    reply.status = -DORV_FILE_BUSY;
    sendOn(ep->number, kReply, &reply);
    return a->position;
  }
  s->remoteName = h.name;
  s->localPath = baseName(h.name);
  s->size = h.size;
  s->remoteNumber = h.senderSlot;
  // A file callback must be set and return 0 before a file is created. The file is opened before
  // the reply goes out, so it is ready when the first data arrives.
  if (!gFileCallback) {
    s->status = DORV_FILE_REFUSED;
  } else if (gFileCallback(s) == 0) {
    s->status = openReceived(s);
  }
  reply.senderSlot = s->number;
  reply.status = s->status;
  sendOn(ep->number, kReply, &reply);
  if (s->status != 0)
    closeSlot(s);
  return a->position;
}

int receiveReply(ACTION_OBJECT* a)
{
  Header h;
  if (packHeader(0, a, &h) < 0)
    return -DORV_EINVAL;
  // Accepts a reply only for a slot that is still waiting for one. A receiving slot already holds
  // the offerer's number in remoteNumber, and a sending slot has had its answer.
  DorvFileSlot* s = namedSlot(dorvActionEndpoint(a), h.otherSlot);
  if (!s || s->sending || s->remoteNumber != -2) {
    dorvReport(a->connection, DORV_EBADFRAME, "file reply for no offer of this side; dropped");
    return -DORV_EINVAL;
  }
  // A refusal ends the slot through finishSlot, so the caller of dorvSendFile hears of it through
  // its callbacks.
  if (h.status != 0) {
    finishSlot(s, h.status);
    return a->position;
  }
  s->remoteNumber = h.senderSlot;
  s->fd = open(s->localPath.c_str(), O_RDONLY | O_CLOEXEC);
  if (s->fd < 0) {
    finishSlot(s, errno);
    return a->position;
  }
  s->status = 0;
  // From here the pacing pass picks the slot up; setting nextSend to now lets the first chunks go
  // out on the next pass.
  s->sending = 1;
  s->nextSend = dorvClockMs20();
  return a->position;
}

int receiveData(ACTION_OBJECT* a)
{
  static Data d;
  d = Data{};
  if (packData(0, a, &d) < 0)
    return -DORV_EINVAL;
  // The size check adds in 64 bits so that the sum cannot wrap. With an offered size of 1000 and
  // 900 bytes written, a chunk with valid 200 makes 1100 and is dropped.
  DorvFileSlot* s = namedSlot(dorvActionEndpoint(a), d.slot);
  // Data for no receiving slot, more than a chunk, or beyond the offered size is dropped.
  if (!s || s->sending || s->fd < 0 || d.valid > DORV_FILE_CHUNK || uint64_t(s->bytesMoved) + d.valid > s->size) {
    dorvReport(a->connection, DORV_EBADFRAME, "file data outside a transfer; dropped");
    return -DORV_EINVAL;
  }
  if (write(s->fd, d.bytes, d.valid) != ssize_t(d.valid)) {
    End abort{s->remoteNumber, DORV_EFILEABORT};
    sendOn(s->endpoint, kAbort, &abort);
    finishSlot(s, errno ? errno : DORV_EFILEABORT);
    return a->position;
  }
  s->bytesMoved += d.valid;
  updateThroughput(s);
  if (s->progress)
    s->progress(s);
  return a->position;
}

// An end or abort record: the slot it names ends with its code; an abort is answered first
// with the same fields.
int receiveEndRecord(ACTION_OBJECT* a, bool abort)
{
  End e;
  if (packEnd(0, a, &e) < 0)
    return -DORV_EINVAL;
  DorvFileSlot* s = namedSlot(dorvActionEndpoint(a), e.slot);
  if (!s)
    return -DORV_EINVAL;
  // The answer is an end record, never another abort, so the exchange stops after one round. It
  // must go out before finishSlot, which wipes remoteNumber and endpoint.
  if (abort) {
    End answer{s->remoteNumber, e.code};
    sendOn(s->endpoint, kEnd, &answer);
  }
  finishSlot(s, e.code);
  return a->position;
}

int receiveEnd(ACTION_OBJECT* a) { return receiveEndRecord(a, false); }
int receiveAbort(ACTION_OBJECT* a) { return receiveEndRecord(a, true); }

// Send-buffer pressure on data: every sending slot of the connection slows down and waits.
void dataFailure(int connection, const void*, int, DorvHandle, int code)
{
  if (code != DORV_EWOULDBLOCK && code != DORV_EFILERESEND)
    return;
  DorvFileSlot* slots = slotsOf(dorvEndpointRecord(dorvEndpointOf(connection)), false);
  if (!slots)
    return;
  for (int i = 0; i < DORV_FILE_SLOTS; ++i) {
    DorvFileSlot& s = slots[i];
    if (!s.inUse || !s.sending)
      continue;
    // Halving stops at 1, since paceSlot divides by chunksPerSecond: 5 becomes 2, then 1, and
    // stays there. Nothing here raises the rate again.
    s.rate = s.rate / 2 > 0 ? s.rate / 2 : 1;
    s.chunksPerSecond = s.chunksPerSecond / 2 > 0 ? s.chunksPerSecond / 2 : 1;
    s.chunksPerTick = s.chunksPerTick / 2 > 0 ? s.chunksPerTick / 2 : 1;
    s.waiting = true;
    s.waitUntil = uint32_t(dorvClockAdd(int32_t(dorvClockMs20()), kPressurePauseMs));
  }
}

// Sends the chunks of one tick for a sending slot.
void paceSlot(DorvFileSlot* s)
{
  updateThroughput(s);
  if (s->waiting) {
    if (dorvClockDiff(int32_t(dorvClockMs20()), int32_t(s->waitUntil)) < 0)
      return;
    s->waiting = false;
  }
  if (dorvClockDiff(int32_t(dorvClockMs20()), int32_t(s->nextSend)) < 0)
    return;
  for (int i = 0; i < s->chunksPerTick; ++i) {
    static Data d;
    // The buffer is shared by all slots and sent whole, so clearing it keeps bytes of an earlier
    // chunk out of a short one.
    d = Data{};
    const ssize_t n = read(s->fd, d.bytes, DORV_FILE_CHUNK);
    if (n <= 0) {
      // The end record goes first because finishSlot wipes the slot. The return is needed too: the
      // loop would otherwise go on with a closed file.
      End end{s->remoteNumber, DORV_EFILEEND};
      sendOn(s->endpoint, kEnd, &end);
      finishSlot(s, DORV_EFILEEND);
      return;
    }
    d.slot = s->remoteNumber;
    d.counter = s->chunkCounter;
    d.valid = uint32_t(n);
    const int r = sendOn(s->endpoint, kData, &d);
    if (r == -DORV_EFILERESEND) {
      // Steps back over the chunk just read so that the next pass reads and sends the same bytes
      // again. The timing below is still updated.
      lseek(s->fd, -n, SEEK_CUR);
      break;
    }
    // DORV_EWOULDBLOCK counts as sent: the file position stays and the chunk is not repeated. The
    // slowing down for it happens in dataFailure.
    if (r >= 0 || r == -DORV_EWOULDBLOCK) {
      ++s->chunkCounter;
      s->bytesMoved += uint32_t(n);
    } else {
      lseek(s->fd, -n, SEEK_CUR);
      break;
    }
  }
  // Derives the next tick from chunksPerSecond. At 5 a tick is 2 chunks and the interval 2 * 1000
  // / 5 = 400 ms; at 1 it is 1 chunk every 1000 ms.
  s->chunksPerTick = s->chunksPerSecond / kRateDivisor > 0 ? s->chunksPerSecond / kRateDivisor : 1;
  s->tickInterval = s->chunksPerTick * 1000 / s->chunksPerSecond;
  s->nextSend = uint32_t(dorvClockAdd(int32_t(dorvClockMs20()), s->tickInterval));
  if (s->progress)
    s->progress(s);
}

}  // namespace

int dorvSendFile(int connection, DorvFileProgressFn progress, DorvFileProgressFn error, const char* localPath,
                 const char* remoteName, int rate)
{
  DorvEndpoint* ep = dorvEndpointRecord(dorvEndpointOf(connection));
  if (!ep || !localPath || !remoteName || ep->state != DORV_CONNECTED)
    return -DORV_EINVAL;
  // Only the size is taken here; the file is opened in receiveReply once the peer accepts, so it
  // must still exist then.
  struct stat st;
  if (stat(localPath, &st) != 0)
    return -errno;
  DorvFileSlot* s = freeSlot(ep);
  if (!s)
    return -DORV_ENOSPACE;
  Header h;
  const size_t nameLength = std::strlen(remoteName) + 1;
  if (nameLength > sizeof h.name) {
    closeSlot(s);
    return -DORV_EINVAL;
  }
  s->remoteName = remoteName;
  s->localPath = localPath;
  s->size = uint32_t(st.st_size);
  // The rate is in bytes per second, with one chunk as the default and the minimum. A rate of five
  // chunks lets the first pass send all five; paceSlot then settles on smaller ticks.
  s->rate = rate > 0 ? rate : DORV_FILE_CHUNK;
  s->chunksPerSecond = s->rate / DORV_FILE_CHUNK > 0 ? s->rate / DORV_FILE_CHUNK : 1;
  s->chunksPerTick = s->chunksPerSecond;
  s->progress = progress;
  s->error = error;
  h.nameLength = int32_t(nameLength);
  std::memcpy(h.name, remoteName, nameLength);
  h.size = s->size;
  h.senderSlot = s->number;
  h.otherSlot = -2;
  h.status = -DORV_EINVAL;
  const int r = sendOn(ep->number, kOffer, &h);
  // DORV_EWOULDBLOCK keeps the slot waiting for a reply, while other errors free it without
  // calling a callback.
  if (r < 0 && r != -DORV_EWOULDBLOCK)
    closeSlot(s);
  return r;
}

// Only asks the peer to stop. The local slot stays in use until the peer's end record comes back
// and receiveEnd finishes it, so the callback runs then and not inside this call.
int dorvAbortFile(int connection, int slot)
{
  DorvEndpoint* ep = dorvEndpointRecord(dorvEndpointOf(connection));
  DorvFileSlot* s = namedSlot(ep, slot);
  if (!s)
    return -DORV_EINVAL;
  End e{s->remoteNumber, DORV_EFILEABORT};
  return sendOn(ep->number, kAbort, &e);
}

DorvFileSlot* dorvFileSlotOf(int connection, int slot)
{
  return namedSlot(dorvEndpointRecord(dorvEndpointOf(connection)), slot);
}

void dorvFileSetFolder(const char* folder)
{
  // Null clears the folder and thereby refuses later offers. Trailing slashes go, but a lone "/"
  // is kept: "/in//" becomes "/in".
  gFolder = folder ? folder : "";
  while (gFolder.size() > 1 && gFolder.back() == '/')
    gFolder.pop_back();
}

int dorvFileRegisterMessages(uint8_t service, uint8_t first)
{
  struct Row { DorvActionFn send; DorvActionFn receive; DorvErrorFn failure; };
  // Rows must follow the order of FileMessage, because the index picks both the handle and the
  // message number, first + i. Only data has a failure handler that reacts, as send pressure is
  // what slows the pacing.
  const Row rows[kMessages] = {
      {sendHeader, receiveOffer, dorvIgnoreFailure}, {sendHeader, receiveReply, dorvIgnoreFailure},
      {sendData, receiveData, dataFailure},      {sendEnd, receiveEnd, dorvIgnoreFailure},
      {sendEnd, receiveAbort, dorvIgnoreFailure},
  };
  for (int i = 0; i < kMessages; ++i) {
    DorvDescriptor d;
    d.send = rows[i].send;
    d.receive = rows[i].receive;
    d.failure = rows[i].failure;
    d.service = service;
    d.message = uint8_t(first + i);
    gHandles[i] = dorvRegisterObject(&d);
    if (!gHandles[i])
      return -DORV_EINVAL;
  }
  return 0;
}

void dorvFileInit(DorvFileFn fileCallback)
{
  gFileCallback = fileCallback;
  for (DorvHandle& h : gHandles)
    h = nullptr;
}

void dorvFileService()
{
  for (int n = DORV_FIRST_ENDPOINT; n <= DORV_LAST_ENDPOINT; ++n) {
    DorvEndpoint* ep = dorvEndpointRecord(n);
    DorvFileSlot* slots = slotsOf(ep, false);
    // A number without a record gives null slots, so the test stops before it reads ep->state.
    if (!slots || ep->state != DORV_CONNECTED)
      continue;
    for (int i = 0; i < DORV_FILE_SLOTS; ++i)
      if (slots[i].inUse && slots[i].sending && slots[i].fd >= 0)
        paceSlot(&slots[i]);
  }
}

void dorvFileEndpointClosing(DorvEndpoint* ep)
{
  DorvFileSlot* slots = slotsOf(ep, false);
  if (!slots)
    return;
  // Slots are closed without callbacks, and partly received files are removed. Clearing fileSlots
  // afterwards makes a second call for the same endpoint do nothing.
  for (int i = 0; i < DORV_FILE_SLOTS; ++i)
    if (slots[i].inUse)
      closeSlot(&slots[i]);
  delete[] slots;
  ep->fileSlots = nullptr;
}

void dorvFileShutdown()
{
  for (int n = DORV_FIRST_ENDPOINT; n <= DORV_LAST_ENDPOINT; ++n)
    dorvFileEndpointClosing(dorvEndpointRecord(n));
  gFileCallback = nullptr;
}
