// Keymaps: sorted lists of bindings keyed by (function code, type, id).
#include <algorithm>
#include <new>

#include "imap/src/imap_internal.h"

namespace {

// Orders by function code (unsigned), then keymap type (signed), then id (unsigned).
bool less(uint32_t fa, int ta, uint32_t ia, uint32_t fb, int tb, uint32_t ib)
{
    // The function code decides first, so all bindings of one function lie next to each other,
    // grouped by type and with rising ids.
    if (fa != fb)
        return fa < fb;
    if (ta != tb)
        return ta < tb;
    return ia < ib;
}

}  // namespace

// Returns null when memory runs out. The caller owns the keymap and releases it with
// imapKeymapFree.
imapKeymap* imapKeymapCreate() { return new (std::nothrow) imapKeymap; }

void imapKeymapFree(imapKeymap* keymap) { delete keymap; }

void imapKeymapClear(imapKeymap* keymap)
{
    if (keymap)
        keymap->entries.clear();
}

// All three keys must match. Finding nothing is no error, and the entries that stay keep their
// order.
int imapKeymapRemove(imapKeymap* keymap, uint32_t functionCode, uint32_t id, int type)
{
    if (!keymap)
        return 0;
    auto& v = keymap->entries;
    v.erase(std::remove_if(v.begin(), v.end(),
                           [&](const imapKeymapEntry& e) {
                               return e.functionCode == functionCode && e.id == id &&
                                      e.data.keymapType == type;
                           }),
            v.end());
    return 0;
}

// Adds a binding or replaces the one with the same function, type and id. Removing the old one
// first keeps each combination unique.
int imapKeymapAdd(imapKeymap* keymap, uint32_t functionCode, uint32_t id, const imapBinding& b)
{
    if (!keymap)
        return IMAP_ERR_ALLOC;
    imapKeymapRemove(keymap, functionCode, id, b.keymapType);
    auto& v = keymap->entries;
    // The first entry that sorts after the new one, or the end. Inserting before it keeps the list
    // sorted.
    auto at = std::find_if(v.begin(), v.end(), [&](const imapKeymapEntry& e) {
        return less(functionCode, b.keymapType, id, e.functionCode, e.data.keymapType, e.id);
    });
    try {
        v.insert(at, imapKeymapEntry{id, functionCode, b});
    } catch (const std::bad_alloc&) {
        return IMAP_ERR_ALLOC;
    }
    return 0;
}

// Adds without replacing: starting from *id, it takes the next free id for this function and type,
// and stores the id used in *id. One pass is enough because matching ids come in rising order:
// with 0, 1 and 3 taken, a start at 0 moves to 1, then 2, and stays there.
int imapKeymapAddUnique(imapKeymap* keymap, uint32_t functionCode, uint32_t* id, const imapBinding& b)
{
    if (!keymap || !id)
        return IMAP_ERR_ALLOC;
    uint32_t candidate = *id;
    for (const imapKeymapEntry& e : keymap->entries) {
        // Sorted order means no later entry can belong to this function.
        if (e.functionCode > functionCode)
            break;
        if (e.functionCode == functionCode && e.data.keymapType == b.keymapType && e.id == candidate)
            ++candidate;
    }
    *id = candidate;
    return imapKeymapAdd(keymap, functionCode, candidate, b);
}

// `out` may be null to test only whether the binding exists; it is left untouched when nothing is
// found.
int imapKeymapFind(const imapKeymap* keymap, uint32_t functionCode, uint32_t id, int type, imapBinding* out)
{
    if (!keymap)
        return IMAP_ERR_NOT_FOUND;
    for (const imapKeymapEntry& e : keymap->entries) {
        if (e.functionCode == functionCode && e.id == id && e.data.keymapType == type) {
            if (out)
                *out = e.data;
            return 0;
        }
    }
    return IMAP_ERR_NOT_FOUND;
}

// Merges into the destination without clearing it; bindings with the same keys are replaced. It
// stops at the first error, keeping what was copied so far.
int imapKeymapCopy(imapKeymap* destination, const imapKeymap* source)
{
    if (!destination || !source)
        return IMAP_ERR_ALLOC;
    for (const imapKeymapEntry& e : source->entries) {
        int r = imapKeymapAdd(destination, e.functionCode, e.id, e.data);
        if (r != 0)
            return r;
    }
    return 0;
}

int imapKeymapCount(const imapKeymap* keymap) { return keymap ? int(keymap->entries.size()) : 0; }

// Entries are numbered in sorted order, so adding or removing one can shift the index of others.
// Each output pointer may be null.
bool imapKeymapGetEntry(const imapKeymap* keymap, int i, uint32_t* functionCode, uint32_t* id, imapBinding* b)
{
    if (!keymap || i < 0 || size_t(i) >= keymap->entries.size())
        return false;
    const imapKeymapEntry& e = keymap->entries[size_t(i)];
    if (functionCode)
        *functionCode = e.functionCode;
    if (id)
        *id = e.id;
    if (b)
        *b = e.data;
    return true;
}
