// Handler registration: each game service declares its messages to the network library in one
// install function, a registration run opened by a CallBackRegister for the service's id.
//
//   int fooInstall() {
//     return dorvInstall([] {
//       CallBackRegister run(FOO_SERVICE, 0, 0);
//       run.dorvRegisterCallback(1, fooSendBar, nullptr, &fooBarHandle);
//     });
//   }
#pragma once

#include <cstdint>
#include <exception>
#include <vector>

#include "dorv/dorv.h"

// Opens a registration run: resets the process-wide descriptor (delivery mode 56, timing mode 0,
// user word 0, no size callback, the empty failure callback) and stores service, class and time-out.
void dorvBeginRegistration(uint8_t service, int deliveryClass, int reliableTimeout);

class CallBackRegister {
 public:
  // Opens a run (dorvBeginRegistration); install functions pass class 0 and time-out 0.
  CallBackRegister(uint8_t service, int deliveryClass, int reliableTimeout);

  // Registers one message of the open run and stores its handle in *handle. Throws
  // std::runtime_error "Unable to register <service>/<message> <send>/<receive>: <reason>" when the
  // handle variable is already set ("dorv_callback object already used") or the library refuses
  // ("callback allocation failed").
  void dorvRegisterCallback(uint8_t message, DorvActionFn send, DorvActionFn receive, DorvHandle* handle);

  // Send callback of messages without a body: writes nothing.
  static int NoDataHandler(ACTION_OBJECT* action);
};

// Test hook: while `into` is set, the address of every handle variable a registration fills is
// appended to it, so that a test process that restarts the library can forget the handles of an
// earlier start and install again (null: stop recording).
void dorvTestRecordHandleVariables(std::vector<DorvHandle*>* into);

// Runs the registrations of one install function: 0 after clearing the library's error code, or
// -22 when a registration threw (the registrations made before it stay in force).
template <class Body>
int dorvInstall(Body body)
{
  try {
    body();
  } catch (const std::exception& e) {
    (void)e.what();
    return -DORV_EINVAL;
  }
  dorvSetError(0);
  return 0;
}
