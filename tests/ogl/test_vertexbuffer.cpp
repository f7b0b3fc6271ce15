// The client-state cache, static geometry buffers with their records, and the tree renderer's
// shared vertex stores.
#include <string>
#include <vector>

#include "app/core/file.h"
#include "ogl/vertexbuffer.h"
#include "ogl_fixture.h"
#include "support/tempdir.h"

namespace {

using VertexBuffers = GLTest;

// Asks GL itself, so the tests check the real state and not what the cache has recorded.
bool clientEnabled(GLenum array) { return glIsEnabled(array) == GL_TRUE; }

TEST_F(VertexBuffers, FlushDisablesWhatTheNextDrawDoesNotUse)
{
  float pos[9] = {0, 0, 0, 1, 0, 0, 0, 1, 0};
  float nrm[9] = {};
  unsigned char col[12] = {};
  ogl::VertexPointer(3, GL_FLOAT, 0, pos);
  ogl::NormalPointer(GL_FLOAT, 0, nrm);
  ogl::ColorPointer(4, GL_UNSIGNED_BYTE, 0, col);
  ogl::DrawArrays(GL_TRIANGLES, 0, 3);
  EXPECT_TRUE(clientEnabled(GL_NORMAL_ARRAY));
  EXPECT_TRUE(clientEnabled(GL_COLOR_ARRAY));
  // Pointers count for one draw only. Setting just the position again makes the next draw switch
  // off the normal and colour arrays, which GL would otherwise go on reading.
  ogl::VertexPointer(3, GL_FLOAT, 0, pos);
  ogl::DrawArrays(GL_TRIANGLES, 0, 3);
  EXPECT_TRUE(clientEnabled(GL_VERTEX_ARRAY));
  EXPECT_FALSE(clientEnabled(GL_NORMAL_ARRAY));
  EXPECT_FALSE(clientEnabled(GL_COLOR_ARRAY));
  ogl::ResetClientState();
  EXPECT_FALSE(clientEnabled(GL_VERTEX_ARRAY));
}

TEST_F(VertexBuffers, PointerWithoutABufferUsesClientMemory)
{
  GLuint name = 0;
  glGenBuffers(1, &name);
  float data[9] = {};
  ogl::BindArrayBuffer(name);
  glBufferData(GL_ARRAY_BUFFER, sizeof data, data, GL_STATIC_DRAW);
  // While a buffer is bound, a null pointer means offset 0 in that buffer, so the binding has to
  // survive the draw.
  ogl::VertexPointer(3, GL_FLOAT, 0, nullptr);
  ogl::DrawArrays(GL_POINTS, 0, 3);
  GLint bound = -1;
  glGetIntegerv(GL_ARRAY_BUFFER_BINDING, &bound);
  EXPECT_EQ(bound, GLint(name));
  // GL would take a client address as an offset into the bound buffer, so setting one must first
  // unbind the buffer.
  ogl::VertexPointer(3, GL_FLOAT, 0, data);
  glGetIntegerv(GL_ARRAY_BUFFER_BINDING, &bound);
  EXPECT_EQ(bound, 0);
  ogl::DrawArrays(GL_POINTS, 0, 3);
  EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
  glDeleteBuffers(1, &name);
}

TEST(VertexSize, BytesPerFlag)
{
  // Each flag adds its own size: 0x0B is 12 + 12 + 8 = 32, and 0xFF is 12 + 12 + 8 + 8 + 16 + 2 =
  // 58, since 0x10 and 0x20 add nothing.
  struct Case {
    uint32_t flags;
    int bytes;
  } cases[] = {{0x01, 12}, {0x03, 24}, {0x0B, 32}, {0x04, 8}, {0x30, 0}, {0x40, 16}, {0x80, 2}, {0xFF, 58}};
  for (const Case& c : cases)
    EXPECT_EQ(ogl::VertexSize(c.flags), c.bytes) << c.flags;
  ogl::StaticRange r(0x01);
  // The new bits are added to those already set, 0x01 with 0x0A giving 0x0B, and the stride
  // follows.
  r.SetFormat(0x0A);
  EXPECT_EQ(r.flags, 0x0Bu);
  EXPECT_EQ(r.stride, 32u);
}

ogl::RawVertex vertex(float x, float y)
{
  // The braces zero the fields not set below, so vertices built from the same x and y are equal
  // throughout.
  ogl::RawVertex v{};
  v.position[0] = x;
  v.position[1] = y;
  v.position[2] = 0.5f;
  v.texCoord[0] = x;
  return v;
}

TEST(StaticBuffer, SharedVerticesAreStoredOnce)
{
  ogl::RawVertex v[4] = {vertex(0, 0), vertex(1, 0), vertex(1, 1), vertex(0, 1)};
  uint16_t idx[6] = {0, 1, 2, 2, 3, 0};
  ogl::StaticBuffer b;
  ogl::StaticRange r(0x09);
  // The last argument becomes the range's buffer index. Six indices name four distinct vertices,
  // so only four are stored.
  ASSERT_TRUE(b.AddTriangles(v, idx, 6, &r, 4));
  EXPECT_EQ(b.vertices.size(), 4u);
  EXPECT_EQ(b.indices.size(), 6u);
  EXPECT_EQ(r.buffer, &b);
  EXPECT_EQ(r.bufferIndex, 4);
  EXPECT_EQ(r.lowest, 0);
  EXPECT_EQ(r.highest, 3);
  EXPECT_EQ(r.indexCount, 6);
  EXPECT_EQ(r.indexOffset, 0u);
  ogl::StaticRange second(0x09);
  uint16_t idx2[3] = {1, 2, 3};
  ASSERT_TRUE(b.AddTriangles(v, idx2, 3, &second, 4));
  // The offset counts bytes, not indices: the first range left 6 indices of 2 bytes each.
  EXPECT_EQ(second.indexOffset, 12u);
  EXPECT_EQ(second.lowest, 1);
  EXPECT_EQ(b.vertices.size(), 4u);
  ogl::StaticRange other(0x0B);
  // All ranges in one buffer share a vertex format, so a range with different flags is refused.
  EXPECT_FALSE(b.AddTriangles(v, idx2, 3, &other, 4));
}

TEST(StaticBuffer, IndexLimitIs65535)
{
  ogl::RawVertex v[3] = {vertex(0, 0), vertex(1, 0), vertex(1, 1)};
  std::vector<uint16_t> idx;
  for (int i = 0; i < 21845; i++)
    idx.insert(idx.end(), {0, 1, 2});
  ogl::StaticRange r(0x01);
  ogl::StaticBuffer full;
  // 21845 * 3 is exactly 65535 and is already refused; one triangle fewer, 65532 indices, fits.
  EXPECT_FALSE(full.AddTriangles(v, idx.data(), 21845 * 3, &r, 0));
  ogl::StaticBuffer fits;
  EXPECT_TRUE(fits.AddTriangles(v, idx.data(), 21844 * 3, &r, 0));
}

TEST(StaticRange, RecordRoundTrip)
{
  ogl::StaticRange r(0x0B);
  r.bufferIndex = -1;
  r.lowest = 7;
  r.highest = 900;
  r.indexOffset = 0x12345678;
  r.indexCount = 60000;
  unsigned char bytes[22];
  r.Write(bytes);
  // The record is 22 bytes with the low byte first: flags at 0, stride at 4, buffer index at 8 and
  // index offset at 16, where 0x12345678 begins with 0x78.
  EXPECT_EQ(bytes[0], 0x0B);
  EXPECT_EQ(bytes[4], 32);
  EXPECT_EQ(bytes[8], 0xFF);
  EXPECT_EQ(bytes[16], 0x78);
  qx3test::TempDir dir;
  ASSERT_TRUE(dir.write("range.bin", std::string(reinterpret_cast<char*>(bytes), 22) + "xx"));
  fileSetDataPrefix((dir.path() + "/").c_str());
  int f = fileOpen("range.bin");
  ASSERT_GE(f, 0);
  ogl::StaticBuffer b;
  ogl::StaticRange back;
  // The pointer is set beforehand to show that Read replaces it with null when the stored index is
  // -1.
  back.buffer = &b;
  ASSERT_TRUE(back.Read(f, {&b}));
  EXPECT_EQ(back.buffer, nullptr);  // buffer index -1
  EXPECT_EQ(back.flags, 0x0Bu);
  EXPECT_EQ(back.highest, 900);
  EXPECT_EQ(back.indexOffset, 0x12345678u);
  EXPECT_EQ(back.indexCount, 60000);
  EXPECT_FALSE(back.Read(f, {&b}));  // only two bytes left
  fileClose(f);
}

TEST_F(VertexBuffers, StaticBufferWrittenReadAndDrawn)
{
  ogl::RawVertex v[4] = {vertex(-1, -1), vertex(1, -1), vertex(1, 1), vertex(-1, 1)};
  uint16_t idx[6] = {0, 1, 2, 2, 3, 0};
  ogl::StaticBuffer b;
  ogl::StaticRange r(0x01);
  ASSERT_TRUE(b.AddTriangles(v, idx, 6, &r, 0));
  qx3test::TempDir dir;
  fileSetDataPrefix((dir.path() + "/").c_str());
  int f = fileCreate("static.bin");
  ASSERT_GE(f, 0);
  ASSERT_TRUE(b.Write(f));
  fileClose(f);
  std::string bytes = dir.read("static.bin");
  // The layout is vertex count, stride, vertex data, index count, then 16-bit indices: 4 + 4 + 48
  // + 4 + 12 = 72 bytes.
  ASSERT_EQ(bytes.size(), 4u + 4 + 4 * 12 + 4 + 6 * 2);
  EXPECT_EQ(bytes[0], 4);
  EXPECT_EQ(bytes[4], 12);

  f = fileOpen("static.bin");
  ogl::StaticBuffer loaded;
  ASSERT_TRUE(loaded.Read(f));
  fileClose(f);
  // Reading moves the vertices into a GL buffer and leaves no copy in the vector.
  EXPECT_NE(loaded.vertexBuffer, 0u);
  EXPECT_TRUE(loaded.vertices.empty());
  // The range was filled for the first buffer; pointing it at the loaded one makes the draw use
  // what came from the file.
  r.buffer = &loaded;
  piSetRenderState(PI_RS_CULLMODE, 0);
  piMATRIX m = identity();
  piSetProjectionMatrix(&m);
  piSetViewMatrix(&m);
  r.ApplyWorldMatrix(&m);
  // The format holds positions only, so the current colour shows. Cyan reads back as 0xFFFFFF00
  // because red sits in the lowest byte.
  glColor4f(0, 1, 1, 1);
  piClear(PI_CLEAR_COLOR | PI_CLEAR_DEPTH);
  r.Draw();
  EXPECT_EQ(pixel(320, 240), 0xFFFFFF00u);
  ogl::ResetClientState();
  EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

TEST_F(VertexBuffers, HostileStaticRecordsAreRefused)
{
  // Each case is a whole file as 32-bit words: vertex count, stride, vertex data, index count,
  // indices. In the last, one 4-byte vertex is followed by a single index, 5, where only 0 exists.
  // The third ends after its 12 bytes of vertex data, before the index count.
  struct Case {
    std::vector<uint32_t> words;
    const char* what;
  } cases[] = {
      {{0xFFFFFFFF, 12}, "vertex count"},
      {{1, 100000}, "stride"},
      {{1, 12, 0, 0, 0}, "short index block"},
      {{1, 4, 0, 0x20000}, "index count"},
      {{1, 4, 0, 1, 0x0005}, "index beyond the vertices"},
  };
  qx3test::TempDir dir;
  fileSetDataPrefix((dir.path() + "/").c_str());
  for (const Case& c : cases) {
    ASSERT_TRUE(dir.write("bad.bin", std::string(reinterpret_cast<const char*>(c.words.data()),
                                                 c.words.size() * 4)));
    int f = fileOpen("bad.bin");
    ASSERT_GE(f, 0);
    ogl::StaticBuffer b;
    EXPECT_FALSE(b.Read(f)) << c.what;
    fileClose(f);
  }
}

TEST_F(VertexBuffers, SharedStoresInSystemMemory)
{
  {
    // The inner scope destroys both buffers before the counts below are checked.
    CVertexBuffer a, b;
    float da[6] = {1, 2, 3, 4, 5, 6}, db[3] = {7, 8, 9};
    a.SetData(da, sizeof da, 1);
    b.SetData(db, sizeof db, 1);
    a.SetAttribute(CVertexBuffer::SLOT_POSITION, 3, GL_FLOAT, 12, 0);
    CVertexBuffer::SetPreferredMode();
    EXPECT_EQ(CVertexBuffer::GetPreferredMode(), CVertexBuffer::MODE_MEMORY);
    // Commit gathers the parts into one store, 24 + 12 = 36 bytes. Only after it is b.data read as
    // a pointer to b's part.
    CVertexBuffer::Commit();
    CVertexBuffer::SVarBuffer& s = CVertexBuffer::Store(true);
    EXPECT_EQ(s.mode, CVertexBuffer::MODE_MEMORY);
    EXPECT_EQ(s.totalSize, 36);
    const float* fb = reinterpret_cast<const float*>(b.data);
    EXPECT_EQ(fb[0], 7.0f);
    float update[2] = {10, 11};
    // Offsets are relative to b's own 12 bytes: 4 + 8 just fits, while 8 + 8 runs past the end and
    // is refused.
    EXPECT_EQ(b.UpdateRange(4, update, 8), 1);
    EXPECT_EQ(fb[1], 10.0f);
    EXPECT_EQ(b.UpdateRange(8, update, 8), 0);  // past its own part
    EXPECT_EQ(a.SetPointers(), 1);
    EXPECT_TRUE(a.Unbind());
    EXPECT_EQ(CVertexBuffer::LiveCount(), 2);
  }
  EXPECT_EQ(CVertexBuffer::LiveCount(), 0);
  // Once its last user is gone, the shared store is empty again.
  EXPECT_EQ(CVertexBuffer::Store(true).totalSize, 0);
  ogl::ResetClientState();
}

}  // namespace
