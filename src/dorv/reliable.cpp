// Reliable delivery: the datagram pool, the per-connection arena, the send, receive and deferred
// queues, acknowledgements, retransmission and round-trip timing.
#include "dorv/reliable.h"
#include "base/poison.h"

#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>

#include "dorv/proto.h"

// ---- Datagram pool ----------------------------------------------------------------------------
namespace {

// Keeps sent, received and postponed messages in per-connection queues whose nodes live in one
// arena, while datagrams come from a process-wide pool of size classes. dorvQueueInsert gives an
// outgoing node its number and deadline; acknowledgements and replies take it out again and feed
// the round-trip estimate. dorvReliableService resends or reports nodes whose deadline has passed.
// Received nodes wait in sequence order until dorvReceiveNext reaches their number.
// dorvQueuesCreate has to succeed before the queues are used, and dorvQueuesDestroy takes them
// down before their arena.
constexpr int kClassLimits[] = {36, 64, 128, 300, 576, 1078, 1338, 1408};
constexpr int kClassCount = 9;  // the eight limits and the large class
constexpr int kLargeBlock = 3204;

DorvGram* gFree[kClassCount] = {};
std::vector<void*> gChunks;

// The limits are exclusive: 35 falls in class 0, 36 in class 1, and 1408 already in the large
// class.
int classOf(int size) {
  for (int i = 0; i < 8; ++i)
    if (kClassLimits[i] > size) return i;
  return 8;
}

int classBytes(int c) { return c < 8 ? kClassLimits[c] + 4 : kLargeBlock; }

}  // namespace

int dorvPoolClassSize(int size) { return size <= 0 ? -DORV_EINVAL : classBytes(classOf(size)); }

DorvGram* dorvPoolAlloc(int size) {
  if (size <= 0) return nullptr;
  const int c = classOf(size);
  if (gFree[c] == nullptr) {
    // Refill with 16 descriptors and blocks from one allocation.
    const int bytes = classBytes(c);
    // The block follows its descriptor directly and is rounded up to 16 bytes, so a 40-byte block
    // takes 48.
    const size_t stride = sizeof(DorvGram) + ((size_t(bytes) + 15) & ~size_t(15));
    char* chunk = static_cast<char*>(std::malloc(16 * stride));
    if (chunk == nullptr) return nullptr;
    // Single datagrams cannot be given back to malloc; dorvPoolClear needs these chunk addresses.
    gChunks.push_back(chunk);
    for (int i = 0; i < 16; ++i) {
      DorvGram* g = new (chunk + i * stride) DorvGram();
      g->data = reinterpret_cast<uint8_t*>(g + 1);
      g->actualSize = bytes;
      g->next = gFree[c];
      gFree[c] = g;
    }
  }
  DorvGram* g = gFree[c];
  // The record has to be unpoisoned before the next line reads its data pointer and size.
  baseUnpoisonRecord(g);
  baseUnpoisonBytes(g->data, size_t(g->actualSize));
  gFree[c] = g->next;
  g->next = g->prev = nullptr;
  // Length is the size asked for, actualSize the capacity: a request for 100 gets a 132-byte
  // block.
  g->length = size;
  g->address = sockaddr_in{};
  return g;
}

void dorvPoolFree(DorvGram* gram) {
  if (gram == nullptr || gram->actualSize <= 0) return;
  // Undoes classBytes. The extra 1 offsets the exclusive limits: 40 - 4 - 1 = 35 gives class 0,
  // where 36 would give class 1.
  const int c = gram->actualSize == kLargeBlock ? 8 : classOf(gram->actualSize - 4 - 1);
  gram->prev = nullptr;
  gram->next = gFree[c];
  gFree[c] = gram;
  basePoisonBytes(gram->data, size_t(gram->actualSize));
  // Poisoned last, since the line above still reads the record; next stays exempt because the free
  // list runs through it.
  basePoisonRecord(gram, &DorvGram::next);
}

// Frees the memory under every datagram, including those handed out, so none may be in use any
// more.
void dorvPoolClear() {
  for (void* p : gChunks) std::free(p);
  gChunks.clear();
  for (auto& f : gFree) f = nullptr;
}

