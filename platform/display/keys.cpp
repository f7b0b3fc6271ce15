// The one key translation of the input layer: USB HID keyboard usage ids (the key's position on
// the keyboard) to the desktop virtual key codes the game's key tables are written for. PC keys
// without a counterpart take the key in the same place on the extended desktop keyboard
// (Insert -> Help, Num Lock -> Clear, Print Screen/Scroll Lock/Pause -> F13/F14/F15).
#include "platform/display/window.h"

#include <array>
#include <utility>

namespace {

constexpr std::pair<int, int> kUsageToMac[] = {
    // letters a..z (usages 4..29)
    {4, 0}, {5, 11}, {6, 8}, {7, 2}, {8, 14}, {9, 3}, {10, 5}, {11, 4}, {12, 34}, {13, 38},
    {14, 40}, {15, 37}, {16, 46}, {17, 45}, {18, 31}, {19, 35}, {20, 12}, {21, 15}, {22, 1},
    {23, 17}, {24, 32}, {25, 9}, {26, 13}, {27, 7}, {28, 16}, {29, 6},
    // digits 1..9, 0
    {30, 18}, {31, 19}, {32, 20}, {33, 21}, {34, 23}, {35, 22}, {36, 26}, {37, 28}, {38, 25},
    {39, 29},
    // Return, Escape, Backspace, Tab, Space
    {40, 36}, {41, 53}, {42, 51}, {43, 48}, {44, 49},
    // - = [ ] \ (ISO #) ; ' ` , . /
    {45, 27}, {46, 24}, {47, 33}, {48, 30}, {49, 42}, {50, 42}, {51, 41}, {52, 39}, {53, 50},
    {54, 43}, {55, 47}, {56, 44},
    // Caps Lock
    {57, 57},
    // F1..F12
    {58, 122}, {59, 120}, {60, 99}, {61, 118}, {62, 96}, {63, 97}, {64, 98}, {65, 100},
    {66, 101}, {67, 109}, {68, 103}, {69, 111},
    // Print Screen, Scroll Lock, Pause, Insert, Home, Page Up, Delete, End, Page Down
    {70, 105}, {71, 107}, {72, 113}, {73, 114}, {74, 115}, {75, 116}, {76, 117}, {77, 119},
    {78, 121},
    // arrows: right, left, down, up
    {79, 124}, {80, 123}, {81, 125}, {82, 126},
    // keypad: Num Lock (Clear), / * - + Enter, 1..9, 0, .
    {83, 71}, {84, 75}, {85, 67}, {86, 78}, {87, 69}, {88, 76}, {89, 83}, {90, 84}, {91, 85},
    {92, 86}, {93, 87}, {94, 88}, {95, 89}, {96, 91}, {97, 92}, {98, 82}, {99, 65},
    // ISO key beside the left Shift, keypad =
    {100, 10}, {103, 81},
    // F13..F20
    {104, 105}, {105, 107}, {106, 113}, {107, 106}, {108, 64}, {109, 79}, {110, 80}, {111, 90},
    // Help, Mute, Volume Up, Volume Down, keypad comma
    {117, 114}, {127, 74}, {128, 72}, {129, 73}, {133, 95},
    // Japanese keys: Ro, Yen, Kana, Eisu
    {135, 94}, {137, 93}, {144, 104}, {145, 102},
    // modifiers: left Control, Shift, Alt (Option), Super (Command), then the right ones
    {224, 59}, {225, 56}, {226, 58}, {227, 55}, {228, 62}, {229, 60}, {230, 61}, {231, 54},
};

constexpr int kUsageCount = 256;

constexpr std::array<short, kUsageCount> buildTable()
{
    std::array<short, kUsageCount> t{};
    for (auto& v : t)
        v = -1;
    for (const auto& [usage, mac] : kUsageToMac)
        t[usage] = short(mac);
    return t;
}

constexpr std::array<short, kUsageCount> kTable = buildTable();

} // namespace

int platMacKeyForUsage(int usbUsage)
{
    if (usbUsage < 0 || usbUsage >= kUsageCount)
        return -1;
    return kTable[usbUsage];
}
