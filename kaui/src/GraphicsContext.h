// The toolkit's drawing interface. Every view draws through a kaui::GraphicsContext: colour,
// translation, clipping, shapes, textured rectangles and text in numbered fonts. The OpenGL
// implementation is kaui::GLGraphicsContext (GLGraphicsContext.h). No GL or font-library type
// appears here, so views and tests include this header without pulling those in.
#pragma once

#include <cstdint>
#include <string>

#include "kaui/src/FileAccess.h"

namespace kaui {

// Four 2-D corners: x, y of corner 0, 1, 2, 3. A rectangle runs counter-clockwise from the
// lower-left corner.
struct Quad {
    float v[8];

    // All corners at the origin.
    Quad() : v{0, 0, 0, 0, 0, 0, 0, 0} {}
    // The rectangle of that origin and size.
    Quad(float x, float y, float width, float height)
        : v{x, y, x + width, y, x + width, y + height, x, y + height} {}

    float X(int corner) const { return v[corner * 2]; }
    float Y(int corner) const { return v[corner * 2 + 1]; }
    void Set(int corner, float x, float y) {
        v[corner * 2] = x;
        v[corner * 2 + 1] = y;
    }
    bool operator==(const Quad& o) const {
        for (int i = 0; i < 8; i++)
            if (v[i] != o.v[i]) return false;
        return true;
    }
};

// The rectangle between two opposite corners (x0, y0) lower-left and (x1, y1) upper-right.
inline Quad CornerQuad(float x0, float y0, float x1, float y1) {
    Quad q;
    q.Set(0, x0, y0);
    q.Set(1, x1, y0);
    q.Set(2, x1, y1);
    q.Set(3, x0, y1);
    return q;
}

// A colour kept as four floats (red, green, blue, alpha).
inline void setColor(float* c, float r, float g, float b, float a) {
    c[0] = r;
    c[1] = g;
    c[2] = b;
    c[3] = a;
}

class GraphicsContext {
public:
    // A texture id (negative: none) with the texture coordinates of the four corners.
    struct TextureInfo {
        int32_t id = -1;
        Quad uv = CornerQuad(0, 0, 1, 1);

        TextureInfo() = default;
        TextureInfo(int32_t textureId, const Quad& coords) : id(textureId), uv(coords) {}
        bool Valid() const { return id >= 0; }
    };

    GraphicsContext();
    virtual ~GraphicsContext();

    // An overridable hook; the toolkit never calls it.
    virtual void Begin() = 0;
    // Save and restore the enable bits, the current colour and the transform.
    virtual void PushState() = 0;
    virtual void PopState() = 0;
    // While on, DrawTexture binds raw texture names itself instead of through BindTexture.
    virtual void SetLocalTexture(bool local);
    virtual void BindTexture(int id) = 0;
    virtual void EnableTexture() = 0;
    virtual void DisableTexture() = 0;
    // Clips drawing to the rectangle (x0, y0)-(x1, y1) in the current coordinates.
    virtual void SetClip(float x0, float y0, float x1, float y1) = 0;
    virtual void SetColor(float r, float g, float b, float a) = 0;
    // Moves the origin by whole units (each offset truncated toward zero).
    virtual void Translate(float dx, float dy) = 0;
    // "points" holds count (x, y) pairs.
    virtual void FillPolygon(int count, const float* points) = 0;
    virtual void DrawQuad(const Quad& corners, const Quad* uv) = 0;
    virtual void DrawLines(int count, const float* points, bool closed) = 0;
    virtual void DrawWideLines(int count, const float* points, bool closed, float width) = 0;
    // A regular 20-gon of that radius around the current origin.
    virtual void DrawCircle(float radius, bool filled) = 0;
    // Text with its descender line on the current origin. Font 0 is the current font.
    virtual void DrawText(unsigned font, const char* text) = 0;
    virtual void DrawText(unsigned font, const wchar_t* text) = 0;
    virtual float FontHeight(unsigned font) = 0;
    virtual float TextWidth(unsigned font, const char* text) = 0;
    virtual float TextWidth(unsigned font, const wchar_t* text) = 0;
    // Loads (or reuses) the font and makes it current; false leaves the current font unchanged.
    virtual bool SetFont(const char* file, int size) = 0;
    // The current font's file at another size.
    virtual bool SetFontSize(int size) = 0;
    virtual unsigned CurrentFont() = 0;
    // The 1-based number of the font for (file, size), loaded on first use; 0 on failure.
    virtual unsigned LoadFont(const char* file, int size) = 0;
    // The file a font was loaded from; empty without that font.
    virtual std::string FontName(unsigned font) = 0;
    virtual unsigned FontSize(unsigned font) = 0;
    // Textured rectangle between two corners; nothing for a negative id. Texturing must be on.
    virtual void DrawTexture(const TextureInfo& t, float x0, float y0, float x1, float y1) = 0;
    virtual void DrawTextureFlipped(const TextureInfo& t, float x0, float y0, float x1, float y1,
                                    bool flipX, bool flipY) = 0;
    // The texture turned by quarterTurns (4 and above count as 0).
    virtual void DrawTextureRotated(const TextureInfo& t, float x0, float y0, float x1, float y1,
                                    unsigned quarterTurns) = 0;
    // Repeats the bound texture beyond its coordinates (true) or clamps it to the edge (false);
    // style drawers tile their edge images this way. Nothing by default.
    virtual void SetTextureRepeat(bool repeat);