// ---- Arena ------------------------------------------------------------------------------------
// Blocks lie back to back; each starts with a header holding its size (top bit: in use) and the
// size of the block before it, so freeing can merge with both neighbours.
namespace {

struct BlockHeader {
  uint32_t sizeAndUse;
  uint32_t prevSize;
  uint64_t pad;
};
constexpr uint32_t kInUse = 0x80000000u;

BlockHeader* blockAt(DorvArena* a, int offset) { return reinterpret_cast<BlockHeader*>(a->base + offset); }
int blockSize(const BlockHeader* h) { return int(h->sizeAndUse & ~kInUse); }

void initArena(DorvArena* a) {
  BlockHeader* h = blockAt(a, 0);
  h->sizeAndUse = uint32_t(a->size);
  h->prevSize = 0;
}

}  // namespace

DorvArena* dorvArenaCreate(int size, int smallest) {
  // Rounds down to a multiple of the 32-byte alignment passed to aligned_alloc, so 100 becomes 96.
  size &= ~31;
  if (size < 64) return nullptr;
  DorvArena* a = new DorvArena();
  a->base = static_cast<uint8_t*>(std::aligned_alloc(32, size_t(size)));
  if (a->base == nullptr) {
    delete a;
    return nullptr;
  }
  a->size = size;
  a->smallest = smallest;
  a->owned = true;
  initArena(a);
  return a;
}

// The new arena's memory is a block of the parent, so the parent must outlive it.
DorvArena* dorvArenaCreateIn(DorvArena* parent, int size, int smallest) {
  void* block = dorvArenaAlloc(parent, size);
  if (block == nullptr) return nullptr;
  DorvArena* a = new DorvArena();
  a->base = static_cast<uint8_t*>(block);
  a->size = size & ~31;
  a->smallest = smallest;
  initArena(a);
  return a;
}

void dorvArenaDestroy(DorvArena* arena) {
  if (arena == nullptr) return;
  if (arena->owned) std::free(arena->base);
  delete arena;
}

void* dorvArenaAlloc(DorvArena* a, int bytes) {
  if (a == nullptr || bytes <= 0) return nullptr;
  const int s = a->smallest;
  // Covers the 16-byte header and at least 4 spare bytes, rounded up to a multiple of s. With s =
  // 32, 12 bytes need 32 and 13 bytes need 64.
  const int need = ((bytes + 19) / s + 1) * s;
  for (int off = 0; off < a->size;) {
    BlockHeader* h = blockAt(a, off);
    const int size = blockSize(h);
    if (size <= 0) break;
    if (!(h->sizeAndUse & kInUse) && size >= need) {
      // A remainder smaller than s stays inside the allocated block instead of becoming a free
      // block of its own.
      if (size - need >= s) {  // split off the unused end as a free block
        BlockHeader* rest = blockAt(a, off + need);
        rest->sizeAndUse = uint32_t(size - need);
        rest->prevSize = uint32_t(need);
        // The block behind now borders on the free remainder; with the old size in prevSize, a
        // later merge would step back too far.
        if (off + size < a->size) blockAt(a, off + size)->prevSize = uint32_t(size - need);
        h->sizeAndUse = uint32_t(need);
      }
      h->sizeAndUse |= kInUse;
      return h + 1;
    }
    off += size;
  }
  dorvSetError(12);
  return nullptr;
}

void dorvArenaFree(DorvArena* a, void* block) {
  if (a == nullptr || block == nullptr) return;
  BlockHeader* h = static_cast<BlockHeader*>(block) - 1;
  int off = int(reinterpret_cast<uint8_t*>(h) - a->base);
  if (off < 0 || off >= a->size) return;
  h->sizeAndUse &= ~kInUse;
  int size = blockSize(h);
  if (off + size < a->size) {  // merge with the next block
    BlockHeader* next = blockAt(a, off + size);
    if (!(next->sizeAndUse & kInUse)) {
      size += blockSize(next);
      h->sizeAndUse = uint32_t(size);
    }
  }
  // prevSize leads back to the neighbour's header. After a merge, this block's own header is just
  // bytes inside the larger free block.
  if (off > 0) {  // merge into the previous block
    BlockHeader* prev = blockAt(a, off - int(h->prevSize));
    if (!(prev->sizeAndUse & kInUse)) {
      off -= int(h->prevSize);
      size += blockSize(prev);
      prev->sizeAndUse = uint32_t(size);
    }
  }
  // Needed with or without a merge. Freeing 64 bytes between free blocks of 32 and 32 gives one of
  // 128, and the block after it must record 128.
  if (off + size < a->size) blockAt(a, off + size)->prevSize = uint32_t(size);
}

