// kaui::Message: the field map and its typed operations.
#include "kaui/src/Message.h"

#include <bit>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <cwchar>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace kaui {

namespace {

// Zero bytes kept after every plain value, so a stored text is always terminated and a typed
// finder never reads past the value's storage even when AddData was given too few bytes.
constexpr size_t kPadding = 8;
// Plain values of up to this many bytes (every number, short texts) are kept in the field itself.
constexpr int32_t kInline = 8;

struct MessageData {
    uint32_t type = 0;
    int32_t size = 0;
    alignas(8) unsigned char small[kInline + kPadding] = {};  // plain values of up to kInline bytes
    std::vector<unsigned char> bytes;   // longer plain values
    std::unique_ptr<Message> message;   // 'Msg '
    std::unique_ptr<Scalar> scalar;     // 'Sclr'

    const void* data() const {
        if (message) return message.get();
        if (scalar) return scalar.get();
        return size <= kInline ? small : bytes.data();
    }
};

// Makes the stored copy of a value; false when the arguments cannot describe one.
bool makeData(MessageData& out, uint32_t type, const void* data, int32_t size) {
    out.type = type;
    if (type == kMessageType) {
        if (!data) return false;
        out.message = std::make_unique<Message>(*static_cast<const Message*>(data));
        out.size = int32_t(sizeof(Message));
        return true;
    }
    if (type == kScalarType) {
        if (!data) return false;
        out.scalar = std::make_unique<Scalar>();
        *out.scalar = *static_cast<const Scalar*>(data);
        out.size = int32_t(sizeof(Scalar));
        return true;
    }
    if (size < 0 || (size > 0 && !data)) return false;
    if (size <= kInline) {
        std::memset(out.small, 0, sizeof out.small);
        if (size > 0) std::memcpy(out.small, data, size_t(size));
    } else {
        out.bytes.assign(size_t(size) + kPadding, 0);
        std::memcpy(out.bytes.data(), data, size_t(size));
    }
    out.size = size;
    return true;
}

}  // namespace

namespace {

// Orders names as std::string orders them (bytes as unsigned, then length), and takes a name given
// as a view, so a lookup neither copies the name into a string nor measures it per comparison.
// Names compare eight bytes at a time: the settings' names share long prefixes ("app.", "chat.").
struct NameLess {
    using is_transparent = void;
    bool operator()(std::string_view a, std::string_view b) const {
        const size_t n = a.size() < b.size() ? a.size() : b.size();
        size_t i = 0;
        if constexpr (std::endian::native == std::endian::little) {
            for (; i + 8 <= n; i += 8) {
                uint64_t x, y;
                std::memcpy(&x, a.data() + i, 8);
                std::memcpy(&y, b.data() + i, 8);
                // Read most significant first, the first differing byte decides, as unsigned.
                if (x != y) return __builtin_bswap64(x) < __builtin_bswap64(y);
            }
        }
        for (; i < n; ++i) {
            const unsigned char x = static_cast<unsigned char>(a[i]), y = static_cast<unsigned char>(b[i]);
            if (x != y) return x < y;
        }
        return a.size() < b.size();
    }
};

}  // namespace

class Message::MessageImp {
public:
    typedef std::multimap<std::string, MessageData, NameLess> Map;
    Map fields;
};

namespace {

// The first field of the name, found in one descent of the tree (the end when there is none).
template <typename MapT>
auto firstOf(MapT& fields, std::string_view name) {
    auto it = fields.lower_bound(name);
    if (it != fields.end() && std::string_view(it->first) != name) it = fields.end();
    return it;
}

// Replaces the first value of the name, or adds the value when the name is missing, in one
// descent: 0; 2 when the name holds another type (nothing changes) or the value cannot be made;
// 1 without a name. *held tells whether the name held values before.
int32_t storeFirst(Message::MessageImp*& imp, const char* name, uint32_t type, const void* data,
                   int32_t size, bool* held) {
    *held = false;
    if (!name) return kMsgNameNotFound;
    const std::string_view key(name);
    MessageData value;
    if (!imp) {
        if (!makeData(value, type, data, size)) return kMsgBadType;
        imp = new Message::MessageImp;
        imp->fields.emplace(std::string(key), std::move(value));
        return kMsgOK;
    }
    auto& fields = imp->fields;
    const auto it = fields.lower_bound(key);
    if (it != fields.end() && std::string_view(it->first) == key) {
        *held = true;
        if (it->second.type != type) return kMsgBadType;
        // Made before the old value goes, so setting a value to (a part of) itself is safe.
        if (!makeData(value, type, data, size)) return kMsgBadType;
        it->second = std::move(value);
        return kMsgOK;
    }
    if (!makeData(value, type, data, size)) return kMsgBadType;
    fields.emplace_hint(it, std::string(key), std::move(value));  // where the name belongs
    return kMsgOK;
}

}  // namespace

