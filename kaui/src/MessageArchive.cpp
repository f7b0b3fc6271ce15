// The message XML archive: writes a kaui::Message tree as XML and reads it back, through a
// kaui::FileOps table. The libxml2 input and output go through per-call I/O buffers, so the
// process-wide libxml2 callbacks (owned by the game's file interface) are never touched.
#include "kaui/src/MessageArchive.h"

#include <libxml/parser.h>
#include <libxml/tree.h>
#include <libxml/xmlIO.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "base/utf8.h"

namespace kaui {

namespace {

// ---- type names ----

struct TypeName {
    const char* name;
    int32_t scalarType;
    uint32_t fieldType;
};
const TypeName kTypeNames[] = {
    {"bool", Scalar::kBool, kBoolType},       {"char", Scalar::kChar, kCharType},
    {"short", Scalar::kShort, kShortType},    {"long", Scalar::kLong, kLongType},
    {"float", Scalar::kFloat, kFloatType},    {"double", Scalar::kDouble, kDoubleType},
    {"pointer", Scalar::kPointer, kPointerType}, {"string", Scalar::kString, kStringType},
};

const char* nameOfScalarType(int32_t t) {
    for (const TypeName& n : kTypeNames)
        if (n.scalarType == t) return n.name;
    return nullptr;
}
const char* nameOfFieldType(uint32_t t) {
    for (const TypeName& n : kTypeNames)
        if (n.fieldType == t) return n.name;
    return nullptr;
}
const TypeName* findTypeName(const char* name) {
    for (const TypeName& n : kTypeNames)
        if (std::strcmp(n.name, name) == 0) return &n;
    return nullptr;
}

// ---- text that always parses again ----

// Whether XML 1.0 can hold the character at all (even as a character reference).
bool isXmlChar(uint32_t cp) {
    if (cp < 0x20) return cp == 0x9 || cp == 0xA || cp == 0xD;
    return cp != 0xFFFE && cp != 0xFFFF;
}

// The text as valid UTF-8 of XML characters: valid characters stay as they are, a byte that
// starts no valid sequence becomes the character of the same value (U+0080..U+00FF), and
// characters that XML cannot hold become U+FFFD. Valid UTF-8 text is unchanged.
std::string xmlSafeText(const char* text) {
    std::string out;
    const unsigned char* s = reinterpret_cast<const unsigned char*>(text);
    while (*s) {
        uint32_t cp = 0;
        int len = utf8Decode(s, &cp);
        if (len == 0) {
            utf8Append(out, *s);
            ++s;
            continue;
        }
        if (isXmlChar(cp)) out.append(reinterpret_cast<const char*>(s), size_t(len));
        else utf8Append(out, 0xFFFD);
        s += len;
    }
    return out;
}

// Control bytes that XML cannot hold are written as characters of a private-use block.
constexpr uint32_t kControlBase = 0xE000;

// A one-byte character value as text: printable ASCII and tab/line ends as the byte itself,
// bytes 0x80..0xFF as the character of the same value, other control bytes as U+E001..U+E01F.
std::string xmlCharText(char c) {
    unsigned char b = static_cast<unsigned char>(c);
    std::string out;
    if (b == 0) return out;
    if (b >= 0x80) utf8Append(out, b);
    else if (!isXmlChar(b)) utf8Append(out, kControlBase + b);
    else out += c;
    return out;
}

// The byte that xmlCharText wrote: the inverse mapping for its two forms, else the first byte.
char readCharText(const char* text) {
    uint32_t cp = 0;
    int len = utf8Decode(reinterpret_cast<const unsigned char*>(text), &cp);
    if (len == 2 && cp >= 0x80 && cp <= 0xFF) return char(cp);
    if (len == 3 && cp > kControlBase && cp < kControlBase + 0x20) return char(cp - kControlBase);
    return text[0];
}

// ---- writing ----

void setProp(xmlNodePtr node, const char* name, const std::string& value) {
    xmlNewProp(node, BAD_CAST name, BAD_CAST value.c_str());
}

void setIntProp(xmlNodePtr node, const char* name, int32_t v) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "%d", v);
    xmlNewProp(node, BAD_CAST name, BAD_CAST buf);
}

// A plain value of type T read from stored bytes of any alignment.
template <typename T>
T loadValue(const void* data) {
    T v;
    std::memcpy(&v, data, sizeof v);
    return v;
}

