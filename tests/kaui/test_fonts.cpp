// The font table of the GL context: one number per (file, size), remembered failures, the
// current font, and text that draws and measures.
#include <gtest/gtest.h>

#include <FTGL/ftgl.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "gl_fixture.h"
#include "kaui_test_util.h"

namespace {

// The POSIX file table, counting opens.
int gOpens = 0;
kaui::FileHandle CountingOpen(const char* path) {
    gOpens++;
    return kaui::PosixFileOps.openRead(path);
}
kaui::FileOps CountingOps() {
    kaui::FileOps ops = kaui::PosixFileOps;
    ops.openRead = CountingOpen;
    return ops;
}

// A file table whose file claims more bytes than it delivers.
int32_t ShortSize(const char* path) { return kaui::PosixFileOps.size(path) + 100; }

using Fonts = GLFixture;

// Texels of level 0 summed over every texture name the context has made (names are handed out
// from 1 up; the scan stops well past the last one these tests can make).
long TextureTexels() {
    long texels = 0;
    GLint bound = 0;
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
    for (GLuint name = 1; name < 512; name++) {
        if (!glIsTexture(name)) continue;
        glBindTexture(GL_TEXTURE_2D, name);
        GLint w = 0, h = 0;
        glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &w);
        glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_HEIGHT, &h);
        texels += long(w) * long(h);
    }
    glBindTexture(GL_TEXTURE_2D, GLuint(bound));
    return texels;
}

std::vector<unsigned char> Picture(int w, int h) {
    std::vector<unsigned char> px(size_t(w) * size_t(h) * 4);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, w, h, GL_RGBA, GL_UNSIGNED_BYTE, px.data());
    return px;
}

