// kaui::Message: a four-character code and any number of named, typed fields. Copies are deep.
#pragma once

#include <cstdint>

#include "kaui/src/Scalar.h"

namespace kaui {

// A four-character code with the first character in the most significant byte:
// FourCC("SHOW") == ('S' << 24 | 'H' << 16 | 'O' << 8 | 'W').
constexpr uint32_t FourCC(const char (&s)[5]) {
    return (uint32_t(uint8_t(s[0])) << 24) | (uint32_t(uint8_t(s[1])) << 16) |
           (uint32_t(uint8_t(s[2])) << 8) | uint32_t(uint8_t(s[3]));
}

// Field type codes.
constexpr uint32_t kBoolType = FourCC("Bool");
constexpr uint32_t kCharType = FourCC("Char");
constexpr uint32_t kShortType = FourCC("Shrt");
constexpr uint32_t kLongType = FourCC("Long");
constexpr uint32_t kFloatType = FourCC("Flot");
constexpr uint32_t kDoubleType = FourCC("Doub");
constexpr uint32_t kPointerType = FourCC("Ptr ");
constexpr uint32_t kStringType = FourCC("Str ");
constexpr uint32_t kWStringType = FourCC("WStr");
constexpr uint32_t kScalarType = FourCC("Sclr");
constexpr uint32_t kMessageType = FourCC("Msg ");
// Wildcard accepted by GetInfo; never stored.
constexpr uint32_t kAnyType = FourCC("Any ");

// Results of the field operations.
enum {
    kMsgOK = 0,
    kMsgNameNotFound = 1,
    kMsgBadType = 2,
    kMsgBadIndex = 3,
};

class Message {
public:
    Message();
    explicit Message(uint32_t what);
    Message(const Message& other);
    Message& operator=(const Message& other);
    ~Message();

    // True when there are no fields.
    bool IsEmpty() const;
    // Frees every field; `what` is unchanged.
    void MakeEmpty();

    // Stores a copy of the value behind the existing values of the name: 0, or 2 when the name
    // holds values of another type. 'Ptr ' stores the native pointer value.
    int32_t AddData(const char* name, uint32_t type, const void* data, int32_t size);
    int32_t AddBool(const char* name, bool v);
    int32_t AddChar(const char* name, char v);
    int32_t AddShort(const char* name, int16_t v);
    int32_t AddLong(const char* name, int32_t v);
    int32_t AddFloat(const char* name, float v);
    int32_t AddDouble(const char* name, double v);
    int32_t AddPointer(const char* name, const void* v);
    int32_t AddString(const char* name, const char* v);
    int32_t AddWString(const char* name, const wchar_t* v);
    int32_t AddScalar(const char* name, const Scalar& v);
    int32_t AddMessage(const char* name, const Message* v);

    // Points data and size at the index-th value of the name: 0, 1 missing, 3 index out of
    // range, 2 other type. For 'Sclr' and 'Msg ' data points at the Scalar or Message object.
    int32_t FindData(const char* name, uint32_t type, const void** data, int32_t* size,
                     int32_t index = 0) const;
    // Typed finders: the out value is written only when 0 is returned.
    int32_t FindBool(const char* name, bool* v, int32_t index = 0) const;
    int32_t FindChar(const char* name, char* v, int32_t index = 0) const;
    int32_t FindShort(const char* name, int16_t* v, int32_t index = 0) const;
    int32_t FindLong(const char* name, int32_t* v, int32_t index = 0) const;
    int32_t FindFloat(const char* name, float* v, int32_t index = 0) const;
    int32_t FindDouble(const char* name, double* v, int32_t index = 0) const;
    int32_t FindPointer(const char* name, void** v, int32_t index = 0) const;
    int32_t FindString(const char* name, const char** v, int32_t index = 0) const;
    int32_t FindWString(const char* name, const wchar_t** v, int32_t index = 0) const;
    int32_t FindScalar(const char* name, Scalar* v, int32_t index = 0) const;
    int32_t FindMessage(const char* name, Message* v, int32_t index = 0) const;

    // Replaces the index-th value of the name with a copy of the new one (results as FindData).
    int32_t ReplaceData(const char* name, uint32_t type, const void* data, int32_t size,
                        int32_t index = 0);
    int32_t ReplaceBool(const char* name, bool v, int32_t index = 0);
    int32_t ReplaceChar(const char* name, char v, int32_t index = 0);
    int32_t ReplaceShort(const char* name, int16_t v, int32_t index = 0);
    int32_t ReplaceLong(const char* name, int32_t v, int32_t index = 0);
    int32_t ReplaceFloat(const char* name, float v, int32_t index = 0);
    int32_t ReplaceDouble(const char* name, double v, int32_t index = 0);
    int32_t ReplacePointer(const char* name, const void* v, int32_t index = 0);
    int32_t ReplaceString(const char* name, const char* v, int32_t index = 0);
    int32_t ReplaceWString(const char* name, const wchar_t* v, int32_t index = 0);
    int32_t ReplaceScalar(const char* name, const Scalar& v, int32_t index = 0);
    int32_t ReplaceMessage(const char* name, const Message* v, int32_t index = 0);

    // Replaces the first value of the name with a copy of the data, or adds it when the name is
    // missing: 0; 2 when the name holds values of another type (nothing changes) or the arguments
    // describe no value; 1 without a name.
    int32_t SetData(const char* name, uint32_t type, const void* data, int32_t size);
    // Replace the first value of the name, or add it when the name is missing. Setting a name
    // that holds another type changes nothing and still returns 0.
    int32_t SetBool(const char* name, bool v);
    int32_t SetChar(const char* name, char v);
    int32_t SetShort(const char* name, int16_t v);
    int32_t SetLong(const char* name, int32_t v);
    int32_t SetFloat(const char* name, float v);
    int32_t SetDouble(const char* name, double v);
    int32_t SetPointer(const char* name, const void* v);
    int32_t SetString(const char* name, const char* v);
    int32_t SetWString(const char* name, const wchar_t* v);
    int32_t SetScalar(const char* name, const Scalar& v);
    int32_t SetMessage(const char* name, const Message* v);

    // Frees every value of the name (0; 1 when missing).
    int32_t RemoveName(const char* name);
    // Frees the index-th value of the name (0; 1 missing; 3 out of range).
    int32_t RemoveData(const char* name, int32_t index = 0);

    // The index-th name (in name order) whose values have the type ('Any ' for any): its name,
    // type code and value count. 1 when the message has no field map, 3 when there is no such
    // name. The outputs are cleared first.
    int32_t GetInfo(uint32_t type, int32_t index, const char** name, uint32_t* typeFound,
                    int32_t* count) const;
    // The type code and value count of a name; 1 when missing.
    int32_t GetInfo(const char* name, uint32_t* type, int32_t* count) const;

    // Writes the message to standard output (debugging).
    void PrintToStream() const;

    // The message code; public, read and set directly.
    uint32_t what;

    class MessageImp;

private:
    MessageImp* imp_;
};

}  // namespace kaui
