// Control-set files: the XML form of a keymap, read with a streaming parser and written piece by
// piece, both through the engine's read and write callbacks.
#include <expat.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "imap/src/imap_internal.h"

namespace {

// Also how the end of input is recognised: a read that returns fewer bytes than this is the last
// one.
constexpr int kChunk = 1024;
// The bindings one control element can hold. Once they are used up, further keys and groups are
// dropped.
constexpr int kMaxSlots = 64;
// With its terminating zero, a text of this length just fits the 128-byte buffers handed to the
// lookup callbacks.
constexpr size_t kMaxText = 127;
// A control set is a few kilobytes; anything past this is not read.
constexpr long kMaxDocument = 4 * 1024 * 1024;

// Compares without regard to case. The casts matter because tolower is undefined for a negative
// char, which bytes above 127 can be.
bool same(const char* a, const char* b)
{
    for (; *a && *b; ++a, ++b)
        if (std::tolower((unsigned char)*a) != std::tolower((unsigned char)*b))
            return false;
    // At least one string has ended here, so this holds only if both have: "key" does not match
    // "keydelta".
    return *a == *b;
}

// Expat passes attributes as alternating names and values closed by a null. The value returned
// belongs to the parser and lasts only for the handler call, so callers parse or copy it at once.
const char* attribute(const char** atts, const char* name)
{
    for (int i = 0; atts && atts[i] && atts[i + 1]; i += 2)
        if (same(atts[i], name))
            return atts[i + 1];
    return nullptr;
}

// The fallback serves a missing attribute or one that starts with no number. Trailing text is
// ignored ("12abc" gives 12) and numbers outside lo..hi move to the nearer end.
long toLong(const char* text, long lo, long hi, long fallback)
{
    if (!text)
        return fallback;
    char* end = nullptr;
    long v = std::strtol(text, &end, 10);
    if (end == text)
        return fallback;
    return std::clamp(v, lo, hi);
}

// A percentage attribute as a fraction; non-numbers give 0 and the result stays within the
// range given (in percent).
float percent(const char* text, double lo, double hi)
{
    if (!text)
        return 0.0f;
    char* end = nullptr;
    double v = std::strtod(text, &end);
    // strtod also accepts "nan" and "inf", which must not reach a binding.
    if (end == text || !std::isfinite(v))
        return 0.0f;
    // With the range 0..100, "150" gives 1.0; with -1000..1000, "-50" gives -0.5.
    return float(std::clamp(v, lo, hi) / 100.0);
}

// One binding under construction.
struct Slot {
    imapBinding b{};
    uint32_t id = 0;
    // True between the start and end tags of a combo, keydelta or keyabsolute, while key elements
    // are added to this slot instead of getting their own.
    bool openGroup = false;
    // Kept per key from the start tag until the end tag, when the name is complete and can be
    // looked up: 1 key, 2 mouse, 3 joystick. An axis uses index 0.
    int deviceKind[IMAP_MAX_KEYS] = {};
    int stick[IMAP_MAX_KEYS] = {};
};

// State the expat handlers share. Bindings collect in the slots while a control element is open;
// its end tag moves them to the keymap and empties the slots, so the order of elements within a
// control decides which ids they get.
struct Reader {
    imapKeymap* keymap = nullptr;
    XML_Parser parser = nullptr;
    // Characters since the last tag, as expat may deliver one text in several pieces.
    std::string text;
    std::string language = "english";
    std::string keyboard = "us";
    // Zero means no known function, and bindings collected under it are discarded.
    uint32_t function = 0;
    Slot slots[kMaxSlots];
    int used = 0;
    // The key whose end tag resolves the collected text: slot and key index, or -1.
    int keySlot = -1;
    // Only meaningful while keySlot is not negative.
    int keyIndex = -1;
    bool keyIsAxis = false;
};

// Asks the function callback to turn a name into a code; the leading 0 selects this direction, and
// the writer passes 1 for the reverse. The result stays 0 without a callback or when the callback
// sets no code.
uint32_t lookupFunction(Reader& r, const char* name)
{
    imapFunctionCallback cb = imapFunctionCallbackInUse();
    if (!cb || !name)
        return 0;
    uint32_t code = 0;
    char buffer[128];
    std::snprintf(buffer, sizeof buffer, "%s", name);
    imapFunctionInfo info{};
    cb(0, r.language.c_str(), &code, buffer, sizeof buffer, &info);
    return code;
}

// Turns a control's name into its code. The name alone is not enough: the device kind, stick and
// analogue flag go in through the info record, which is why the lookup waits for the end tag but
// needs values saved at the start tag.
uint32_t lookupControl(Reader& r, const std::string& name, int deviceKind, int stick, bool analogue)
{
    imapKeyCallback cb = imapKeyCallbackInUse();
    if (!cb)
        return 0;
    uint32_t code = 0;
    char buffer[128];
    std::snprintf(buffer, sizeof buffer, "%s", name.c_str());
    imapControlInfo info{};
    info.deviceKind = deviceKind;
    info.deviceIndex = stick;
    info.analogue = analogue ? 1 : 0;
    cb(0, r.language.c_str(), r.keyboard.c_str(), &code, buffer, sizeof buffer, &info);
    return code;
}

// Hands out the next slot, or null when all are used. Slots are reused from one control to the
// next, so the old binding and open flag have to be wiped here.
Slot* newSlot(Reader& r)
{
    if (r.used >= kMaxSlots)
        return nullptr;
    Slot& s = r.slots[r.used++];
    s = Slot{};
    return &s;
}

// An edit attribute of exactly "0" takes precedence over any index. Otherwise the index is the id,
// with 0 for a missing or negative one.
uint32_t idOf(const char** atts)
{
    const char* edit = attribute(atts, "edit");
    if (edit && std::strcmp(edit, "0") == 0)
        return IMAP_ID_FIXED;
    return uint32_t(toLong(attribute(atts, "index"), 0, 0x7fffffffL, 0));
}

// The kind given to the key callback, with 0 doubling as "not a key element". Axis elements are
// handled separately.
int deviceOfKey(const char* name)
{
    if (same(name, "key"))
        return 1;
    if (same(name, "mousebutton"))
        return 2;
    if (same(name, "joybutton"))
        return 3;
    return 0;
}

// Prepares slots from start tags. Control codes are still 0 at this stage, since their names
// arrive later as text and are resolved in onEnd.
void XMLCALL onStart(void* user, const XML_Char* name, const XML_Char** atts)
{
    Reader& r = *static_cast<Reader*>(user);
    r.text.clear();
    if (same(name, "controlset")) {
        if (const char* l = attribute(atts, "language"))
            r.language.assign(l, std::min(std::strlen(l), kMaxText));
        if (const char* k = attribute(atts, "keyboard"))
            r.keyboard.assign(k, std::min(std::strlen(k), kMaxText));
    }
    // Accepted on whichever element carries it. A function child element can set the same field
    // later, from its text.
    if (const char* f = attribute(atts, "function"))
        r.function = lookupFunction(r, f);

    const int stick = int(toLong(attribute(atts, "stick"), 0, 0x7fffffffL, 1));
    if (same(name, "combo") || same(name, "keydelta") || same(name, "keyabsolute")) {
        // Cleared before a slot is requested, so that if none is left a later end tag cannot write
        // into an earlier slot.
        r.keySlot = -1;
        Slot* s = newSlot(r);
        if (!s)
            return;
        s->openGroup = true;
        s->id = idOf(atts);
        if (same(name, "combo")) {
            s->b = imapBindingMake(IMAP_TYPE_KEYS);
        } else if (same(name, "keydelta")) {
            s->b = imapBindingMake(IMAP_TYPE_DELTA);
            const char* per = attribute(atts, "per");
            // Anything but "keypress", including a missing attribute, selects type 2, which the
            // writer puts out as "sec".
            s->b.delta.type = per && same(per, "keypress") ? 1 : 2;
            s->b.delta.rate = percent(attribute(atts, "value"), -1000.0, 1000.0);
        } else {
            s->b = imapBindingMake(IMAP_TYPE_ABSOLUTE);
            s->b.absolute.percent = percent(attribute(atts, "value"), 0.0, 100.0);
            // The attribute's presence sets the flag, so onrelease="0" is a release to zero and
            // differs from having no release value.
            if (const char* rel = attribute(atts, "onrelease")) {
                s->b.absolute.onrelease = 1;
                s->b.absolute.releasePercent = percent(rel, 0.0, 100.0);
            }
        }
        return;
    }
    if (int kind = deviceOfKey(name)) {
        r.keySlot = -1;
        Slot* s = nullptr;
        // Only the newest slot can be the open group. A key inside it joins that binding and its
        // own edit or index is ignored; a key outside starts a one-key binding with its own id.
        if (r.used > 0 && r.slots[r.used - 1].openGroup) {
            s = &r.slots[r.used - 1];
        } else {
            s = newSlot(r);
            if (!s)
                return;
            s->b = imapBindingMake(IMAP_TYPE_KEYS);
            s->id = idOf(atts);
        }
        // keySlot is already -1 here, so the surplus key's end tag does nothing.
        if (s->b.numKeys >= IMAP_MAX_KEYS)
            return;
        // The place is counted now, before the code is known, so a key whose name cannot be
        // resolved stays in the binding as code 0.
        int i = s->b.numKeys++;
        s->b.keys[i] = 0;
        s->deviceKind[i] = kind;
        s->stick[i] = kind == 3 ? stick : 0;
        r.keySlot = int(s - r.slots);
        r.keyIndex = i;
        r.keyIsAxis = false;
        return;
    }
    if (same(name, "mouseaxis") || same(name, "joyaxis")) {
        r.keySlot = -1;
        const bool mouse = same(name, "mouseaxis");
        uint8_t flags = 0;
        // Only the first character counts: '+' or '-' picks a half, anything else leaves the full
        // range.
        if (const char* half = attribute(atts, "halfaxis"))
            flags |= half[0] == '+' ? IMAP_AXIS_UPPER : half[0] == '-' ? IMAP_AXIS_LOWER : 0;
        // Any nonzero number sets the flag, since clamping to -1..1 keeps nonzero values nonzero.
        if (toLong(attribute(atts, "invert"), -1, 1, 0) != 0)
            flags |= IMAP_AXIS_INVERT;
        if (toLong(attribute(atts, "emulatejoystick"), -1, 1, 0) != 0)
            flags |= IMAP_AXIS_EMULATE;
        Slot* s = newSlot(r);
        if (!s)
            s = &r.slots[kMaxSlots - 1];  // all slots used: the last one is replaced
        *s = Slot{};
        s->b = imapBindingAxis(0, flags);
        s->id = idOf(atts);
        s->deviceKind[0] = mouse ? 2 : 3;
        s->stick[0] = mouse ? 0 : stick;
        r.keySlot = int(s - r.slots);
        r.keyIndex = 0;
        r.keyIsAxis = true;
    }
}

// Appends up to the text limit and ignores the rest, so a long text is cut across pieces just as
// it would be in one.
void XMLCALL onText(void* user, const XML_Char* s, int len)
{
    Reader& r = *static_cast<Reader*>(user);
    if (len <= 0 || r.text.size() >= kMaxText)
        return;
    r.text.append(s, std::min(size_t(len), kMaxText - r.text.size()));
}

// Resolves the collected text and closes what onStart opened. The control's end tag is the point
// where bindings reach the keymap.
void XMLCALL onEnd(void* user, const XML_Char* name)
{
    Reader& r = *static_cast<Reader*>(user);
    if (same(name, "function")) {
        // Replaces a code set earlier by a function attribute, even if this lookup gives 0.
        r.function = lookupFunction(r, r.text.c_str());
    } else if (deviceOfKey(name) || same(name, "mouseaxis") || same(name, "joyaxis")) {
        if (r.keySlot >= 0 && r.keySlot < r.used) {
            Slot& s = r.slots[r.keySlot];
            int i = r.keyIndex;
            uint32_t code = lookupControl(r, r.text, s.deviceKind[i], s.stick[i], r.keyIsAxis);
            if (r.keyIsAxis)
                s.b.axis.code = code;
            else
                s.b.keys[i] = code;
        }
        r.keySlot = -1;
    } else if (same(name, "combo") || same(name, "keydelta") || same(name, "keyabsolute")) {
        // From here on, a key element starts its own binding again.
        if (r.used > 0 && r.slots[r.used - 1].openGroup)
            r.slots[r.used - 1].openGroup = false;
    } else if (same(name, "control")) {
        for (int i = 0; i < r.used && r.function != 0; ++i) {
            // A copy, because imapKeymapAddUnique writes back the id it chose. Two key bindings
            // without an index, for example, get ids 0 and 1 if both are free.
            uint32_t id = r.slots[i].id;
            imapKeymapAddUnique(r.keymap, r.function, &id, r.slots[i].b);
        }
        // Done even when the function was unknown, so that its bindings do not leak into the next
        // control.
        r.used = 0;
        r.keySlot = -1;
        r.function = 0;
    }
    r.text.clear();
}

// ---- writing ------------------------------------------------------------------------------

struct Writer {
    imapWriteCallback write;
    void* user;
    bool failed = false;  // a write fell short: the rest is not written
};

// A write counts as failed unless the callback returns the full size. The failure sticks, so
// callers need not check each piece; imapKeymapWrite reports it at the end.
void put(Writer& w, const std::string& piece)
{
    if (!piece.empty() && !w.failed && w.write(w.user, int(piece.size()), piece.data()) != int(piece.size()))
        w.failed = true;
}

void line(Writer& w, int depth, const std::string& text)
{
    put(w, std::string(size_t(std::max(depth, 0)), '\t'));
    put(w, text);
}

// Makes a name fit for both element text and attribute values. Apostrophes can stay, as the
// attributes written with it are double-quoted.
std::string escape(const char* text)
{
    std::string out;
    for (const char* p = text; *p; ++p) {
        switch (*p) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '"': out += "&quot;"; break;
        default: out += *p; break;
        }
    }
    return out;
}

