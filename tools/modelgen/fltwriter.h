// A writer of OpenFlight files with the records the model reader handles, for the tests and the
// demo-data maker. Every record is big-endian; Raw() writes any bytes, for hostile inputs.
#pragma once

#include <cstdint>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

namespace modelgen {

struct FltVertex {
  double x = 0, y = 0, z = 0;
  float nx = 0, ny = 0, nz = 1;
  float u = 0, v = 0;
  int opcode = 70;  // 68 position, 69 + normal, 70 + normal and uv, 71 + uv
};

struct FltFace {
  int drawType = 0;           // 0 solid one-sided, 1 solid two-sided, 2 line, 3 closed line
  uint16_t colourName = 0;    // colour index of revisions up to 1509
  uint32_t primaryColour = 0; // colour index of later revisions
  int templ = 0;
  int16_t texturePattern = -1;
  int16_t material = -1;
  int16_t surface = 0;        // becomes the alpha reference
  int16_t feature = 0;
  uint16_t transparency = 0;
  uint32_t flags = 0;
};

class FltWriter {
public:
  std::vector<uint8_t> bytes;

  void Header(int32_t revision = 1570)
  {
    Begin(1, 324);
    Put32(12, uint32_t(revision));
  }
  void Push() { Begin(10, 4); }
  void Pop() { Begin(11, 4); }
  void PushSubface() { Begin(19, 4); }
  void PopSubface() { Begin(20, 4); }
  void Group(const std::string& id)
  {
    Begin(2, 44);
    Text(4, id, 8);
  }
  void Object(const std::string& id, uint32_t flags = 0, int16_t priority = 0)
  {
    Begin(4, 28);
    Text(4, id, 8);
    Put32(12, flags);
    Put16(16, uint16_t(priority));
  }
  void Lod(const std::string& id, double switchIn, double switchOut)
  {
    Begin(73, 80);
    Text(4, id, 8);
    PutDouble(16, switchIn);
    PutDouble(24, switchOut);
  }
  // The 45 values of a joint in the reader's order: origin, x point, xy point, then per axis
  // (min, max, current, increment) for translation x, y, z, pitch, roll, yaw, scale x, y, z.
  void Dof(const std::string& id, const double origin[3], const double xPoint[3], const double xyPoint[3],
           const double axes[9][4])
  {
    Begin(14, 384);
    Text(4, id, 8);
    for (int k = 0; k < 3; k++) {
      PutDouble(16 + 8 * size_t(k), origin[k]);
      PutDouble(40 + 8 * size_t(k), xPoint[k]);
      PutDouble(64 + 8 * size_t(k), xyPoint[k]);
    }
    const size_t at[9] = {152, 120, 88, 184, 216, 248, 344, 312, 280};
    for (int a = 0; a < 9; a++)
      for (int k = 0; k < 4; k++) PutDouble(at[a] + 8 * size_t(k), axes[a][k]);
  }
  void Comment(const std::string& text) { TextRecord(31, text); }
  void LongId(const std::string& text) { TextRecord(33, text); }
  // Colours as (r, g, b) words: r in the low byte.
  void ColourPalette(const std::vector<uint32_t>& rgb)
  {
    Begin(32, 132 + 4 * rgb.size());
    for (size_t i = 0; i < rgb.size(); i++) {
      uint32_t c = rgb[i];
      // Stored as the bytes a, b, g, r.
      Put32(132 + 4 * i, 0xFF000000u | (c & 0xFF0000) | (c & 0xFF00) | (c & 0xFF));
    }
  }
  void TexturePalette(const std::string& file, int32_t pattern)
  {
    Begin(64, 216);
    Text(4, file, 200);
    Put32(204, uint32_t(pattern));
  }
  void Material(int32_t index, const std::string& name, const float diffuse[3], float alpha = 1,
                float shininess = 0)
  {
    Begin(113, 84);
    Put32(4, uint32_t(index));
    Text(8, name, 12);
    for (int k = 0; k < 3; k++) {
      PutFloat(24 + 4 * size_t(k), diffuse[k] * 0.5f);
      PutFloat(36 + 4 * size_t(k), diffuse[k]);
    }
    PutFloat(72, shininess);
    PutFloat(76, alpha);
  }
  // The vertex palette; returns each vertex's byte offset from the palette record's start.
  std::vector<int32_t> VertexPalette(const std::vector<FltVertex>& vertices)
  {
    size_t start = bytes.size();
    Begin(67, 8);
    std::vector<int32_t> offsets;
    for (const FltVertex& v : vertices) {
      offsets.push_back(int32_t(bytes.size() - start));
      size_t size = v.opcode == 68 ? 40 : v.opcode == 69 ? 56 : v.opcode == 70 ? 64 : 48;
      size_t at = bytes.size();
      bytes.resize(at + size, 0);
      Set16(at, uint16_t(v.opcode));
      Set16(at + 2, uint16_t(size));
      SetDouble(at + 8, v.x);
      SetDouble(at + 16, v.y);
      SetDouble(at + 24, v.z);
      if (v.opcode == 69 || v.opcode == 70) {
        SetFloat(at + 32, v.nx);
        SetFloat(at + 36, v.ny);
        SetFloat(at + 40, v.nz);
      }
      if (v.opcode == 70 || v.opcode == 71) {
        size_t uv = v.opcode == 70 ? 44 : 32;
        SetFloat(at + uv, v.u);
        SetFloat(at + uv + 4, v.v);
      }
    }
    Set32(start + 4, uint32_t(bytes.size() - start));
    last_ = bytes.size();
    return offsets;
  }
  void Face(const FltFace& f)
  {
    Begin(5, 80);
    Text(4, "face", 8);
    bytes[last_ + 18] = uint8_t(f.drawType);
    Put16(20, f.colourName);
    bytes[last_ + 25] = uint8_t(f.templ);
    Put16(28, uint16_t(f.texturePattern));
    Put16(30, uint16_t(f.material));
    Put16(32, uint16_t(f.surface));
    Put16(34, uint16_t(f.feature));
    Put16(40, f.transparency);
    Put32(44, f.flags);
    Put32(68, f.primaryColour);
  }
  void VertexList(const std::vector<int32_t>& offsets)
  {
    Begin(72, 4 + 4 * offsets.size());
    for (size_t i = 0; i < offsets.size(); i++) Put32(4 + 4 * i, uint32_t(offsets[i]));
  }
  // A face with its vertex list in one call.
  void Polygon(const FltFace& f, const std::vector<int32_t>& offsets)
  {
    Push();
    Face(f);
    Push();
    VertexList(offsets);
    Pop();
    Pop();
  }
  void Raw(const std::vector<uint8_t>& record) { bytes.insert(bytes.end(), record.begin(), record.end()); }

