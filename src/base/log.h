// The log: every line the program writes to standard output or standard error. A line that comes
// again within a second of its first print is counted instead of printed; once the second is over
// the count follows as one line ("[log] N more times: <line>"), so a flood of the same line costs
// one line a second and nothing is lost silently.
#pragma once

#include <cstdint>
#include <list>
#include <string>
#include <unordered_map>

// The counting itself, apart from any stream: feed it whole lines (without their newline) with the
// time they were written; it appends what is to be printed, newlines included, to `out`.
class LogRepeats {
public:
    // Lines repeated within this many milliseconds of their last print are counted.
    static constexpr uint32_t kWindowMs = 1000;
    // At most this many distinct lines are watched; a line beyond them is printed as it comes.
    static constexpr size_t kWatched = 512;

    void line(const std::string& text, uint32_t nowMs, std::string& out);
    // The counts of the lines whose second is over (all of them when `all`).
    void flush(uint32_t nowMs, bool all, std::string& out);

private:
    struct Watched {
        uint32_t printedAt;
        int more;
        std::list<std::string>::iterator order;
    };
    std::list<std::string> order_;  // the watched lines, oldest print first
    std::unordered_map<std::string, Watched> watched_;
};

// Routes standard output and standard error through a LogRepeats each (line-buffered, written to
// file descriptors 1 and 2). Call once, first thing in main; later calls do nothing.
void logFilterStandardStreams();
// Prints the counts whose second is over; the frame loop calls it so that a count comes out even
// when nothing else is written.
void logFlushRepeats();
