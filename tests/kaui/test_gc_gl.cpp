// The GL context's geometry: clip planes, truncated translation, rounded vertices, the circle,
// and textured rectangles as GL receives them (read back through feedback mode).
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "gl_fixture.h"

namespace {

// One vertex as feedback reports it: window position and texture coordinates.
struct FeedVertex {
    float x, y, s, t;
};

class GLContextTest : public GLFixture {
protected:
    // Runs the drawing in feedback mode and answers every vertex of every primitive.
    template <class F>
    std::vector<FeedVertex> Feedback(F draw) {
        std::vector<GLfloat> buffer(4096);
        // GL wants the buffer set before feedback mode starts, and it must hold the whole drawing:
        // on overflow glRenderMode returns a negative count, the loop below is skipped and the
        // result is empty.
        glFeedbackBuffer(GLsizei(buffer.size()), GL_3D_COLOR_TEXTURE, buffer.data());
        glRenderMode(GL_FEEDBACK);
        draw();
        GLint n = glRenderMode(GL_RENDER);
        std::vector<FeedVertex> out;
        // A vertex is x, y, z, then four colour values, then four texture coordinates, which puts
        // s and t at 3 + 4 = 7 and 8.
        const int kVertex = 3 + 4 + 4;
        for (GLint i = 0; i < n;) {
            GLint token = GLint(buffer[size_t(i++)]);
            // A polygon gives its vertex count as the next value, a line has two vertices and a
            // point one; a pass-through carries one value and no vertex.
            int count = 0;
            if (token == GL_POLYGON_TOKEN) count = int(buffer[size_t(i++)]);
            else if (token == GL_LINE_TOKEN || token == GL_LINE_RESET_TOKEN) count = 2;
            else if (token == GL_POINT_TOKEN) count = 1;
            else if (token == GL_PASS_THROUGH_TOKEN) { i++; continue; }
            for (int v = 0; v < count; v++, i += kVertex) {
                const GLfloat* p = &buffer[size_t(i)];
                out.push_back(FeedVertex{p[0], p[1], p[7], p[8]});
            }
        }
        return out;
    }
    static bool Has(const std::vector<FeedVertex>& vs, float x, float y) {
        for (const auto& v : vs)
            if (std::fabs(v.x - x) < 1e-3f && std::fabs(v.y - y) < 1e-3f) return true;
        return false;
    }
    // The answer points into the vector, so it lasts only as long as the vector does; it is null
    // when no vertex matches.
    static const FeedVertex* At(const std::vector<FeedVertex>& vs, float x, float y) {
        for (const auto& v : vs)
            if (std::fabs(v.x - x) < 1e-3f && std::fabs(v.y - y) < 1e-3f) return &v;
        return nullptr;
    }
};

TEST_F(GLContextTest, ClipPlanesKeepTheRoundedRectangle) {
    gc->SetClip(10.4f, 20.6f, 110.5f, 220.2f);
    GLdouble eq[4][4];
    for (int i = 0; i < 4; i++) glGetClipPlane(GL_CLIP_PLANE0 + i, eq[i]);
    // A plane keeps the points where ax + by + cz + d >= 0. Edges are rounded first (10.4 to 10,
    // 110.5 to 111, 20.6 to 21), then moved outwards by 0.1, so the first plane means x >= 9.9.
    // The order is left, right, top, bottom.
    const double m = double(0.1f);
    const double expected[4][4] = {{1, 0, 0, -(10 - m)},
                                   {-1, 0, 0, 111 + m},
                                   {0, -1, 0, 220 + m},
                                   {0, 1, 0, -(21 - m)}};
    for (int i = 0; i < 4; i++)
        for (int j = 0; j < 4; j++) EXPECT_NEAR(eq[i][j], expected[i][j], 1e-4) << i << j;  // GL keeps floats

    // With the planes on, a full-window fill stays inside x 9.9..111.1 and y 20.9..220.1.
    for (int i = 0; i < 4; i++) glEnable(GL_CLIP_PLANE0 + i);
    gc->SetColor(1, 1, 1, 1);
    gc->DrawQuad(kaui::CornerQuad(0, 0, kWidth, kHeight), nullptr);
    for (int i = 0; i < 4; i++) glDisable(GL_CLIP_PLANE0 + i);
    // Pixel centres 10.5 to 110.5 pass, which is 101 columns, and 21.5 to 219.5, which is 199
    // rows; the margin admits no further centre. Equal counts for window and box mean that nothing
    // spills outside.
    EXPECT_EQ(LitPixels(0, 0, kWidth, kHeight), LitPixels(10, 21, 101, 199));
    EXPECT_EQ(LitPixels(10, 21, 101, 199), 101 * 199);
}

TEST_F(GLContextTest, TranslateTruncatesTowardZero) {
    gc->Translate(2.9f, -2.9f);
    GLfloat m[16];
    glGetFloatv(GL_MODELVIEW_MATRIX, m);
    // Elements 12 and 13 are the x and y offsets of the column-major matrix. Rounding down would
    // give -3 for y, and rounding to nearest would give 3 and -3.
    EXPECT_EQ(m[12], 2);
    EXPECT_EQ(m[13], -2);
}

TEST_F(GLContextTest, ShapesRoundTheirVertices) {
    const float pts[6] = {10.4f, 10.6f, 50.5f, 10.2f, 30.49f, 40.5f};
    auto vs = Feedback([&] { gc->FillPolygon(3, pts); });
    EXPECT_TRUE(Has(vs, 10, 11));
    EXPECT_TRUE(Has(vs, 51, 10));
    EXPECT_TRUE(Has(vs, 30, 41));
    // The free-standing quad keeps exact corners.
    vs = Feedback([&] { kaui::GLDrawQuad(kaui::CornerQuad(10.25f, 10.5f, 20.75f, 30.5f)); });
    EXPECT_TRUE(Has(vs, 10.25f, 10.5f));
    EXPECT_TRUE(Has(vs, 20.75f, 30.5f));
}

TEST_F(GLContextTest, CircleIsTwentyGonFromTheXAxis) {
    gc->Translate(100, 100);
    auto vs = Feedback([&] { gc->DrawCircle(10, true); });
    ASSERT_FALSE(vs.empty());
    EXPECT_TRUE(Has(vs, 110, 100));
    EXPECT_TRUE(Has(vs, 90, 100));
    // Vertex 5 of 20 is at a quarter turn.
    EXPECT_TRUE(Has(vs, 100, 110));
    // This also rules out a vertex at the centre, which a triangle fan started from the middle
    // would have.
    for (const auto& v : vs) EXPECT_NEAR(std::hypot(v.x - 100, v.y - 100), 10, 1e-3);
}

TEST_F(GLContextTest, TexturedRectanglesTurnTheirCoordinates) {
    GLuint tex = 0;
    glGenTextures(1, &tex);
    // The texture name never gets an image: feedback reports coordinates without rasterising, so
    // the name is enough.
    kaui::GraphicsContext::TextureInfo t(int32_t(tex), kaui::CornerQuad(0, 0, 1, 1));
    gc->EnableTexture();
    // Texture corner of the lower-left vertex for each variant.
    auto lowerLeft = [&](auto draw) {
        auto vs = Feedback(draw);
        const FeedVertex* v = At(vs, 10, 20);
        // If no vertex lies at (10, 20) the answer is -1, -1, which matches no expectation below.
        return v ? std::make_pair(v->s, v->t) : std::make_pair(-1.0f, -1.0f);
    };
    EXPECT_EQ(lowerLeft([&] { gc->DrawTexture(t, 10.4f, 19.6f, 50, 60); }),
              std::make_pair(0.0f, 0.0f));
    // One turn gives the lower-left vertex texture corner 1, at (1, 0); five turns leave it at
    // corner 0, and both flips give it corner 2, at (1, 1).
    EXPECT_EQ(lowerLeft([&] { gc->DrawTextureRotated(t, 10, 20, 50, 60, 1); }),
              std::make_pair(1.0f, 0.0f));
    EXPECT_EQ(lowerLeft([&] { gc->DrawTextureRotated(t, 10, 20, 50, 60, 5); }),
              std::make_pair(0.0f, 0.0f));
    EXPECT_EQ(lowerLeft([&] { gc->DrawTextureFlipped(t, 10, 20, 50, 60, true, true); }),
              std::make_pair(1.0f, 1.0f));
    // A negative id draws nothing.
    kaui::GraphicsContext::TextureInfo none;
    EXPECT_TRUE(Feedback([&] { gc->DrawTexture(none, 10, 20, 50, 60); }).empty());
    EXPECT_TRUE(Feedback([&] { gc->DrawTextureRotated(none, 10, 20, 50, 60, 1); }).empty());
    gc->DisableTexture();
    glDeleteTextures(1, &tex);
}

TEST_F(GLContextTest, WideLinesRestoreTheWidth) {
    // A known width is set first, so the check does not depend on earlier drawing.
    glLineWidth(1);
    const float pts[4] = {0, 0, 10, 10};
    gc->DrawWideLines(2, pts, false, 3);
    GLfloat w = 0;
    glGetFloatv(GL_LINE_WIDTH, &w);
    EXPECT_EQ(w, 1);
}

TEST_F(GLContextTest, PushAndPopRestoreColourAndMatrix) {
    gc->SetColor(1, 0, 0, 1);
    gc->PushState();
    gc->SetColor(0, 1, 0, 1);
    gc->Translate(5, 5);
    gc->PopState();
    GLfloat c[4], m[16];
    glGetFloatv(GL_CURRENT_COLOR, c);
    glGetFloatv(GL_MODELVIEW_MATRIX, m);
    // Red comes back only if the push saved the colour as well as the matrix; glPushMatrix alone
    // would leave green current.
    EXPECT_EQ(c[0], 1);
    EXPECT_EQ(c[1], 0);
    EXPECT_EQ(m[12], 0);
}

}  // namespace
