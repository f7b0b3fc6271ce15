// The debug message log: file naming and rotation, thresholds, prefix and the null format.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "dorv/dorv.h"

namespace {

// Returns the whole file as text, or an empty string if it cannot be opened.
std::string slurp(const std::filesystem::path& p) {
  std::ifstream in(p);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

class DbgLog : public ::testing::Test {
 protected:
  void SetUp() override {
    // A folder of its own, named by the system (a process id can come again in a later run).
    std::string pattern = (std::filesystem::temp_directory_path() / "dorvdbg-XXXXXX").string();
    // mkdtemp replaces the X characters in place, so it needs the string's own writable storage,
    // and the pattern then holds the real folder name.
    ASSERT_NE(mkdtemp(pattern.data()), nullptr) << pattern;
    dir_ = pattern;
    name_ = (dir_ / "netlog").string();
  }
  void TearDown() override {
    // The log is closed before its folder is deleted.
    dbgClose();
    std::filesystem::remove_all(dir_);
  }
  std::filesystem::path dir_;
  std::string name_;
};

TEST_F(DbgLog, WritesPrefixedLinesAndHonoursThresholds) {
  dbgClose();
  ASSERT_NE(dbgInit(1, name_.c_str()), 0);
  // With threshold 2 a message of level 3 is dropped and returns 0, while level 2 still passes.
  dbgSetLevel2(2);
  EXPECT_EQ(dbgPrint("src/x/file.cpp", 12, 3, "hidden %d", 1), 0);
  // The result counts the message without its prefix: "shown 2" is 7 characters.
  EXPECT_EQ(dbgPrint("src/x/file.cpp", 13, 2, "shown %d", 2), 7);
  EXPECT_EQ(dbgPrint("file.cpp", 14, 0x80 | 1, "bare"), 4);
  // A null format prints [NULL], hence 6.
  EXPECT_EQ(dbgPrint("file.cpp", 15, 1, nullptr), 6);
  dbgClose();
  // The first opening of this name used number 0 (or a later one in the cycle).
  std::string text;
  for (int i = 0; i < 4; ++i) {
    auto p = std::filesystem::path(name_ + "." + std::to_string(i) + ".log");
    if (std::filesystem::exists(p)) text += slurp(p);
  }
  EXPECT_NE(text.find("\nDebugMessage System Open.\n\n"), std::string::npos);
  EXPECT_EQ(text.find("hidden"), std::string::npos);
  EXPECT_NE(text.find("file.cpp:13] shown 2"), std::string::npos);
  EXPECT_NE(text.find("\nA ["), std::string::npos);
  EXPECT_NE(text.find("] shown 2bare"), std::string::npos) << "flag 0x80 writes no prefix";
  EXPECT_NE(text.find("[NULL]"), std::string::npos);
  EXPECT_NE(text.find("\n\nDebug Message System Closed.\n"), std::string::npos);
}

TEST_F(DbgLog, FifthOpeningReusesTheFirstNumber) {
  dbgClose();
  for (int i = 0; i < 5; ++i) {
    ASSERT_NE(dbgInit(1, name_.c_str()), 0);
    dbgClose();
  }
  int files = 0;
  // Looking two numbers beyond the cycle of 0 to 3 would reveal a fifth file if the number did not
  // wrap.
  for (int i = 0; i < 6; ++i)
    if (std::filesystem::exists(name_ + "." + std::to_string(i) + ".log")) files++;
  EXPECT_EQ(files, 4);
}

TEST_F(DbgLog, ModeMinusOneWritesNothingAndFatalCallsHandler) {
  dbgClose();
  // Opening succeeds even though this mode creates no file.
  ASSERT_NE(dbgInit(-1, name_.c_str()), 0);
  EXPECT_EQ(dbgPrint("f.cpp", 1, 1, "nothing"), 0);
  EXPECT_FALSE(std::filesystem::exists(name_ + ".0.log"));
  dbgClose();
  ASSERT_NE(dbgInit(1, name_.c_str()), 0);
  // Static, because a lambda that converts to a plain function pointer cannot capture a local.
  static int called = 0;
  dbgSetHandler(0, [](int) { called++; });
  // Level 0 is fatal; with a handler set, the call returns and the test goes on.
  dbgTrace("f.cpp", 1, 0, "fatal");
  EXPECT_EQ(called, 1);
}

TEST_F(DbgLog, FatalWithoutHandlerExits) {
  // The block runs in a child process, so its exit with 255 does not end the test run; the text is
  // matched against the child's error output.
  EXPECT_EXIT(
      {
        dbgClose();
        dbgInit(1, name_.c_str());
        dbgTrace("f.cpp", 1, 0, "fatal");
      },
      ::testing::ExitedWithCode(255), "terminating application on error");
}

}  // namespace
