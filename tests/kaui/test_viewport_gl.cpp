// A 1024 x 768 viewport drawn through the OpenGL context: a child sticking out of its parent is
// seen inside the parent's clip and nowhere outside it.
#include <gtest/gtest.h>

#include <GL/gl.h>

#include <string>
#include <vector>

#include "gl_fixture.h"
#include "kaui/src/GLGraphicsContext.h"
#include "kaui/src/Viewport.h"

namespace {

constexpr int kWidth = 1024;
constexpr int kHeight = 768;

// Pixels of the rectangle that are exactly the colour asked (bytes).
int PixelsOfColor(int x, int y, int w, int h, unsigned char r, unsigned char g, unsigned char b) {
    std::vector<unsigned char> px(size_t(w) * size_t(h) * 4);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(x, y, w, h, GL_RGBA, GL_UNSIGNED_BYTE, px.data());
    int n = 0;
    for (size_t i = 0; i < px.size(); i += 4)
        if (px[i] == r && px[i + 1] == g && px[i + 2] == b) n++;
    return n;
}

class ViewportGL : public ::testing::Test {
protected:
    void SetUp() override {
        // What the host sets up before it asks the root view to draw.
        std::string error;
        if (!OpenPixelWindow(kWidth, kHeight, error)) GTEST_SKIP() << "no GL window here: " << error;
        for (int i = 0; i < 4; i++) glEnable(GLenum(GL_CLIP_PLANE0 + i));
        glClearColor(0, 0, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT);
    }
    void TearDown() override {
        for (int i = 0; i < 4; i++) glDisable(GLenum(GL_CLIP_PLANE0 + i));
        if (windowSystem().isOpen()) windowSystem().close();
    }
};

}  // namespace

TEST_F(ViewportGL, ChildIsDrawnOnlyInsideItsParentsClip) {
    kaui::MessageLoop loop;
    auto* vp = new kaui::Viewport(new kaui::GLGraphicsContext, 0, 0, kWidth, kHeight);
    loop.AddHandler(vp);
    // The parent spans x 100-300, y 100-200 and draws nothing of its own.
    auto* parent = new kaui::View;
    parent->MoveTo(100, 100);
    parent->ResizeTo(200, 100);
    vp->AddChild(parent);
    // The child spans x 250-370, y 150-270: it sticks out right and up.
    auto* child = new kaui::View;
    child->MoveTo(150, 50);
    child->ResizeTo(120, 120);
    child->SetBackgroundColor(1, 0, 0, 1);
    parent->AddChild(child);
    vp->Show();
    vp->DrawAll();
    glFinish();
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));

    EXPECT_EQ(PixelsOfColor(250, 150, 50, 50, 255, 0, 0), 50 * 50);  // inside the parent
    EXPECT_EQ(PixelsOfColor(300, 150, 70, 120, 0, 0, 0), 70 * 120);  // right of the parent
    EXPECT_EQ(PixelsOfColor(250, 200, 50, 70, 0, 0, 0), 50 * 70);    // above the parent
    EXPECT_EQ(PixelsOfColor(0, 0, kWidth, kHeight, 255, 0, 0), 50 * 50);
    delete vp;
}
