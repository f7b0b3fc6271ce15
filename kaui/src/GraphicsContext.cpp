// The drawing interface's shared parts: texture-coordinate re-ordering and the host's texture
// hooks.
#include "kaui/src/GraphicsContext.h"

#include <cstring>
#include <cwchar>

namespace kaui {

GraphicsContext::GraphicsContext() {}
GraphicsContext::~GraphicsContext() {}

void GraphicsContext::SetLocalTexture(bool local) { localTexture = local; }
void GraphicsContext::SetTextureRepeat(bool repeat) {
    // The two constants differ in their lowest bit, so switching between tiling and clamping
    // changes the fingerprint.
    if (fingerprinting) FoldValue(repeat ? 0x52455031u : 0x52455030u);
}

// Ending a pass leaves the fingerprint and the unknown flag as they are, so both can be read
// afterwards; only a new start resets them.
void GraphicsContext::SetFingerprinting(bool on) {
    fingerprinting = on;
    if (on) {
        fingerprint = 0xcbf29ce484222325ull;
        foldedUnknown = false;
    }
}

// FNV-1a over the bytes: fast, and a change of any byte changes the result.
void GraphicsContext::Fold(const void* data, size_t bytes) {
    const unsigned char* p = static_cast<const unsigned char*>(data);
    uint64_t h = fingerprint;
    // Continues from the stored value, so the order of folds counts as well as their bytes; the
    // product wraps modulo 2^64.
    for (size_t i = 0; i < bytes; ++i) h = (h ^ p[i]) * 0x100000001b3ull;
    fingerprint = h;
}

void GraphicsContext::FoldText(const char* text) {
    if (!text) text = "";
    // The terminator is folded too, so "ab" then "c" differs from "a" then "bc". Null folds as an
    // empty text.
    Fold(text, std::strlen(text) + 1);
}

void GraphicsContext::FoldText(const wchar_t* text) {
    if (!text) text = L"";
    Fold(text, (std::wcslen(text) + 1) * sizeof(wchar_t));
}

// Leaves the hash alone; the flag stays set until the next pass starts.
void GraphicsContext::FoldUnknown() { foldedUnknown = true; }

namespace {

// Vertex corner k receives texture corner map[k].
Quad Reordered(const Quad& uv, const int map[4]) {
    Quad out;
    for (int k = 0; k < 4; k++) out.Set(k, uv.X(map[k]), uv.Y(map[k]));
    return out;
}

// Process-wide hooks, null until installed and read without locking.
TextureLoader gLoader = nullptr;
TextureLoader gDomLoader = nullptr;
TextureAllocator gAllocator = nullptr;
TextureDeleter gDeleter = nullptr;

}  // namespace

Quad FlippedUV(const Quad& uv, bool flipX, bool flipY) {
    static const int kNone[4] = {0, 1, 2, 3};
    static const int kX[4] = {1, 0, 3, 2};
    // Both flips equal a half turn: the same map as RotatedUV with 2 turns.
    static const int kXY[4] = {2, 3, 0, 1};
    static const int kY[4] = {3, 2, 1, 0};
    if (flipX) return Reordered(uv, flipY ? kXY : kX);
    return Reordered(uv, flipY ? kY : kNone);
}

Quad RotatedUV(const Quad& uv, unsigned quarterTurns) {
    if (quarterTurns >= 4) quarterTurns = 0;
    int map[4];
    // One turn gives {1, 2, 3, 0}: vertex corner 0 takes texture corner 1.
    for (int k = 0; k < 4; k++) map[k] = int((k + quarterTurns) % 4);
    return Reordered(uv, map);
}

void SetTextureLoader(TextureLoader loader) { gLoader = loader; }
TextureLoader GetTextureLoader() { return gLoader; }

GraphicsContext::TextureInfo LoadTexture(const char* path, bool edge) {
    // Without a loader the result has id -1, so Valid() is false.
    return gLoader ? gLoader(path, edge) : GraphicsContext::TextureInfo();
}

void SetTextureAllocator(TextureAllocator allocator) { gAllocator = allocator; }

GraphicsContext::TextureInfo AllocateTexture(int width, int height, int bits) {
    return gAllocator ? gAllocator(width, height, bits) : GraphicsContext::TextureInfo();
}

void SetTextureDeleter(TextureDeleter deleter) { gDeleter = deleter; }

void ReleaseTexture(int id) {
    if (gDeleter) gDeleter(id);
}

namespace DOM {
// Kept apart from the general loader: LoadTexture does not consult this one.
void SetTextureLoader(TextureLoader loader) { gDomLoader = loader; }
TextureLoader GetTextureLoader() { return gDomLoader; }
}  // namespace DOM

}  // namespace kaui
