// Message objects: the 256 x 256 registry, packing a message with its header, the frame layout
// (sequence block, scrambling, marker and length), and the send and receive roads of a frame.
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <unordered_set>

#include "dorv/endpoint.h"
#include "dorv/proto.h"
#include "dorv/reliable.h"

namespace {

// One registered service/message pair, holding both directions. Callers get only the address of
// `pub` as their handle, and objectOf steps back from it to the whole object, so `pub` must stay
// embedded here by value.
struct MessageObject {
  DorvActionFn send = nullptr;
  DorvActionFn receive = nullptr;
  // -55 stands until a callback for that direction is registered; modeValue then supplies the real
  // value.
  int sendMode = -55;
  int receiveMode = -55;
  // Holds the send stamp of the message last dispatched to the receive callback, not of one sent
  // from this side.
  int32_t lastSendTime = -1;
  int deliveryClass = 0;
  int timingMode = 0;
  bool reply = false;
  // Payload size in bytes that dispatch insists on; 0xFFFF means the size is not fixed and any
  // length is let through to the callback.
  uint16_t fixedSize = 0xFFFF;
  uint8_t service = 0;
  uint8_t message = 0;
  DorvPublicBlock pub;
};

// Indexed by service * 256 + message, so two byte-sized ids cannot reach outside the table. It
// owns its objects, which are created in registerAny and deleted in freeObject.
MessageObject* gRegistry[65536] = {};
// The handles now valid. objectOf looks a handle up here before it touches the memory behind it,
// so a handle kept after unregistering gives null instead of a read of a deleted object.
std::unordered_set<const DorvPublicBlock*> gLive;
// Fallback record for messages without one of their own, both when packing before any record is
// set and when unpacking without an unpackRecord.
alignas(16) uint8_t gScratch[4096] = {};
uint8_t gKey[256];
bool gKeyBuilt = false;

// The endpoint a message is being packed for or dispatched from. Null means no connection is
// involved: packing then uses its default size limit and reports endpoint -1.
DorvEndpoint* gCurrentEp = nullptr;
// Sequence block of the message being dispatched. A reply packed during that dispatch copies it,
// which is how the peer learns which request is answered.
DorvSequenceBlock gCurrentBlock;
// Whether the message being dispatched now was posted by the library itself. Set for each
// dispatch and restored after it, so a peer frame dispatched from inside a local post (a
// callback that pumps the network) is still a peer's.
bool gDispatchLocal = false;

// Restores the library-wide dispatch context however a callback leaves (a program callback may
// throw through the library).
class DispatchContext {
 public:
  // The three values are copied at construction, so nested dispatches each put back what their own
  // caller had.
  DispatchContext() : ep_(gCurrentEp), block_(gCurrentBlock), local_(gDispatchLocal) {}
  ~DispatchContext() {
    gCurrentEp = ep_;
    gCurrentBlock = block_;
    gDispatchLocal = local_;
  }
  DispatchContext(const DispatchContext&) = delete;
  DispatchContext& operator=(const DispatchContext&) = delete;

