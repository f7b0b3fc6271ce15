// A style drawer's nine-cell border drawn through the GL context: the corner image lands in the
// four corners of the view and nowhere else.
#include <gtest/gtest.h>

#include "gl_fixture.h"
#include "kaui/src/CSSViewDrawer.h"
#include "kaui/src/View.h"
#include "kaui/src/Viewport.h"

namespace {

GLuint gWhite = 0;

// Every image is one white texture.
kaui::GraphicsContext::TextureInfo WhiteLoader(const char* path, bool edge) {
    return kaui::GraphicsContext::TextureInfo(int32_t(gWhite), kaui::CornerQuad(0, 0, 1, 1));
}

using DrawersGL = GLFixture;

TEST_F(DrawersGL, CornerImageFillsOnlyTheCorners) {
    const unsigned char white[4 * 4] = {255, 255, 255, 255, 255, 255, 255, 255,
                                        255, 255, 255, 255, 255, 255, 255, 255};
    glGenTextures(1, &gWhite);
    glBindTexture(GL_TEXTURE_2D, gWhite);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 2, 2, 0, GL_RGBA, GL_UNSIGNED_BYTE, white);

    auto* viewport = new kaui::Viewport(new kaui::GLGraphicsContext, 0, 0, kWidth, kHeight);
    auto* view = new kaui::View;
    view->MoveTo(50, 50);
    view->ResizeTo(100, 60);
    viewport->AddChild(view);
    view->Show();
    auto* drawer = new kaui::CSSViewDrawer(view, viewport, WhiteLoader);
    view->SetDrawer(drawer);
    drawer->SetStyleProperty("border-width", "8", 1, 1);
    drawer->SetStyleProperty("border-height", "6", 1, 1);
    drawer->SetStyleProperty("border-corner", "corner.png", 1, 1);
    ASSERT_TRUE(view->HasActiveDrawer());

    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
    glTranslatef(50, 50, 0);
    drawer->Draw();
    glPopMatrix();
    glDisable(GL_TEXTURE_2D);

    // Each corner cell is 8 x 6 pixels.
    EXPECT_EQ(LitPixels(50, 50, 8, 6), 48);
    EXPECT_EQ(LitPixels(142, 50, 8, 6), 48);
    EXPECT_EQ(LitPixels(50, 104, 8, 6), 48);
    EXPECT_EQ(LitPixels(142, 104, 8, 6), 48);
    EXPECT_EQ(LitPixels(0, 0, kWidth, kHeight), 4 * 48);
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));

    // The sides image fills the edges between them.
    Clear();
    drawer->SetStyleProperty("border-sides", "side.png", 1, 1);
    glPushMatrix();
    glTranslatef(50, 50, 0);
    drawer->Draw();
    glPopMatrix();
    glDisable(GL_TEXTURE_2D);
    EXPECT_EQ(LitPixels(0, 0, kWidth, kHeight), 100 * 60 - 84 * 48);
    EXPECT_EQ(LitPixels(58, 56, 84, 48), 0);

    delete viewport;
    glDeleteTextures(1, &gWhite);
}

}  // namespace
