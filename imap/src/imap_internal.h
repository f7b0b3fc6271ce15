// What the engine's sources share: the keymap and calibration records and the callbacks.
#pragma once

#include <cstdint>
#include <vector>

#include "imap/src/imap.h"

struct imapKeymapEntry {
    uint32_t id = 0;
    uint32_t functionCode = 0;
    imapBinding data{};
};

// A keymap: its entries sorted by function code (unsigned), type (signed), id (unsigned).
struct imapKeymap {
    std::vector<imapKeymapEntry> entries;
};

struct imapCalibrationRecord {
    uint32_t code = 0;
    int32_t type = 0;
    std::vector<float> values;
    bool hasTable = false;
    int32_t table[1001] = {};
};

// The calibration of a control, or null (never created here).
const imapCalibrationRecord* imapFindCalibration(uint32_t code);
// Shapes an axis value by its calibration: the response curve for absolute axes of centred-axis
// functions, the acceleration for relative axes; `timestamp` is the entry's rate clock.
int32_t imapApplyCalibration(const imapCalibrationRecord* calibration, bool relative, int functionKind,
                             int32_t v, uint32_t& timestamp, uint32_t now);

imapKeyCallback imapKeyCallbackInUse();
imapFunctionCallback imapFunctionCallbackInUse();
imapReadCallback imapReadCallbackInUse();
imapWriteCallback imapWriteCallbackInUse();
void imapMarkRecompile();