// A face with thousands of glyphs: the glyph texture holds what text has needed so far, not a
// place for every glyph of the face.
TEST_F(Fonts, GlyphTextureGrowsWithTheTextDrawn) {
    const long before = TextureTexels();
    unsigned f = gc->LoadFont(DejaVuSans(), 32);
    ASSERT_NE(f, 0u);
    EXPECT_GT(gc->TextWidth(f, "Hello"), 40);
    gc->DrawText(f, L"Hello");
    const long first = TextureTexels() - before;
    EXPECT_GT(first, 0);
    EXPECT_LE(first, 512L * 512L);
    // More text than one page holds: pages are added, each small.
    gc->DrawText(f, "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789");
    const long all = TextureTexels() - before;
    EXPECT_GE(all, first);
    EXPECT_LE(all, 4 * 512L * 512L);
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

// Text from the grown pages looks exactly as the font library's own texture font draws it,
// across more glyphs than one page holds (three at a time, so neighbours on a page are drawn
// side by side too).
TEST_F(Fonts, PagedGlyphsDrawAsTheLibraryFontDoes) {
    std::ifstream in(DejaVuSans(), std::ios::binary);
    std::vector<unsigned char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ASSERT_FALSE(bytes.empty());
    FTTextureFont reference(bytes.data(), bytes.size());
    ASSERT_TRUE(reference.FaceSize(64, 72));
    unsigned f = gc->LoadFont(DejaVuSans(), 64);
    ASSERT_NE(f, 0u);
    const long before = TextureTexels();
    std::wstring glyphs = L"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789&@%?";
    for (wchar_t c = 0xC0; c <= 0xFF; c++) glyphs.push_back(c);
    int differing = 0;
    std::wstring first;
    for (size_t i = 0; i < glyphs.size(); i += 3) {
        const std::wstring text = glyphs.substr(i, 3);
        Clear();
        glPushMatrix();
        glTranslatef(7, 90 - reference.Descender(), 0);
        glColor4f(1, 1, 1, 1);
        reference.Render(text.c_str());
        glPopMatrix();
        const std::vector<unsigned char> expected = Picture(kWidth, kHeight);
        Clear();
        glPushMatrix();
        gc->SetColor(1, 1, 1, 1);
        gc->Translate(7, 90);
        gc->DrawText(f, text.c_str());
        glPopMatrix();
        if (Picture(kWidth, kHeight) != expected && differing++ == 0) first = text;
        ASSERT_GT(LitPixels(0, 0, kWidth, kHeight), 50) << i;
    }
    EXPECT_EQ(differing, 0) << "first differing glyphs from " << int(first.empty() ? 0 : first[0]);
    // The glyphs took more than one page.
    EXPECT_GT(TextureTexels() - before, 512L * 512L);
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

TEST_F(Fonts, SameFileAndSizeGiveOneNumber) {
    unsigned a = gc->LoadFont(DejaVuSans(), 16);
    ASSERT_NE(a, 0u);
    EXPECT_EQ(gc->LoadFont(DejaVuSans(), 16), a);
    unsigned b = gc->LoadFont(DejaVuSans(), 24);
    EXPECT_NE(b, 0u);
    EXPECT_NE(b, a);
    EXPECT_EQ(gc->LoadFont(DejaVuSans(), 24), b);
    unsigned c = gc->LoadFont(DejaVuMono(), 16);
    EXPECT_EQ(c, b + 1);
    EXPECT_EQ(gc->FontName(a), DejaVuSans());
    EXPECT_EQ(gc->FontSize(a), 16u);
    EXPECT_EQ(gc->FontSize(b), 24u);
    EXPECT_EQ(gc->Fonts()->Count(), 3u);
    EXPECT_EQ(gc->Fonts()->FontAt(4), nullptr);
    EXPECT_EQ(gc->FontName(4), "");
}

TEST_F(Fonts, FailedLoadIsRemembered) {
    kaui::FileOps ops = CountingOps();
    gc->fileOps = &ops;
    gOpens = 0;
    EXPECT_EQ(gc->LoadFont("/nonexistent/font.ttf", 12), 0u);
    EXPECT_EQ(gc->LoadFont("/nonexistent/font.ttf", 12), 0u);
    EXPECT_EQ(gOpens, 1);
    // A file that is not a font, and one shorter than its claimed size.
    TempFolder dir;
    std::string source = dir.file("notafont.ttf");
    {
        FILE* f = fopen(source.c_str(), "wb");
        ASSERT_NE(f, nullptr);
        fputs("this is no font at all, only words", f);
        fclose(f);
    }
    EXPECT_EQ(gc->LoadFont(source.c_str(), 12), 0u);
    EXPECT_EQ(gc->LoadFont(source.c_str(), 12), 0u);
    EXPECT_EQ(gOpens, 2);
    ops.size = ShortSize;
    EXPECT_EQ(gc->LoadFont(DejaVuSans(), 12), 0u);
    EXPECT_EQ(gc->CurrentFont(), 0u);
    gc->fileOps = nullptr;
    EXPECT_EQ(gc->LoadFont(DejaVuSans(), 13), 0u);
}

TEST_F(Fonts, CurrentFontFollowsSetFont) {
    EXPECT_EQ(gc->FontName(0), "");
    EXPECT_FALSE(gc->SetFontSize(12));
    EXPECT_EQ(gc->FontHeight(0), 0);
    EXPECT_EQ(gc->TextWidth(0, "abc"), 0);
    ASSERT_TRUE(gc->SetFont(DejaVuSans(), 12));
    unsigned twelve = gc->CurrentFont();
    EXPECT_EQ(gc->FontName(0), DejaVuSans());
    ASSERT_TRUE(gc->SetFontSize(20));
    EXPECT_NE(gc->CurrentFont(), twelve);
    EXPECT_EQ(gc->FontSize(0), 20u);
    EXPECT_FALSE(gc->SetFont("/nonexistent/font.ttf", 12));
    EXPECT_EQ(gc->FontSize(0), 20u);
}

TEST_F(Fonts, TextDrawsAndMeasures) {
    unsigned f = gc->LoadFont(DejaVuSans(), 32);
    ASSERT_NE(f, 0u);
    EXPECT_GT(gc->FontHeight(f), 30);
    float narrow = gc->TextWidth(f, "Hello");
    EXPECT_GT(narrow, 40);
    EXPECT_FLOAT_EQ(gc->TextWidth(f, L"Hello"), narrow);
    EXPECT_GT(gc->TextWidth(f, "Hello, world"), narrow);

    gc->SetColor(1, 1, 1, 1);
    gc->Translate(20, 100);
    gc->DrawText(f, "Hello");
    EXPECT_GT(LitPixels(0, 0, kWidth, kHeight), 100);
    // The descender line sits on the origin: nothing below it, nothing left of it.
    EXPECT_EQ(LitPixels(0, 0, kWidth, 99), 0);
    EXPECT_EQ(LitPixels(0, 0, 19, kHeight), 0);
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));

    // Drawing moved nothing: wide text lands in the same place.
    Clear();
    gc->DrawText(f, L"Hello");
    EXPECT_GT(LitPixels(0, 100, kWidth, 60), 100);
    EXPECT_EQ(LitPixels(0, 0, kWidth, 99), 0);

    // A font that was never loaded draws nothing.
    Clear();
    gc->DrawText(f + 1, "Hello");
    EXPECT_EQ(LitPixels(0, 0, kWidth, kHeight), 0);
}

}  // namespace
