// A settings store of one test's own, in a temporary preferences subfolder.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "app/cfgstore.h"
#include "app/core/sys.h"

namespace skytest {

class PrefsStore {
 public:
  // Makes the folder and loads the (empty) store; a failure is a fatal test failure.
  void open() {
    std::string tmpl = std::string(sysPrefsFolder()) + "skytest.XXXXXX";
    std::filesystem::create_directories(sysPrefsFolder());
    ASSERT_NE(mkdtemp(tmpl.data()), nullptr);
    path_ = tmpl;
    cfgSetPrefsSubfolder(std::filesystem::path(path_).filename().c_str());
    ASSERT_EQ(cfgLoad(), 1);
  }
  void close() {
    cfgSetPrefsSubfolder(nullptr);
    std::error_code ec;
    if (!path_.empty()) std::filesystem::remove_all(path_, ec);
    path_.clear();
  }

 private:
  std::string path_;
};

}  // namespace skytest
