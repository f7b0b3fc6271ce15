// The authentication and redirect side of the loopback test host: it answers authentications
// (250/212 -> 250/213 with a scripted value), orders redirects (15/0), answers a redirected
// client's identification (15/4 -> 15/1) and records the leave and status messages (15/2, 15/3).
// Register it after the library starts; it adds only the directions the library leaves open.
#pragma once

#include <arpa/inet.h>

#include <cstring>
#include <string>
#include <vector>

#include "dorv/auth.h"
#include "dorv/endpoint.h"

namespace qx3test {

struct AuthHostState {
  // Scripted answers.
  int32_t authAnswer = 5;
  bool answerIdentification = true;
  int32_t redirectAnswer = 0;
  // What arrived.
  std::vector<DorvAuthRecord> authentications;
  std::vector<DorvAuthRecord> identifications;
  std::vector<int> identifiedOn;  // the endpoints identifications came on
  std::vector<int> leaves;        // endpoints that got 15/2
  std::vector<int32_t> statuses;  // values of 15/3
  DorvHandle authReply = nullptr, order = nullptr, answer = nullptr;
};

inline AuthHostState& authHost()
{
  static AuthHostState state;
  return state;
}

namespace authhost_detail {

inline int unpackAuthRecord(ACTION_OBJECT* a, DorvAuthRecord* r)
{
  int p = dorvPackU32(0, a->buffer, a->position, &r->second, 32);
  p = dorvPackU32(0, a->buffer, p, &r->first, 32);
  return a->position = dorvPackBytes(0, a->buffer, p, r->text, sizeof r->text);
}

inline int packSigned(ACTION_OBJECT* a)
{
  return a->position = dorvPackInt32(1, a->buffer, a->position, static_cast<int32_t*>(a->record), 32);
}

// The redirect order: first, second, spare, kind, address (u32 each), port (16 bits).
struct Order {
  uint32_t first = 0, second = 0, spare = 0, kind = DORV_KIND_TCP, address = 0x7F000001;
  uint16_t port = 0;
};

inline int packOrder(ACTION_OBJECT* a)
{
  Order* o = static_cast<Order*>(a->record);
  int p = a->position;
  for (uint32_t* w : {&o->first, &o->second, &o->spare, &o->kind, &o->address})
    p = dorvPackU32(1, a->buffer, p, w, 32);
  return a->position = dorvPackU16(1, a->buffer, p, &o->port, 16);
}

inline int receiveAuthentication(ACTION_OBJECT* a)
{
  DorvAuthRecord r;
  if (unpackAuthRecord(a, &r) < 0)
    return -22;
  authHost().authentications.push_back(r);
  dorvSend(a->connection, authHost().authReply, &authHost().authAnswer);
  return a->position;
}

inline int receiveIdentification(ACTION_OBJECT* a)
{
  DorvAuthRecord r;
  if (unpackAuthRecord(a, &r) < 0)
    return -22;
  authHost().identifications.push_back(r);
  authHost().identifiedOn.push_back(a->endpoint);
  if (authHost().answerIdentification)
    dorvSend(a->connection, authHost().answer, &authHost().redirectAnswer);
  return a->position;
}

inline int receiveLeave(ACTION_OBJECT* a)
{
  authHost().leaves.push_back(a->endpoint);
  return a->position;
}

inline int receiveStatus(ACTION_OBJECT* a)
{
  int32_t v = 0;
  a->position = dorvPackInt32(0, a->buffer, a->position, &v, 32);
  authHost().statuses.push_back(v);
  return a->position;
}

inline DorvHandle add(uint8_t service, uint8_t message, DorvActionFn send, DorvActionFn receive)
{
  DorvDescriptor d;
  d.send = send;
  d.receive = receive;
  d.service = service;
  d.message = message;
  d.reliableTimeout = 30000;
  return service <= 15 ? dorvRegisterSystemObject(&d) : dorvRegisterObject(&d);
}

}  // namespace authhost_detail

// Registers the host's directions and clears the script and the records.
inline bool installAuthHost()
{
  using namespace authhost_detail;
  authHost() = AuthHostState{};
  AuthHostState& s = authHost();
  s.authReply = add(250, 213, packSigned, nullptr);
  s.order = add(15, 0, packOrder, nullptr);
  s.answer = add(15, 1, packSigned, nullptr);
  return s.authReply && s.order && s.answer && add(250, 212, nullptr, receiveAuthentication) &&
         add(15, 4, nullptr, receiveIdentification) && add(15, 2, nullptr, receiveLeave) &&
         add(15, 3, nullptr, receiveStatus);
}

// Orders the client at the other end of `connection` to move to 127.0.0.1:port.
inline int orderRedirect(int connection, int port, uint32_t first = 11, uint32_t second = 22,
                         uint32_t kind = DORV_KIND_TCP)
{
  static authhost_detail::Order order;
  order = authhost_detail::Order{};
  order.first = first;
  order.second = second;
  order.kind = kind;
  order.port = uint16_t(port);
  return dorvSend(connection, authHost().order, &order);
}

}  // namespace qx3test
