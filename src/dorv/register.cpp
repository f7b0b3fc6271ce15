// Handler registration: the process-wide descriptor of a registration run and its errors.
#include "dorv/register.h"

#include <cstdio>
#include <stdexcept>

namespace {

// Holds the descriptor that a registration run fills step by step. Opening a run resets it and
// stores the shared settings; each registration then adds its message and callbacks and passes it
// to dorvRegisterObject. CallBackRegister has no state of its own, so opening another run changes
// the settings for earlier objects too.
DorvDescriptor gRun;
// Where the handle variables that registrations fill are recorded (test hook), or null.
std::vector<DorvHandle*>* gRecorded = nullptr;

}  // namespace

void dorvBeginRegistration(uint8_t service, int deliveryClass, int reliableTimeout)
{
  gRun = DorvDescriptor{};
  gRun.deliveryMode = 56;
  gRun.timingMode = 0;
  gRun.userWord = 0;
  gRun.size = nullptr;
  gRun.failure = dorvIgnoreFailure;
  gRun.deferral = 0;
  gRun.service = service;
  gRun.deliveryClass = deliveryClass;
  gRun.reliableTimeout = reliableTimeout;
}

CallBackRegister::CallBackRegister(uint8_t service, int deliveryClass, int reliableTimeout)
{
  dorvBeginRegistration(service, deliveryClass, reliableTimeout);
}

void CallBackRegister::dorvRegisterCallback(uint8_t message, DorvActionFn send, DorvActionFn receive,
                                            DorvHandle* handle)
{
  try {
    if (!handle)
      throw std::runtime_error("no handle variable");
    // The variable must be null on entry, so repeating an install throws here, before the
    // descriptor changes.
    if (*handle)
      throw std::runtime_error("dorv_callback object already used");
    gRun.message = message;
    gRun.send = send;
    gRun.receive = receive;
    *handle = dorvRegisterObject(&gRun);
    if (!*handle)
      throw std::runtime_error("callback allocation failed");
    // Reached after a successful registration, so refused handles are not recorded.
    if (gRecorded)
      gRecorded->push_back(handle);
  } catch (const std::runtime_error& e) {
    char text[190];
    // Prints the message parameter rather than gRun.message, which still holds an earlier value
    // when a handle check threw.
    std::snprintf(text, sizeof text, "Unable to register %d/%d %p/%p: %s", gRun.service,
                  static_cast<unsigned>(message), reinterpret_cast<void*>(send),
                  reinterpret_cast<void*>(receive), e.what());
    throw std::runtime_error(text);
  }
}

void dorvTestRecordHandleVariables(std::vector<DorvHandle*>* into) { gRecorded = into; }

int CallBackRegister::NoDataHandler(ACTION_OBJECT* action)
{
  return action->position;
}
