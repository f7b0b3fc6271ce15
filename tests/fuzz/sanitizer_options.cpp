// The address checker's settings for the fuzzers (linked into each fuzzer, not the replay program).
// A freed block waits in quarantine before it is handed out again, so that a late use of it is
// caught; the default quarantine of 256 MB means every allocation of a fuzzer's first few hundred
// megabytes lands on fresh pages, and the page faults, not the reader, then take most of an
// input's time. 16 MB still holds thousands of inputs' worth of freed blocks of a small reader.
// The allocator keeps the pages of freed small blocks instead of handing them back to the system
// every few seconds: each hand-back is a system call that flushes the address translations, and the
// next inputs fault the same pages in again. A fuzzer's memory then stays at its high-water mark of
// small blocks (large blocks are still unmapped when freed).
extern "C" const char* __asan_default_options() {
  return "quarantine_size_mb=16:allocator_release_to_os_interval_ms=-1";
}
