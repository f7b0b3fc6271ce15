// A writer of compiled model files (".mdl", little-endian) for tests, fuzzing seeds and the
// demo-data maker: materials, no shared buffers, and a node tree of groups and triangle meshes.
#pragma once

#include <cstdint>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

namespace modelgen {

// MdlTriangle fills this by position, nine values a row, so reordering the fields would silently
// change its meshes.
struct MdlVertex {
  float x, y, z, nx, ny, nz;
  uint32_t colour;
  float u, v;
};

// Whether a node is written as a mesh depends on `flags`, not on its having vertices: from
// 0x20000000 up, its material, vertices and indices are ignored.
struct MdlNode {
  std::string name;
  uint32_t flags = 0, flags2 = 0, flags3 = 0;
  std::string text;
  std::string material;
  std::vector<MdlVertex> vertices;
  std::vector<uint16_t> indices;
  std::vector<MdlNode> children;  // written as first child and its siblings
};

// A one-triangle mesh node (white, facing +z).
inline MdlNode MdlTriangle(const std::string& name, const std::string& text = "", const std::string& material = "")
{
  MdlNode n;
  n.name = name;
  n.text = text;
  n.material = material;
  n.vertices = {{0, 0, 0, 0, 0, 1, 0xFFFFFFFF, 0, 0}, {1, 0, 0, 0, 0, 1, 0xFFFFFFFF, 1, 0},
                {0, 1, 0, 0, 0, 1, 0xFFFFFFFF, 0, 1}};
  n.indices = {0, 1, 2};
  return n;
}

class MdlWriter {
public:
  std::vector<uint8_t> bytes;

  // A whole file: header, the named materials (grey), no buffers, then the tree.
  void File(const std::vector<std::string>& materials, const MdlNode& root)
  {
    // Replaces earlier contents, so one writer can build several files in turn.
    bytes.assign({'V', 'T', 'O', 'B'});
    U16(1285);
    U32(0);
    U32(uint32_t(materials.size()));
    for (const std::string& m : materials) {
      Text(m, 32);
      Text("", 260);
      Text("", 260);
      for (int i = 0; i < 16; i++) F32(0.5f);
      F32(0);
      U32(0xFFFFFFFFu);
      U32(0xFFFFFFFFu);
      U32(0);
    }
    U32(0);
    Node(root, nullptr, 0);
    uint32_t total = uint32_t(bytes.size());
    // The four-byte magic and the 16-bit number put the size field at offset 6; it can be filled
    // only once the tree is written.
    memcpy(&bytes[6], &total, 4);
  }

  bool Save(const std::string& path) const
  {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    return bool(out);
  }

private:
  void U16(uint16_t v)
  {
    bytes.push_back(uint8_t(v));
    bytes.push_back(uint8_t(v >> 8));
  }
  void U32(uint32_t v)
  {
    U16(uint16_t(v));
    U16(uint16_t(v >> 16));
  }
  void F32(float f)
  {
    uint32_t v;
    memcpy(&v, &f, 4);
    U32(v);
  }
  // The last byte is always zero, so a width of 32 keeps at most 31 characters and cuts longer
  // names.
  void Text(const std::string& s, size_t width)
  {
    for (size_t i = 0; i < width; i++) bytes.push_back(i < s.size() && i + 1 < width ? uint8_t(s[i]) : 0);
  }
  // Takes an index, not a pointer, since growing `bytes` may move its storage. The copy is in host
  // byte order, which matches U32 only on a little-endian machine.
  void Set32(size_t at, uint32_t v) { memcpy(&bytes[at], &v, 4); }

  // Writes `n` and then the siblings that follow it in `list`.
  void Node(const MdlNode& n, const std::vector<MdlNode>* list, size_t index)
  {
    size_t start = bytes.size();
    bool geometry = n.flags < 0x20000000u;
    // The root comes with a null list and so never has a sibling.
    bool hasSibling = list && index + 1 < list->size();
    U32(0);
    Text(n.name, 32);
    U32(n.flags);
    U32(n.flags2 | 0x2);
    U32(n.flags3);
    U32(0);
    U32(hasSibling ? 1 : 0);
    U32(n.children.empty() ? 0 : 1);
    // 76 is the size of the node header (4 + 32 + 7 * 4 + 12), so the geometry starts right behind
    // it.
    U32(geometry ? 76 : 0);
    size_t offsets = bytes.size();
    U32(0);
    U32(0);
    U32(0);
    if (geometry) {
      size_t g = bytes.size();
      U16(0);
      U16(0);
      U16(0);
      U16(0);
      for (int i = 0; i < 6; i++) F32(0);
      Text(n.material, 32);
      Text("", 32);
      for (int i = 0; i < 4; i++) F32(i == 3 ? 1e12f : 0);
      for (int i = 0; i < 12; i++) F32(0);
      // Both counts are 16 bits wide: keep vertices and triangles at 65535 or fewer, and indices a
      // multiple of three.
      U16(uint16_t(n.vertices.size()));
      U16(uint16_t(n.indices.size() / 3));
      size_t dataOffsets = bytes.size();
      for (int i = 0; i < 5; i++) U32(0);
      (void)g;
      if (!n.vertices.empty()) {
        // Offsets count from the node's start; an absent block leaves its slot zero.
        Set32(dataOffsets, uint32_t(bytes.size() - start));
        for (const MdlVertex& v : n.vertices) {
          F32(v.x), F32(v.y), F32(v.z), F32(v.nx), F32(v.ny), F32(v.nz);
          U32(v.colour);
          U32(0xFF000000u);
          F32(v.u), F32(v.v);
        }
      }
      if (!n.indices.empty()) {
        Set32(dataOffsets + 8, uint32_t(bytes.size() - start));
        for (uint16_t i : n.indices) U16(i);
      }
      if (!n.vertices.empty()) {
        U32(0x0B);
        U32(32);
        U32(0xFFFFFFFFu);
        U16(0);
        U16(0);
        U32(0);
        U16(0);
      }
    }
    if (!n.text.empty()) {
      Set32(offsets + 4, uint32_t(bytes.size() - start));
      // Rounds up to a multiple of four with at least one closing zero: 3 characters take 4 bytes,
      // 4 take 8.
      size_t padded = (n.text.size() + 4) & ~size_t(3);
      for (size_t i = 0; i < padded; i++) bytes.push_back(i < n.text.size() ? uint8_t(n.text[i]) : 0);
    }
    // Must precede the recursion, so that the size covers this node alone.
    Set32(start, uint32_t(bytes.size() - start));
    // Siblings, with their subtrees, come before this node's children; a reader depends on that
    // order. Each sibling also deepens the recursion.
    if (hasSibling) Node((*list)[index + 1], list, index + 1);
    if (!n.children.empty()) Node(n.children[0], &n.children, 0);
  }
};

}  // namespace modelgen
