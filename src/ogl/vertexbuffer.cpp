// Static geometry in shared GL buffers (with its model-cache records) and the tree renderer's
// vertex blocks in two shared stores.
#include "ogl/vertexbuffer.h"

#include <GL/glew.h>

#include <cstdlib>
#include <cstring>

#include "app/core/file.h"
#include "ogl/ogl.h"

namespace ogl {

// Bytes from one vertex to the next. Position, normal and one texture coordinate set give 12 + 12
// + 8 = 32; all parts together give 58, which stays under kMaxStride.
int VertexSize(uint32_t flags)
{
  int n = 0;
  if (flags & VF_POSITION) n += 12;
  if (flags & VF_NORMAL) n += 12;
  if (flags & VF_COLOUR) n += 8;
  if (flags & VF_TEXCOORD) n += 8;
  if (flags & VF_TEXSET2) n += 16;
  if (flags & VF_EXTRA) n += 2;
  return n;
}

// Bytes touched from the start of a vertex when drawing. Draw fetches the extra set as four
// floats, 16 bytes, though the stride counts only 2 for it, so position plus extra has a stride of
// 14 but a reach of 28.
int VertexReach(uint32_t flags)
{
  return VertexSize(flags & ~uint32_t(VF_EXTRA)) + ((flags & VF_EXTRA) ? 16 : 0);
}

namespace {

void put32(unsigned char* p, uint32_t v) { memcpy(p, &v, 4); }
void put16(unsigned char* p, uint16_t v) { memcpy(p, &v, 2); }

// A zero length succeeds without touching the file, so empty blocks need no special case in the
// callers.
bool readAll(int file, void* out, int n) { return n == 0 || fileRead(file, out, n) == n; }

// Largest vertex a flag set can describe, and the counts a serialised buffer may hold.
const uint32_t kMaxStride = 64;
// Sixteen-bit indices can name vertices 0 to 65535, hence this many at most.
const uint32_t kMaxVertices = 65536;
const uint32_t kMaxIndices = 65535;

// Creates and fills a static buffer, returning 0 when the driver has no buffer objects. The
// binding is put back to 0 so that later client-memory pointers are not taken as offsets into this
// buffer.
unsigned makeBuffer(GLenum target, const void* data, size_t bytes)
{
  if (!glGenBuffers || !glBufferData)
    return 0;
  GLuint name = 0;
  glGenBuffers(1, &name);
  if (target == GL_ARRAY_BUFFER)
    BindArrayBuffer(name);
  else
    BindElementArrayBuffer(name);
  glBufferData(target, GLsizeiptr(bytes), data, GL_STATIC_DRAW);
  if (target == GL_ARRAY_BUFFER)
    BindArrayBuffer(0);
  else
    BindElementArrayBuffer(0);
  return name;
}

}  // namespace

StaticRange::StaticRange(uint32_t f) : flags(f), stride(uint32_t(VertexSize(f))) {}

// Flags only accumulate, and the stride is worked out again from the whole set, so the two stay in
// step.
void StaticRange::SetFormat(uint32_t f)
{
  flags |= f;
  stride = uint32_t(VertexSize(flags));
}

// Fills a 22-byte record field by field, which keeps struct padding out of the file. The buffer
// pointer is not stored; bufferIndex stands in for it and Read turns it back into a pointer.
void StaticRange::Write(unsigned char* out) const
{
  put32(out + 0, flags);
  put32(out + 4, stride);
  put32(out + 8, uint32_t(bufferIndex));
  put16(out + 12, lowest);
  put16(out + 14, highest);
  put32(out + 16, indexOffset);
  put16(out + 20, indexCount);
}

bool StaticRange::Read(int file, const std::vector<StaticBuffer*>& buffers)
{
  unsigned char b[22];
  if (!readAll(file, b, sizeof b))
    return false;
  memcpy(&flags, b + 0, 4);
  memcpy(&stride, b + 4, 4);
  memcpy(&bufferIndex, b + 8, 4);
  memcpy(&lowest, b + 12, 2);
  memcpy(&highest, b + 14, 2);
  memcpy(&indexOffset, b + 16, 4);
  memcpy(&indexCount, b + 20, 2);
  // An index outside the list, including a negative one, leaves a null buffer, and Draw then skips
  // the range.
  buffer = bufferIndex >= 0 && size_t(bufferIndex) < buffers.size() ? buffers[size_t(bufferIndex)] : nullptr;
  return true;
}

void StaticRange::Draw() const
{
  if (!buffer)
    return;
  BindArrayBuffer(buffer->vertexBuffer);
  // With a vertex buffer bound, GL takes these pointers as byte offsets, so counting starts from
  // null. The parts must follow the same order as in Pack: position, normal and texture
  // coordinates land at 0, 12 and 24.
  const char* base = nullptr;
  int offset = 0;
  int s = int(stride);
  if (flags & VF_POSITION) {
    VertexPointer(3, GL_FLOAT, s, base + offset);
    offset += 12;
  }
  if (flags & VF_NORMAL) {
    NormalPointer(GL_FLOAT, s, base + offset);
    offset += 12;
  }
  if (flags & VF_COLOUR) {
    ColorPointer(2, GL_UNSIGNED_INT, s, base + offset);
    offset += 8;
  }
  if (flags & VF_TEXCOORD) {
    TexCoordPointer(GL_TEXTURE0, 2, GL_FLOAT, s, base + offset);
    // Units 1 and 2 can share the same 8 bytes as unit 0, so the offset advances only once for all
    // three.
    if (flags & VF_TEXCOORD1)
      TexCoordPointer(GL_TEXTURE1, 2, GL_FLOAT, s, base + offset);
    if (flags & VF_TEXCOORD2)
      TexCoordPointer(GL_TEXTURE2, 2, GL_FLOAT, s, base + offset);
    offset += 8;
  }
  if (flags & VF_TEXSET2) {
    TexCoordPointer(GL_TEXTURE1, 4, GL_FLOAT, s, base + offset);
    offset += 16;
  }
  if (flags & VF_EXTRA)
    TexCoordPointer(GL_TEXTURE3, 4, GL_FLOAT, s, base + offset);
  BindElementArrayBuffer(buffer->indexBuffer);
  // The lowest and highest values tell the driver which vertices the indices can name; indexOffset
  // is in bytes, not indices.
  DrawRangeElements(GL_TRIANGLES, lowest, highest, indexCount, GL_UNSIGNED_SHORT,
                    reinterpret_cast<const void*>(uintptr_t(indexOffset)));
}

void StaticRange::ApplyWorldMatrix(const piMATRIX* m) const
{
  // The owner's matrix takes precedence, but only for a range that has a buffer; otherwise the
  // caller's matrix is used.
  piSetWorldMatrix(buffer && owner ? owner : m);
}

StaticBuffer::StaticBuffer() = default;

StaticBuffer::~StaticBuffer()
{
  if (glDeleteBuffers) {
    if (vertexBuffer) {
      GLuint n = vertexBuffer;
      glDeleteBuffers(1, &n);
    }
    if (indexBuffer) {
      GLuint n = indexBuffer;
      glDeleteBuffers(1, &n);
    }
  }
}

// Appends n indices (not n triangles) and merges equal vertices, then describes the result in the
// range. A quad given as 0, 1, 2, 0, 2, 3 stores four distinct vertices and six indices; a range
// added after it starts at byte 12.
bool StaticBuffer::AddTriangles(const RawVertex* v, const uint16_t* idx, int n, StaticRange* range,
                                int bufferIndex)
{
  if (!v || !idx || !range || n < 0)
    return false;
  // The first range added to an empty buffer decides its format; later ranges must have the same
  // flags.
  if (vertices.empty() && vertexBuffer == 0 && indexBuffer == 0) {
    flags = range->flags;
    stride = range->stride;
  }
  // Keeping the total below 65535 indices also bounds the number of vertices, so every index fits
  // in 16 bits. Callers have to be ready for a refusal and use another buffer.
  if (indices.size() + size_t(n) >= 0xFFFF || flags != range->flags)
    return false;
  size_t start = indices.size();
  uint16_t lo = 0xFFFF, hi = 0;
  for (int i = 0; i < n; i++) {
    const RawVertex& want = v[idx[i]];
    size_t at = 0;
    for (; at < vertices.size(); at++)
      if (memcmp(&vertices[at], &want, sizeof want) == 0)
        break;
    if (at == vertices.size())
      vertices.push_back(want);
    uint16_t k = uint16_t(at);
    indices.push_back(k);
    if (k < lo) lo = k;
    if (k > hi) hi = k;
  }
  range->buffer = this;
  range->bufferIndex = bufferIndex;
  // With no indices, lo would still be 0xFFFF, so an empty range is given 0 to 0.
  range->lowest = n ? lo : 0;
  range->highest = hi;
  range->indexOffset = uint32_t(start * 2);
  range->indexCount = uint16_t(n);
  return true;
}

void StaticBuffer::Pack()
{
  // Everything starts as zero, and parts without source data, the colour and the extra bytes, stay
  // that way.
  packedVertices.assign(vertices.size() * stride, 0);
  for (size_t i = 0; i < vertices.size(); i++) {
    unsigned char* p = packedVertices.data() + i * stride;
    unsigned char* end = p + stride;
    const RawVertex& v = vertices[i];
    auto put = [&](const void* src, size_t bytes) {
      // Each part is clipped to what is left of the vertex, so a stride smaller than the flags
      // imply cannot make a write spill into the next one.
      size_t room = size_t(end - p);
      if (src)
        memcpy(p, src, bytes < room ? bytes : room);
      p += bytes < room ? bytes : room;
    };
    if (flags & VF_POSITION) put(v.position, 12);
    if (flags & VF_NORMAL) put(v.normal, 12);
    if (flags & VF_COLOUR) put(nullptr, 8);
    if (flags & VF_TEXCOORD) put(v.texCoord, 8);
    if (flags & VF_TEXSET2) put(v.texSet2, 16);
  }
  packedIndices = indices;
}

void StaticBuffer::Upload()
{
  if (vertexBuffer || indexBuffer)
    return;
  Pack();
  vertexBuffer = makeBuffer(GL_ARRAY_BUFFER, packedVertices.data(), packedVertices.size());
  indexBuffer = makeBuffer(GL_ELEMENT_ARRAY_BUFFER, packedIndices.data(), packedIndices.size() * 2);
  // Swapping with an empty vector releases the memory, which clear would keep. Write takes its
  // data from these arrays, so it has to run before Upload.
  std::vector<RawVertex>().swap(vertices);
  std::vector<uint16_t>().swap(indices);
  std::vector<unsigned char>().swap(packedVertices);
  std::vector<uint16_t>().swap(packedIndices);
}

// Stores vertex count, stride, vertex bytes, index count and indices, in the order Read expects.
// The flags are not part of it; each range's own record carries them.
bool StaticBuffer::Write(int file)
{
  Pack();
  uint32_t count = uint32_t(vertices.size());
  uint32_t icount = uint32_t(packedIndices.size());
  bool ok = fileWrite(file, &count, 4) == 4 && fileWrite(file, &stride, 4) == 4 &&
            (packedVertices.empty() ||
             fileWrite(file, packedVertices.data(), int(packedVertices.size())) == int(packedVertices.size())) &&
            fileWrite(file, &icount, 4) == 4 &&
            (icount == 0 || fileWrite(file, packedIndices.data(), int(icount * 2)) == int(icount * 2));
  std::vector<unsigned char>().swap(packedVertices);
  std::vector<uint16_t>().swap(packedIndices);
  return ok;
}

// Loads straight into GL buffers without filling the vertex and index arrays. Members are assigned
// only after every check has passed, so a false return leaves the object as it was.
bool StaticBuffer::Read(int file)
{
  uint32_t count = 0, st = 0, icount = 0;
  if (!readAll(file, &count, 4) || !readAll(file, &st, 4))
    return false;
  // Checked before anything is allocated: the vertex block can be at most 65536 * 64 bytes, 4 MiB.
  // Vertices with a zero stride are refused.
  if (count > kMaxVertices || st > kMaxStride || (count && !st))
    return false;
  std::vector<unsigned char> block(size_t(count) * st);
  if (!readAll(file, block.data(), int(block.size())) || !readAll(file, &icount, 4) ||
      icount > kMaxIndices)
    return false;
  std::vector<uint16_t> idx(icount);
  if (!readAll(file, idx.data(), int(icount * 2)))
    return false;
  // Indices that name vertices the buffer does not hold would make GL read past it.
  for (uint16_t i : idx)
    if (i >= count)
      return false;
  stride = st;
  flags = 0;
  vertexBuffer = makeBuffer(GL_ARRAY_BUFFER, block.data(), block.size());
  indexBuffer = makeBuffer(GL_ELEMENT_ARRAY_BUFFER, idx.data(), idx.size() * 2);
  return true;
}

}  // namespace ogl

