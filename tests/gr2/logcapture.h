// Collects the reader's log lines for the duration of a test.
#pragma once
#include <string>
#include <vector>

#include "platform/animkit/kitlog.h"

// Routes the library's log callback into Lines from construction to destruction, passing its own
// address as the user pointer, so it must stay in place while Has searches the lines.
struct LogCapture {
  std::vector<std::string> Lines;
  LogCapture() { gr2::SetLogCallback(&LogCapture::Take, this); }
  ~LogCapture() { gr2::SetLogCallback(nullptr, nullptr); }
  bool Has(const std::string& text) const {
    for (const auto& l : Lines)
      if (l.find(text) != std::string::npos) return true;
    return false;
  }
  static void Take(gr2::LogLevel, gr2::LogCategory, const char* text, void* user) {
    static_cast<LogCapture*>(user)->Lines.emplace_back(text);
  }
};