// Inserts the value as it is, so text from a callback must go through escape first.
std::string attr(const char* name, const std::string& value) { return std::string(" ") + name + "=\"" + value + "\""; }

std::string attrInt(const char* name, long value) { return attr(name, std::to_string(value)); }

// A fraction written as a percentage: two decimals as usual, more when two would not read back
// as the same value (the reader divides the number by 100).
std::string attrPercent(const char* name, float fraction)
{
    char text[64];
    const double p = double(fraction) * 100.0;
    // 0.5 stops at "50.00", while 0.12345 needs a third decimal, "12.345". If no attempt reads
    // back exactly, the one with twelve decimals is kept.
    for (int digits = 2; digits <= 12; ++digits) {
        std::snprintf(text, sizeof text, "%.*f", digits, p);
        if (float(std::strtod(text, nullptr) / 100.0) == fraction)
            break;
    }
    return attr(name, text);
}

// The reverse of lookupControl: the callback fills in the name and the device details that decide
// the element. The name comes back already escaped. Without a callback it is empty and info is all
// defaults.
std::string controlName(uint32_t code, imapControlInfo* info)
{
    char name[128] = "";
    *info = imapControlInfo{};
    if (imapKeyCallback cb = imapKeyCallbackInUse()) {
        uint32_t c = code;
        cb(1, "english", "us", &c, name, sizeof name, info);
        // Ends the string even if the callback filled the whole buffer.
        name[sizeof name - 1] = 0;
    }
    return escape(name);
}

