// Message wrappers of the game services: a record type T wrapped in a small envelope with the
// send and receive callbacks that registration expects.
//
//   dorv_network_msg<T>     kind (8 bits), id (48 bits), value (32 bits), the record when kind is 1
//   dorv_network_array<T>   kind (8), id (64), value (32), then for kinds 1 and 2 a 16-bit count
//                           (bit 15: last fragment) and that many records
//   dorv_network_object<T>  action (8 bits), the record when the action is 1
//
// T supplies `int packer(int direction, ACTION_OBJECT*)`. Each instantiation has one handle
// variable (`callback()`) and one `incoming` instance that every received message is unpacked into
// before it goes to its router: an overload `int netRoute(int connection, Wrapper& incoming)`
// declared by the routing code and found when the receive callback is instantiated. A router must
// copy what it keeps.
#pragma once

#include <algorithm>
#include <concepts>
#include <cstdint>
#include <cstdio>
#include <exception>
#include <vector>

#include "dorv/fields.h"

// Envelope codes: 1 the record follows; 0 a request; 2 the message default; 3 an idle array.
enum ACTION : uint32_t { ACTION_REQUEST = 0, ACTION_RECORD = 1, ACTION_DEFAULT = 2, ACTION_IDLE = 3 };

namespace netmsg_detail {

// Receives into the instantiation's incoming instance and routes it; a peer's message never
// throws out of the library's dispatcher.
template <class Wrapper>
int receive(ACTION_OBJECT* action, Wrapper& incoming, bool routeFailures)
{
  try {
    int r = incoming.packer(0, action);
    if (r < 0 && !routeFailures)
      return -DORV_EINVAL;
    return netRoute(action->connection, incoming);
  } catch (const std::exception& e) {
    (void)e.what();
    return -DORV_EINVAL;
  }
}

}  // namespace netmsg_detail

template <class T>
class dorv_network_msg {
 public:
  uint64_t id = 0;  // only the low 48 bits travel
  uint32_t value = 0;
  uint32_t kind = ACTION_DEFAULT;
  T payload{};

  dorv_network_msg() = default;
  dorv_network_msg(const T& record, unsigned long long messageId, unsigned messageValue, ACTION)
      : id(messageId), value(messageValue), kind(ACTION_RECORD), payload(record) {}

  static DorvHandle* callback()
  {
    static DorvHandle handle = nullptr;
    return &handle;
  }

  int packer(unsigned direction, ACTION_OBJECT* action)
  {
    DorvFields f(static_cast<int>(direction), action);
    f.u32(kind, 8);
    f.u64(id, 48);
    f.u32(value);
    if (kind == ACTION_RECORD && f.ok())
      payload.packer(static_cast<int>(direction), action);
    return f.position();
  }

  int send(int connection) { return dorvSend(connection, *callback(), this); }
  int send(int connection, ACTION code)
  {
    kind = code;
    return send(connection);
  }

  static int callbackSend(ACTION_OBJECT* action)
  {
    return static_cast<dorv_network_msg*>(action->record)->packer(1, action);
  }
  static int callbackRecv(ACTION_OBJECT* action)
  {
    static dorv_network_msg incoming;
    return netmsg_detail::receive(action, incoming, false);
  }
};

template <class T>
class dorv_network_array {
 public:
  static constexpr unsigned kByteLimit = 522;
  static constexpr uint16_t kLastFragment = 0x8000;

  uint64_t id = 0;
  uint32_t value = 0;
  std::vector<T> items;
  uint32_t kind = ACTION_IDLE;
  uint32_t cursor = 0;  // next element to send; receiving: the count once the last fragment arrived
  uint32_t byteLimit = kByteLimit;

  dorv_network_array(unsigned long long arrayId = 0, unsigned arrayValue = 0, unsigned limit = kByteLimit)
      : id(arrayId), value(arrayValue), byteLimit(limit) {}

  static DorvHandle* callback()
  {
    static DorvHandle handle = nullptr;
    return &handle;
  }

  size_t size() const { return items.size(); }
  // The element at i; an index at or past the end gives the last element (never call it when empty).
  const T& data(unsigned long i) const { return items[std::min<size_t>(i, items.size() - 1)]; }

  // Sends fragments from the cursor on: all of them (fragments 0) or at most `fragments`. A call
  // after the whole array went out starts again from the first element.
  int send(int connection, unsigned fragments)
  {
    if (connection <= 0)
      return -DORV_EINVAL;
    if (cursor == 0) {
      kind = ACTION_RECORD;
    } else if (cursor >= items.size()) {
      cursor = 0;
      kind = ACTION_RECORD;
    }
    int result = 0;
    for (unsigned sent = 1;; ++sent) {
      result = dorvSend(connection, *callback(), this);
      kind = ACTION_DEFAULT;
      if (result < 0 || cursor >= items.size() || (fragments && sent >= fragments))
        break;
    }
    return result;
  }

