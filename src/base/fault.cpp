/*
 * Turns a fault into one line of text and prints it if a process-wide set does not hold that line
 * yet.
 */
#include "base/fault.h"

#include <cstdio>
#include <mutex>
#include <set>
#include <string>

void sysLogFault(const char* kind, const char* text)
{
    static std::mutex lock;
    static std::set<std::string> told;
    std::string line = std::string(kind ? kind : "fault") + ": " + (text ? text : "");
    // Stripped before the lookup, so a text with and without its final newline is one fault.
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r'))
        line.pop_back();
    for (char& c : line)  // one line each, whatever the text holds
        if (c == '\n' || c == '\r')
            c = ' ';
    {
        std::lock_guard<std::mutex> hold(lock);
        if (!told.insert(line).second)
            return;
    }
    std::printf(SYS_FAULT_PREFIX "%s\n", line.c_str());
    std::fflush(stdout);
}