// Mirrors idOf. An id of 0 is left out because the reader assumes it when there is no index.
std::string editAndIndex(uint32_t id)
{
    if (id & IMAP_ID_FIXED)
        return attr("edit", "0");
    return id > 0 ? attrInt("index", long(id)) : std::string();
}

// Element names must match those deviceOfKey knows, or the reader will skip the key. A stick
// number is written for joystick buttons only, and is at least 1, the reader's default.
void writeKey(Writer& w, int depth, uint32_t code, const std::string& attributes)
{
    imapControlInfo info;
    std::string name = controlName(code, &info);
    const char* element = info.deviceKind == 2 ? "mousebutton" : info.deviceKind == 3 ? "joybutton" : "key";
    std::string first = info.deviceKind == 3 ? attrInt("stick", std::max(1, info.deviceIndex)) : "";
    line(w, depth, std::string("<") + element + first + attributes + ">" + name + "</" + element + ">\n");
}

// The id belongs to the group's own tag, so its keys are written without attributes.
void writeGroup(Writer& w, int depth, const char* element, const std::string& attributes, const imapBinding& b)
{
    line(w, depth, std::string("<") + element + attributes + ">\n");
    for (int i = 0; i < imapBindingKeyCount(b); ++i)
        writeKey(w, depth + 1, b.keys[i], "");
    line(w, depth, std::string("</") + element + ">\n");
}

