// Fuzzes the language filter with any received text (UTF-8 as it arrives) against a few rules:
// the output always has the length of the input.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <cwchar>
#include <string>

#include "ui/chat.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > (1u << 16))
        return 0;
    static bool rules = false;
    if (!rules) {
        uiChatAddBadWord(L"darn", true);
        uiChatAddBadWord(L"heck", false);
        uiChatAddBadWord(L"\x4e00\x4e01", true);
        uiChatAddBadWord(L"", true);
        rules = true;
    }
    std::string text(reinterpret_cast<const char*>(data), size);
    std::wstring wide(uiUtf8ToWide(text.c_str()));
    const wchar_t* out = uiChatFilter(wide.c_str());
    if (std::wcslen(out) != wide.size())
        __builtin_trap();
    // The raw bytes as wide characters too, whatever their values.
    std::wstring raw;
    for (size_t i = 0; i + 4 <= size; i += 4) {
        uint32_t c;
        std::memcpy(&c, data + i, 4);
        if (c != 0)
            raw += wchar_t(c);
    }
    if (std::wcslen(uiChatFilter(raw.c_str())) != raw.size())
        __builtin_trap();
    return 0;
}
