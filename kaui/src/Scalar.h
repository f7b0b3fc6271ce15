// kaui::Scalar: the toolkit's variant value. One value of one of nine basic types, with
// conversions between all of them and cached text forms.
#pragma once

#include <cstdint>

namespace kaui {

class Scalar {
public:
    // Type tags.
    enum {
        kEmpty = 0,
        kBool = 1,
        kChar = 2,
        kShort = 3,
        kLong = 4,
        kFloat = 5,
        kDouble = 6,
        kPointer = 7,
        kString = 8,
        kWString = 9,
    };

    Scalar();
    Scalar(bool v);
    Scalar(char v);
    Scalar(signed char v);
    Scalar(unsigned char v);
    Scalar(short v);
    Scalar(unsigned short v);
    Scalar(int v);
    Scalar(long v);
    Scalar(unsigned int v);
    Scalar(unsigned long v);
    Scalar(float v);
    Scalar(double v);
    Scalar(const void* p);
    Scalar(const char* text);
    Scalar(const wchar_t* text);
    Scalar(const Scalar& other);
    ~Scalar();

    // The type tag, 0 to 9.
    int32_t Type() const { return type_; }

    // Readers: convert the value to the asked type; never change the scalar.
    bool AsBool() const;
    char AsChar() const;
    short AsShort() const;
    int32_t AsInt() const { return AsLong(); }
    int32_t AsLong() const;
    float AsFloat() const;
    double AsDouble() const;
    // The native address of a pointer scalar; other types give their value as an address.
    void* AsPointer() const;

    // The value as 8-bit text; the result stays valid until the scalar is next assigned,
    // converted or destroyed.
    const char* ToString() const;
    // The value as wide text; valid as long as ToString's result.
    const wchar_t* ToWString() const;

    // Value assignment keeps a non-empty scalar's type and converts the value into it; an
    // empty scalar takes the value's natural type.
    Scalar& operator=(bool v);
    Scalar& operator=(char v);
    Scalar& operator=(short v);
    Scalar& operator=(int v);
    Scalar& operator=(long v);
    Scalar& operator=(float v);
    Scalar& operator=(double v);
    Scalar& operator=(const void* p);
    Scalar& operator=(const char* text);
    Scalar& operator=(const wchar_t* text);
    // Copy assignment: takes the other's type and value (a wide-string scalar receives 8-bit
    // text widened and stays a wide string). Caches are not copied.
    Scalar& operator=(const Scalar& other);

    // Converts the value in place to `type`. Buffers are kept, so text the scalar held stays
    // its text form until the next assignment.
    void SetType(int32_t type);

private:
    void DropBuffers();
    void SetText(const char* text);
    void SetWide(const wchar_t* text);
    // Converts `src` (a scalar of the assigned value's natural type) into dst's type.
    static void Assign(Scalar& dst, const Scalar& src);

    int32_t type_;
    union {
        bool b;
        signed char c;
        int16_t s;
        int32_t l;
        float f;
        double d;
        uintptr_t p;
        unsigned char bytes[8];
    } value_;
    mutable char* text_;
    mutable wchar_t* wide_;
};

}  // namespace kaui