Message::Message() : what(0), imp_(nullptr) {}
Message::Message(uint32_t w) : what(w), imp_(nullptr) {}
Message::Message(const Message& other) : what(0), imp_(nullptr) { *this = other; }

Message& Message::operator=(const Message& other) {
    if (this == &other) return *this;
    MakeEmpty();
    what = other.what;
    if (other.imp_) {
        imp_ = new MessageImp;
        for (const auto& [name, value] : other.imp_->fields) {
            MessageData copy;
            makeData(copy, value.type, value.data(), value.size);
            imp_->fields.emplace_hint(imp_->fields.end(), name, std::move(copy));
        }
    }
    return *this;
}

Message::~Message() { MakeEmpty(); }

bool Message::IsEmpty() const { return !imp_ || imp_->fields.empty(); }

void Message::MakeEmpty() {
    delete imp_;
    imp_ = nullptr;
}

// ---- adding ----

int32_t Message::AddData(const char* name, uint32_t type, const void* data, int32_t size) {
    if (!name) return kMsgNameNotFound;
    const std::string_view key(name);
    MessageData value;
    if (!imp_) {
        if (!makeData(value, type, data, size)) return kMsgBadType;
        imp_ = new MessageImp;
        imp_->fields.emplace(std::string(key), std::move(value));
        return kMsgOK;
    }
    auto& fields = imp_->fields;
    auto it = fields.lower_bound(key);
    if (it != fields.end() && std::string_view(it->first) == key && it->second.type != type) return kMsgBadType;
    if (!makeData(value, type, data, size)) return kMsgBadType;
    // After the name's existing values: the hint is the first field past them.
    while (it != fields.end() && std::string_view(it->first) == key) ++it;
    fields.emplace_hint(it, std::string(key), std::move(value));
    return kMsgOK;
}

int32_t Message::AddBool(const char* n, bool v) {
    unsigned char b = v ? 1 : 0;
    return AddData(n, kBoolType, &b, 1);
}
int32_t Message::AddChar(const char* n, char v) { return AddData(n, kCharType, &v, 1); }
int32_t Message::AddShort(const char* n, int16_t v) { return AddData(n, kShortType, &v, 2); }
int32_t Message::AddLong(const char* n, int32_t v) { return AddData(n, kLongType, &v, 4); }
int32_t Message::AddFloat(const char* n, float v) { return AddData(n, kFloatType, &v, 4); }
int32_t Message::AddDouble(const char* n, double v) { return AddData(n, kDoubleType, &v, 8); }
int32_t Message::AddPointer(const char* n, const void* v) {
    return AddData(n, kPointerType, &v, int32_t(sizeof v));
}
int32_t Message::AddString(const char* n, const char* v) {
    if (!v) v = "";
    return AddData(n, kStringType, v, int32_t(std::strlen(v) + 1));
}
int32_t Message::AddWString(const char* n, const wchar_t* v) {
    if (!v) v = L"";
    return AddData(n, kWStringType, v, int32_t((std::wcslen(v) + 1) * sizeof(wchar_t)));
}
int32_t Message::AddScalar(const char* n, const Scalar& v) {
    return AddData(n, kScalarType, &v, int32_t(sizeof(Scalar)));
}
int32_t Message::AddMessage(const char* n, const Message* v) {
    return AddData(n, kMessageType, v, int32_t(sizeof(Message)));
}

// ---- finding ----