 private:
  DorvEndpoint* ep_;
  DorvSequenceBlock block_;
  bool local_;
};
bool (*gSendFilter)(int endpoint, const uint8_t* frame, int length) = nullptr;

// Turns a public handle into its object, or null for a null or unregistered handle. The set lookup
// must come before the pointer arithmetic, which is meaningful only for a `pub` inside a live
// MessageObject.
MessageObject* objectOf(DorvHandle h) {
  if (h == nullptr || gLive.count(h) == 0) return nullptr;
  return reinterpret_cast<MessageObject*>(reinterpret_cast<char*>(h) - offsetof(MessageObject, pub));
}

MessageObject* lookup(uint8_t service, uint8_t message) { return gRegistry[service * 256 + message]; }

// Mode 56 becomes 0 and the other accepted modes become their negative, for example 57 becomes
// -57.
int modeValue(int mode) { return mode == 56 ? 0 : -mode; }

// Message m is a reply when message m - 1 of its service is a reliable request.
bool isReply(uint8_t service, uint8_t message) {
  // Message 0 has no predecessor; without this test the subtraction would wrap round to message
  // 255.
  if (message == 0) return false;
  MessageObject* prev = lookup(service, uint8_t(message - 1));
  return prev != nullptr && (prev->deliveryClass == 2 || prev->deliveryClass == 3);
}

// Lays the 16 x 16 table out by columns: the entry at row 1, column 2 lands at index 2 * 16 + 1 =
// 33. Both peers must use this same order or unscrambling yields other bytes.
void buildKey() {
  for (int r = 0; r < 16; ++r)
    for (int c = 0; c < 16; ++c) gKey[c * 16 + r] = dorvproto::kScrambleTable[r][c];
  gKeyBuilt = true;
}

// Creates the object for a service/message pair, or adds the missing direction to an existing one,
// and returns the same handle in both cases. Null means the descriptor was refused and the
// registry is unchanged.
DorvHandle registerAny(const DorvDescriptor* d, bool system) {
  if (d == nullptr) {
    dorvSetError(DORV_EINVAL);
    return nullptr;
  }
  // Services 0 to 15 belong to system registrations and 16 upwards to programs, so neither entry
  // point can take an id of the other. At least one callback is required.
  if ((system ? d->service > 15 : d->service <= 15) || (d->send == nullptr && d->receive == nullptr) ||
      d->deliveryClass < 0 || d->deliveryClass > 7) {
    dorvSetError(DORV_EINVAL);
    return nullptr;
  }
  if (d->deliveryMode != 56 && d->deliveryMode != 57 && d->deliveryMode != 59 && d->deliveryMode != 60) return nullptr;
  // A reference to the table entry, so the assignment to `slot` further down stores the new object
  // in the registry.
  MessageObject*& slot = gRegistry[d->service * 256 + d->message];
  MessageObject* o = slot;
  if (o != nullptr) {
    // A direction already taken is never replaced. Since an existing object has at least one
    // callback, a descriptor carrying both is refused here too, and the code below handles exactly
    // one.
    if ((d->receive && o->receive) || (d->send && o->send)) {
      dorvSetError(DORV_EINVAL);
      return nullptr;
    }
    if (d->send) {
      o->send = d->send;
      o->sendMode = modeValue(d->deliveryMode);
    } else {
      o->receive = d->receive;
      o->receiveMode = modeValue(d->deliveryMode);
    }
  } else {
    o = new MessageObject();
    o->send = d->send;
    o->receive = d->receive;
    o->service = d->service;
    o->message = d->message;
    if (d->send) o->sendMode = modeValue(d->deliveryMode);
    if (d->receive) o->receiveMode = modeValue(d->deliveryMode);
    o->pub.record = gScratch;
    slot = o;
    gLive.insert(&o->pub);
  }
  // These settings are shared by both directions, so when send and receive are registered
  // separately the later descriptor decides them for both.
  o->deliveryClass = d->deliveryClass;
  o->timingMode = d->timingMode;
  o->pub.failure = d->failure;
  o->pub.userWord = d->userWord;
  o->pub.reliableTimeout = d->reliableTimeout;
  o->pub.deferral = d->deferral;
  o->reply = isReply(o->service, o->message);
  // The size function is run once in pack direction on a zeroed record to learn the payload size.
  // A negative result, or no size function, leaves the size open and turns off the length check in
  // dispatch.
  if (o->receive && d->size) {
    static uint8_t scratch[DORV_MAX_BITS / 8 + 8];
    alignas(16) static uint8_t zeroRecord[4096];
    // Cleared before each use because the storage is static and the size function gets a writable
    // pointer to it.
    std::memset(zeroRecord, 0, sizeof zeroRecord);
    int bits = d->size(1, DorvBuffer(scratch), 0, zeroRecord, 0);
    o->fixedSize = bits >= 0 ? uint16_t(dorvBitsToBytes(bits)) : 0xFFFF;
  } else {
    o->fixedSize = 0xFFFF;
  }
  return &o->pub;
}

// Removes the handle from the live set and the table before deleting, so no lookup can find the
// object afterwards. Both directions go together.
void freeObject(MessageObject* o) {
  gLive.erase(&o->pub);
  gRegistry[o->service * 256 + o->message] = nullptr;
  delete o;
}

}  // namespace

DorvHandle dorvRegisterObject(const DorvDescriptor* d) { return registerAny(d, false); }
DorvHandle dorvRegisterSystemObject(const DorvDescriptor* d) { return registerAny(d, true); }

DorvDescriptor* dorvNewDescriptor() {
  DorvDescriptor* d = new DorvDescriptor();
  // With all bytes zero the delivery mode is 0, which registerAny does not accept, so the caller
  // has to fill in a mode as well as the ids and a callback.
  std::memset(static_cast<void*>(d), 0, sizeof *d);
  return d;
}
void dorvFreeDescriptor(DorvDescriptor* d) { delete d; }