// The value text of a plain field, or false for a type without a type name.
bool plainValueText(uint32_t type, const void* data, std::string& out) {
    // Large enough for any double in "%lf", so no number is ever cut.
    char buf[512];
    buf[0] = 0;
    if (type == kBoolType) {
        out = *static_cast<const unsigned char*>(data) ? "true" : "false";
        return true;
    }
    if (type == kCharType) {
        out = xmlCharText(*static_cast<const char*>(data));
        return true;
    }
    if (type == kShortType) {
        std::snprintf(buf, sizeof buf, "%hd", loadValue<int16_t>(data));
    } else if (type == kLongType) {
        std::snprintf(buf, sizeof buf, "%d", loadValue<int32_t>(data));
    } else if (type == kFloatType) {
        std::snprintf(buf, sizeof buf, "%f", double(loadValue<float>(data)));
    } else if (type == kDoubleType) {
        std::snprintf(buf, sizeof buf, "%lf", loadValue<double>(data));
    } else if (type == kPointerType) {
        std::snprintf(buf, sizeof buf, "%d", int32_t(uint32_t(loadValue<uintptr_t>(data))));
    } else if (type == kStringType) {
        out = xmlSafeText(static_cast<const char*>(data));
        return true;
    } else {
        return false;
    }
    out = buf;
    return true;
}

void WriteMessageElement(const Message& message, xmlNodePtr element) {
    setIntProp(element, "what", int32_t(message.what));
    const char* name = nullptr;
    uint32_t type = 0;
    int32_t count = 0;
    for (int32_t i = 0; message.GetInfo(kAnyType, i, &name, &type, &count) == kMsgOK; ++i) {
        std::string safeName = xmlSafeText(name);
        for (int32_t j = 0; j < count; ++j) {
            const void* data = nullptr;
            if (message.FindData(name, type, &data, nullptr, j) != kMsgOK) continue;
            if (type == kMessageType) {
                xmlNodePtr child = xmlNewChild(element, nullptr, BAD_CAST "message", nullptr);
                setProp(child, "name", safeName);
                WriteMessageElement(*static_cast<const Message*>(data), child);
            } else if (type == kScalarType) {
                const Scalar& s = *static_cast<const Scalar*>(data);
                const char* typeName = nameOfScalarType(s.Type());
                if (!typeName) continue;  // empty and wide-string scalars
                const char* text = s.ToString();
                std::string value = s.Type() == Scalar::kChar && std::strlen(text) <= 1
                                        ? xmlCharText(text[0])
                                        : xmlSafeText(text);
                xmlNodePtr child = xmlNewChild(element, nullptr, BAD_CAST "scalar", nullptr);
                setProp(child, "name", safeName);
                setProp(child, "type", typeName);
                setProp(child, "value", value);
            } else {
                const char* typeName = nameOfFieldType(type);
                std::string value;
                if (!typeName || !plainValueText(type, data, value)) continue;
                xmlNodePtr child = xmlNewChild(element, nullptr, BAD_CAST "value", nullptr);
                setProp(child, "name", safeName);
                setProp(child, "type", typeName);
                setProp(child, "value", value);
            }
        }
    }
}

struct IoContext {
    const FileOps* ops;
    FileHandle handle;
    bool failed;
    bool closed;
};

int ioWrite(void* ctx, const char* buffer, int len) {
    IoContext* io = static_cast<IoContext*>(ctx);
    if (len <= 0) return 0;
    if (io->ops->write(io->handle, buffer, len) != len) {
        io->failed = true;
        return -1;
    }
    return len;
}

int ioRead(void* ctx, char* buffer, int len) {
    IoContext* io = static_cast<IoContext*>(ctx);
    if (len <= 0) return 0;
    int32_t n = io->ops->read(io->handle, buffer, len);
    if (n < 0 || n > len) {
        io->failed = true;
        return -1;
    }
    return n;
}

int ioClose(void* ctx) {
    IoContext* io = static_cast<IoContext*>(ctx);
    if (io->closed) return 0;
    io->closed = true;
    if (io->ops->close(io->handle) < 0) io->failed = true;
    return 0;
}

bool tableUsable(const FileOps* ops, bool forWriting) {
    if (!ops || !ops->close) return false;
    return forWriting ? ops->openWrite && ops->write : ops->openRead && ops->read;
}

// ---- reading ----

// The attribute's value, or an empty string with `present` false.
std::string getProp(xmlNodePtr node, const char* name, bool* present) {
    xmlChar* v = xmlGetProp(node, BAD_CAST name);
    *present = v != nullptr;
    std::string out = v ? reinterpret_cast<const char*>(v) : "";
    xmlFree(v);
    return out;
}

// A decimal integer, cut to 32 bits; 0 when the text holds none.
int32_t parseInt(const std::string& text) {
    return int32_t(uint32_t(uint64_t(std::strtoll(text.c_str(), nullptr, 10))));
}

