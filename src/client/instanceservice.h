// The instance listing service (209): listings and instance selection. The client asks to move to
// another instance of the arena (message 2) and an answer with status 1 reaches the client's
// ProcessInstanceSelection; the listing and status records are unpacked and discarded.
#pragma once

#include <cstdint>
#include <vector>

#include "dorv/fields.h"

namespace qx3 {
class Client;
}

constexpr uint8_t INSTANCE_SERVICE = 209;

// Registers service 209's messages (1, 2, 3); 0, or -22 when a registration threw.
int instanceInstallClientCallbacks();

// The common part of every message: id (48 bits on the wire), a 64-bit value, the category (the
// instance number a selection names; 12 bits) and the type (12 bits).
struct InstanceKey {
  uint64_t id = 0;
  uint64_t value = 0;
  uint32_t category = 0;
  uint32_t type = 0;

  int packer(int direction, ACTION_OBJECT* action);
};

// The answer of messages 2 and 3: a status (8 bits) and an instance key.
struct InstanceAnswer {
  uint32_t status = 0;
  InstanceKey key;

  int packer(int direction, ACTION_OBJECT* action);
};

// Message 1's request: a 32-bit value and an instance key.
struct InstanceListingRequest {
  uint32_t value = 0;
  InstanceKey key;

  int packer(int direction, ACTION_OBJECT* action);
};

namespace Instance {

// An instance's status: key, four 12-bit values, two times (network-clock seconds, on the wire as
// 24-bit seconds from now), an 11-bit and a 13-bit value.
class BasicStatus {
 public:
  virtual ~BasicStatus() = default;
  virtual int Serialize(int direction, ACTION_OBJECT* action);

  InstanceKey key;
  uint32_t values[4] = {};
  uint32_t times[2] = {};
  uint32_t value11 = 0;
  uint32_t value13 = 0;
};

// The status as a client sees it: adds a 16-bit value.
class ClientStatus : public BasicStatus {
 public:
  int Serialize(int direction, ACTION_OBJECT* action) override;

  uint32_t value16 = 0;
};

// Message 1's answer: request id, status and, when the status is 1, the instances' statuses.
class Listing {
 public:
  virtual ~Listing() = default;
  // A count larger than the message could hold is refused with -22 before anything is allocated.
  virtual int Serialize(int direction, ACTION_OBJECT* action);

  uint32_t requestId = 0;
  uint32_t status = 0;
  std::vector<ClientStatus> statuses;
};

}  // namespace Instance

// Sends the select-instance request (message 2: id and value 0, the category `number`, type 0);
// dorvSend's result.
int instanceSendSelect(int connection, uint32_t number);

// The select-instance script function's work. While online, and only when `number` differs from
// the client's current instance, sends the request on the host connection and waits up to
// `waitSeconds` for reply slot 15. Returns 1 when the client already is in that instance (nothing
// sent), 0 when the answer arrived, -1 when it did not in time, -2 when offline or the send failed.
int instanceSelect(qx3::Client& client, uint32_t number, int waitSeconds = 10);