int dorvUnregisterObject(DorvHandle h) {
  MessageObject* o = objectOf(h);
  if (o == nullptr) return -1;
  freeObject(o);
  return 0;
}

// One matching direction is enough to remove the whole object, including the other callback. The
// result is 0 even when nothing matched.
int dorvUnregisterByCallback(DorvActionFn callback) {
  for (MessageObject*& o : gRegistry)
    if (o && (o->send == callback || o->receive == callback)) freeObject(o);
  return 0;
}

void dorvRegistryClear() {
  for (MessageObject* o : gRegistry)
    if (o) freeObject(o);
}

DorvHandle dorvHandleOfMessage(const uint8_t ids[2]) {
  MessageObject* o = ids ? lookup(ids[0], ids[1]) : nullptr;
  return o ? &o->pub : nullptr;
}

// Class 0 is a valid answer, so an unregistered message or null ids give a negative code instead.
int dorvClassOfMessage(const uint8_t ids[2]) {
  MessageObject* o = ids ? lookup(ids[0], ids[1]) : nullptr;
  return o ? o->deliveryClass : -DORV_EINVAL;
}

// Combines the ids in registry order: service 16, message 5 gives 16 * 256 + 5 = 4101.
int dorvMessageId(DorvHandle h) {
  MessageObject* o = objectOf(h);
  return o ? o->service * 256 + o->message : -DORV_EINVAL;
}

DorvEndpoint* dorvCurrentEndpoint() { return gCurrentEp; }
void dorvSetSendFilter(bool (*filter)(int endpoint, const uint8_t* frame, int length)) { gSendFilter = filter; }
// With no filter set, each frame passes. A false result keeps the frame off the wire, but
// dorvSendMessageBytes still treats it as sent.
bool dorvSendFilterPasses(int endpoint, const uint8_t* frame, int length) {
  return gSendFilter == nullptr || gSendFilter(endpoint, frame, length);
}

// Packs or unpacks the block by direction (1 writes). The fields add up to 16 + 4 + 3 + 1 + 16 +
// 24 = 64 bits, the 8 bytes that message offsets elsewhere rely on; a change of width here moves
// every payload.
int dorvPackSequenceBlock(int direction, DorvBuffer buf, int pos, DorvSequenceBlock* b) {
  uint8_t zero = 0, cls = b->deliveryClass, bundle = b->bundle;
  uint32_t time = b->sendTime;
  pos = dorvPackU16(direction, buf, pos, &b->sequence, 16);
  pos = dorvPackU8(direction, buf, pos, &zero, 4);
  pos = dorvPackU8(direction, buf, pos, &cls, 3);
  pos = dorvPackU8(direction, buf, pos, &bundle, 1);
  pos = dorvPackU16(direction, buf, pos, &b->ack, 16);
  pos = dorvPackU32(direction, buf, pos, &time, 24);
  // Class, bundle and time went through local copies, so they are stored back only after a
  // successful read. Of the 24 time bits the low 20 are kept, matching the 20-bit clock stamps.
  if (pos >= 0 && direction != 1) {
    b->deliveryClass = cls;
    b->bundle = bundle;
    b->sendTime = time & 0xFFFFF;
  }
  return pos;
}

// ---- Scrambling -------------------------------------------------------------------------------
// Appends a salt byte and walks the body backwards, each byte keyed by the running sum.
int dorvScramble(const uint8_t* in, int n, uint8_t* out) {
  if (n < 0 || n > dorvproto::kMaxBody) return -DORV_EINVAL;
  if (!gKeyBuilt) buildKey();
  const uint8_t salt = uint8_t(std::rand() & 0xFF);
  // The sum starts at the scrambled length, which the receiver knows from the frame, so both sides
  // begin at the same key index without sending it.
  uint32_t a = uint32_t(n + 1);
  for (int i = 0; i <= n; ++i) {
    const uint8_t b = i == 0 ? salt : in[n - i];
    out[i] = b ^ gKey[(a / 2) % 256];
    // The plain byte is added, not the scrambled one; the receiver has it too as soon as it has
    // decoded that byte.
    a += b;
  }
  return n + 1;
}