// ---- CVertexBuffer ---------------------------------------------------------------------------

namespace {
CVertexBuffer::SVarBuffer gStores[2];  // 0 dynamic, 1 static
int gPreferredMode = 0;                 // unset
int gLiveCount = 0;

// Drops the list without destroying the buffers in it, since the store does not own them; only the
// shared GL buffer or memory block is released.
void clearStore(CVertexBuffer::SVarBuffer& s)
{
  s.buffers.clear();
  s.totalSize = 0;
  if (s.mode == CVertexBuffer::MODE_BUFFER && s.glName && glDeleteBuffers) {
    GLuint n = s.glName;
    glDeleteBuffers(1, &n);
  }
  s.glName = 0;
  free(s.memory);
  s.memory = nullptr;
}
}  // namespace

CVertexBuffer::CVertexBuffer()
{
  // A component count of -1 marks a slot as unused, and SetPointers passes over it.
  for (int i = 0; i < SLOT_COUNT; i++)
    attributes[i] = Attribute{i, GL_FLOAT, -1, 0, 0};
  gLiveCount++;
}

CVertexBuffer::~CVertexBuffer()
{
  free(own);
  // Leaving the store's list keeps it from naming a destroyed buffer.
  for (auto& st : gStores)
    for (size_t i = 0; i < st.buffers.size(); i++)
      if (st.buffers[i] == this)
        st.buffers.erase(st.buffers.begin() + long(i--));
  // The last buffer to go releases both shared stores.
  if (--gLiveCount == 0) {
    clearStore(gStores[0]);
    clearStore(gStores[1]);
  }
}

