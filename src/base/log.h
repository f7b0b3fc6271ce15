// The log: every line the program writes to standard output or standard error. A line that comes
// again straight after itself is counted instead of printed; the count follows as one line
// ("[log] N more times: <line>") when another line comes, or once a second has passed since the
// line or its last count went out, so a flood of the same line costs one line a second and nothing
// is lost silently. A line that returns after other lines is printed again: a state that changes
// back and forth is seen at each change.
#pragma once

#include <cstdint>
#include <string>

// The counting itself, apart from any stream: feed it whole lines (without their newline) with the
// time they were written; it appends what is to be printed, newlines included, to `out`.
class LogRepeats {
public:
    // A run of one line is counted out at least this often (milliseconds).
    static constexpr uint32_t kWindowMs = 1000;

    void line(const std::string& text, uint32_t nowMs, std::string& out);
    // The count held for the last line, when its second is over (or whatever it is when `all`).
    void flush(uint32_t nowMs, bool all, std::string& out);

private:
    std::string last_;      // the last line printed
    bool haveLast_ = false;
    uint32_t printedAt_ = 0;  // when it or its last count went out
    int more_ = 0;            // its repeats since then
};

// Routes standard output and standard error through a LogRepeats each (line-buffered, written to
// file descriptors 1 and 2). Call once, first thing in main; later calls do nothing.
void logFilterStandardStreams();
// Prints the counts whose second is over; the frame loop calls it so that a count comes out even
// when nothing else is written.
void logFlushRepeats();