    // File table through which fonts are read (the host may replace it after construction).
    const FileOps* fileOps = nullptr;
    bool localTexture = false;

    // ---- fingerprints: whether a pass would draw what the last one drew ----
    // While fingerprinting, the drawing calls fold what they would draw (shapes, colours,
    // textures, texts, transforms) into `fingerprint` and draw nothing; measuring and fonts work as
    // ever. Two passes with equal fingerprints draw the same picture.
    bool fingerprinting = false;
    uint64_t fingerprint = 0;
    // Starts a fingerprint pass (true) or ends it (false).
    void SetFingerprinting(bool on);
    // Folds bytes into the fingerprint.
    void Fold(const void* data, size_t bytes);
    template <typename T> void FoldValue(const T& value) { Fold(&value, sizeof value); }
    void FoldText(const char* text);
    void FoldText(const wchar_t* text);
    // A view that draws around the context (straight to the graphics library) and cannot tell
    // what it would draw: the pass's picture counts as changed.
    void FoldUnknown();
    bool foldedUnknown = false;

private:
    GraphicsContext(const GraphicsContext&) = delete;
    GraphicsContext& operator=(const GraphicsContext&) = delete;
};

// Texture coordinates of a texture re-ordered so that vertex corner k gets texture corner m(k).
Quad FlippedUV(const Quad& uv, bool flipX, bool flipY);
Quad RotatedUV(const Quad& uv, unsigned quarterTurns);

// ---- texture hooks installed by the host ----------------------------------------------------

// Loads a texture by path; the flag is true only for images laid along a view's edge.
typedef GraphicsContext::TextureInfo (*TextureLoader)(const char* path, bool edge);
typedef GraphicsContext::TextureInfo (*TextureAllocator)(int width, int height, int bits);
typedef void (*TextureDeleter)(int id);

void SetTextureLoader(TextureLoader loader);
// The loader the layout loader uses, or null.
TextureLoader GetTextureLoader();
// Loads through the installed loader; the empty TextureInfo without one.
GraphicsContext::TextureInfo LoadTexture(const char* path, bool edge);
void SetTextureAllocator(TextureAllocator allocator);
// The hook's texture, or the empty TextureInfo without a hook.
GraphicsContext::TextureInfo AllocateTexture(int width, int height, int bits);
void SetTextureDeleter(TextureDeleter deleter);
// Calls the deleter hook when one is set.
void ReleaseTexture(int id);

namespace DOM {
// The loader behind the element property "src".
void SetTextureLoader(TextureLoader loader);
TextureLoader GetTextureLoader();
}  // namespace DOM

}  // namespace kaui