CVertexBuffer::SVarBuffer& CVertexBuffer::Store(bool isStatic) { return gStores[isStatic ? 1 : 0]; }
CVertexBuffer::SVarBuffer& CVertexBuffer::store() { return gStores[kind ? 1 : 0]; }
int CVertexBuffer::LiveCount() { return gLiveCount; }

void CVertexBuffer::SetAttribute(int slot, int components, unsigned type, int stride, int offset)
{
  if (slot < 0 || slot >= SLOT_COUNT)
    return;
  attributes[slot] = Attribute{slot, type, components, offset, stride};
}

// Keeps a private copy until Commit moves it into the store chosen by k, where nonzero means
// static. Null bytes give a zeroed block, and a negative n counts as 0.
int CVertexBuffer::SetData(const void* bytes, int n, int k)
{
  free(own);
  own = nullptr;
  size = n > 0 ? n : 0;
  kind = k;
  if (size) {
    own = static_cast<unsigned char*>(malloc(size_t(size)));
    if (own && bytes)
      memcpy(own, bytes, size_t(size));
    else if (own)
      memset(own, 0, size_t(size));
  }
  data = reinterpret_cast<uintptr_t>(own);
  store().buffers.push_back(this);
  return 1;
}

// Joins the private copies of each store into one block, static store first, and points every
// buffer at its part. The copies are freed here, so SetData has to be done for all buffers
// beforehand.
void CVertexBuffer::Commit()
{
  for (int which = 1; which >= 0; which--) {
    SVarBuffer& s = gStores[which];
    s.totalSize = 0;
    for (CVertexBuffer* b : s.buffers)
      s.totalSize += b->size;
    if (s.totalSize == 0)
      continue;
    std::vector<unsigned char> all;
    all.reserve(size_t(s.totalSize));
    for (CVertexBuffer* b : s.buffers)
      if (b->own)
        all.insert(all.end(), b->own, b->own + b->size);
      else
        all.insert(all.end(), size_t(b->size), 0);
    // Only buffer objects and system memory are supported stores; anything else uses memory.
    s.mode = gPreferredMode == MODE_BUFFER ? MODE_BUFFER : MODE_MEMORY;
    if (s.mode == MODE_BUFFER && glGenBuffers && glBufferData) {
      GLuint name = 0;
      glGenBuffers(1, &name);
      ogl::BindArrayBuffer(name);
      // Reading the error first clears a recorded one, so an older out-of-memory is not blamed on
      // this upload.
      GLenum before = glGetError();
      glBufferData(GL_ARRAY_BUFFER, s.totalSize, all.data(), which ? GL_STATIC_DRAW : GL_DYNAMIC_DRAW);
      GLenum after = glGetError();
      // When the driver has no room, the store switches to system memory and the block below fills
      // it.
      if (after == GL_OUT_OF_MEMORY && after != before) {
        glDeleteBuffers(1, &name);
        name = 0;
        s.mode = MODE_MEMORY;
      }
      ogl::BindArrayBuffer(0);
      s.glName = name;
    } else {
      s.mode = MODE_MEMORY;
    }
    if (s.mode == MODE_MEMORY) {
      free(s.memory);
      s.memory = static_cast<unsigned char*>(malloc(size_t(s.totalSize)));
      if (s.memory)
        memcpy(s.memory, all.data(), all.size());
    }
    // data becomes an offset for a GL buffer and a real address for memory. Buffers of 100 and 60
    // bytes get 0 and 100, added to the block's address in the second case.
    uintptr_t base = s.mode == MODE_BUFFER ? 0 : reinterpret_cast<uintptr_t>(s.memory);
    uintptr_t offset = 0;
    for (CVertexBuffer* b : s.buffers) {
      free(b->own);
      b->own = nullptr;
      b->data = base + offset;
      offset += uintptr_t(b->size);
    }
  }
}

