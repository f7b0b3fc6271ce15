// kaui::Scalar: conversions, cached text forms and assignment rules.
#include "kaui/src/Scalar.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cwchar>

#include "kaui/src/FileAccess.h"

namespace kaui {

namespace {

// Numbers and the words true/false are formatted into this many bytes (31 characters at most).
constexpr int kNumberBuffer = 32;

// These must match the words ToString and ToWString write for a false bool, or false stored as
// text would read back as true.
const char kFalseText[] = "false";
const wchar_t kFalseWide[] = L"false";

// Truncates toward zero and keeps the low 32 bits; NaN, infinities and values beyond 64 bits
// give 0 instead of undefined behaviour.
int32_t truncToInt32(double v) {
    if (!std::isfinite(v)) return 0;
    double t = std::trunc(v);
    // The limit lies just under 2 to the 63rd, about 9.22e18, so the cast to int64_t below is
    // always defined.
    if (t >= 9.2e18 || t <= -9.2e18) return 0;
    // Going through unsigned types wraps instead of overflowing: 4294967301.0 gives 5 and 3e9
    // gives -1294967296.
    return int32_t(uint32_t(uint64_t(int64_t(t))));
}

// The leading decimal integer of the text, cut to 32 bits (0 when there is none).
int32_t textToLong(const char* text) {
    // "12abc" gives 12 and "4294967297" gives 1. strtoll stops at the largest 64-bit value for
    // longer numbers, whose low 32 bits read as -1.
    return int32_t(uint32_t(uint64_t(std::strtoll(text, nullptr, 10))));
}
int32_t wideToLong(const wchar_t* text) {
    return int32_t(uint32_t(uint64_t(std::wcstoll(text, nullptr, 10))));
}

// The text must not be null. The caller owns the array, which is freed with delete[] as
// DropBuffers does.
char* copyText(const char* text) {
    size_t n = std::strlen(text);
    char* out = new char[n + 1];
    std::memcpy(out, text, n + 1);
    return out;
}

wchar_t* copyWide(const wchar_t* text) {
    size_t n = std::wcslen(text);
    wchar_t* out = new wchar_t[n + 1];
    std::wmemcpy(out, text, n + 1);
    return out;
}

// A wide copy of 8-bit text, byte by byte.
wchar_t* widenText(const char* text) {
    size_t n = std::strlen(text);
    wchar_t* out = new wchar_t[n + 1];
    CopyToWide(out, text, int(n));
    return out;
}

// An 8-bit copy of wide text, keeping the low 8 bits of each character.
char* narrowWide(const wchar_t* text) {
    size_t n = std::wcslen(text);
    char* out = new char[n + 1];
    CopyToNarrow(out, text, int(n));
    return out;
}

}  // namespace

// The other constructors delegate here, so both buffers are null and the value is zeroed before
// they set a type and one member.
Scalar::Scalar() : type_(kEmpty), value_{}, text_(nullptr), wide_(nullptr) {}
Scalar::Scalar(bool v) : Scalar() { type_ = kBool; value_.b = v; }
Scalar::Scalar(char v) : Scalar() { type_ = kChar; value_.c = static_cast<signed char>(v); }
Scalar::Scalar(signed char v) : Scalar() { type_ = kChar; value_.c = v; }
// Unsigned arguments share the signed types, so large ones turn negative: an unsigned char of 200
// is held as -56, an unsigned short of 40000 as -25536.
Scalar::Scalar(unsigned char v) : Scalar() { type_ = kChar; value_.c = static_cast<signed char>(v); }
Scalar::Scalar(short v) : Scalar() { type_ = kShort; value_.s = v; }
Scalar::Scalar(unsigned short v) : Scalar() { type_ = kShort; value_.s = int16_t(v); }
Scalar::Scalar(int v) : Scalar() { type_ = kLong; value_.l = v; }
Scalar::Scalar(long v) : Scalar() { type_ = kLong; value_.l = int32_t(v); }
Scalar::Scalar(unsigned int v) : Scalar() { type_ = kLong; value_.l = int32_t(v); }
Scalar::Scalar(unsigned long v) : Scalar() { type_ = kLong; value_.l = int32_t(v); }
Scalar::Scalar(float v) : Scalar() { type_ = kFloat; value_.f = v; }
Scalar::Scalar(double v) : Scalar() { type_ = kDouble; value_.d = v; }
Scalar::Scalar(const void* p) : Scalar() { type_ = kPointer; value_.p = uintptr_t(p); }
// For the two text types the buffer is the value itself, not a cached form of it. A null argument
// is replaced first, so the buffer is set after construction.
Scalar::Scalar(const char* text) : Scalar() {
    type_ = kString;
    text_ = copyText(text ? text : "");
}
Scalar::Scalar(const wchar_t* text) : Scalar() {
    type_ = kWString;
    wide_ = copyWide(text ? text : L"");
}
// The new scalar is still empty when the assignment runs, so it takes the other's type even where
// assignment to a wide string would convert.
Scalar::Scalar(const Scalar& other) : Scalar() { *this = other; }

Scalar::~Scalar() { DropBuffers(); }

// Runs whenever the value changes, since ToString and ToWString return a buffer that is already
// there. Pointers they handed out earlier become invalid here.
void Scalar::DropBuffers() {
    delete[] text_;
    delete[] wide_;
    text_ = nullptr;
    wide_ = nullptr;
}

// ---- readers ----

bool Scalar::AsBool() const {
    switch (type_) {
        case kBool: return value_.b;
        case kChar: return value_.c != 0;
        case kShort: return value_.s != 0;
        case kLong: return value_.l != 0;
        case kFloat: return value_.f != 0.0f;
        case kDouble: return value_.d != 0.0;
        case kPointer: return value_.p != 0;
        case kString: {
            const char* t = text_ ? text_ : "";
            // The match is exact: "00" and "FALSE" count as true.
            return std::strcmp(t, kFalseText) != 0 && std::strcmp(t, "0") != 0;
        }
        case kWString: {
            const wchar_t* t = wide_ ? wide_ : L"";
            return std::wcscmp(t, kFalseWide) != 0 && std::wcscmp(t, L"0") != 0;
        }
        default: return false;
    }
}

// The result is a character, not a small number: true gives '1' and the text "75" gives '7'.
// Numbers keep their low 8 bits, so 321 gives 65.
char Scalar::AsChar() const {
    switch (type_) {
        case kBool: return value_.b ? '1' : '0';
        case kChar: return char(value_.c);
        case kShort: return char(uint8_t(value_.s));
        case kLong: return char(uint8_t(value_.l));
        case kFloat: return char(uint8_t(truncToInt32(value_.f)));
        case kDouble: return char(uint8_t(truncToInt32(value_.d)));
        case kPointer: return char(uint8_t(value_.p));
        case kString: return text_ ? text_[0] : 0;
        case kWString: return wide_ ? char(uint8_t(uint32_t(wide_[0]))) : 0;
        default: return 0;
    }
}

// Keeps the low 16 bits of the 32-bit value: 70000 gives 4464.
short Scalar::AsShort() const { return short(int16_t(uint16_t(uint32_t(AsLong())))); }

// A char yields its code, so '7' gives 55, while the text "7" is parsed and gives 7. Text is read
// as an integer only: "1e3" gives 1 here but 1000 through AsDouble.
int32_t Scalar::AsLong() const {
    switch (type_) {
        case kBool: return value_.b ? 1 : 0;
        case kChar: return value_.c;
        case kShort: return value_.s;
        case kLong: return value_.l;
        case kFloat: return truncToInt32(value_.f);
        case kDouble: return truncToInt32(value_.d);
        case kPointer: return int32_t(uint32_t(value_.p));
        case kString: return text_ ? textToLong(text_) : 0;
        case kWString: return wide_ ? wideToLong(wide_) : 0;
        default: return 0;
    }
}

float Scalar::AsFloat() const { return float(AsDouble()); }

double Scalar::AsDouble() const {
    switch (type_) {
        case kBool: return value_.b ? 1.0 : 0.0;
        case kChar: return value_.c;
        case kShort: return value_.s;
        case kLong: return value_.l;
        case kFloat: return value_.f;
        case kDouble: return value_.d;
        // The low 32 bits are read as unsigned here, so a pointer with all of them set gives
        // 4294967295, where AsLong gives -1.
        case kPointer: return double(uint32_t(value_.p));
        case kString: return text_ ? std::strtod(text_, nullptr) : 0.0;
        // Wide text is rounded to float precision on the way, so "0.1" comes out slightly above
        // 0.1. Assign bypasses this reader when it stores wide text into a double.
        case kWString: return wide_ ? double(std::wcstof(wide_, nullptr)) : 0.0;
        default: return 0.0;
    }
}

void* Scalar::AsPointer() const {
    if (type_ == kPointer) return reinterpret_cast<void*>(value_.p);
    // The 32-bit value is widened with zeros, so a long of -1 sets just the low 32 bits of a
    // 64-bit pointer.
    return reinterpret_cast<void*>(uintptr_t(uint32_t(AsLong())));
}

// The text is built on the first call and kept in text_, which the scalar owns; the pointer holds
// until the value is next assigned. A string scalar returns its own value at the first line.
const char* Scalar::ToString() const {
    if (text_) return text_;
    char buf[kNumberBuffer] = "";
    switch (type_) {
        case kBool: std::snprintf(buf, sizeof buf, "%s", value_.b ? "true" : "false"); break;
        case kChar: buf[0] = char(value_.c); buf[1] = 0; break;
        case kShort: std::snprintf(buf, sizeof buf, "%hd", value_.s); break;
        case kLong: std::snprintf(buf, sizeof buf, "%d", value_.l); break;
        case kPointer: std::snprintf(buf, sizeof buf, "%d", int32_t(uint32_t(value_.p))); break;
        // Six decimals are always written, so 1.5 gives "1.500000". A number too long for the
        // buffer is cut by snprintf: 1e40 keeps its first 31 digits.
        case kFloat: std::snprintf(buf, sizeof buf, "%f", double(value_.f)); break;
        case kDouble: std::snprintf(buf, sizeof buf, "%lf", value_.d); break;
        case kWString:
            text_ = narrowWide(wide_ ? wide_ : L"");
            return text_;
        default: break;
    }
    text_ = copyText(buf);
    return text_;
}

const wchar_t* Scalar::ToWString() const {
    if (wide_) return wide_;
    if (type_ == kString) {
        wide_ = widenText(text_ ? text_ : "");
        return wide_;
    }
    // A char is a single character here, not a number, so it must not reach the formatting below.
    if (type_ == kChar) {
        wide_ = new wchar_t[2];
        wide_[0] = wchar_t(value_.c);  // the signed 8-bit value
        wide_[1] = 0;
        return wide_;
    }
    // Numbers and true/false are plain ASCII: format them narrow and widen byte by byte.
    char buf[kNumberBuffer] = "";
    switch (type_) {
        case kBool: std::snprintf(buf, sizeof buf, "%s", value_.b ? "true" : "false"); break;
        case kShort: std::snprintf(buf, sizeof buf, "%hd", value_.s); break;
        case kLong: std::snprintf(buf, sizeof buf, "%d", value_.l); break;
        case kPointer: std::snprintf(buf, sizeof buf, "%d", int32_t(uint32_t(value_.p))); break;
        case kFloat: std::snprintf(buf, sizeof buf, "%f", double(value_.f)); break;
        case kDouble: std::snprintf(buf, sizeof buf, "%lf", value_.d); break;
        default: break;
    }
    wide_ = widenText(buf);
    return wide_;
}

// ---- assignment ----

Scalar& Scalar::operator=(bool v) { Assign(*this, Scalar(v)); return *this; }
// Value assignment keeps the type the scalar already has and converts the value to it: a long
// assigned 2.9 stays a long and holds 2. Only an empty scalar takes the type of what it is given.
Scalar& Scalar::operator=(char v) { Assign(*this, Scalar(v)); return *this; }
Scalar& Scalar::operator=(short v) { Assign(*this, Scalar(v)); return *this; }
Scalar& Scalar::operator=(int v) { Assign(*this, Scalar(v)); return *this; }
Scalar& Scalar::operator=(long v) { Assign(*this, Scalar(v)); return *this; }
Scalar& Scalar::operator=(float v) { Assign(*this, Scalar(v)); return *this; }
Scalar& Scalar::operator=(double v) { Assign(*this, Scalar(v)); return *this; }
Scalar& Scalar::operator=(const void* p) { Assign(*this, Scalar(p)); return *this; }
// The text is copied before anything is dropped, so assigning the scalar's own text is safe.
Scalar& Scalar::operator=(const char* text) { Assign(*this, Scalar(text)); return *this; }
Scalar& Scalar::operator=(const wchar_t* text) {
    Assign(*this, Scalar(text));
    return *this;
}

// The copy comes before the drop because the text may lie in one of this scalar's own buffers.
// Dropping both also removes the wide form of the old text. The type is left to the caller, and
// the text must not be null.
void Scalar::SetText(const char* text) {
    char* copy = copyText(text);
    DropBuffers();
    text_ = copy;
}

void Scalar::SetWide(const wchar_t* text) {
    wchar_t* copy = copyWide(text);
    DropBuffers();
    wide_ = copy;
}

// The conversion table of value assignment, expressed through the readers of the natural-type
// scalar `src`: each target type takes the reader that gives exactly the table's conversion.
// An empty scalar first takes the natural type.
void Scalar::Assign(Scalar& dst, const Scalar& src) {
    // When both sides are empty the type stays empty and the switches below store nothing.
    if (dst.type_ == kEmpty) dst.type_ = src.type_;
    switch (dst.type_) {
        case kString: dst.SetText(src.ToString()); return;
        case kWString:
            if (src.type_ == kWString) dst.SetWide(src.wide_ ? src.wide_ : L"");
            else dst.SetWide(src.ToWString());
            return;
        default: break;
    }
    // The old text forms must go, or ToString would keep returning the previous value's text.
    // Since dst loses its buffers before src is read, the two must be different objects; the
    // operators pass a temporary.
    dst.DropBuffers();
    dst.value_ = {};
    switch (dst.type_) {
        case kBool: dst.value_.b = src.AsBool(); break;
        case kChar: dst.value_.c = static_cast<signed char>(src.AsChar()); break;
        case kShort: dst.value_.s = src.AsShort(); break;
        case kLong: dst.value_.l = src.AsLong(); break;
        case kFloat: dst.value_.f = src.AsFloat(); break;
        case kDouble:
            // Wide text is read as a decimal real in double precision here.
            if (src.type_ == kWString)
                dst.value_.d = src.wide_ ? std::wcstod(src.wide_, nullptr) : 0.0;
            else
                dst.value_.d = src.AsDouble();
            break;
        case kPointer:
            // Only pointer to pointer keeps all the bits; other sources pass through 32 bits.
            if (src.type_ == kPointer) dst.value_.p = src.value_.p;
            else dst.value_.p = uintptr_t(uint32_t(src.AsLong()));
            break;
        default: break;
    }
}

// Unlike value assignment, copying a scalar replaces the type as well. The one exception is a wide
// string given a narrow string: it stays wide and converts the text. The reverse does not hold, so
// a narrow string given a wide one becomes wide.
Scalar& Scalar::operator=(const Scalar& other) {
    if (this == &other) return *this;
    if (type_ == kWString && other.type_ == kString)
        return *this = static_cast<const char*>(other.text_ ? other.text_ : "");
    // A copy carries the value and the text forms the other holds, so a value read as text and
    // converted to its type keeps that text when it is stored and copied on.
    char* text = other.text_ ? copyText(other.text_) : nullptr;
    wchar_t* wide = other.wide_ ? copyWide(other.wide_) : nullptr;
    // Both copies are complete by now, so the old buffers can go.
    DropBuffers();
    type_ = other.type_;
    value_ = other.value_;
    text_ = text;
    wide_ = wide;
    return *this;
}

// Converts in place. Each case reads the value under the old type, clears the storage and writes
// the new form. Existing text forms are kept: the string "12abc" turned into a long holds 12, yet
// ToString still returns "12abc". A type outside the range changes nothing.
void Scalar::SetType(int32_t type) {
    if (type < kEmpty || type > kWString) return;
    switch (type) {
        case kBool: { bool v = AsBool(); value_ = {}; value_.b = v; break; }
        case kChar: { char v = AsChar(); value_ = {}; value_.c = static_cast<signed char>(v); break; }
        case kShort: { short v = AsShort(); value_ = {}; value_.s = v; break; }
        case kLong: { int32_t v = AsLong(); value_ = {}; value_.l = v; break; }
        case kPointer: {
            uintptr_t v = type_ == kPointer ? value_.p : uintptr_t(uint32_t(AsLong()));
            value_ = {};
            value_.p = v;
            break;
        }
        case kFloat: { float v = AsFloat(); value_ = {}; value_.f = v; break; }
        case kDouble: { double v = AsDouble(); value_ = {}; value_.d = v; break; }
        // The call is made for its effect: it fills text_, which is where a string scalar keeps
        // its value.
        case kString: ToString(); value_ = {}; break;
        case kWString: ToWString(); value_ = {}; break;
        default: break;
    }
    // This comes last because the readers above choose their conversion by the old type.
    type_ = type;
}

}  // namespace kaui