// The reverse walk; the salt (first on the wire) is dropped. Returns the plain length.
int dorvUnscramble(const uint8_t* in, int n, uint8_t* out) {
  if (n < 1 || n > dorvproto::kMaxBody) return -DORV_EINVAL;
  if (!gKeyBuilt) buildKey();
  uint32_t a = uint32_t(n);
  for (int i = 0; i < n; ++i) {
    const uint8_t b = in[i] ^ gKey[(a / 2) % 256];
    if (i > 0) out[n - 1 - i] = b;
    a += b;
  }
  return n - 1;
}

void dorvMessageInit() {
  buildKey();
  // Makes the salts differ from run to run. srand is process-wide, so a program's own rand
  // sequence is reseeded as well.
  std::srand(dorvClockMs20());
}

// ---- Packing ----------------------------------------------------------------------------------
int dorvPackMessage(int direction, DorvBuffer buf, int pos, DorvHandle handle, int connection) {
  MessageObject* o = objectOf(handle);
  if (o == nullptr) return -2;
  if (buf.bytes == nullptr || pos < 0 || (pos & 7)) return -DORV_EINVAL;
  const int limit = gCurrentEp ? gCurrentEp->maxBits : 10704;
  DorvActionFn fn = direction == 1 ? o->send : o->receive;
  if (fn == nullptr) return -DORV_EINVAL;
  uint8_t ids[2] = {o->service, o->message};
  int p = dorvPackBytes(1, buf, pos, ids, 2);
  if (p < 0) return p;
  int header = 2;
  // A reply echoes the block of the message being dispatched, so it has to be packed from inside
  // the request's receive callback. Only the send time is renewed. The test is made afresh because
  // the request may have been registered after its reply.
  if (direction == 1 && isReply(o->service, o->message)) {
    DorvSequenceBlock request = gCurrentBlock;
    request.sendTime = dorvClockMs20();
    p = dorvPackSequenceBlock(1, buf, p, &request);
    if (p < 0) return p;
    header = 10;
  }
  // The object is static, so it is reset on each call to keep fields of the previous message out
  // of this one.
  static ACTION_OBJECT action;
  action = ACTION_OBJECT();
  action.connection = connection;
  action.handle = handle;
  action.sequence = gCurrentBlock.sequence;
  action.record = o->pub.record;
  // The payload gets a buffer of its own starting behind the header, limited by the space left or
  // the message limit, whichever is smaller. The callback can therefore pack from position 0.
  const int room = buf.limit - p;
  action.buffer = DorvBuffer(buf.bytes + p / 8, room < limit ? room : limit);
  action.position = 0;
  action.length = o->fixedSize == 0xFFFF ? -1 : o->fixedSize;
  action.endpoint = gCurrentEp ? gCurrentEp->number : -1;
  const int r = fn(&action);
  if (r < 0) return r;
  if (r > limit) return -DORV_EINVAL;
  // Adds the header bytes back in: a reply with a 30-bit payload gives 30 + 80 = 110 bits.
  return r + 8 * header;
}

// ---- Dispatch ---------------------------------------------------------------------------------
namespace {

// Service 0 messages that only the library itself may post.
bool localOnly(uint8_t service, uint8_t message) {
  using namespace dorvproto;
  if (service != kServiceLibrary) return false;
  return message == kMsgAccepted || message == kMsgConnected || message == kMsgError || message == kMsgFailed ||
         message == kMsgLink || message == kMsgClosed || message == kMsgShutdownNotice;
}

// The connection handle once one is assigned, otherwise the endpoint's own number.
int connectionOf(const DorvEndpoint* ep) { return ep->handle >= 0 ? ep->handle : ep->number; }

}  // namespace

