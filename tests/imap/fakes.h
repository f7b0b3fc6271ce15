// Small name tables standing in for the game's: a few keys, mouse and joystick controls and
// functions of each kind, enough for the engine's cases.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "imap/src/imap.h"

namespace imaptest {

constexpr uint32_t kA = 60, kS = 61, kD = 62, kX = 77, kCtrl = 92, kSpace = 94;
constexpr uint32_t kMouseX = 0x80000000u, kMouseY = 0x80000001u, kWheelUp = 0x70001000u;
constexpr uint32_t kMouse1 = 0x70000000u;
constexpr uint32_t kJoy1X = 0x81000000u, kJoy1Z = 0x81000002u, kJoy2Button3 = 0x72000002u;

// Functions: code, name, kind.
constexpr uint32_t kFire = 1028, kCopy = 1029, kCtrlFn = 1030, kPitch = 3073, kThrottle = 3075,
                   kLookX = 1820, kGas = 3076, kFlaps = 3080;

int keyCallback(int direction, const char* language, const char* keyboard, uint32_t* code, char* name,
                int capacity, imapControlInfo* info);
int functionCallback(int direction, const char* language, uint32_t* code, char* name, int capacity,
                     imapFunctionInfo* info);

// Read and write callbacks over a string.
struct Buffer {
    std::string bytes;
    size_t at = 0;
};
int readBuffer(void* user, int count, void* out);
int writeBuffer(void* user, int count, const void* data);

// Fresh engine with the fakes and every function registered.
void startEngine();

// Handler calls recorded by the recording handler.
struct Call {
    int value;
    uint32_t function;
    imapHandlerInfo info;
};
extern std::vector<Call> calls;
int record(int value, uint32_t function, const imapHandlerInfo* info);

// A started engine with an empty keymap at hand and both inputs on.
struct EngineTest : ::testing::Test {
    imapKeymap* map = nullptr;
    void SetUp() override
    {
        startEngine();
        map = imapKeymapCreate();
        imapSetKeyInput(1);
        imapSetAxisInput(1);
    }
    void TearDown() override
    {
        imapKeymapFree(map);
        imapShutdown();
    }
};

}  // namespace imaptest
