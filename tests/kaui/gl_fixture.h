// A GL window for the toolkit's drawing tests, with a pixel-exact orthographic projection (one
// unit one pixel, origin bottom-left) and a GL graphics context. Skips where no display exists.
#pragma once

#include <gtest/gtest.h>

#include <GL/gl.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "kaui/src/GLGraphicsContext.h"
#include "platform/display/window.h"

// Opens a GL window of that size with a pixel-exact orthographic projection (one unit one pixel,
// origin bottom-left), blending on and depth tests off; false with the reason when it can't.
inline bool OpenPixelWindow(int width, int height, std::string& error) {
    PlatWindowConfig config;
    config.width = width;
    config.height = height;
    if (!windowSystem().open(config, error)) return false;
    glViewport(0, 0, width, height);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glOrtho(0, width, 0, height, -1, 1);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glDisable(GL_DEPTH_TEST);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    return true;
}

class GLFixture : public ::testing::Test {
protected:
    static constexpr int kWidth = 256;
    static constexpr int kHeight = 256;

    void SetUp() override {
        // Without an X display the window layer falls back to an off-screen driver whose
        // loaded libraries leak at exit; these tests want the X server CI provides.
        const char* display = std::getenv("DISPLAY");
        if (!display || !*display) GTEST_SKIP() << "no DISPLAY";
        std::string error;
        if (!OpenPixelWindow(kWidth, kHeight, error)) GTEST_SKIP() << "no GL window here: " << error;
        Clear();
        gc = new kaui::GLGraphicsContext;
    }
    void TearDown() override {
        if (!gc) return;
        delete gc;
        gc = nullptr;
        if (windowSystem().isOpen()) windowSystem().close();
    }

    static void Clear() {
        glClearColor(0, 0, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT);
    }
    // Pixels of the rectangle whose colour is not the black background.
    static int LitPixels(int x, int y, int w, int h) {
        std::vector<unsigned char> px(size_t(w) * size_t(h) * 4);
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glReadPixels(x, y, w, h, GL_RGBA, GL_UNSIGNED_BYTE, px.data());
        int lit = 0;
        for (size_t i = 0; i < px.size(); i += 4)
            if (px[i] || px[i + 1] || px[i + 2]) lit++;
        return lit;
    }

    kaui::GLGraphicsContext* gc = nullptr;
};

// The DejaVu fonts of the test machine.
inline const char* DejaVuSans() { return "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"; }
inline const char* DejaVuMono() { return "/usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf"; }