// Dispatches one message (ids, optional request block, payload) to its receive callback.
int dorvDispatchOn(DorvEndpoint* ep, int connection, const DorvSequenceBlock& block, const uint8_t* msg, int length,
                   uint32_t receiveTime, uint32_t secondTime) {
  if (msg == nullptr || length < 2) return -DORV_EINVAL;
  MessageObject* o = lookup(msg[0], msg[1]);
  if (o == nullptr) return -DORV_EINVAL;
  int header = 2;
  if (isReply(o->service, o->message)) {
    if (length < 10) {
      if (ep) dorvReport(connection, DORV_EBADFRAME, "reply %d/%d without its request block dropped", msg[0], msg[1]);
      return -DORV_EINVAL;
    }
    DorvSequenceBlock request;
    // The const is cast away only for the buffer type; direction 0 reads from it.
    dorvPackSequenceBlock(0, DorvBuffer(const_cast<uint8_t*>(msg) + 2, 64), 0, &request);
    MessageObject* req = lookup(o->service, uint8_t(o->message - 1));
    // The reply serves as the acknowledgement of its request, which is retired from the send queue
    // by its echoed sequence number. This comes before the receive checks, so the request is
    // retired even if the reply has no receive callback here.
    if (ep && req) dorvQueueRetire(ep->sendQueue, request.sequence, req->deliveryClass);
    header = 10;
  }
  if (o->receiveMode > 0 || o->receive == nullptr) return -DORV_EINVAL;
  const int payload = length - header;
  // Stops a payload of the wrong size before the callback can unpack it.
  if (o->fixedSize != 0xFFFF && o->fixedSize != payload) {
    if (ep) dorvReport(connection, DORV_EBADFRAME, "message %d/%d of %d bytes, expected %d, dropped", msg[0], msg[1], payload, o->fixedSize);
    return -DORV_EINVAL;
  }
  o->lastSendTime = int32_t(block.sendTime);
  int r;
  {
    // The inner scope ends right after the callback, so the previous context is back in place
    // before any failure is reported.
    DispatchContext saved;
    if (ep) gCurrentEp = ep;
    gCurrentBlock = block;
    gDispatchLocal = ep == nullptr;
    ACTION_OBJECT action;
    action.connection = connection;
    action.handle = &o->pub;
    action.sequence = block.sequence;
    // Never the record of the last send: that may no longer exist.
    action.record = o->pub.unpackRecord ? o->pub.unpackRecord : gScratch;
    action.buffer = DorvBuffer(const_cast<uint8_t*>(msg) + header, payload * 8);
    action.position = 0;
    action.length = payload;
    action.sendTime = int32_t(block.sendTime);
    action.receiveTime = int32_t(receiveTime);
    action.secondTime = int32_t(secondTime);
    // Peer address and port are handed over in host byte order. A local post has no peer, so these
    // fields keep their defaults.
    if (ep) {
      action.peerAddress = ntohl(ep->current.sin_addr.s_addr);
      action.peerPort = ntohs(ep->current.sin_port);
      action.kind = ep->kind;
      action.endpoint = ep->number;
    }
    r = o->receive(&action);
  }
  // Uses `msg`, `payload` and `r` but not `o`, because the callback may have unregistered its own
  // message.
  if (r < 0 && ep) dorvReport(connection, DORV_EBADFRAME, "message %d/%d of %d bytes could not be unpacked (%d), dropped", msg[0], msg[1], payload, r);
  return r;
}

bool dorvPostingLocal() { return gDispatchLocal; }

// Packs the message with its send callback and dispatches it at once, before returning. It
// therefore needs both directions registered. The receive callback's result is not passed on.
int dorvPostLocal(int connection, DorvHandle handle) {
  MessageObject* o = objectOf(handle);
  if (o == nullptr || o->send == nullptr) return -DORV_EINVAL;
  // On the stack rather than static, so that a callback posting another message does not overwrite
  // the one it is reading.
  uint8_t buffer[DORV_MAX_BITS / 8 + 16] = {};
  DispatchContext saved;
  gCurrentEp = nullptr;
  const int bits = dorvPackMessage(1, DorvBuffer(buffer), 0, handle, connection);
  if (bits < 0) return -DORV_EINVAL;
  DorvSequenceBlock block;
  block.sendTime = dorvClockMs20();
  const uint32_t now = dorvClockMs20();
  // The dispatch marks this one message as the library's own (no endpoint).
  dorvDispatchOn(nullptr, connection, block, buffer, dorvBitsToBytes(bits), now, now);
  return 0;
}

