// Inside the network library: the datagram pool, the per-connection arena and the reliable queues.
#pragma once

#include <cstdint>

#include "dorv/endpoint.h"

// Datagram pool: frames in transit, in size classes refilled 16 at a time.
DorvGram* dorvPoolAlloc(int size);
void dorvPoolFree(DorvGram* gram);
void dorvPoolClear();
int dorvPoolClassSize(int size);  // the block size a request of `size` bytes gets

// A first-fit arena over one fixed block; requests are rounded to its smallest class.
struct DorvArena {
  uint8_t* base = nullptr;
  int size = 0;
  int smallest = 32;
  bool owned = false;
};
DorvArena* dorvArenaCreate(int size, int smallest);
DorvArena* dorvArenaCreateIn(DorvArena* parent, int size, int smallest);  // a sub-arena
void dorvArenaDestroy(DorvArena* arena);
void* dorvArenaAlloc(DorvArena* arena, int bytes);
void dorvArenaFree(DorvArena* arena, void* block);

struct DorvQueueNode {
  DorvQueueNode* next = nullptr;
  DorvQueueNode* prev = nullptr;
  uint32_t firstSend = 0;
  uint32_t deadline = 0;
  int timeout = 0;
  int sendMode = 0;
  int baseInterval = 0;
  int type = 0;
  uint16_t transmissions = 0;
  uint16_t sequence = 0;
  uint8_t bundle = 0;
  bool sequenced = false;
  int messageId = -1;   // service * 256 + message, for failure reports
  int length = 0;       // bytes of data: the frame (send queue), the plain body (receive), the message (deferred)
  int plainLength = 0;  // send queue: the plain message kept after the frame, for failure reports
  int deliveryClass = 0;
  int reliableTimeout = 0;
  uint8_t* data = nullptr;
};

struct DorvQueue {
  DorvArena* arena = nullptr;
  DorvQueueNode* list13 = nullptr;  // types 1 and 3: by deadline (send) or sequence (receive)
  uint16_t next13 = 1;              // receive queue: the next expected delivery number
  DorvQueueNode* list2 = nullptr;
  uint16_t next2 = 1;
  DorvEndpoint* endpoint = nullptr;
  uint16_t nextAck = 0;
  int count = 0;
  // The latest acknowledgement.
  uint16_t ackSequence = 0;
  uint32_t ackFirstSend = 0;
  int ackTransmissions = 0;
};

// Connection queues (created with the endpoint, freed with it).
bool dorvQueuesCreate(DorvEndpoint* ep);
void dorvQueuesDestroy(DorvEndpoint* ep);

DorvQueueNode* dorvQueueNode(DorvQueue* q, int dataSize, int type);
int dorvQueueInsert(DorvQueue* q, DorvQueueNode* node, int type);
void dorvQueueRelease(DorvQueue* q, DorvQueueNode* node);
DorvQueueNode* dorvQueueTake(DorvQueue* q, uint16_t sequence, int type);
DorvQueueNode* dorvQueueDue(DorvQueue* q, int type);
void dorvQueueAckUpTo(DorvQueue* q, uint16_t ack);
int dorvQueueRetire(DorvQueue* q, uint16_t sequence, int type);
int dorvReceiveInsert(DorvQueue* q, DorvQueueNode* node);
DorvQueueNode* dorvReceiveNext(DorvQueue* q);
// The next sequence number of a list after `s` (65535 is followed by 1).
uint16_t dorvNextSequence(uint16_t s);
// 16-bit serial difference a - b.
int dorvSerialDiff(uint16_t a, uint16_t b);

// Round-trip sample from a send time (20-bit stamp).
void dorvRttSample(DorvEndpoint* ep, uint32_t sendTime);
// Retransmissions, reliable time-outs and deferred sends of one endpoint (periodic service).
void dorvReliableService(DorvEndpoint* ep);
