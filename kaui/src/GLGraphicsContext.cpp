// The OpenGL graphics context: immediate-mode shapes with vertices rounded to whole units, clip
// planes, textured rectangles, and texture fonts read through the toolkit's file table.
#include "kaui/src/GLGraphicsContext.h"

#include <GL/gl.h>
#include <FTGL/ftgl.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

namespace kaui {

namespace {

// Toolkit wide text holds UTF-16 code units; the font library wants code points.
std::wstring CodePoints(const wchar_t* text) {
    // Joins each surrogate pair into one character: 0xD83D 0xDE00 gives 0x10000 + (0x3D << 10) +
    // 0x200 = 0x1F600. An unpaired surrogate is passed on unchanged.
    std::wstring out;
    for (const wchar_t* p = text; *p; p++) {
        uint32_t c = uint32_t(*p);
        // Reading p[1] stays within the text, because *p is not the terminator; at the last
        // character it reads the closing 0, which cannot match a low surrogate.
        uint32_t next = uint32_t(p[1]);
        if (c >= 0xD800 && c < 0xDC00 && next >= 0xDC00 && next < 0xE000) {
            out.push_back(wchar_t(0x10000 + ((c - 0xD800) << 10) + (next - 0xDC00)));
            p++;
        } else {
            out.push_back(wchar_t(c));
        }
    }
    return out;
}

// A texture font whose glyphs are rasterised as text first needs them into small pages that are
// added as they fill. The library's own texture font sizes its first texture for every glyph of
// the face (thousands for a font with many scripts), up to the largest texture GL allows: on a
// software GL that is an image of several megabytes cleared and uploaded before the first word
// is drawn. A page here is a square of kPageSide texels (larger only when one glyph needs it).
// Each glyph keeps kPadding empty texels around it, so linear filtering between neighbours
// samples the same empty border as in the library's layout and text draws identically.
class PagedTextureFont : public FTTextureFont {
public:
    static constexpr int kPageSide = 512;
    static constexpr int kPadding = 3;

    PagedTextureFont(const unsigned char* bytes, size_t size) : FTTextureFont(bytes, size) {}
    // Deletes GL textures if there are pages, so the GL context they belong to must be current
    // when a font is destroyed.
    ~PagedTextureFont() override { DropPages(); }

    bool FaceSize(const unsigned int size, const unsigned int res) override {
        // A new size drops every glyph, and with them what the pages hold.
        bool ok = FTTextureFont::FaceSize(size, res);
        DropPages();
        return ok;
    }
    // Overriding one FaceSize hides the base class's other overload of that name, so the getter is
    // declared again here.
    unsigned int FaceSize() const override { return FTTextureFont::FaceSize(); }

    size_t PageCount() const { return pages.size(); }

protected:
    // Renders the glyph to a bitmap, finds it a place on the current page and lets FTTextureGlyph
    // upload it there. Returns null when the glyph cannot be rendered as a bitmap.
    FTGlyph* MakeGlyph(FT_GlyphSlot slot) override {
        if (!slot || FT_Render_Glyph(slot, FT_RENDER_MODE_NORMAL) != 0 ||
            slot->format != FT_GLYPH_FORMAT_BITMAP)
            return nullptr;
        const int w = int(slot->bitmap.width), h = int(slot->bitmap.rows);
        // The shelf: glyphs left to right on a row as high as its highest glyph; a glyph that
        // does not fit starts the next row, and one below the page starts a new page.
        if (pages.empty() || x + w + kPadding > side) {
            // With a row at y 3 whose highest glyph is 20, the next row starts at 3 + 20 + 3 = 26.
            // When no page exists yet, NewPage below resets these values anyway.
            x = kPadding;
            y += rowHeight + kPadding;
            rowHeight = 0;
        }
        // Checked after the row change, because moving down a row may be what pushes the glyph
        // past the bottom of the page.
        if (pages.empty() || y + h + kPadding > side) NewPage(w, h);
        // The page side is passed as texture width and height, from which the glyph derives its
        // texture coordinates; it must therefore be the side of the page at pages.back().
        FTTextureGlyph* glyph = new FTTextureGlyph(slot, int(pages.back()), x, y, side, side);
        // A glyph 10 wide placed at x 3 moves the next one to 16, leaving three empty texels
        // between them.
        x += w + kPadding;
        rowHeight = std::max(rowHeight, h);
        return glyph;
    }

private:
    void NewPage(int w, int h) {
        GLint largest = 0;
        glGetIntegerv(GL_MAX_TEXTURE_SIZE, &largest);
        // Starts again from the standard side, so one oversized glyph does not enlarge later
        // pages. A glyph 600 high needs 606 texels and gets a page of 1024, if GL allows that
        // size.
        side = kPageSide;
        while (side < std::max(w, h) + 2 * kPadding && side < largest) side *= 2;
        // The zeros matter: without initial data the texture's contents are undefined, and
        // filtering at glyph edges would pick up garbage from the padding.
        std::vector<unsigned char> clear(size_t(side) * size_t(side), 0);
        GLuint id = 0;
        glGenTextures(1, &id);
        glBindTexture(GL_TEXTURE_2D, id);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
        // One alpha byte per texel, so the text takes its colour from the current GL colour. Rows
        // of 512 bytes or a doubling of that also satisfy GL's default four-byte row alignment.
        glTexImage2D(GL_TEXTURE_2D, 0, GL_ALPHA, side, side, 0, GL_ALPHA, GL_UNSIGNED_BYTE,
                     clear.data());
        pages.push_back(id);
        x = y = kPadding;
        rowHeight = 0;
    }
    // Glyphs made earlier refer to these textures by name, so they must not be drawn afterwards.
    // The side can stay as it is, since an empty page list makes the next glyph call NewPage,
    // which sets it.
    void DropPages() {
        if (!pages.empty()) glDeleteTextures(GLsizei(pages.size()), pages.data());
        pages.clear();
        x = y = kPadding;
        rowHeight = 0;
    }