// ---- Sending ----------------------------------------------------------------------------------
int dorvSendMessageBytes(DorvEndpoint* ep, const uint8_t* message, int length, int deliveryClass, int reliableTimeout) {
  using namespace dorvproto;
  // Class 1 travels as class 0, so the wire carries it with the unreliable sequence numbers and no
  // copy is kept.
  const int wireClass = deliveryClass == 1 ? 0 : (deliveryClass & 7);
  const int scrambled = ep->sendMode != 0 ? 1 : 0;
  const int plainLength = kSequenceBlockBytes + length;
  if (length < 2 || plainLength + scrambled > kMaxBody) return -DORV_EINVAL;
  const uint32_t now = dorvClockMs20();
  DorvQueueNode* node = nullptr;
  DorvSequenceBlock block;
  block.deliveryClass = uint8_t(wireClass);
  block.sendTime = now;
  // Acknowledges the last ordered message received without a gap: if 8 is expected next, 7 is
  // sent.
  block.ack = uint16_t(ep->recvQueue ? ep->recvQueue->next13 - 1 : 0);
  const bool reliable = wireClass == 2 || wireClass == 3;
  if (reliable) {
    // Sized for the frame with its 3-byte header plus a second, plain copy of the message. The
    // node is obtained before a sequence number is taken, so a full buffer uses up no number.
    node = dorvQueueNode(ep->sendQueue, 3 + plainLength + scrambled + length, wireClass);
    if (node == nullptr) {
      dorvPostError(connectionOf(ep), DORV_ENOSENDBUF);
      return -DORV_ENOSPACE;
    }
    // Classes 2 and 3 count separately; only class 3 is delivered in order at the other end.
    uint16_t& next = wireClass == 2 ? ep->sendQueue->next2 : ep->sendQueue->next13;
    node->sequence = next;
    node->sequenced = true;
    node->firstSend = now;
    node->timeout = reliableTimeout;
    next = dorvNextSequence(next);
    block.sequence = node->sequence;
  } else {
    ep->unreliableSequence = uint16_t(ep->unreliableSequence + 1);
    block.sequence = ep->unreliableSequence;
  }
  uint8_t plain[kMaxBody + 8];
  dorvPackSequenceBlock(1, DorvBuffer(plain, kSequenceBlockBytes * 8), 0, &block);
  std::memcpy(plain + kSequenceBlockBytes, message, size_t(length));
  uint8_t frame[kMaxBody + 8];
  int n = plainLength;
  if (scrambled) n = dorvScramble(plain, plainLength, frame + 3);
  else std::memcpy(frame + 3, plain, size_t(plainLength));
  // The length goes high byte first and excludes these 3 bytes: a body of 300 bytes is written as
  // 1, 44.
  frame[0] = kFrameMarker;
  frame[1] = uint8_t(n >> 8);
  frame[2] = uint8_t(n);
  // A byte stream needs marker and length to find where a frame ends. A datagram has its own
  // boundaries, so only the body is sent.
  const uint8_t* wire = ep->stream ? frame : frame + 3;
  const int wireLength = ep->stream ? n + 3 : n;
  // If the filter holds the frame back, this value stands and the send counts as done; a reliable
  // message is then still queued, as if lost on the way.
  int r = wireLength;
  if (dorvSendFilterPasses(ep->number, wire, wireLength)) {
    r = dorvPushFrame(ep, wire, wireLength);
    if (r >= 0) r = dorvSendDatagrams(ep);
  }
  if (node) {
    if (r < 0) {
      dorvQueueRelease(ep->sendQueue, node);
      return r;
    }
    // The node holds the exact wire bytes first and the unframed message behind them, with a
    // length for each.
    std::memcpy(node->data, wire, size_t(wireLength));
    node->length = wireLength;
    std::memcpy(node->data + wireLength, message, size_t(length));
    node->plainLength = length;
    node->deliveryClass = wireClass;
    dorvQueueInsert(ep->sendQueue, node, wireClass);
  }
  return r;
}

// The record is read while packing, before this function returns. Its address stays in
// `pub.record` afterwards, which is why dispatch never unpacks into it.
int dorvSendOn(DorvEndpoint* ep, DorvHandle handle, void* record) {
  MessageObject* o = objectOf(handle);
  if (o == nullptr || ep == nullptr) return -DORV_EINVAL;
  o->pub.record = record;
  static uint8_t sendBuffer[DORV_MAX_BITS / 8 + 16];
  DorvEndpoint* savedEp = gCurrentEp;
  // Gives the packing this endpoint's size limit. gCurrentBlock is left alone, so a reply sent
  // from a receive callback still finds its request.
  gCurrentEp = ep;
  const int bits = dorvPackMessage(1, DorvBuffer(sendBuffer), 0, handle, ep->number);
  gCurrentEp = savedEp;
  if (bits < 0) return bits;
  const int bytes = dorvBitsToBytes(bits);
  // A deferred message waits in packed form, without sequence number or frame. Class and timeout
  // are stored with it because the object's settings may change before it is sent.
  if (o->pub.deferral != 0) {
    DorvQueueNode* n = dorvQueueNode(ep->deferQueue, bytes, 1);
    if (n == nullptr) {
      dorvPostError(connectionOf(ep), DORV_ENODEFERBUF);
      return -DORV_ENOSPACE;
    }
    std::memcpy(n->data, sendBuffer, size_t(bytes));
    n->length = bytes;
    n->deliveryClass = o->deliveryClass;
    n->reliableTimeout = o->pub.reliableTimeout;
    dorvQueueInsert(ep->deferQueue, n, 1);
    return 0;
  }
  return dorvSendMessageBytes(ep, sendBuffer, bytes, o->deliveryClass, o->pub.reliableTimeout);
}