namespace {

// Locates the index-th value of the name: 0 with `out` set, or 1 / 3 / 2.
// The index-th field of the name, of any type.
template <typename MapT, typename IterT>
int32_t locateAny(MapT* fields, const char* name, int32_t index, IterT* out) {
    if (!fields || !name) return kMsgNameNotFound;
    const std::string_view key(name);
    auto it = firstOf(*fields, key);
    if (it == fields->end()) return kMsgNameNotFound;
    if (index < 0) return kMsgBadIndex;
    for (int32_t i = 0; i < index; ++i) {
        ++it;
        if (it == fields->end() || std::string_view(it->first) != key) return kMsgBadIndex;
    }
    *out = it;
    return kMsgOK;
}

// The index-th field of the name, which must be of the type.
template <typename MapT, typename IterT>
int32_t locate(MapT* fields, const char* name, uint32_t type, int32_t index, IterT* out) {
    IterT it;
    const int32_t r = locateAny(fields, name, index, &it);
    if (r != kMsgOK) return r;
    if (it->second.type != type) return kMsgBadType;
    *out = it;
    return kMsgOK;
}

}  // namespace

int32_t Message::FindData(const char* name, uint32_t type, const void** data, int32_t* size,
                          int32_t index) const {
    if (size) *size = 0;
    MessageImp::Map::const_iterator it;
    int32_t r = locate(imp_ ? &imp_->fields : nullptr, name, type, index, &it);
    if (r != kMsgOK) return r;
    if (data) *data = it->second.data();
    if (size) *size = it->second.size;
    return kMsgOK;
}

// Copies a plain value of type T out of the stored bytes (padding makes the read safe).
template <typename T>
static int32_t findPlain(const Message& m, const char* name, uint32_t type, T* v, int32_t index) {
    const void* data = nullptr;
    int32_t size = 0;
    int32_t r = m.FindData(name, type, &data, &size, index);
    if (r == kMsgOK && v) std::memcpy(v, data, sizeof(T));
    return r;
}

int32_t Message::FindBool(const char* n, bool* v, int32_t i) const {
    unsigned char b = 0;
    int32_t r = findPlain(*this, n, kBoolType, &b, i);
    if (r == kMsgOK && v) *v = b != 0;
    return r;
}
int32_t Message::FindChar(const char* n, char* v, int32_t i) const {
    return findPlain(*this, n, kCharType, v, i);
}
int32_t Message::FindShort(const char* n, int16_t* v, int32_t i) const {
    return findPlain(*this, n, kShortType, v, i);
}
int32_t Message::FindLong(const char* n, int32_t* v, int32_t i) const {
    return findPlain(*this, n, kLongType, v, i);
}
int32_t Message::FindFloat(const char* n, float* v, int32_t i) const {
    return findPlain(*this, n, kFloatType, v, i);
}
int32_t Message::FindDouble(const char* n, double* v, int32_t i) const {
    return findPlain(*this, n, kDoubleType, v, i);
}
int32_t Message::FindPointer(const char* n, void** v, int32_t i) const {
    return findPlain(*this, n, kPointerType, v, i);
}
int32_t Message::FindString(const char* n, const char** v, int32_t i) const {
    const void* data = nullptr;
    int32_t r = FindData(n, kStringType, &data, nullptr, i);
    if (r == kMsgOK && v) *v = static_cast<const char*>(data);
    return r;
}
int32_t Message::FindWString(const char* n, const wchar_t** v, int32_t i) const {
    const void* data = nullptr;
    int32_t r = FindData(n, kWStringType, &data, nullptr, i);
    if (r == kMsgOK && v) *v = static_cast<const wchar_t*>(data);
    return r;
}
int32_t Message::FindScalar(const char* n, Scalar* v, int32_t i) const {
    const void* data = nullptr;
    int32_t r = FindData(n, kScalarType, &data, nullptr, i);
    if (r == kMsgOK && v) *v = *static_cast<const Scalar*>(data);
    return r;
}
int32_t Message::FindMessage(const char* n, Message* v, int32_t i) const {
    const void* data = nullptr;
    int32_t r = FindData(n, kMessageType, &data, nullptr, i);
    if (r == kMsgOK && v) *v = *static_cast<const Message*>(data);
    return r;
}

// ---- replacing ----

int32_t Message::ReplaceData(const char* name, uint32_t type, const void* data, int32_t size,
                             int32_t index) {
    MessageImp::Map::iterator it;
    int32_t r = locate(imp_ ? &imp_->fields : nullptr, name, type, index, &it);
    if (r != kMsgOK) return r;
    MessageData value;
    // Made before the old value goes, so replacing a value with (a part of) itself is safe.
    if (!makeData(value, type, data, size)) return kMsgBadType;
    it->second = std::move(value);
    return kMsgOK;
}