// ---- Queues -----------------------------------------------------------------------------------
namespace {

// Rounded down this gives 99296 bytes. The three queues take 65632 + 2 * 16480 = 98592 of them,
// headers included, so larger queue capacities need a larger value here.
constexpr int kConnectionArena = 33768 + 65535;
constexpr int subArenaSize(int s) { return ((s + 55) / 32) * 32 + 32; }

DorvQueue* newQueue(DorvArena* parent, int capacity, DorvEndpoint* ep) {
  DorvArena* a = dorvArenaCreateIn(parent, subArenaSize(capacity), 32);
  if (a == nullptr) return nullptr;
  DorvQueue* q = new DorvQueue();
  q->arena = a;
  q->endpoint = ep;
  return q;
}

// Leaves q->count alone, because destroyQueue deletes the queue right afterwards.
void releaseAll(DorvQueue* q, DorvQueueNode*& list) {
  while (list) {
    DorvQueueNode* n = list;
    list = n->next;
    dorvArenaFree(q->arena, n);
  }
}

void destroyQueue(DorvQueue*& q) {
  if (q == nullptr) return;
  releaseAll(q, q->list13);
  releaseAll(q, q->list2);
  delete q->arena;  // its block belongs to the connection arena
  delete q;
  q = nullptr;
}

void unlink(DorvQueueNode*& list, DorvQueueNode* n) {
  // A node without a predecessor moves the head only if it is the head, so an unlinked node does
  // no harm to the list.
  if (n->prev) n->prev->next = n->next;
  else if (list == n) list = n->next;
  if (n->next) n->next->prev = n->prev;
  n->next = n->prev = nullptr;
}

void insertBefore(DorvQueueNode*& list, DorvQueueNode* at, DorvQueueNode* n, DorvQueueNode* last) {
  if (at == nullptr) {  // append after `last`
    n->prev = last;
    n->next = nullptr;
    if (last) last->next = n;
    else list = n;
    return;
  }
  n->next = at;
  n->prev = at->prev;
  if (at->prev) at->prev->next = n;
  else list = n;
  at->prev = n;
}

int defaultTimeout(const DorvQueue* q) { return q->endpoint && q->endpoint->timeout > 0 ? q->endpoint->timeout : 3000; }

}  // namespace

bool dorvQueuesCreate(DorvEndpoint* ep) {
  ep->arena = dorvArenaCreate(kConnectionArena, 32);
  if (ep->arena == nullptr) return false;
  ep->deferQueue = newQueue(ep->arena, 65535, ep);
  ep->sendQueue = newQueue(ep->arena, 16384, ep);
  ep->recvQueue = newQueue(ep->arena, 16384, ep);
  if (ep->deferQueue && ep->sendQueue && ep->recvQueue) return true;
  // Also handles a partial set, since destroyQueue skips queues that are null.
  dorvQueuesDestroy(ep);
  return false;
}

// The queues go first: releasing their nodes writes block headers into memory that belongs to the
// connection arena.
void dorvQueuesDestroy(DorvEndpoint* ep) {
  destroyQueue(ep->deferQueue);
  destroyQueue(ep->sendQueue);
  destroyQueue(ep->recvQueue);
  dorvArenaDestroy(ep->arena);
  ep->arena = nullptr;
}

// Zero is not used as a sequence number, so 65535 is followed by 1.
uint16_t dorvNextSequence(uint16_t s) { return s == 65535 ? 1 : uint16_t(s + 1); }

// Positive when a is later than b, across the wrap as well: 1 against 65535 gives -65534 + 65536 =
// 2. The unused zero counts as a step.
int dorvSerialDiff(uint16_t a, uint16_t b) {
  int d = int(a) - int(b);
  if (d < -32767) d += 65536;
  else if (d > 32767) d -= 65536;
  return d;
}