// Picks the element from the binding type. A keys binding with one key becomes a bare key element,
// one with several a combo, and one with none writes nothing.
void writeEntry(Writer& w, int depth, const imapKeymapEntry& e)
{
    const imapBinding& b = e.data;
    const std::string ei = editAndIndex(e.id);
    const int n = imapBindingKeyCount(b);
    switch (b.keymapType) {
    case IMAP_TYPE_KEYS:
        if (n == 1)
            writeKey(w, depth, b.keys[0], ei);
        else if (n > 1)
            writeGroup(w, depth, "combo", ei, b);
        break;
    case IMAP_TYPE_AXIS: {
        imapControlInfo info;
        std::string name = controlName(b.axis.code, &info);
        // Code 0 is written as a joystick axis, whatever kind the callback reports.
        const bool mouse = b.axis.code != 0 && info.deviceKind == 2;
        // The range is compared as a whole masked value, so a half is written only when the flags
        // hold exactly upper or lower.
        const int range = b.axis.flags & IMAP_AXIS_RANGE_MASK;
        std::string half = range == IMAP_AXIS_UPPER ? attr("halfaxis", "+")
                           : range == IMAP_AXIS_LOWER ? attr("halfaxis", "-") : "";
        std::string invert = (b.axis.flags & IMAP_AXIS_INVERT) ? attrInt("invert", 1) : "";
        if (mouse) {
            std::string emulate = (b.axis.flags & IMAP_AXIS_EMULATE) ? attrInt("emulatejoystick", 1) : "";
            line(w, depth, "<mouseaxis" + ei + half + invert + emulate + ">" + name + "</mouseaxis>\n");
        } else {
            std::string stick = attrInt("stick", std::max(1, info.deviceIndex));
            line(w, depth, "<joyaxis" + stick + ei + half + invert + ">" + name + "</joyaxis>\n");
        }
        break;
    }
    case IMAP_TYPE_DELTA:
        writeGroup(w, depth, "keydelta",
                   attrPercent("value", b.delta.rate) + attr("per", b.delta.type == 1 ? "keypress" : "sec") + ei, b);
        break;
    case IMAP_TYPE_ABSOLUTE: {
        // Written even for a release value of 0, because the reader takes the attribute's presence
        // as the flag.
        std::string rel = (b.absolute.onrelease & 1) ? attrPercent("onrelease", b.absolute.releasePercent) : "";
        writeGroup(w, depth, "keyabsolute", attrPercent("value", b.absolute.percent) + rel + ei, b);
        break;
    }
    default:
        break;
    }
}

}  // namespace

