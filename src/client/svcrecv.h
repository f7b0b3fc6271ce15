// Send and receive helpers of the services' own messages: a received record is unpacked into a
// cleared local copy and handed on only when it is whole; otherwise it is dropped with a log line.
// No exception from a peer's message leaves a receive callback.
#pragma once

#include <cstdio>
#include <exception>

#include "dorv/dorv.h"

// The log line of a message that could not be unpacked.
inline void svcDropLine(const char* service, const char* what, int connection, int result)
{
  std::printf("[%s] %s on connection %d could not be unpacked (%d), dropped\n", service, what, connection, result);
}

// Send callback of a record that packs itself.
template <class T>
int svcSendRecord(ACTION_OBJECT* action)
{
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
