// Linux stand-ins for the desktop system services the game was written against: the user's
// folders, the application's data folder, a small user-defaults store and case-insensitive
// resolution of data-relative file names.
#pragma once

#include <cstdint>
#include <ctime>
#include <string>

#include "base/clock.h"  // platMicroseconds, the monotonic clock

// ---- folders --------------------------------------------------------------------------------
// Every folder is returned without a trailing '/' unless stated otherwise; an empty string means
// the folder could not be found or made.

// $XDG_CONFIG_HOME, else $HOME/.config.
std::string platConfigFolder();
// The game's preferences folder "qx3ol" inside the config folder, WITH a trailing '/'; made
// (with its parents) when missing.
std::string platPrefsFolder();
// The game's state folder (its logs): "qx3ol" inside $XDG_STATE_HOME, else inside
// $HOME/.local/state; made (with its parents) when missing.
std::string platStateFolder();
// $XDG_DOCUMENTS_DIR, else $HOME/Documents (not made here).
std::string platDocumentsFolder();
// The folder holding the running executable.
std::string platExecutableFolder();
// The application's data folder: $QX3_DATA_DIR when set, else "AppData" beside the executable.
std::string platDataFolder();
// Makes a folder and its missing parents (mode 0755). True when it exists afterwards.
bool platMakeFolders(const std::string& path);

// ---- ending on a signal ----------------------------------------------------------------------
// SIGTERM and SIGINT ask the program to end in order instead of killing it: the handler only
// records the signal, and the loops that run the program read it and quit the way the user's
// Quit does (settings saved, exit status 0).

// Installs the handlers (once; later calls do nothing).
void platCatchTermination();
// The signal that asked the program to end (SIGTERM or SIGINT), or 0.
int platTerminationSignal();
// Forgets a recorded signal (tests).
void platClearTerminationSignal();

// ---- user defaults --------------------------------------------------------------------------
// A process-wide key/value store of strings kept in the file "qx3ol.defaults" of the config
// folder. Every change is written at once to a temporary file that is renamed over the old one.
// Keys and values may hold any bytes except NUL; keys are at most 255 bytes and values at most
// 65535 bytes (longer ones are refused).

// The key "AppleLanguages" is not stored: it answers the user's preferred languages from
// LANGUAGE, else LANG (LC_ALL, LC_MESSAGES first), as a ':'-separated list of language codes
// such as "de:en" ("en" when nothing is set).
bool platDefaultsGetString(const char* key, std::string& out);
// The value parsed as a decimal (or 0x hexadecimal) int; `fallback` when absent or unparsable.
int platDefaultsGetInt(const char* key, int fallback = 0);
// "1", "true", "yes" (any case) are true; "0", "false", "no" false; otherwise `fallback`.
bool platDefaultsGetBool(const char* key, bool fallback = false);
bool platDefaultsHasKey(const char* key);
// Each setter stores the value and writes the file; false when the key or value is refused or
// the file could not be written (the value is then still held in memory).
bool platDefaultsSetString(const char* key, const char* value);
bool platDefaultsSetInt(const char* key, int value);
bool platDefaultsSetBool(const char* key, bool value);
bool platDefaultsRemove(const char* key);
// Uses another file for the store (tests, tools) and loads it; an empty path returns to the
// default file. Values held so far are dropped.
void platDefaultsUseFile(const std::string& path);
// The file the store reads and writes.
std::string platDefaultsFile();

// ---- data-relative names --------------------------------------------------------------------

// Resolves a data-relative name such as "Terrain\\x.sdm", ".\\Data\\BACK.PCX" or "terrain/" to a
// real path: backslashes become '/', "." components are dropped, and each component is matched
// case-insensitively (ASCII) against the folder's entries when the exact spelling does not
// exist. Relative names start from the working folder. When `mustExist` is false the last
// component may be missing (a file about to be made): its folders are resolved and the name is
// kept as given. Returns false for an empty name, a name of 4096 bytes or more, a component of
// 256 bytes or more, or a component that matches nothing; `out` is then left unchanged.
bool platResolvePath(const char* name, std::string& out, bool mustExist = true);
// platResolvePath(name, out) for a name whose status call as spelled has just failed (a file the
// caller did not find): that call is not made again.
bool platResolveMissing(const char* name, std::string& out);
// The name with ASCII letters lowered: how platResolvePath folds case (other bytes stay).
std::string platLowerAscii(std::string text);
// Whether two file times are the same to the nanosecond.
bool platSameTime(const timespec& a, const timespec& b);
// Forgets the folder listings kept by platResolvePath (they are also refreshed whenever a
// folder's modification time changes).
void platResolveCacheClear();