  int packer(unsigned direction, ACTION_OBJECT* action)
  {
    DorvFields f(static_cast<int>(direction), action);
    f.u32(kind, 8);
    if (!f.packing()) {
      items.clear();
      cursor = 0;
    }
    f.u64(id, 64);
    f.u32(value);
    if ((kind == ACTION_RECORD || kind == ACTION_DEFAULT) && f.ok())
      return f.packing() ? _packBody(action) : _unpackBody(action);
    return f.position();
  }

  // One fragment: as many whole elements from the cursor as fit below the byte limit.
  int _packBody(ACTION_OBJECT* action)
  {
    const int start = action->position;
    uint16_t count = 0;
    DorvFields f(1, action);
    f.u16(count);
    // The limit counts the message's two id bytes in front of the payload.
    const int limit = static_cast<int>(byteLimit) * 8 - 16;
    while (f.ok() && action->position < limit && cursor < items.size()) {
      const int before = action->position;
      int r = items[cursor].packer(1, action);
      if (r >= 0 && r < limit) {
        ++count;
        ++cursor;
        continue;
      }
      action->position = before;
      if (count == 0) {
        // An element that cannot fit even an empty fragment is dropped, so sending always ends.
        std::fprintf(stderr, "[dorv_network_array] element %u does not fit a %u-byte fragment; dropped\n",
                     cursor, byteLimit);
        ++cursor;
        return -DORV_EINVAL;
      }
      break;
    }
    if (!f.ok())
      return action->position;
    if (cursor >= items.size())
      count |= kLastFragment;
    if (dorvPackU16(1, action->buffer, start, &count, 16) < 0)
      return -DORV_EINVAL;
    return action->position;
  }

  int _unpackBody(ACTION_OBJECT* action)
  {
    uint16_t count = 0;
    DorvFields f(0, action);
    f.u16(count);
    const bool last = count & kLastFragment;
    count &= ~kLastFragment;
    // The count comes from the peer: room is reserved only for what the message can hold.
    items.reserve(std::min<size_t>(count, 64));
    while (action->position > 0 && items.size() < count) {
      if constexpr (std::constructible_from<T, ACTION_OBJECT*>) {
        items.emplace_back(action);
      } else {
        T scratch{};
        scratch.packer(0, action);
        items.push_back(scratch);
      }
      // An element that did not unpack whole is never handed on.
      if (action->position < 0) {
        items.pop_back();
        std::fprintf(stdout, "[dorv_network_array] element %zu of %u truncated; dropped\n", items.size(), count);
      }
    }
    if (last && action->position > 0)
      cursor = static_cast<uint32_t>(items.size());
    return action->position;
  }

  static int callbackSend(ACTION_OBJECT* action)
  {
    return static_cast<dorv_network_array*>(action->record)->packer(1, action);
  }
  // The router sees the whole elements read so far even when unpacking failed; the vector is then
  // cleared.
  static int callbackRecv(ACTION_OBJECT* action)
  {
    static dorv_network_array incoming(0, 0, kByteLimit);
    int r = netmsg_detail::receive(action, incoming, true);
    incoming.items.clear();
    return r;
  }
};

template <class T>
class dorv_network_object {
 public:
  uint32_t action = ACTION_RECORD;
  T payload{};

  explicit dorv_network_object(ACTION code = ACTION_RECORD) : action(code) {}
  dorv_network_object(const T& record, ACTION) : action(ACTION_RECORD), payload(record) {}

  static DorvHandle* callback()
  {
    static DorvHandle handle = nullptr;
    return &handle;
  }

  int packer(unsigned direction, ACTION_OBJECT* a)
  {
    DorvFields f(static_cast<int>(direction), a);
    f.u32(action, 8);
    if (action == ACTION_RECORD && f.ok())
      payload.packer(static_cast<int>(direction), a);
    return f.position();
  }

  int send(int connection) { return dorvSend(connection, *callback(), this); }
  int send(int connection, ACTION code)
  {
    action = code;
    return send(connection);
  }

  static int callbackSend(ACTION_OBJECT* a)
  {
    return static_cast<dorv_network_object*>(a->record)->packer(1, a);
  }
  static int callbackRecv(ACTION_OBJECT* a)
  {
    static dorv_network_object incoming(ACTION_RECORD);
    return netmsg_detail::receive(a, incoming, false);
  }
};