int32_t Message::ReplaceBool(const char* n, bool v, int32_t i) {
    unsigned char b = v ? 1 : 0;
    return ReplaceData(n, kBoolType, &b, 1, i);
}
int32_t Message::ReplaceChar(const char* n, char v, int32_t i) {
    return ReplaceData(n, kCharType, &v, 1, i);
}
int32_t Message::ReplaceShort(const char* n, int16_t v, int32_t i) {
    return ReplaceData(n, kShortType, &v, 2, i);
}
int32_t Message::ReplaceLong(const char* n, int32_t v, int32_t i) {
    return ReplaceData(n, kLongType, &v, 4, i);
}
int32_t Message::ReplaceFloat(const char* n, float v, int32_t i) {
    return ReplaceData(n, kFloatType, &v, 4, i);
}
int32_t Message::ReplaceDouble(const char* n, double v, int32_t i) {
    return ReplaceData(n, kDoubleType, &v, 8, i);
}
int32_t Message::ReplacePointer(const char* n, const void* v, int32_t i) {
    return ReplaceData(n, kPointerType, &v, int32_t(sizeof v), i);
}
int32_t Message::ReplaceString(const char* n, const char* v, int32_t i) {
    if (!v) v = "";
    return ReplaceData(n, kStringType, v, int32_t(std::strlen(v) + 1), i);
}
int32_t Message::ReplaceWString(const char* n, const wchar_t* v, int32_t i) {
    if (!v) v = L"";
    return ReplaceData(n, kWStringType, v, int32_t((std::wcslen(v) + 1) * sizeof(wchar_t)), i);
}
int32_t Message::ReplaceScalar(const char* n, const Scalar& v, int32_t i) {
    return ReplaceData(n, kScalarType, &v, int32_t(sizeof(Scalar)), i);
}
int32_t Message::ReplaceMessage(const char* n, const Message* v, int32_t i) {
    return ReplaceData(n, kMessageType, v, int32_t(sizeof(Message)), i);
}

// ---- setting: replace the first value, add when the name is missing ----

int32_t Message::SetData(const char* name, uint32_t type, const void* data, int32_t size) {
    bool held = false;
    return storeFirst(imp_, name, type, data, size, &held);
}

// A name that holds values (of any type) answers 0 whatever the value; a missing one answers as
// AddData does.
#define KAUI_SET(Name, Type, TypeCode, Data, Size)                        \
    int32_t Message::Set##Name(const char* n, Type v) {                  \
        bool held = false;                                                \
        const int32_t r = storeFirst(imp_, n, TypeCode, Data, Size, &held); \
        return held ? kMsgOK : r;                                         \
    }
int32_t Message::SetBool(const char* n, bool v) {
    const unsigned char b = v ? 1 : 0;
    bool held = false;
    const int32_t r = storeFirst(imp_, n, kBoolType, &b, 1, &held);
    return held ? kMsgOK : r;
}
KAUI_SET(Char, char, kCharType, &v, 1)
KAUI_SET(Short, int16_t, kShortType, &v, 2)
KAUI_SET(Long, int32_t, kLongType, &v, 4)
KAUI_SET(Float, float, kFloatType, &v, 4)
KAUI_SET(Double, double, kDoubleType, &v, 8)
KAUI_SET(Pointer, const void*, kPointerType, &v, int32_t(sizeof v))
KAUI_SET(String, const char*, kStringType, v ? v : "", int32_t(std::strlen(v ? v : "") + 1))
KAUI_SET(WString, const wchar_t*, kWStringType, v ? v : L"",
         int32_t((std::wcslen(v ? v : L"") + 1) * sizeof(wchar_t)))
KAUI_SET(Scalar, const Scalar&, kScalarType, &v, int32_t(sizeof(Scalar)))
KAUI_SET(Message, const Message*, kMessageType, v, int32_t(sizeof(Message)))
#undef KAUI_SET

// ---- removing ----