// ---- Receiving --------------------------------------------------------------------------------
namespace {

// Delivers every ordered message that has become next in sequence.
void deliverInOrder(DorvEndpoint* ep) {
  // Both conditions are tested again on each round, since a callback may close the endpoint or
  // take its queue away.
  while (ep->recvQueue && ep->state != DORV_CLOSED) {
    DorvQueueNode* n = dorvReceiveNext(ep->recvQueue);
    if (n == nullptr) break;
    DorvSequenceBlock block;
    block.sequence = n->sequence;
    block.deliveryClass = uint8_t(n->type);
    block.sendTime = n->firstSend;
    const uint8_t* msg = n->data;
    // The node goes back to the queue however the dispatch ends (a callback may throw).
    struct Release {
      DorvEndpoint* ep;
      DorvQueueNode* node;
      ~Release() {
        // The queue may be gone after the callback, and then there is nothing to give the node
        // back to.
        if (ep->recvQueue) dorvQueueRelease(ep->recvQueue, node);
      }
    } release{ep, n};
    if (msg[0] == 1) {
      // a blocked service: its number is accounted for, nothing is delivered
    } else if (lookup(msg[0], msg[1]) == nullptr) {
      dorvReport(connectionOf(ep), DORV_ENOTREGISTERED, "ordered message %d/%d is not registered, dropped", msg[0], msg[1]);
    } else if (localOnly(msg[0], msg[1])) {
      dorvReport(connectionOf(ep), DORV_EBADFRAME, "library notification %d/%d from a peer dropped", msg[0], msg[1]);
    } else {
      // A message held up behind a gap gets the time of its delivery here as receive time, not the
      // time its frame arrived.
      const uint32_t now = dorvClockMs20();
      dorvDispatchOn(ep, connectionOf(ep), block, msg, n->length, now, now);
    }
  }
}

}  // namespace

void dorvListenerDatagram(DorvEndpoint* listener, const uint8_t* frame, int length, const uint8_t* msg, int msgLength);