    // GL texture names; only the last page is still being filled.
    std::vector<GLuint> pages;
    int side = kPageSide;
    // Where the next glyph goes on the last page, and the height of the highest glyph so far in
    // the current row.
    int x = kPadding, y = kPadding, rowHeight = 0;
};

// Must be called between glBegin and glEnd. Takes count x, y pairs; halves round away from zero,
// so 2.5 becomes 3 and -2.5 becomes -3.
void RoundedVertices(int count, const float* points) {
    for (int i = 0; i < count; i++) glVertex2f(roundf(points[2 * i]), roundf(points[2 * i + 1]));
}

}  // namespace

// ---- font table -------------------------------------------------------------------------------

GLGraphicsContext::FontMgr::FontMgr() {}

// Fonts and the file images under them are freed with the table.
GLGraphicsContext::FontMgr::~FontMgr() {
    // Fonts go first, because each one reads from its file image for as long as it exists.
    for (FTFont* f : fonts) delete f;
    for (unsigned char* b : buffers) delete[] b;
}

// Font numbers start at 1, and 0 stands for the current font. Null comes back for a number past
// the end, or for 0 while no font is current.
FTFont* GLGraphicsContext::FontMgr::FontAt(unsigned n) const {
    if (n == 0) n = current;
    if (n == 0 || n > fonts.size()) return nullptr;
    return fonts[n - 1];
}

// Gives the file name the font was loaded from, not the name of its face; SetFontSize relies on
// this to load the file again.
std::string GLGraphicsContext::FontMgr::FontName(unsigned n) const {
    if (n == 0) n = current;
    if (n == 0 || n > names.size()) return std::string();
    return names[n - 1];
}

// Returns the number of the font for this file and size, loading it on first request, or 0 on
// failure. The fonts, names and buffers lists grow together, so entry n - 1 of each belongs to
// font n.
unsigned GLGraphicsContext::FontMgr::LoadFont(const FileOps* ops, const char* file, int size) {
    if (!ops || !ops->openRead || !ops->read || !ops->size || !ops->close) return 0;
    if (!file) file = "";
    auto key = std::make_pair(std::string(file), size);
    auto it = byKey.find(key);
    if (it != byKey.end()) {
        // A null entry records an earlier failure, so a bad font is neither opened nor reported
        // again on every draw.
        if (!it->second) return 0;
        // The map holds pointers, so the number is recovered from the font's place in the list.
        for (size_t i = 0; i < fonts.size(); i++)
            if (fonts[i] == it->second) return unsigned(i + 1);
        return 0;
    }
    FileHandle h = ops->openRead(file);
    if (FileHandleFailed(h)) {
        std::fprintf(stderr, "kaui: cannot open font \"%s\"\n", file);
        byKey[key] = nullptr;
        return 0;
    }
    unsigned result = 0;
    FTFont* font = nullptr;
    int32_t length = ops->size(file);
    unsigned char* buffer = length > 0 ? new unsigned char[size_t(length)] : nullptr;
    int32_t got = 0;
    // A read may return less than asked: for 100000 bytes, a first read of 65536 is followed by a
    // request for the remaining 34464. End of file or an error stops the loop, and the length test
    // below then rejects the font.
    while (buffer && got < length) {
        int32_t n = ops->read(h, buffer + got, length - got);
        if (n <= 0) break;
        got += n;
    }
    if (!buffer || got != length || size <= 0) {
        std::fprintf(stderr, "kaui: cannot read font \"%s\"\n", file);
    } else {
        font = new PagedTextureFont(buffer, size_t(length));
        // At a resolution of 72 dots per inch one point is one pixel, so size is in pixels.
        if (font->Error() || !font->FaceSize(unsigned(size), 72)) {
            std::fprintf(stderr, "kaui: \"%s\" is not a usable font\n", file);
            // Deleted before the buffer it reads from, which is freed further down.
            delete font;
            font = nullptr;
        } else {
            fonts.push_back(font);
            names.push_back(file);
            buffers.push_back(buffer);
            // The table owns the image now; clearing the pointer turns the delete[] below into a
            // no-op for a loaded font.
            buffer = nullptr;
            result = unsigned(fonts.size());
        }
    }
    delete[] buffer;
    ops->close(h);
    // Stores null after a failed load, which the lookup at the top takes as a remembered failure.
    byKey[key] = font;
    return result;
}

// ---- context ----------------------------------------------------------------------------------

GLGraphicsContext::GLGraphicsContext() : fontMgr(new FontMgr) { fileOps = &PosixFileOps; }

// Destroys the loaded fonts and their texture pages, so the GL context must still be current.
GLGraphicsContext::~GLGraphicsContext() { delete fontMgr; }

void GLGraphicsContext::Begin() {}

// While fingerprinting is set, this and the other drawing methods fold a record of the call
// instead of issuing GL commands. Otherwise it saves the enable flags, current colour and matrix.
// Clip plane equations and the bound texture are not in these groups, so changes to them outlast
// PopState.
void GLGraphicsContext::PushState() {
    if (fingerprinting) return FoldValue(uint8_t('('));
    glPushAttrib(GL_ENABLE_BIT | GL_CURRENT_BIT);
    glPushMatrix();
}

// Each call must match an earlier PushState, as both GL stacks are popped.
void GLGraphicsContext::PopState() {
    if (fingerprinting) return FoldValue(uint8_t(')'));
    glPopMatrix();
    glPopAttrib();
}

void GLGraphicsContext::BindTexture(int id) {
    if (fingerprinting) return FoldTexture(uint32_t(id));
    glBindTexture(GL_TEXTURE_2D, GLuint(id));
}

// Shared by BindTexture and DrawTexture, so a bind leaves the same record whichever of them makes
// it.
void GLGraphicsContext::FoldTexture(uint32_t name) {
    const uint32_t record[2] = {0x42494e44u, name};
    FoldValue(record);
}

void GLGraphicsContext::EnableTexture() {
    if (fingerprinting) return FoldValue(uint8_t('T'));
    glEnable(GL_TEXTURE_2D);
}

void GLGraphicsContext::DisableTexture() {
    if (fingerprinting) return FoldValue(uint8_t('t'));
    glDisable(GL_TEXTURE_2D);
}

void GLGraphicsContext::SetClip(float x0, float y0, float x1, float y1) {
    if (fingerprinting) {
        // The leading negative number tells record kinds apart: clip and colour records both hold
        // five floats and would otherwise look alike with equal values.
        const float record[5] = {-1.0f, x0, y0, x1, y1};
        return FoldValue(record);
    }
    // Widens the clip by a tenth of a unit so that vertices lying exactly on an edge are not cut
    // off. For x0 = 10 and x1 = 50, the planes keep x from 9.9 to 50.1.
    const double margin = double(0.1f);
    const GLdouble left[4] = {1, 0, 0, -(double(roundf(x0)) - margin)};
    const GLdouble right[4] = {-1, 0, 0, double(roundf(x1)) + margin};
    const GLdouble top[4] = {0, -1, 0, double(roundf(y1)) + margin};
    const GLdouble bottom[4] = {0, 1, 0, -(double(roundf(y0)) - margin)};
    // GL transforms a plane by the matrix current at this call, so a later Translate does not move
    // the clip. The planes cut only while they are enabled, which this method does not do.
    glClipPlane(GL_CLIP_PLANE0, left);
    glClipPlane(GL_CLIP_PLANE1, right);
    glClipPlane(GL_CLIP_PLANE2, top);
    glClipPlane(GL_CLIP_PLANE3, bottom);
}

void GLGraphicsContext::SetColor(float r, float g, float b, float a) {
    if (fingerprinting) {
        const float record[5] = {-2.0f, r, g, b, a};
        return FoldValue(record);
    }
    glColor4f(r, g, b, a);
}

// Truncation is symmetric around zero, so a move and its opposite cancel exactly: 2.7 moves by 2
// and -2.7 by -2. DrawText depends on this to restore the position.
void GLGraphicsContext::Translate(float dx, float dy) {
    if (fingerprinting) {
        const float record[3] = {-3.0f, truncf(dx), truncf(dy)};
        return FoldValue(record);
    }
    glTranslatef(truncf(dx), truncf(dy), 0);
}

// The points must outline a convex polygon, as GL_POLYGON requires. The fingerprint takes the
// unrounded coordinates, two floats per point.
void GLGraphicsContext::FillPolygon(int count, const float* points) {
    if (count <= 0 || !points) return;
    if (fingerprinting) {
        FoldValue(uint8_t('P'));
        return Fold(points, sizeof(float) * 2 * size_t(count));
    }
    glBegin(GL_POLYGON);
    RoundedVertices(count, points);
    glEnd();
}

void GLGraphicsContext::DrawQuad(const Quad& corners, const Quad* uv) {
    if (fingerprinting) {
        FoldValue(uint8_t(uv ? 'Q' : 'q'));
        FoldValue(corners.v);
        if (uv) FoldValue(uv->v);
        return;
    }
    glBegin(GL_QUADS);
    for (int k = 0; k < 4; k++) {
        // The texture coordinate has to come before its vertex, because glVertex2f takes whichever
        // coordinate is current.
        if (uv) glTexCoord2f(uv->X(k), uv->Y(k));
        glVertex2f(roundf(corners.X(k)), roundf(corners.Y(k)));
    }
    glEnd();
}

void GLGraphicsContext::DrawLines(int count, const float* points, bool closed) {
    if (count <= 0 || !points) return;
    if (fingerprinting) {
        FoldValue(uint8_t(closed ? 'L' : 'l'));
        return Fold(points, sizeof(float) * 2 * size_t(count));
    }
    glBegin(closed ? GL_LINE_LOOP : GL_LINE_STRIP);
    RoundedVertices(count, points);
    glEnd();
}

void GLGraphicsContext::DrawWideLines(int count, const float* points, bool closed, float width) {
    if (fingerprinting) {
        FoldValue(width);
        return DrawLines(count, points, closed);
    }
    GLfloat old = 1;
    // Line width is not covered by PushState, so the old value is read here and put back after
    // drawing.
    glGetFloatv(GL_LINE_WIDTH, &old);
    glLineWidth(width);
    DrawLines(count, points, closed);
    glLineWidth(old);
}

void GLGraphicsContext::DrawCircle(float radius, bool filled) {
    if (fingerprinting) {
        const float record[2] = {filled ? -4.0f : -5.0f, radius};
        return FoldValue(record);
    }
    glBegin(filled ? GL_POLYGON : GL_LINE_LOOP);
    // Twenty corners, 18 degrees apart, around the current origin; callers translate to the centre
    // first. With radius 10, k = 5 gives (0, 10). Corners are left unrounded, which would distort
    // small circles.
    for (int k = 0; k < 20; k++) {
        double a = k * 2.0 * M_PI / 20.0;
        glVertex2f(float(cos(a) * radius), float(sin(a) * radius));
    }
    glEnd();
}

void GLGraphicsContext::DrawText(unsigned font, const char* text) {
    FTFont* f = fontMgr->FontAt(font);
    if (!f || !text) return;
    if (fingerprinting) {
        // The font pointer differs for each loaded file and size, so the same text in another font
        // changes the fingerprint.
        FoldValue(f);
        return FoldText(text);
    }
    // The font draws with its baseline at y 0 and its descender is negative. With a descender of
    // -4.6 the text moves up by 4 so that its lower parts come to rest near y 0, then back by 4.
    float descender = f->Descender();
    Translate(0, -descender);
    f->Render(text);
    Translate(0, descender);
}

void GLGraphicsContext::DrawText(unsigned font, const wchar_t* text) {
    FTFont* f = fontMgr->FontAt(font);
    if (!f || !text) return;
    if (fingerprinting) {
        FoldValue(f);
        return FoldText(text);
    }
    float descender = f->Descender();
    Translate(0, -descender);
    // The converted string is a temporary that lives until the end of this statement, long enough
    // for Render.
    f->Render(CodePoints(text).c_str());
    Translate(0, descender);
}

float GLGraphicsContext::FontHeight(unsigned font) {
    FTFont* f = fontMgr->FontAt(font);
    // The descender is negative, so subtracting adds it: 15 - (-5) gives 20.
    return f ? f->Ascender() - f->Descender() : 0;
}

float GLGraphicsContext::TextWidth(unsigned font, const char* text) {
    FTFont* f = fontMgr->FontAt(font);
    return f && text ? f->Advance(text) : 0;
}

float GLGraphicsContext::TextWidth(unsigned font, const wchar_t* text) {
    FTFont* f = fontMgr->FontAt(font);
    // Measures the same converted text that DrawText renders, so a surrogate pair counts as one
    // character in both.
    return f && text ? f->Advance(CodePoints(text).c_str()) : 0;
}

// The current font changes only after a successful load; on failure the previous one stays in use.
bool GLGraphicsContext::SetFont(const char* file, int size) {
    unsigned n = LoadFont(file, size);
    if (!n) return false;
    fontMgr->current = n;
    return true;
}

// Adds or finds a separate font for the same file at the new size, so numbers handed out for other
// sizes stay valid.
bool GLGraphicsContext::SetFontSize(int size) {
    return SetFont(fontMgr->FontName(fontMgr->current).c_str(), size);
}

unsigned GLGraphicsContext::CurrentFont() { return fontMgr->current; }

unsigned GLGraphicsContext::LoadFont(const char* file, int size) {
    return fontMgr->LoadFont(fileOps, file, size);
}

std::string GLGraphicsContext::FontName(unsigned font) { return fontMgr->FontName(font); }

unsigned GLGraphicsContext::FontSize(unsigned font) {
    FTFont* f = fontMgr->FontAt(font);
    return f ? f->FaceSize() : 0;
}

void GLGraphicsContext::DrawTexture(const TextureInfo& t, float x0, float y0, float x1,
                                    float y1) {
    // A negative id means there is no texture, and nothing is drawn or folded.
    if (t.id < 0) return;
    if (localTexture && fingerprinting)
        FoldTexture(uint32_t(t.id));
    else if (localTexture)
        glBindTexture(GL_TEXTURE_2D, GLuint(t.id));
    else
        BindTexture(t.id);
    // Rounding here, although DrawQuad rounds too, makes the fingerprint see whole units: an x0 of
    // 10.2 or 10.4 folds as 10 in both cases.
    DrawQuad(CornerQuad(roundf(x0), roundf(y0), roundf(x1), roundf(y1)), &t.uv);
}

void GLGraphicsContext::DrawTextureFlipped(const TextureInfo& t, float x0, float y0, float x1,
                                           float y1, bool flipX, bool flipY) {
    if (t.id < 0) return;
    BindTexture(t.id);
    // Only the texture coordinates are mirrored; the corners keep their order and place.
    Quad uv = FlippedUV(t.uv, flipX, flipY);
    DrawQuad(CornerQuad(roundf(x0), roundf(y0), roundf(x1), roundf(y1)), &uv);
}

void GLGraphicsContext::DrawTextureRotated(const TextureInfo& t, float x0, float y0, float x1,
                                           float y1, unsigned quarterTurns) {
    if (t.id < 0) return;
    BindTexture(t.id);
    // The turn is applied to the texture coordinates, so the target rectangle keeps its width and
    // height.
    Quad uv = RotatedUV(t.uv, quarterTurns);
    DrawQuad(CornerQuad(roundf(x0), roundf(y0), roundf(x1), roundf(y1)), &uv);
}

// Acts on the texture bound at the time, so bind first. GL stores the mode with the texture, where
// it lasts until it is set again.
void GLGraphicsContext::SetTextureRepeat(bool repeat) {
    if (fingerprinting) return GraphicsContext::SetTextureRepeat(repeat);
    GLint mode = repeat ? GL_REPEAT : GL_CLAMP_TO_EDGE;
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, mode);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, mode);
}

// Unlike the DrawQuad method, this neither rounds the corners nor takes part in fingerprinting: it
// always issues GL commands.
void GLDrawQuad(const Quad& corners, const Quad* uv) {
    glBegin(GL_QUADS);
    for (int k = 0; k < 4; k++) {
        if (uv) glTexCoord2f(uv->X(k), uv->Y(k));
        glVertex2f(corners.X(k), corners.Y(k));
    }
    glEnd();
}

}  // namespace kaui