int32_t Message::RemoveName(const char* name) {
    if (!imp_ || !name) return kMsgNameNotFound;
    const std::string_view key(name);
    auto& fields = imp_->fields;
    const auto first = firstOf(fields, key);
    if (first == fields.end()) return kMsgNameNotFound;
    auto last = first;
    while (last != fields.end() && std::string_view(last->first) == key) ++last;
    fields.erase(first, last);
    return kMsgOK;
}

int32_t Message::RemoveData(const char* name, int32_t index) {
    MessageImp::Map::iterator it;
    const int32_t r = locateAny(imp_ ? &imp_->fields : nullptr, name, index, &it);
    if (r != kMsgOK) return r;
    imp_->fields.erase(it);
    return kMsgOK;
}

// ---- enumerating ----

int32_t Message::GetInfo(uint32_t type, int32_t index, const char** name, uint32_t* typeFound,
                         int32_t* count) const {
    if (name) *name = nullptr;
    if (typeFound) *typeFound = 0;
    if (count) *count = 0;
    if (!imp_) return kMsgNameNotFound;
    if (index < 0) return kMsgBadIndex;
    const auto& fields = imp_->fields;
    int32_t seen = 0;
    for (auto it = fields.begin(); it != fields.end();) {
        auto next = fields.upper_bound(it->first);
        if (type == kAnyType || it->second.type == type) {
            if (seen == index) {
                if (name) *name = it->first.c_str();
                if (typeFound) *typeFound = it->second.type;
                if (count) *count = int32_t(std::distance(it, next));
                return kMsgOK;
            }
            ++seen;
        }
        it = next;
    }
    return kMsgBadIndex;
}

int32_t Message::GetInfo(const char* name, uint32_t* type, int32_t* count) const {
    if (type) *type = 0;
    if (count) *count = 0;
    if (!imp_ || !name) return kMsgNameNotFound;
    const std::string_view key(name);
    const auto& fields = imp_->fields;
    const auto first = firstOf(fields, key);
    if (first == fields.end()) return kMsgNameNotFound;
    if (type) *type = first->second.type;
    if (count) {
        int32_t n = 0;
        for (auto it = first; it != fields.end() && std::string_view(it->first) == key; ++it) ++n;
        *count = n;
    }
    return kMsgOK;
}

// ---- debugging ----

// A plain value of type T read from stored bytes of any alignment.
template <typename T>
static T loadValue(const void* data) {
    T v;
    std::memcpy(&v, data, sizeof v);
    return v;
}

void Message::PrintToStream() const {
    static int depth = 0;
    ++depth;
    auto tabs = [] {
        for (int i = 0; i < depth; ++i) std::fputc('\t', stdout);
    };
    tabs();
    std::printf("what: %d\n", int32_t(what));
    const char* name = nullptr;
    uint32_t type = 0;
    int32_t count = 0;
    for (int32_t i = 0; GetInfo(kAnyType, i, &name, &type, &count) == kMsgOK; ++i) {
        for (int32_t j = 0; j < count; ++j) {
            const void* data = nullptr;
            int32_t size = 0;
            FindData(name, type, &data, &size, j);
            tabs();
            std::printf("\"%s\": ", name);
            const unsigned char* bytes = static_cast<const unsigned char*>(data);
            if (type == kBoolType) {
                std::printf("%s\n", bytes[0] ? "true" : "false");
            } else if (type == kCharType) {
                std::printf("%c\n", char(bytes[0]));
            } else if (type == kShortType) {
                std::printf("%hd\n", loadValue<int16_t>(bytes));
            } else if (type == kLongType) {
                std::printf("%d\n", loadValue<int32_t>(bytes));
            } else if (type == kFloatType) {
                std::printf("%f\n", double(loadValue<float>(bytes)));
            } else if (type == kDoubleType) {
                std::printf("%f\n", loadValue<double>(bytes));
            } else if (type == kPointerType) {
                std::printf("0x%lx\n", static_cast<unsigned long>(loadValue<uintptr_t>(bytes)));
            } else if (type == kStringType) {
                std::printf("\"%s\"\n", reinterpret_cast<const char*>(bytes));
            } else if (type == kMessageType) {
                Message nested(*static_cast<const Message*>(data));
                nested.PrintToStream();
            } else {
                for (int32_t k = 0; k < size; ++k) std::printf("0x%x ", bytes[k]);
                std::printf("\n");
            }
        }
    }
    --depth;
}

}  // namespace kaui
