// System services of the application shell: the device queries of the settings screens, the
// data and preferences folders and a few small text helpers, over the base's fatal stop, threads
// and clocks.
#pragma once

#include <pthread.h>

#include <cstdint>
#include <string>
#include <vector>

#include "base/base.h"

// ---- device queries -------------------------------------------------------------------------

// One entry of a device list of the settings screens.
struct PIDeviceInfo {
    std::string deviceName;  // shown to the user ("Monitor 0")
    std::string deviceId;    // for a display, its OpenGL display mask in decimal
};

// Offers no sound devices: leaves the list alone and returns false.
bool sysListSoundDevices(std::vector<PIDeviceInfo>& list);
// Appends one entry per active display (at most 16); false when the displays cannot be read.
bool sysListDisplays(std::vector<PIDeviceInfo>& list);
// Appends the usable modes of one display as "WxHxDEPTHxHZ" texts (depth 16 or 32); false for a
// bad index or when the modes cannot be read.
bool sysListDisplayModes(std::vector<std::string>& list, int display);
// Whether this machine can use the setting at that index of the settings table (reads the
// OpenGL extension flags set when the window was made).
bool cfgIsSettingSupported(int index);

// ---- the main loop's run state --------------------------------------------------------------
// The shell's main loop (app/sysmain.h) turns while the flag is set; any module may end it.

// 1 while the main loop turns; set by sysmainRun, cleared by sysmainStop.
extern int sysmainRunning;
// Clears the running flag; the loop ends after the frame in progress.
void sysmainStop();
// Asks that the program start again at the launcher once the game has ended (a new login after
// the game host was lost); sysmainLauncherRequested tells whether it was asked.
void sysmainRequestLauncher();
bool sysmainLauncherRequested();

// ---- whether the game runs ------------------------------------------------------------------
// True between the dismissal of the spawn screen and the despawn screen: the player is in the
// world, not at a menu, the loading or the spawn screen, and the game view takes input. The
// interface sets it where that changes (its start, the spawn and despawn screens); every module
// reads it here.

bool sysIsInGame();
void sysSetInGame(bool on);

// ---- clocks, folders and text helpers -------------------------------------------------------

// Makes the application's data folder the working folder; 1 on success, 0 on failure.
int sysChdirToBundle();
// The game's preferences folder with a trailing '/'; made on the first call, then the same
// buffer every time. An empty text when no folder could be made.
const char* sysPrefsFolder();
// "/".
const char* sysPathSeparator();
// Compares at most n wide characters ignoring ASCII case, stopping after a shared NUL; 0 when
// equal, 1 otherwise.
int strWideCompareNoCaseN(const wchar_t* a, const wchar_t* b, int n);
// A duration in words for chat texts ("moments", "59 seconds", "01h01m01", "1 day 1 hour",
// "2 days"); the text stays valid until the next call.
const char* timeFormatDuration(unsigned int seconds);
// Web addresses asked for by the interface's scripts are not opened; returns 1.
int sysLaunchUrl(const char* url = nullptr);

// Sets the swap interval of the game's OpenGL contexts from "app.enablevsync" (defined with the
// display layer, app/core/display.cpp).
void sysSetSwapInterval();
