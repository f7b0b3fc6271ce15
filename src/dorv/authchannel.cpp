// The launcher's authentication channel: four messages of service 250 between the launcher and
// the authentication server. A failure of the channel is printed and reported to the launcher.
#include <cstdio>

#include "dorv/auth.h"

DorvHandle authnetLoginHandle = nullptr;
DorvHandle authnetCredentialsHandle = nullptr;
DorvHandle authnetVersionHandle = nullptr;
DorvHandle authnetReplyHandle = nullptr;

namespace {

AuthnetHandlers gHandlers;

constexpr uint8_t kService = 250;

void sendingFailure(int connection, const void*, int, DorvHandle, int code)
{
  std::printf("error %d sending on index %d!\n", code, connection);
  std::fflush(stdout);
  if (gHandlers.onFailure)
    gHandlers.onFailure(connection, code, true);
}

void receivingFailure(int connection, const void*, int, DorvHandle, int code)
{
  std::printf("error %d receiving on index %d!\n", code, connection);
  std::fflush(stdout);
  if (gHandlers.onFailure)
    gHandlers.onFailure(connection, code, false);
}

// Send callbacks: the record given to dorvSend, packed at the action's position.
int sendLogin(ACTION_OBJECT* a)
{
  return a->position = dorvPackAuthLogin(1, a->buffer, a->position, a->record, 0);
}

int sendCredentials(ACTION_OBJECT* a)
{
  return a->position = dorvPackAuthCredentials(1, a->buffer, a->position, a->record, 0);
}

// Receive callbacks: unpack into a record of their own and hand it to the launcher.
int receiveVersion(ACTION_OBJECT* a)
{
  AuthVersionRecord record{};
  a->position = dorvPackAuthVersion(0, a->buffer, a->position, &record, 0);
  if (a->position >= 0 && gHandlers.onVersion)
    gHandlers.onVersion(a->connection, &record);
  return a->position;
}

int receiveReply(ACTION_OBJECT* a)
{
  APP_LAUNCH record{};
  a->position = dorvPackAuthReply(0, a->buffer, a->position, &record, 0);
  if (a->position >= 0 && gHandlers.onReply)
    gHandlers.onReply(a->connection, &record);
  return a->position;
}

}  // namespace

int authnetRegister(const AuthnetHandlers& handlers)
{
  DorvDescriptor* d = dorvNewDescriptor();
  d->service = kService;
  d->deliveryMode = 56;
  d->deliveryClass = 3;
  d->failure = sendingFailure;
  struct Row { uint8_t message; DorvActionFn send; DorvActionFn receive; DorvHandle* handle; };
  const Row rows[] = {
      {202, sendLogin, nullptr, &authnetLoginHandle},
      {204, sendCredentials, nullptr, &authnetCredentialsHandle},
      {203, nullptr, receiveVersion, &authnetVersionHandle},
      {205, nullptr, receiveReply, &authnetReplyHandle},
  };
  int result = 0;
  for (const Row& row : rows) {
    if (row.receive && d->deliveryClass != 1) {
      d->deliveryClass = 1;
      d->failure = receivingFailure;
    }
    d->message = row.message;
    d->send = row.send;
    d->receive = row.receive;
    DorvHandle h = dorvRegisterObject(d);
    if (!h) {
      const int e = dorvGetError();
      result = e ? -e : -DORV_EINVAL;
      break;
    }
    *row.handle = h;
  }
  dorvFreeDescriptor(d);
  // A channel registered whole answers to these handlers; a refused registration keeps those before.
  if (result == 0)
    gHandlers = handlers;
  return result;
}