// Node and payload share one arena block. The endpoint's current rto is copied, so later changes
// to it do not affect this node's resend interval. The node is counted here but not yet in a list.
DorvQueueNode* dorvQueueNode(DorvQueue* q, int dataSize, int type) {
  if (q == nullptr || dataSize < 0) return nullptr;
  void* block = dorvArenaAlloc(q->arena, int(sizeof(DorvQueueNode)) + dataSize);
  if (block == nullptr) return nullptr;
  DorvQueueNode* n = new (block) DorvQueueNode();
  n->data = reinterpret_cast<uint8_t*>(n + 1);
  n->type = type;
  n->sendMode = q->endpoint ? q->endpoint->sendMode : 0;
  n->baseInterval = q->endpoint ? q->endpoint->rto : 600;
  q->count++;
  return n;
}

// Does not unlink, so the node must already be out of its list.
void dorvQueueRelease(DorvQueue* q, DorvQueueNode* node) {
  if (q == nullptr || node == nullptr) return;
  q->count--;
  dorvArenaFree(q->arena, node);
}

// Types 1 and 3 share one list and one number sequence; type 2 has its own. Inserting a node again
// keeps its number and first send time, but counts another transmission and sets a new deadline.
int dorvQueueInsert(DorvQueue* q, DorvQueueNode* node, int type) {
  if (q == nullptr || node == nullptr || type < 1 || type > 3) return -DORV_EINVAL;
  const int a = defaultTimeout(q);
  // Type 1 takes the endpoint's time-out whatever the caller stored; types 2 and 3 keep their own.
  if (type == 1) node->timeout = a;
  DorvQueueNode*& list = type == 2 ? q->list2 : q->list13;
  const uint32_t now = dorvClockMs20();
  if (!node->sequenced) {
    node->sequenced = true;
    uint16_t& next = type == 2 ? q->next2 : q->next13;
    node->sequence = next;
    next = dorvNextSequence(next);
    node->firstSend = now;
  }
  node->type = type;
  node->transmissions++;
  const bool stream = q->endpoint && q->endpoint->stream;
  // Streams and type 2 are not resent, so they wait the full time-out at once. Others wait longer
  // each time: with an interval of 600, 600, then 1200, then 1800.
  const int wait = (stream || type == 2) ? (node->timeout > 0 ? node->timeout : a) : node->transmissions * node->baseInterval;
  node->deadline = uint32_t(dorvClockAdd(int32_t(now), wait > 0x7FFFF ? 0x7FFFF : wait));
  DorvQueueNode* at = list;
  DorvQueueNode* last = nullptr;
  // Equal deadlines are passed over, so such nodes keep their order of insertion.
  while (at && dorvClockDiff(int32_t(at->deadline), int32_t(node->deadline)) <= 0) {
    last = at;
    at = at->next;
  }
  insertBefore(list, at, node, last);
  return 0;
}

// The type merely selects the list, so asking for type 1 can return a type 3 node. The caller has
// to release or reinsert it.
DorvQueueNode* dorvQueueTake(DorvQueue* q, uint16_t sequence, int type) {
  if (q == nullptr) return nullptr;
  DorvQueueNode*& list = type == 2 ? q->list2 : q->list13;
  for (DorvQueueNode* n = list; n; n = n->next) {
    if (n->sequence == sequence) {
      unlink(list, n);
      return n;
    }
  }
  return nullptr;
}

DorvQueueNode* dorvQueueDue(DorvQueue* q, int type) {
  if (q == nullptr) return nullptr;
  DorvQueueNode*& list = type == 2 ? q->list2 : q->list13;
  DorvQueueNode* n = list;
  // Checking the head is enough because the list is ordered by deadline.
  if (n && dorvClockDiff(int32_t(dorvClockMs20()), int32_t(n->deadline)) >= 0) {
    unlink(list, n);
    return n;
  }
  return nullptr;
}

// Takes `node` again into the deadline-ordered list without changing its timer.
static void reinsertKeepingDeadline(DorvQueue* q, DorvQueueNode* node) {
  DorvQueueNode* at = q->list13;
  DorvQueueNode* last = nullptr;
  while (at && dorvClockDiff(int32_t(at->deadline), int32_t(node->deadline)) <= 0) {
    last = at;
    at = at->next;
  }
  insertBefore(q->list13, at, node, last);
}

