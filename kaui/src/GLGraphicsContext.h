// The OpenGL graphics context: immediate-mode drawing and texture fonts kept in a font table.
// Hosts derive from it to route texture binding through their own texture layer.
#pragma once

#include <map>
#include <string>
#include <utility>
#include <vector>

#include "kaui/src/GraphicsContext.h"

class FTFont;

namespace kaui {

class GLGraphicsContext : public GraphicsContext {
public:
    // The loaded fonts, numbered from 1 in load order. Fonts are never removed, so a number
    // stays valid for the table's life.
    class FontMgr {
    public:
        FontMgr();
        ~FontMgr();

        // The font of number n (0: the current one), or null.
        FTFont* FontAt(unsigned n) const;
        // The file name of font n (0: the current one), or an empty string.
        std::string FontName(unsigned n) const;
        // The number of the font for (file, size), loading it through the table on first use;
        // 0 on failure (remembered, so the file is not opened again).
        unsigned LoadFont(const FileOps* ops, const char* file, int size);
        unsigned Count() const { return unsigned(fonts.size()); }

        unsigned current = 0;

    private:
        std::map<std::pair<std::string, int>, FTFont*> byKey;
        std::vector<FTFont*> fonts;
        std::vector<std::string> names;
        // The file images the fonts were made from; they must outlive their fonts.
        std::vector<unsigned char*> buffers;
    };

    GLGraphicsContext();
    ~GLGraphicsContext() override;

    void Begin() override;
    void PushState() override;
    void PopState() override;
    void BindTexture(int id) override;
    void EnableTexture() override;
    void DisableTexture() override;
    void SetClip(float x0, float y0, float x1, float y1) override;
    void SetColor(float r, float g, float b, float a) override;
    void Translate(float dx, float dy) override;
    void FillPolygon(int count, const float* points) override;
    void DrawQuad(const Quad& corners, const Quad* uv) override;
    void DrawLines(int count, const float* points, bool closed) override;
    void DrawWideLines(int count, const float* points, bool closed, float width) override;
    void DrawCircle(float radius, bool filled) override;
    void DrawText(unsigned font, const char* text) override;
    void DrawText(unsigned font, const wchar_t* text) override;
    float FontHeight(unsigned font) override;
    float TextWidth(unsigned font, const char* text) override;
    float TextWidth(unsigned font, const wchar_t* text) override;
    bool SetFont(const char* file, int size) override;
    bool SetFontSize(int size) override;
    unsigned CurrentFont() override;
    unsigned LoadFont(const char* file, int size) override;
    std::string FontName(unsigned font) override;
    unsigned FontSize(unsigned font) override;
    void DrawTexture(const TextureInfo& t, float x0, float y0, float x1, float y1) override;
    void DrawTextureFlipped(const TextureInfo& t, float x0, float y0, float x1, float y1,
                            bool flipX, bool flipY) override;
    void DrawTextureRotated(const TextureInfo& t, float x0, float y0, float x1, float y1,
                            unsigned quarterTurns) override;
    void SetTextureRepeat(bool repeat) override;

    FontMgr* Fonts() { return fontMgr; }

protected:
    // A fingerprint pass's texture binding.
    void FoldTexture(uint32_t name);

private:
    FontMgr* fontMgr;
};

// A quad with exact (unrounded) corners and optional texture coordinates, straight to GL.
void GLDrawQuad(const Quad& corners, const Quad* uv = nullptr);

}  // namespace kaui
