// The drawing interface's value types and hooks: quads, texture-coordinate re-ordering for
// flipped and turned textures, and the host's texture hooks.
#include <gtest/gtest.h>

#include "kaui/src/GraphicsContext.h"

using kaui::CornerQuad;
using kaui::GraphicsContext;
using kaui::Quad;

namespace {

// Texture corners labelled by their index: corner k at (k, 10 k).
Quad Labelled() {
    Quad q;
    for (int k = 0; k < 4; k++) q.Set(k, float(k), float(10 * k));
    return q;
}

// The texture corner each vertex corner received.
std::vector<int> Mapping(const Quad& q) {
    std::vector<int> out;
    // X alone identifies the corner, because Labelled stores the index there unscaled.
    for (int k = 0; k < 4; k++) out.push_back(int(q.X(k)));
    return out;
}

TEST(GraphicsQuad, BothConstructorsRunCounterClockwise) {
    Quad a(10, 20, 30, 40);
    // The constructor takes an origin and a size, CornerQuad takes two opposite corners: 10 + 30 =
    // 40 and 20 + 40 = 60, so both describe the same quad.
    Quad b = CornerQuad(10, 20, 40, 60);
    EXPECT_EQ(a, b);
    EXPECT_EQ(a.X(0), 10);
    EXPECT_EQ(a.Y(0), 20);
    EXPECT_EQ(a.X(1), 40);
    EXPECT_EQ(a.Y(1), 20);
    EXPECT_EQ(a.X(2), 40);
    EXPECT_EQ(a.Y(2), 60);
    EXPECT_EQ(a.X(3), 10);
    EXPECT_EQ(a.Y(3), 60);
}

TEST(GraphicsQuad, EmptyTextureInfo) {
    GraphicsContext::TextureInfo t;
    // An id of -1 means no texture; the allocator and loader calls answer the same when no hook is
    // set.
    EXPECT_EQ(t.id, -1);
    EXPECT_FALSE(t.Valid());
    EXPECT_EQ(t.uv, CornerQuad(0, 0, 1, 1));
}

TEST(GraphicsQuad, FlipsAndTurnsReorderCorners) {
    struct Case {
        bool rotate;
        bool flipX, flipY;
        unsigned turns;
        std::vector<int> expected;
    };
    // Each list names, for vertex corners 0 to 3, the texture corner received. Flipping in X swaps
    // 0 with 1 and 2 with 3; each turn shifts the list by one, so after one turn vertex 0 holds
    // corner 1. Turns are not taken modulo four: 5 leaves the quad as it was, where a wrapped
    // count would match the row for 1.
    const Case cases[] = {
        {false, false, false, 0, {0, 1, 2, 3}}, {false, true, false, 0, {1, 0, 3, 2}},
        {false, true, true, 0, {2, 3, 0, 1}},   {false, false, true, 0, {3, 2, 1, 0}},
        {true, false, false, 0, {0, 1, 2, 3}},  {true, false, false, 1, {1, 2, 3, 0}},
        {true, false, false, 2, {2, 3, 0, 1}},  {true, false, false, 3, {3, 0, 1, 2}},
        {true, false, false, 4, {0, 1, 2, 3}},  {true, false, false, 5, {0, 1, 2, 3}},
    };
    for (const Case& c : cases) {
        Quad q = c.rotate ? kaui::RotatedUV(Labelled(), c.turns)
                          : kaui::FlippedUV(Labelled(), c.flipX, c.flipY);
        EXPECT_EQ(Mapping(q), c.expected) << c.rotate << c.flipX << c.flipY << c.turns;
    }
    // Both flips are a half turn.
    EXPECT_EQ(kaui::FlippedUV(Labelled(), true, true), kaui::RotatedUV(Labelled(), 2));
}

GraphicsContext::TextureInfo FakeAllocate(int w, int h, int bits) {
    // The id is the sum of the arguments, so 64 + 32 + 24 = 120 shows that the request reached the
    // hook.
    return GraphicsContext::TextureInfo(w + h + bits, CornerQuad(0, 0, 1, 1));
}
int gReleased = 0;
void FakeRelease(int id) { gReleased = id; }

TEST(GraphicsHooks, AllocatorAndDeleterOnlyWhenSet) {
    // The hooks are global, so they are cleared here and again at the end, or the fakes would stay
    // installed for later tests.
    kaui::SetTextureAllocator(nullptr);
    kaui::SetTextureDeleter(nullptr);
    EXPECT_EQ(kaui::AllocateTexture(64, 32, 24).id, -1);
    gReleased = 0;
    kaui::ReleaseTexture(5);
    EXPECT_EQ(gReleased, 0);
    kaui::SetTextureAllocator(FakeAllocate);
    kaui::SetTextureDeleter(FakeRelease);
    EXPECT_EQ(kaui::AllocateTexture(64, 32, 24).id, 120);
    kaui::ReleaseTexture(5);
    EXPECT_EQ(gReleased, 5);
    kaui::SetTextureAllocator(nullptr);
    kaui::SetTextureDeleter(nullptr);
    kaui::SetTextureLoader(nullptr);
    EXPECT_EQ(kaui::LoadTexture("x.png", false).id, -1);
}

}  // namespace