void dorvQueueAckUpTo(DorvQueue* q, uint16_t ack) {
  if (q == nullptr) return;
  // Only numbers this side has sent can be acknowledged; anything else is ignored.
  const uint16_t lastSent = q->next13 == 1 ? 65535 : uint16_t(q->next13 - 1);
  if (dorvSerialDiff(ack, q->nextAck) < 0 || dorvSerialDiff(lastSent, ack) < 0) return;
  // Steps through the plain 16-bit range and skips 0. From nextAck 65534, an ack of 2 takes 65534,
  // 65535, 1 and 2. Numbers whose node was already retired are passed over.
  for (uint16_t s = q->nextAck;; s = uint16_t(s + 1)) {
    DorvQueueNode* n = s == 0 ? nullptr : dorvQueueTake(q, s, 1);
    if (n) {
      q->ackSequence = n->sequence;
      q->ackFirstSend = n->firstSend;
      q->ackTransmissions = n->transmissions;
      // A resent message gives no sample, because its acknowledgement does not tell which
      // transmission it answers.
      if (n->type == 1 && n->transmissions == 1 && q->endpoint) dorvRttSample(q->endpoint, n->firstSend);
      if (n->type == 3) {  // still waits for its reply
        // The resend timer gives way to the reply time-out, counted from the first send;
        // dorvQueueRetire removes the node when the reply comes.
        n->deadline = uint32_t(dorvClockAdd(int32_t(n->firstSend), n->timeout > 0 ? n->timeout : defaultTimeout(q)));
        reinsertKeepingDeadline(q, n);
      } else {
        dorvQueueRelease(q, n);
      }
    }
    if (s == ack) break;
  }
  q->nextAck = uint16_t(ack + 1);
}

int dorvQueueRetire(DorvQueue* q, uint16_t sequence, int type) {
  if (q == nullptr || (type != 2 && type != 3)) return -DORV_EINVAL;
  // Type 3 nodes are in the list shared with type 1, hence the 1.
  DorvQueueNode* n = dorvQueueTake(q, sequence, type == 2 ? 2 : 1);
  if (n == nullptr) return -2;
  q->ackSequence = n->sequence;
  q->ackFirstSend = n->firstSend;
  q->ackTransmissions = n->transmissions;
  // A reply can arrive before the acknowledgement; for the oldest outstanding number it moves the
  // window on as well.
  if (type == 3 && sequence == q->nextAck) q->nextAck = uint16_t(q->nextAck + 1);
  dorvQueueRelease(q, n);
  return 0;
}

// On this side next13 is the next number to deliver. Numbers before it and duplicates already
// waiting give -DORV_ESTALE, and the node then remains the caller's to release.
int dorvReceiveInsert(DorvQueue* q, DorvQueueNode* node) {
  if (q == nullptr || node == nullptr) return -DORV_EINVAL;
  if (dorvSerialDiff(node->sequence, q->next13) < 0) return -DORV_ESTALE;
  DorvQueueNode* at = q->list13;
  DorvQueueNode* last = nullptr;
  while (at) {
    const int d = dorvSerialDiff(at->sequence, node->sequence);
    if (d == 0) return -DORV_ESTALE;
    // Distances are measured from next13 so that the order survives the wrap: with 65534 expected,
    // 65535 is 1 away and 1 is 3 away.
    if (dorvSerialDiff(at->sequence, q->next13) > dorvSerialDiff(node->sequence, q->next13)) break;
    last = at;
    at = at->next;
  }
  insertBefore(q->list13, at, node, last);
  return 0;
}

// Call until it returns null: with 5 expected and 6 and 7 waiting it gives nothing, but once 5
// arrives three calls give 5, 6 and 7. The caller releases each node.
DorvQueueNode* dorvReceiveNext(DorvQueue* q) {
  if (q == nullptr || q->list13 == nullptr || q->list13->sequence != q->next13) return nullptr;
  DorvQueueNode* n = q->list13;
  unlink(q->list13, n);
  q->next13 = dorvNextSequence(q->next13);
  return n;
}