  bool Save(const std::string& path) const
  {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    return bool(out);
  }

private:
  size_t last_ = 0;

  void Begin(uint16_t op, size_t length)
  {
    last_ = bytes.size();
    bytes.resize(last_ + length, 0);
    Set16(last_, op);
    Set16(last_ + 2, uint16_t(length));
  }
  void TextRecord(uint16_t op, const std::string& text)
  {
    size_t length = 4 + text.size() + 1;
    Begin(op, length);
    memcpy(&bytes[last_ + 4], text.data(), text.size());
  }
  void Text(size_t at, const std::string& s, size_t width)
  {
    for (size_t i = 0; i < width && i < s.size(); i++) bytes[last_ + at + i] = uint8_t(s[i]);
  }
  void Put16(size_t at, uint16_t v) { Set16(last_ + at, v); }
  void Put32(size_t at, uint32_t v) { Set32(last_ + at, v); }
  void PutFloat(size_t at, float f) { SetFloat(last_ + at, f); }
  void PutDouble(size_t at, double d) { SetDouble(last_ + at, d); }
  void Set16(size_t at, uint16_t v)
  {
    bytes[at] = uint8_t(v >> 8);
    bytes[at + 1] = uint8_t(v);
  }
  void Set32(size_t at, uint32_t v)
  {
    Set16(at, uint16_t(v >> 16));
    Set16(at + 2, uint16_t(v));
  }
  void SetFloat(size_t at, float f)
  {
    uint32_t v;
    memcpy(&v, &f, 4);
    Set32(at, v);
  }
  void SetDouble(size_t at, double d)
  {
    uint64_t v;
    memcpy(&v, &d, 8);
    Set32(at, uint32_t(v >> 32));
    Set32(at + 4, uint32_t(v));
  }
};

// A model of one group holding quads: each quad an object with one face. Used for demo models
// and test fixtures. Quads are given as four corners (x, y, z) each.
struct FltQuad {
  std::string name;
  double corners[4][3];
  int16_t material = -1;
  int16_t texture = -1;
  uint16_t colour = 0;
  int templ = 0;  // the face's template (1: blended by its texture's alpha)
  int drawType = 0;  // 0 one-sided, 1 seen from both sides
  std::string comment;
};

inline FltWriter FltQuadModel(const std::string& groupId, const std::string& longId,
                              const std::vector<std::pair<std::string, float>>& materials,
                              const std::vector<std::string>& textures, const std::vector<FltQuad>& quads,
                              const std::vector<uint32_t>& colours = {0xFFFFFF})
{
  FltWriter w;
  w.Header(1570);
  w.ColourPalette(colours);
  for (size_t i = 0; i < materials.size(); i++) {
    const float grey[3] = {materials[i].second, materials[i].second, materials[i].second};
    w.Material(int32_t(i), materials[i].first, grey);
  }
  for (size_t i = 0; i < textures.size(); i++) w.TexturePalette(textures[i], int32_t(i));
  std::vector<FltVertex> vertices;
  for (const FltQuad& q : quads) {
    const float uv[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    for (int k = 0; k < 4; k++) {
      FltVertex v;
      v.x = q.corners[k][0];
      v.y = q.corners[k][1];
      v.z = q.corners[k][2];
      v.u = uv[k][0];
      v.v = uv[k][1];
      v.opcode = q.texture >= 0 ? 70 : 69;
      vertices.push_back(v);
    }
  }
  std::vector<int32_t> offsets = w.VertexPalette(vertices);
  w.Group(groupId);
  if (!longId.empty()) w.LongId(longId);
  w.Push();
  for (size_t i = 0; i < quads.size(); i++) {
    const FltQuad& q = quads[i];
    w.Object(q.name);
    if (!q.comment.empty()) w.Comment(q.comment);
    FltFace f;
    f.material = q.material;
    f.texturePattern = q.texture;
    f.templ = q.templ;
    f.drawType = q.drawType;
    f.primaryColour = uint32_t(q.colour) * 128 + 127;
    w.Polygon(f, {offsets[4 * i], offsets[4 * i + 1], offsets[4 * i + 2], offsets[4 * i + 3]});
  }
  w.Pop();
  return w;
}

}  // namespace modelgen
