// Faults a player would see without the program stopping: a text key no string table resolves
// (shown as "?key?") and a script error (JS or Lua). Each is logged once under one fixed prefix so
// that a test or a person reading the log finds every one of them.
#pragma once

// The prefix of every fault line on standard output.
#define SYS_FAULT_PREFIX "QX3OL FAULT "

// Prints SYS_FAULT_PREFIX "<kind>: <text>" the first time this kind and text are reported (a
// fault repeated every frame is one line). Safe from any thread.
void sysLogFault(const char* kind, const char* text);