void dorvRttSample(DorvEndpoint* ep, uint32_t sendTime) {
  const int sample = dorvClockDiff(int32_t(dorvClockMs20()), int32_t(sendTime));
  ep->lastRtt = sample;
  // Moves an eighth of the way to the sample: from 400, a sample of 800 gives 450. With a variance
  // of 50 the rto is 650; results below 600 are raised to 600.
  ep->smoothedRtt += (sample - ep->smoothedRtt) / 8;
  const int rto = ep->smoothedRtt + 4 * ep->rttVariance;
  ep->rto = rto < 600 ? 600 : rto;
}

namespace {

void reportFailure(DorvEndpoint* ep, DorvQueueNode* n, const uint8_t* message, int length) {
  int id = -1;
  // The first two bytes form the message id, service times 256 plus message: 15 and 3 give 3843.
  // Shorter messages report -1.
  if (length >= 2) id = message[0] * 256 + message[1];
  dorvPostFailure(ep->handle >= 0 ? ep->handle : ep->number, DORV_ETIMEDOUT, message, length, id);
}

}  // namespace

void dorvReliableService(DorvEndpoint* ep) {
  DorvQueue* sq = ep->sendQueue;
  DorvQueue* dq = ep->deferQueue;
  if (sq == nullptr || dq == nullptr) return;
  // Deferred messages go out as ordinary frames; a failed send puts the rest off.
  while (DorvQueueNode* n = dq->list13) {
    unlink(dq->list13, n);
    int r = dorvSendMessageBytes(ep, n->data, n->length, n->deliveryClass == 1 ? 0 : n->deliveryClass, n->reliableTimeout);
    // -DORV_EWOULDBLOCK counts as accepted, so the node is released and not sent a second time.
    if (r < 0 && r != -DORV_EWOULDBLOCK) {
      if (dorvQueueInsert(dq, n, 1) < 0) dorvQueueRelease(dq, n);
      // Without leaving the loop, the reinserted node would be taken and tried again at once.
      break;
    }
    dorvQueueRelease(dq, n);
    if (ep->state == DORV_CLOSED) return;
  }
  while (DorvQueueNode* n = dorvQueueDue(sq, 2)) {
    // The plain message lies behind the frame in the node's data, and the report needs the plain
    // one.
    reportFailure(ep, n, n->data + n->length, n->plainLength);
    dorvQueueRelease(sq, n);
  }
  // Nodes due now are collected first, so a resent node is not seen again in this pass.
  DorvQueueNode* due = nullptr;
  while (DorvQueueNode* n = dorvQueueDue(sq, 1)) {
    n->next = due;
    due = n;
  }
  while (DorvQueueNode* n = due) {
    due = n->next;
    n->next = n->prev = nullptr;
    const int limit = n->timeout > 0 ? n->timeout : defaultTimeout(sq);
    // The limit runs from the first send. With an interval of 600 and a limit of 3000, prompt
    // servicing resends at 600 and 1800 and reports the failure at 3600.
    if (ep->stream || dorvClockSince(int32_t(n->firstSend)) > limit) {
      reportFailure(ep, n, n->data + n->length, n->plainLength);
      dorvQueueRelease(sq, n);
      continue;
    }
    // Collected nodes are in no list now, so they must be released here even though nothing more
    // is sent.
    if (ep->state == DORV_CLOSED) {
      dorvQueueRelease(sq, n);
      continue;
    }
    // A resend passes the test hook's filter like every other frame written.
    if (dorvSendFilterPasses(ep->number, n->data, n->length)) {
      if (dorvPushFrame(ep, n->data, n->length) < 0) {
        dorvQueueRelease(sq, n);
        continue;
      }
      dorvSendDatagrams(ep);
    }
    // Also reached when the filter held the frame back, so that counts as a transmission and the
    // node is tried again later.
    dorvQueueInsert(sq, n, 1);
  }
  while (DorvQueueNode* n = dorvQueueDue(dq, 1)) {
    // Deferred nodes hold the plain message itself, with no frame in front.
    reportFailure(ep, n, n->data, n->length);
    dorvQueueRelease(dq, n);
  }
}