// Returns 0 for a store with no mode yet. The store's buffer must be bound first, because GL ties
// each pointer to the buffer bound when it is set.
int CVertexBuffer::SetPointers()
{
  SVarBuffer& s = store();
  if (s.mode == MODE_BUFFER)
    ogl::BindArrayBuffer(s.glName);
  else if (s.mode != MODE_MEMORY)
    return 0;
  // The same sum serves both modes, since data already holds either the offset or the address.
  auto at = [&](const Attribute& a) { return reinterpret_cast<const void*>(data + uintptr_t(a.offset)); };
  for (int unit = 0; unit < 4; unit++) {
    const Attribute& a = attributes[SLOT_TEX0 + unit];
    if (a.components >= 0)
      ogl::TexCoordPointer(GL_TEXTURE0 + unsigned(unit), a.components, a.type, a.stride, at(a));
  }
  if (attributes[SLOT_COLOUR].components >= 0) {
    const Attribute& a = attributes[SLOT_COLOUR];
    ogl::ColorPointer(a.components, a.type, a.stride, at(a));
  }
  if (attributes[SLOT_NORMAL].components >= 0) {
    const Attribute& a = attributes[SLOT_NORMAL];
    ogl::NormalPointer(a.type, a.stride, at(a));
  }
  if (attributes[SLOT_POSITION].components >= 0) {
    const Attribute& a = attributes[SLOT_POSITION];
    ogl::VertexPointer(a.components, a.type, a.stride, at(a));
  }
  return 1;
}

