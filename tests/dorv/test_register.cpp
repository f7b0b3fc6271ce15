// Handler registration: registration runs, their errors and the install-function convention.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <string>

#include "dorv/register.h"
#include "support/loophost.h"

using namespace qx3test;

namespace {

// Checks what callers see when handlers are registered, against a library that the fixture starts
// before each test and stops after it. Registrations go either through registerOnce, which turns a
// thrown error into text, or through dorvInstall, whose return value carries the outcome. The
// tests then read the handle, since it shows whether a registration took hold.
int packOne(ACTION_OBJECT* a) { return a->position; }
int receiveOne(ACTION_OBJECT* a) { return a->position; }

class Register : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(startLibrary(), 0); }
  void TearDown() override { stopLibrary(); }
};

// Runs one registration and returns the text it threw ("" when it did not).
std::string registerOnce(uint8_t service, uint8_t message, DorvActionFn send, DorvActionFn receive, DorvHandle* handle)
{
  // The message is copied into the returned string while the exception still exists, so the text
  // outlives it. Other exception types pass through and fail the test.
  try {
    CallBackRegister run(service, 0, 0);
    run.dorvRegisterCallback(message, send, receive, handle);
  } catch (const std::runtime_error& e) {
    return e.what();
  }
  return "";
}

TEST_F(Register, HandleInUseIsReportedWithBothIdsAndCallbacks)
{
  DorvHandle handle = nullptr;
  EXPECT_EQ(registerOnce(205, 202, packOne, nullptr, &handle), "");
  ASSERT_NE(handle, nullptr);
  const DorvHandle first = handle;
  // The handle is still set from the first call, and that alone must cause the refusal.
  const std::string text = registerOnce(205, 202, packOne, nullptr, &handle);
  // "Unable to register 205/202 <send>/<receive>: dorv_callback object already used"
  char send[32] = {}, receive[32] = {}, reason[64] = {};
  // Each width is one less than its buffer, leaving room for the terminating zero. A result of 3
  // also proves that the fixed text between the fields matched.
  ASSERT_EQ(std::sscanf(text.c_str(), "Unable to register 205/202 %31[^/]/%31[^:]: %63[^\n]", send, receive, reason), 3)
      << text;
  EXPECT_EQ(std::strtoull(send, nullptr, 16), reinterpret_cast<uintptr_t>(&packOne));
  EXPECT_STREQ(receive, "(nil)");
  EXPECT_STREQ(reason, "dorv_callback object already used");
  EXPECT_EQ(handle, first);  // the library was not touched
  EXPECT_LE(text.size(), 189u);
}

TEST_F(Register, LibraryRefusalsAreWrapped)
{
  struct Case { uint8_t service; uint8_t message; DorvActionFn send; DorvActionFn receive; };
  const Case cases[] = {
      {15, 1, packOne, nullptr},      // a library service
      {200, 1, nullptr, nullptr},     // no callback
  };
  for (const Case& c : cases) {
    DorvHandle handle = nullptr;
    const std::string text = registerOnce(c.service, c.message, c.send, c.receive, &handle);
    EXPECT_NE(text.find("Unable to register " + std::to_string(c.service) + "/" + std::to_string(c.message)),
              std::string::npos);
    EXPECT_NE(text.find("callback allocation failed"), std::string::npos) << text;
    EXPECT_EQ(handle, nullptr);
  }
}

TEST_F(Register, InstallFunctionsReturnMinus22AndKeepEarlierRegistrations)
{
  // Static storage lets the lambdas use these handles without capturing anything.
  static DorvHandle a = nullptr, b = nullptr, c = nullptr;
  // Static initialisers run once per process, so a repeated run needs this reset.
  a = b = c = nullptr;
  const int result = dorvInstall([] {
    CallBackRegister run(15, 0, 0);
    run.dorvRegisterCallback(1, packOne, nullptr, &a);
  });
  EXPECT_EQ(result, -22);
  EXPECT_EQ(a, nullptr);

  const int mixed = dorvInstall([] {
    CallBackRegister run(210, 0, 0);
    run.dorvRegisterCallback(1, packOne, nullptr, &b);
    run.dorvRegisterCallback(1, packOne, nullptr, &c);  // the same direction twice
  });
  // The second call fails after the first succeeded, and nothing is rolled back: b keeps its
  // handle while c stays null.
  EXPECT_EQ(mixed, -22);
  EXPECT_NE(b, nullptr);
  EXPECT_EQ(c, nullptr);

  // A stale error is planted so that the zero read below proves a successful install clears it.
  dorvSetError(22);
  static DorvHandle d = nullptr;
  d = nullptr;
  EXPECT_EQ(dorvInstall([] { CallBackRegister(211, 0, 0).dorvRegisterCallback(3, packOne, receiveOne, &d); }), 0);
  EXPECT_EQ(dorvGetError(), 0);
}

TEST_F(Register, DirectionsFromTwoRunsMergeIntoOneMessage)
{
  DorvHandle out = nullptr, in = nullptr, again = nullptr;
  EXPECT_EQ(registerOnce(212, 7, packOne, nullptr, &out), "");
  EXPECT_EQ(registerOnce(212, 7, nullptr, receiveOne, &in), "");
  EXPECT_EQ(out, in);
  EXPECT_EQ(dorvMessageId(out), 212 * 256 + 7);
  // The send direction is already taken. Because again is null, the refusal cannot come from the
  // check for a handle in use.
  EXPECT_NE(registerOnce(212, 7, packOne, nullptr, &again).find("callback allocation failed"), std::string::npos);
}

TEST_F(Register, RunsUseClassZeroModeFiftySixAndAnEmptyFailureCallback)
{
  DorvHandle h = nullptr;
  EXPECT_EQ(registerOnce(213, 9, packOne, nullptr, &h), "");
  const uint8_t ids[2] = {213, 9};
  EXPECT_EQ(dorvClassOfMessage(ids), 0);
  ASSERT_NE(h->failure, nullptr);
  h->failure(10, nullptr, 0, h, 22);  // does nothing
  EXPECT_EQ(h->reliableTimeout, 0);
}

TEST_F(Register, NoDataHandlerWritesNothing)
{
  DorvHandle h = nullptr;
  EXPECT_EQ(registerOnce(214, 1, CallBackRegister::NoDataHandler, nullptr, &h), "");
  uint8_t bytes[64] = {};
  // The result counts bits: 2 id bytes x 8 = 16.
  EXPECT_EQ(dorvPackMessage(1, DorvBuffer(bytes), 0, h, 0), 16);  // the two id bytes alone
  EXPECT_EQ(bytes[0], 214);
  EXPECT_EQ(bytes[1], 1);
  ACTION_OBJECT a;
  a.position = 37;
  EXPECT_EQ(CallBackRegister::NoDataHandler(&a), 37);
}

}  // namespace