// Takes one complete frame, checks and decodes it, then dispatches it or queues it for ordered
// delivery. The 3-byte header is required for datagram endpoints too, although it is not part of
// what they send.
void dorvReceiveFrame(DorvEndpoint* ep, const uint8_t* frame, int length) {
  using namespace dorvproto;
  const int conn = connectionOf(ep);
  if (length < 4 || frame[0] != kFrameMarker) {
    dorvReport(conn, DORV_EBADFRAME, "frame of %d bytes without marker dropped", length);
    return;
  }
  const int n = (frame[1] << 8) | frame[2];
  // Bounding n here is what keeps the copy or unscrambling below within `plain`.
  if (n != length - 3 || n > kMaxBody) {
    dorvReport(conn, DORV_EBADFRAME, "frame length %d does not match its %d bytes, dropped", n, length - 3);
    return;
  }
  uint8_t plain[kMaxBody + 8];
  int plainLength;
  if (ep->recvMode != 0) {
    plainLength = dorvUnscramble(frame + 3, n, plain);
  } else {
    std::memcpy(plain, frame + 3, size_t(n));
    plainLength = n;
  }
  const uint32_t now = dorvClockMs20();
  // Byte 8 is the first after the sequence block, so bytes 8 and 9 are the service and message
  // ids.
  auto looksLikeHandshake = [&](const uint8_t* p, int len) {
    return len >= kSequenceBlockBytes + 2 && p[8] == kServiceLibrary && p[9] >= kMsgConnectRequest && p[9] <= kMsgConnectAck;
  };
  // A connection still opening in plain mode switches to scrambled reception when its peer scrambles.
  if (ep->state == DORV_OPENING && ep->recvMode == 0 && !looksLikeHandshake(plain, plainLength)) {
    // The mode stays switched for later frames. Decoding starts again from the frame, as `plain`
    // holds the scrambled bytes.
    ep->recvMode = kProtocolNew;
    plainLength = dorvUnscramble(frame + 3, n, plain);
  }
  // 8 bytes of sequence block and 2 of ids are the minimum; the ids are read below without another
  // check.
  if (plainLength < kSequenceBlockBytes + 2) {
    dorvReport(conn, DORV_EBADFRAME, "truncated frame of %d bytes dropped", plainLength);
    return;
  }
  DorvSequenceBlock block;
  dorvPackSequenceBlock(0, DorvBuffer(plain, kSequenceBlockBytes * 8), 0, &block);
  const uint8_t* msg = plain + kSequenceBlockBytes;
  const int msgLength = plainLength - kSequenceBlockBytes;
  // A listening datagram endpoint has no peer sequence to follow, so its frames leave before any
  // sequence or acknowledgement handling.
  if (ep->state == DORV_LISTENING && ep->datagram) {
    dorvListenerDatagram(ep, frame, length, msg, msgLength);
    return;
  }
  // The wire field has 3 bits and can hold up to 7, while the class is used below as an index into
  // lastSequence.
  if (block.deliveryClass > 3) {
    dorvReport(conn, DORV_EBADFRAME, "frame of class %d dropped", block.deliveryClass);
    return;
  }
  // A jump in the numbers is reported, yet the frame is still processed and counting goes on from
  // it. A negative `last` means no frame of this class has come yet. Class 0 wraps from 65535 to
  // 0; the others follow dorvNextSequence.
  if (ep->stream) {
    int& last = ep->lastSequence[block.deliveryClass];
    if (last >= 0) {
      const int expected = block.deliveryClass == 0 ? (last + 1) & 0xFFFF : dorvNextSequence(uint16_t(last));
      if (block.sequence != expected) dorvPostError(conn, DORV_ESEQGAP);
    }
    last = block.sequence;
  }
  dorvQueueAckUpTo(ep->sendQueue, block.ack);
  const uint8_t service = msg[0], message = msg[1];
  MessageObject* o = lookup(service, message);
  const bool blocked = service == 1 || (service == 166 && ep->number > 10 && ep->kind != DORV_KIND_BROADCAST);
  if (block.deliveryClass == 1 || block.deliveryClass == 3) {
    // Ordered frames enter the in-order queue even when their message is unknown, so their
    // sequence number is accounted for and later messages are not held back for ever.
    DorvQueueNode* node = dorvQueueNode(ep->recvQueue, msgLength, block.deliveryClass);
    if (node == nullptr) {
      dorvPostError(conn, DORV_ENORECVBUF);
      return;
    }
    std::memcpy(node->data, msg, size_t(msgLength));
    node->length = msgLength;
    node->sequence = block.sequence;
    node->bundle = block.bundle;
    node->firstSend = block.sendTime;
    if (blocked) node->data[0] = 1;  // delivered as nothing, but counted
    // Taken before the insert: a number behind the next expected one, such as 7 when 8 is due,
    // belongs to a message already delivered. A refused duplicate that is still waiting in the
    // queue is not behind it.
    const bool delivered = dorvSerialDiff(block.sequence, ep->recvQueue->next13) < 0;
    if (dorvReceiveInsert(ep->recvQueue, node) < 0) {
      // A repeated handshake request that was already delivered is dispatched again when its reply
      // is unreliable, so the lost reply goes out again. Program messages are delivered once.
      MessageObject* replyObj = message != 255 ? lookup(service, uint8_t(message + 1)) : nullptr;
      if (o && delivered && service == kServiceLibrary && block.deliveryClass == 3 && replyObj && replyObj->deliveryClass == 0 &&
          !localOnly(service, message))
        dorvDispatchOn(ep, conn, block, msg, msgLength, now, now);
      dorvQueueRelease(ep->recvQueue, node);
      return;
    }
    // The new node may fill a gap, so this can deliver several waiting messages, or none if an
    // earlier one is still to come.
    deliverInOrder(ep);
    return;
  }
  // Classes 0 and 2 arrive here and are dispatched at once, in order of arrival. With no in-order
  // queue involved, an unknown message can simply be dropped.
  if (o == nullptr) {
    dorvReport(conn, DORV_ENOTREGISTERED, "message %d/%d is not registered, dropped", service, message);
    return;
  }
  if (blocked) return;
  if (localOnly(service, message)) {
    dorvReport(conn, DORV_EBADFRAME, "library notification %d/%d from a peer dropped", service, message);
    return;
  }
  dorvDispatchOn(ep, conn, block, msg, msgLength, now, now);
}