// Replaces the whole content, so bytes must hold at least size bytes.
int CVertexBuffer::Update(const void* bytes) { return UpdateRange(0, bytes, size); }

int CVertexBuffer::UpdateRange(int offset, const void* bytes, int n)
{
  SVarBuffer& s = store();
  // Writes stay inside this buffer's own part of the store.
  if (!bytes || offset < 0 || n < 0 || offset + n > size)
    return 0;
  if (s.mode == MODE_BUFFER) {
    ogl::BindArrayBuffer(s.glName);
    // The target is relative to the whole store: offset 16 in a buffer that begins at 100 writes
    // from byte 116. The store's buffer stays bound afterwards.
    glBufferSubData(GL_ARRAY_BUFFER, GLintptr(data + uintptr_t(offset)), n, bytes);
    return 1;
  }
  if (s.mode == MODE_MEMORY && data) {
    memcpy(reinterpret_cast<void*>(data + uintptr_t(offset)), bytes, size_t(n));
    return 1;
  }
  return 0;
}

// System memory has nothing to unbind and still reports success; false means the store has no mode
// yet.
bool CVertexBuffer::Unbind()
{
  SVarBuffer& s = store();
  if (s.mode == MODE_BUFFER) {
    ogl::BindArrayBuffer(0);
    return true;
  }
  return s.mode == MODE_MEMORY;
}

// Binds the static store once for several buffers; with a memory store it does nothing.
void CVertexBuffer::BindStatic()
{
  if (gStores[1].mode == MODE_BUFFER)
    ogl::BindArrayBuffer(gStores[1].glName);
}

void CVertexBuffer::UnbindStatic()
{
  if (gStores[1].mode == MODE_BUFFER)
    ogl::BindArrayBuffer(0);
}

// Vertex-array ranges do not exist on this platform; a store never takes that mode.
void CVertexBuffer::EnableRange() {}
void CVertexBuffer::DisableRange() {}

// Takes effect at the next Commit, which then puts the stores in system memory; stores already
// filled keep their mode.
void CVertexBuffer::SetPreferredMode() { gPreferredMode = MODE_MEMORY; }
int CVertexBuffer::GetPreferredMode() { return MODE_MEMORY; }