// Replaces the keymap's contents. The old entries go first, even if no read callback is set. Each
// control is added at its end tag, so malformed XML ends the reading but keeps the controls
// completed before it.
int imapKeymapRead(imapKeymap* keymap, void* user)
{
    if (!keymap)
        return 0;
    keymap->entries.clear();
    imapReadCallback read = imapReadCallbackInUse();
    if (!read)
        return 0;
    Reader r;
    r.keymap = keymap;
    r.parser = XML_ParserCreate(nullptr);
    if (!r.parser)
        return 0;
    XML_SetUserData(r.parser, &r);
    XML_SetElementHandler(r.parser, onStart, onEnd);
    XML_SetCharacterDataHandler(r.parser, onText);
    char buffer[kChunk];
    long total = 0;
    for (;;) {
        int n = read(user, kChunk, buffer);
        // A negative count from the callback is treated as the end of input.
        n = std::clamp(n, 0, kChunk);
        total += n;
        // A document of exactly 2048 bytes takes a third read that returns 0, and that empty piece
        // is passed as the final one. At the size limit the current piece is made the last.
        const bool last = n < kChunk || total >= kMaxDocument;
        if (XML_Parse(r.parser, buffer, n, last ? 1 : 0) == XML_STATUS_ERROR || last)
            break;
    }
    XML_ParserFree(r.parser);
    return 0;
}

// Writes one control element for each run of entries with the same function code, which relies on
// the keymap being sorted. A null keymap gives an empty controlset. The result is -1 if any write
// fell short.
int imapKeymapWrite(const imapKeymap* keymap, void* user)
{
    imapWriteCallback write = imapWriteCallbackInUse();
    if (!write)
        return 0;
    Writer w{write, user};
    put(w, "<?xml version='1.0'?>\n");
    put(w, "<!DOCTYPE controlset SYSTEM \"cfml.dtd\">\n");
    put(w, "<controlset version=\"1.1.0\" language=\"english\" keyboard=\"us\">\n");
    bool open = false;
    uint32_t current = 0;
    if (keymap) {
        for (const imapKeymapEntry& e : keymap->entries) {
            // The open flag is needed because a first entry with function code 0 would equal the
            // initial value of current.
            if (!open || e.functionCode != current) {
                if (open)
                    line(w, 1, "</control>\n");
                char name[128] = "";
                if (imapFunctionCallback cb = imapFunctionCallbackInUse()) {
                    uint32_t code = e.functionCode;
                    imapFunctionInfo info{};
                    cb(1, "english", &code, name, sizeof name, &info);
                    name[sizeof name - 1] = 0;
                }
                line(w, 1, "<control" + attr("function", escape(name)) + ">\n");
                open = true;
                current = e.functionCode;
            }
            writeEntry(w, 2, e);
        }
    }
    if (open)
        line(w, 1, "</control>\n");
    put(w, "</controlset>\n");
    return w.failed ? -1 : 0;
}
