// Send and receive helpers of the services' own messages: a received record is unpacked into a
// cleared local copy and handed on only when it is whole; otherwise it is dropped with a log line.
// No exception from a peer's message leaves a receive callback.
#pragma once

#include <cstdio>
#include <exception>

#include "dorv/dorv.h"
#include "dorv/fields.h"
#include "dorv/fields.h"

// The log line of a message that could not be unpacked.
inline void svcDropLine(const char* service, const char* what, int connection, int result)
{
  std::printf("[%s] %s on connection %d could not be unpacked (%d), dropped\n", service, what, connection, result);
}

// A received count that exceeds its storage fails the record with -22 and a log line; true while
// the count fits and the record is still whole.
inline bool svcCountFits(DorvFields& f, const char* service, const char* what, uint32_t count, uint32_t storage)
{
  if (!f.ok() || count <= storage)
    return f.ok();
  std::printf("[%s] %s with %u entries refused (storage %u)\n", service, what, count, storage);
  f.action()->position = -DORV_EINVAL;
  return false;
}

// Send callback of a record that packs itself; a null record fails with -22.
template <class T>
int svcSendRecord(ACTION_OBJECT* action)
{
  if (action->record == nullptr)
    return action->position = -DORV_EINVAL;
  return static_cast<T*>(action->record)->packer(1, action);
}

// Runs a receive body (returning the bit position); an exception drops the message.
template <class Body>
int svcGuard(const char* service, const char* what, Body body)
{
  try {
    return body();
  } catch (const std::exception& e) {
    std::printf("[%s] %s dropped: %s\n", service, what, e.what());
    return -DORV_EINVAL;
  }
}

// Unpacks a record with its packer and hands it to `use` (connection, record) when whole.
template <class T, class Use>
int svcReceive(ACTION_OBJECT* action, const char* service, const char* what, Use use)
{
  return svcGuard(service, what, [&] {
    T record{};
    const int r = record.packer(0, action);
    if (r < 0) {
      svcDropLine(service, what, action->connection, r);
      return r;
    }
    use(action->connection, record);
    return r;
  });
}

// The same for a record built by its unpacking constructor, which leaves the position negative
// when the record is not whole.
template <class T, class Use>
int svcReceiveConstructed(ACTION_OBJECT* action, const char* service, const char* what, Use use)
{
  return svcGuard(service, what, [&] {
    T record(action);
    if (action->position < 0) {
      svcDropLine(service, what, action->connection, action->position);
      return action->position;
    }
    use(action->connection, record);
    return action->position;
  });
}

// A received message whose only field is one unsigned value of `Width` bits.
template <int Width>
struct SvcValue {
  uint32_t value = 0;
  int packer(int direction, ACTION_OBJECT* action)
  {
    return action->position = dorvPackU32(direction, action->buffer, action->position, &value, Width);
  }
};

// Send callback of a message whose record is one uint32_t.
inline int svcSendU32(ACTION_OBJECT* action)
{
  return action->position = dorvPackU32(1, action->buffer, action->position, static_cast<uint32_t*>(action->record), 32);
}

// Send callback of a message whose record is one object id (FULL_OBJ_ID or sdm_lookup_id); a
// null record fails with -22.
inline int svcSendObjectId(ACTION_OBJECT* action)
{
  if (action->record == nullptr)
    return action->position = -DORV_EINVAL;
  chatPackObjectId(1, action, action->record);
  return action->position;
}