void ReadMessageElement(Message& message, xmlNodePtr element) {
    while (element && element->type != XML_ELEMENT_NODE) element = element->next;
    if (!element) return;
    bool has = false;
    std::string what = getProp(element, "what", &has);
    if (has) message.what = uint32_t(parseInt(what));

    for (xmlNodePtr child = element->children; child; child = child->next) {
        if (child->type != XML_ELEMENT_NODE) continue;
        const char* tag = reinterpret_cast<const char*>(child->name);
        bool hasName = false, hasType = false, hasValue = false;
        std::string name = getProp(child, "name", &hasName);
        if (std::strcmp(tag, "message") == 0) {
            if (!hasName) continue;
            Message nested;
            ReadMessageElement(nested, child);
            message.AddMessage(name.c_str(), &nested);
            continue;
        }
        bool isScalar = std::strcmp(tag, "scalar") == 0;
        if (!isScalar && std::strcmp(tag, "value") != 0) continue;
        std::string type = getProp(child, "type", &hasType);
        std::string value = getProp(child, "value", &hasValue);
        if (!hasName || !hasType || !hasValue) continue;
        const TypeName* tn = findTypeName(type.c_str());

        if (isScalar) {
            if (tn && tn->scalarType == Scalar::kChar) {
                char c[2] = {readCharText(value.c_str()), 0};
                value = c;
            }
            Scalar s(value.c_str());
            // Converted to its declared type, it keeps the file's text as its text form.
            if (tn && tn->scalarType >= Scalar::kBool && tn->scalarType <= Scalar::kPointer)
                s.SetType(tn->scalarType);
            message.AddScalar(name.c_str(), s);
            continue;
        }
        if (!tn) continue;
        const char* n = name.c_str();
        switch (tn->scalarType) {
            case Scalar::kBool: message.AddBool(n, value == "true"); break;
            case Scalar::kChar: message.AddChar(n, readCharText(value.c_str())); break;
            case Scalar::kShort: message.AddShort(n, int16_t(parseInt(value))); break;
            case Scalar::kLong: message.AddLong(n, parseInt(value)); break;
            case Scalar::kPointer: {
                const void* p = reinterpret_cast<const void*>(intptr_t(parseInt(value)));
                message.AddPointer(n, p);
                break;
            }
            case Scalar::kFloat: message.AddFloat(n, float(std::strtod(value.c_str(), nullptr))); break;
            case Scalar::kDouble: message.AddDouble(n, std::strtod(value.c_str(), nullptr)); break;
            case Scalar::kString: message.AddString(n, value.c_str()); break;
            default: break;
        }
    }
}

}  // namespace

bool WriteMessageXML(const FileAccessor& files, const Message& message, const char* path) {
    if (!path || !tableUsable(files.ops, true)) return false;
    xmlDocPtr doc = xmlNewDoc(BAD_CAST "1.0");
    if (!doc) return false;
    xmlNodePtr root = xmlNewNode(nullptr, BAD_CAST "message");
    xmlDocSetRootElement(doc, root);
    WriteMessageElement(message, root);

    IoContext io{files.ops, files.ops->openWrite(path), false, false};
    bool ok = false;
    if (FileHandleFailed(io.handle)) {
        std::printf("[WriteMessageXML] cannot open %s for writing\n", path);
    } else {
        xmlOutputBufferPtr out = xmlOutputBufferCreateIO(ioWrite, ioClose, &io, nullptr);
        if (!out) {
            ioClose(&io);
        } else {
            // Saves, then closes the buffer (and with it the file).
            ok = xmlSaveFormatFileTo(out, doc, "UTF-8", 1) >= 0;
        }
        ok = ok && !io.failed;
        if (!ok) std::printf("[WriteMessageXML] writing %s failed\n", path);
    }
    xmlFreeDoc(doc);
    return ok;
}

bool ReadMessageXML(const FileAccessor& files, Message& message, const char* path) {
    message.MakeEmpty();
    if (!path || !tableUsable(files.ops, false)) return false;
    IoContext io{files.ops, files.ops->openRead(path), false, false};
    if (FileHandleFailed(io.handle)) return false;

    xmlParserCtxtPtr ctxt = xmlNewParserCtxt();
    if (!ctxt) {
        ioClose(&io);
        return false;
    }
    const int options = XML_PARSE_DTDLOAD | XML_PARSE_NONET | XML_PARSE_NOERROR |
                        XML_PARSE_NOWARNING;
    // Closes the file whatever happens.
    xmlDocPtr doc = xmlCtxtReadIO(ctxt, ioRead, ioClose, &io, path, nullptr, options);
    xmlFreeParserCtxt(ctxt);
    ioClose(&io);
    if (!doc || io.failed) {
        std::printf("[ReadMessageXML] cannot read %s\n", path);
        if (doc) xmlFreeDoc(doc);
        return false;
    }
    ReadMessageElement(message, xmlDocGetRootElement(doc));
    xmlFreeDoc(doc);
    return true;
}

}  // namespace kaui
