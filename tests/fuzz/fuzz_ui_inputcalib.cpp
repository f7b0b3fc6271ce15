// Fuzzes the calibration-file reader and hands what it accepts to the engine: no value that
// reaches the engine can make a response table leave 0..1000.
#include <cstddef>
#include <cstdint>
#include <string>

#include "imap/src/imap.h"
#include "ui/input.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > (1u << 16))
        return 0;
    Qx3Calibration c = qx3ParseCalibration(std::string(reinterpret_cast<const char*>(data), size));
    qx3PushCalibration(c);
    for (const Qx3AxisCalibration& a : c.axes) {
        if (const int32_t* t = imapGetResponseTable(a.code)) {
            for (int i = 0; i <= 1000; ++i)
                if (t[i] < 0 || t[i] > 1000)
                    __builtin_trap();
        }
    }
    Qx3Calibration back = qx3ParseCalibration(qx3FormatCalibration(c));
    if (back.axes.size() > c.axes.size())
        __builtin_trap();
    imapClearCalibrations();
    return 0;
}
