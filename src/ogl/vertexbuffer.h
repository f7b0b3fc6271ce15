// Vertex buffers: the static geometry of models packed into shared GL buffer objects with 16-bit
// indices (and its records in the model cache), and the tree renderer's vertex blocks with named
// attribute slots in two shared stores.
#pragma once

#include <cstdint>
#include <vector>

#include "ogl/pi.h"

namespace ogl {

// Format flags of static geometry; vertices are packed in this order.
enum : uint32_t {
  VF_POSITION = 0x01,   // 12 bytes
  VF_NORMAL = 0x02,     // 12 bytes
  VF_COLOUR = 0x04,     // 8 bytes
  VF_TEXCOORD = 0x08,   // 8 bytes
  VF_TEXCOORD1 = 0x10,  // repeats the texture coordinates on unit 1
  VF_TEXCOORD2 = 0x20,  // and on unit 2
  VF_TEXSET2 = 0x40,    // second texture set, 16 bytes
  VF_EXTRA = 0x80,      // 2 bytes
};

// Bytes one vertex of these format flags takes.
int VertexSize(uint32_t flags);
// Bytes of each vertex that a range's draw reads for these flags (the extra attribute is read as
// four floats); a stride below it makes the draw read past a vertex.
int VertexReach(uint32_t flags);

// One collected vertex of a static buffer; equal when all bytes are equal.
struct RawVertex {
  float position[3];
  float normal[3];
  float texCoord[2];
  float texSet2[4];
};

class StaticBuffer;

// One drawable piece of a model inside a static buffer.
class StaticRange {
public:
  explicit StaticRange(uint32_t flags = 0);
  // ORs flags in and recomputes the stride.
  void SetFormat(uint32_t flags);
  static int SerializedSize() { return 22; }
  // Writes the 22-byte record (host byte order).
  void Write(unsigned char* out) const;
  // Reads the record from an open file; the buffer pointer comes from `buffers` by index
  // (null for -1 or an index out of range). False on a short read.
  bool Read(int file, const std::vector<StaticBuffer*>& buffers);
  void Draw() const;
  // The world matrix becomes the owner matrix when there is a buffer and an owner, else m.
  void ApplyWorldMatrix(const piMATRIX* m) const;

  const piMATRIX* owner = nullptr;
  uint32_t flags = 0;
  uint32_t stride = 0;
  int32_t bufferIndex = -1;
  uint16_t lowest = 0;
  uint16_t highest = 0;
  uint32_t indexOffset = 0;  // bytes
  uint16_t indexCount = 0;
  StaticBuffer* buffer = nullptr;
};

// Shared GL vertex and index buffers holding the static geometry of many ranges.
class StaticBuffer {
public:
  StaticBuffer();
  ~StaticBuffer();
  StaticBuffer(const StaticBuffer&) = delete;
  StaticBuffer& operator=(const StaticBuffer&) = delete;

  // Appends n indices of triangles over `vertices` (shared vertices stored once) and fills the
  // range; false when the buffer would reach 65535 indices or the flags differ.
  bool AddTriangles(const RawVertex* vertices, const uint16_t* indices, int n, StaticRange* range,
                    int bufferIndex);
  // Packs the collected vertices into GL buffers and drops the CPU copies (once).
  void Upload();
  // Serialises the collected geometry: vertex count, stride, vertices, index count, indices.
  bool Write(int file);
  // Reads a serialised buffer straight into GL buffers; false on a short or bad record.
  bool Read(int file);

  uint32_t flags = 0;
  uint32_t stride = 0;
  std::vector<RawVertex> vertices;
  std::vector<uint16_t> indices;
  std::vector<unsigned char> packedVertices;
  std::vector<uint16_t> packedIndices;
  unsigned vertexBuffer = 0;
  unsigned indexBuffer = 0;

  // Packs the collected vertices into `packedVertices` (stride bytes each, in flag order).
  void Pack();
};

}  // namespace ogl

// A vertex block of the tree renderer, committed into one of two shared stores.
class CVertexBuffer {
public:
  // Attribute slots.
  enum { SLOT_NORMAL = 0, SLOT_COLOUR = 1, SLOT_TEX0 = 2, SLOT_POSITION = 6, SLOT_COUNT = 7 };
  // Store modes.
  enum { MODE_BUFFER = 1, MODE_RANGE = 2, MODE_MEMORY = 3 };

  struct Attribute {
    int slot;
    unsigned type;
    int components;  // -1 = not described
    int offset;
    int stride;
  };

  struct SVarBuffer {
    int mode = MODE_MEMORY;
    std::vector<CVertexBuffer*> buffers;
    int totalSize = 0;
    unsigned glName = 0;
    unsigned char* memory = nullptr;
  };

  CVertexBuffer();
  ~CVertexBuffer();
  CVertexBuffer(const CVertexBuffer&) = delete;
  CVertexBuffer& operator=(const CVertexBuffer&) = delete;

  void SetAttribute(int slot, int components, unsigned type, int stride, int offset);
  // Copies the data and registers with the static (kind non-zero) or dynamic store; 1.
  int SetData(const void* data, int size, int kind);
  // Concatenates every registered buffer into its store in the preferred mode.
  static void Commit();
  int SetPointers();
  int Update(const void* data);
  int UpdateRange(int offset, const void* data, int size);
  bool Unbind();
  static void BindStatic();
  static void UnbindStatic();
  void EnableRange();
  void DisableRange();
  static void SetPreferredMode();
  static int GetPreferredMode();
  static int LiveCount();
  static SVarBuffer& Store(bool isStatic);

  int size = 0;
  int kind = 1;
  unsigned char* own = nullptr;  // the data before commit
  uintptr_t data = 0;            // after commit: offset in the GL buffer, or address in memory
  Attribute attributes[SLOT_COUNT];

private:
  SVarBuffer& store();
};
