// The compiled model file ".mdl": written field by field from an OBJECT tree, and read field by
// field into a model's template tree, with every count and offset checked against the file.
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "app/core/cfg.h"
#include "app/core/file.h"
#include "memmac/mem.h"
#include "ob/obinternal.h"
#include "ogl/ldpix.h"
#include "ogl/ogl.h"

namespace {

// Converts between object trees and a compact binary file. Writing gathers bytes in an Out vector
// and patches offsets once they are known; reading keeps the whole file in memory behind the
// bounded accessors of In, while MdlReader moves pos_ over the materials, then the buffers, then
// the node records. writeTree and MdlReader::node must agree on one order: a record, its sibling's
// tree, its LOD chain, then its child's tree. On a refusal the reader keeps the first reason and
// frees the nodes it has built.
const uint16_t kVersion = 1285;
// Byte sizes as written, not sizes of C++ structs. The header is a 4-byte length, 32 bytes of name
// and ten 32-bit fields: 4 + 32 + 40 = 76. A change to a written field must change the matching
// size and the reader's offsets.
const size_t kHeader = 76, kGeometry = 184, kMaterial = 632, kDofBlock = 396, kRange = 22;
// Shared by writer and reader, because MdlReader::node recurses once for each sibling and each
// child.
const int kMaxDepth = 4096;

bool gpuBuffers = true;

// ---- writing ------------------------------------------------------------------------------------

struct Out {
  std::vector<uint8_t> b;
  void u8(uint8_t v) { b.push_back(v); }
  void u16(uint16_t v)
  {
    // Low byte first, whatever the host's byte order; In puts the bytes together the same way.
    u8(uint8_t(v));
    u8(uint8_t(v >> 8));
  }
  void u32(uint32_t v)
  {
    u16(uint16_t(v));
    u16(uint16_t(v >> 16));
  }
  void f32(float f)
  {
    uint32_t v;
    memcpy(&v, &f, 4);
    u32(v);
  }
  void floats(const float* f, int n)
  {
    for (int i = 0; i < n; i++) f32(f[i]);
  }
  void text(const char* s, size_t width)
  {
    // At most width - 1 characters are taken, so the field always ends in a zero. A null string
    // gives a field of zeros.
    size_t n = s ? strnlen(s, width - 1) : 0;
    for (size_t i = 0; i < width; i++) u8(i < n ? uint8_t(s[i]) : 0);
  }
  void zeros(size_t n) { b.insert(b.end(), n, 0); }
  void put32(size_t at, uint32_t v)
  {
    // Overwrites four bytes that already exist, so the place must have been reserved earlier with
    // u32 or zeros.
    for (int k = 0; k < 4; k++) b[at + size_t(k)] = uint8_t(v >> (8 * k));
  }
  void vertex(const piUNIFIED_VERTEX& v)
  {
    floats(&v.x, 6);
    u32(v.color);
    u32(v.color2);
    f32(v.u);
    f32(v.v);
  }
  void matrix(const piMATRIX& m) { floats(m.e, 16); }
};

void writeDofState(Out& o, const OBDOF& d)
{
  o.f32(d.value);
  o.u16(d.id);
  o.u16(d.instance);
  o.f32(d.limitA);
  o.f32(d.neutral);
  o.f32(d.limitB);
  o.matrix(d.toLocal);
  o.matrix(d.fromLocal);
  o.matrix(d.directMatrix);
  o.u32(d.flags);
}

// Writes one record whose offsets count from its own first byte, with 0 for a block that is
// absent. The length is patched in last. A LOD member is written with its sibling and child marks
// at 0, because the reader refuses a LOD record that has either.
void writeRecord(Out& o, OBJECT* r, bool lodMember)
{
  size_t start = o.b.size();
  // Relies on the numeric order of the type flags: values below OBJECT_DOF carry geometry, and the
  // others may carry a DOF block.
  bool geometry = r->flags < OBJECT_DOF;
  o.u32(0);
  o.text(r->name, 32);
  o.u32(r->flags);
  o.u32(r->flags2 | OBJECT_POOL);
  o.u32(r->flags3);
  o.u32(r->lodNext ? 1 : 0);
  o.u32(!lodMember && r->sibling ? 1 : 0);
  o.u32(!lodMember && r->child ? 1 : 0);
  o.u32(geometry ? uint32_t(kHeader) : 0);
  size_t dofAt = o.b.size();
  o.zeros(12);  // DOF, text and extra offsets, filled in below
  if (geometry) {
    size_t g = o.b.size();
    o.u16(uint16_t(r->modelTag));
    o.u16(uint16_t(r->layer));
    o.u16(r->alphaRef);
    o.u16(0);
    o.floats(r->lodCentre, 3);
    o.floats(r->centre, 3);
    o.text(r->materialId != -1 ? r->materialName : "", 32);
    o.text(r->texture != -1 ? r->textureName : "", 32);
    o.f32(r->cornerMinSq);
    o.f32(r->cornerMaxSq);
    o.f32(r->drawMinSq);
    o.f32(r->drawMaxSq);
    o.floats(r->lodBox, 6);
    o.floats(r->box, 6);
    // Without a vertex array the count is written as 0, whatever vertexCount says, so that the
    // reader expects no vertex data.
    int v = r->vertices ? r->vertexCount : 0, f = r->faceCount;
    o.u16(uint16_t(v));
    o.u16(uint16_t(f));
    size_t offsets = o.b.size();
    o.zeros(20);
    // The first data block starts at 76 + 184 = 260. Three vertices of 40 bytes then fill 260 to
    // 379, and without tangents the indices start at 380.
    size_t at = o.b.size() - start;
    if (v) {
      o.put32(offsets, uint32_t(at));
      for (int i = 0; i < v; i++) o.vertex(r->vertices[i]);
    }
    if ((r->flags2 & 0x8) && v) {
      o.put32(offsets + 4, uint32_t(o.b.size() - start));
      float* t = obComputeTangents(r);
      o.floats(t, 4 * v);
      memFree(t);
    }
    if (f) {
      o.put32(offsets + 8, uint32_t(o.b.size() - start));
      // A missing index array is written as zeros, so that the block still has the 6 bytes per
      // face that the reader checks for.
      for (int i = 0; i < 3 * f; i++) o.u16(r->indices ? r->indices[i] : 0);
      if (r->faceNormals) {
        o.put32(offsets + 12, uint32_t(o.b.size() - start));
        o.floats(r->faceNormals, 3 * f);
      }
      if (r->faceData) {
        o.put32(offsets + 16, uint32_t(o.b.size() - start));
        o.floats(r->faceData, 9 * f);
      }
    }
    if (v) {
      // No offset field points to this range. It has to come directly after the last data block,
      // because the reader finds it from where the blocks end; a new block must go before it and
      // be added to that calculation.
      uint8_t range[kRange];
      if (r->staticRange) static_cast<ogl::StaticRange*>(r->staticRange)->Write(range);
      else ogl::StaticRange(ogl::VF_POSITION | ogl::VF_NORMAL | ogl::VF_TEXCOORD).Write(range);
      o.b.insert(o.b.end(), range, range + kRange);
    }
    (void)g;
  }
  if (!geometry && r->dof) {
    const auto* d = static_cast<const OBDOF*>(r->dof);
    o.put32(dofAt, uint32_t(o.b.size() - start));
    // A state without a definition still gets its 45 floats, as zeros, because the state is read
    // at a fixed 180 bytes into the block.
    OBDOFDEF zero = {};
    o.floats((d->definition ? d->definition : &zero)->v, 45);
    writeDofState(o, *d);
  }
  if (r->text) {
    o.put32(dofAt + 4, uint32_t(o.b.size() - start));
    size_t n = strlen(r->text);
    // Rounds up to a multiple of four with at least one zero at the end: 3 characters take 4
    // bytes, 4 take 8 and 5 also take 8.
    size_t padded = (n + 4) & ~size_t(3);
    for (size_t i = 0; i < padded; i++) o.u8(i < n ? uint8_t(r->text[i]) : 0);
  }
  // Done last, since the length must cover each block appended above; the reader uses it to find
  // the next record.
  o.put32(start, uint32_t(o.b.size() - start));
}

// Follows children in the loop and recurses only for siblings. The child comes last, after the LOD
// records, because the loop steps to it once the body is done.
void writeTree(Out& o, OBJECT* r, int depth)
{
  for (OBJECT* x = r; x; x = x->child) {
    writeRecord(o, x, false);
    if (x->sibling) writeTree(o, x->sibling, depth + 1);
    for (OBJECT* l = x->lodNext; l; l = l->lodNext) writeRecord(o, l, true);
  }
}

// The nesting the reader meets: each sibling and each child one record deeper. False when some
// record lies deeper than the reader takes, so that no part of the tree would be lost.
bool nestingFits(OBJECT* r)
{
  // An explicit stack lets a tree of any depth be measured without deep recursion.
  std::vector<std::pair<OBJECT*, int>> stack;
  if (r) stack.push_back({r, 0});
  while (!stack.empty()) {
    auto [x, depth] = stack.back();
    stack.pop_back();
    // The first record has depth 0, so a chain of 4097 children just fits and one of 4098 does
    // not. LOD members are not counted, since the reader takes them in a loop at their owner's
    // depth.
    if (depth > kMaxDepth)
      return false;
    if (x->sibling) stack.push_back({x->sibling, depth + 1});
    if (x->child) stack.push_back({x->child, depth + 1});
  }
  return true;
}

// ---- reading ------------------------------------------------------------------------------------

struct In {
  const uint8_t* p;
  size_t n;
  // The subtraction runs only when at <= n, so it cannot wrap, whereas at + count could overflow
  // for a large value from the file.
  bool ok(size_t at, size_t count) const { return at <= n && count <= n - at; }
  uint32_t u32(size_t at) const
  {
    // A read past the end gives 0 instead of touching memory, so a caller that must tell a missing
    // field from a zero has to test ok first.
    return ok(at, 4) ? uint32_t(p[at]) | uint32_t(p[at + 1]) << 8 | uint32_t(p[at + 2]) << 16 |
                           uint32_t(p[at + 3]) << 24
                     : 0;
  }
  uint16_t u16(size_t at) const { return ok(at, 2) ? uint16_t(p[at] | p[at + 1] << 8) : 0; }
  float f32(size_t at) const
  {
    uint32_t v = u32(at);
    float f;
    memcpy(&f, &v, 4);
    return f;
  }
  void floats(size_t at, float* out, int count) const
  {
    for (int i = 0; i < count; i++) out[i] = f32(at + 4 * size_t(i));
  }
  void text(size_t at, char* out, size_t width) const
  {
    // Bytes past the end read as zeros, and the last character is forced to zero even when the
    // stored field has no terminator.
    for (size_t i = 0; i < width; i++) out[i] = ok(at + i, 1) ? char(p[at + i]) : 0;
    out[width - 1] = 0;
  }
  piMATRIX matrix(size_t at) const
  {
    piMATRIX m;
    floats(at, m.e, 16);
    return m;
  }
};

// Reads one file into one model. It only points at the caller's bytes, so they must outlive it.
// The root reaches the model after the whole tree has been accepted, but buffers are added to the
// model as they are met and stay there if a later record is refused.
class MdlReader {
public:
  MdlReader(PoolModel* model, const std::vector<uint8_t>& data) : model_(model), in_{data.data(), data.size()} {}
  bool read(int handle);
  const std::string& error() const { return error_; }

private:
  bool refuse(const std::string& why)
  {
    // Only the first reason is kept, as the most specific one: callers further up may refuse again
    // while they unwind.
    if (error_.empty()) error_ = why;
    return false;
  }
  ModelNode* node(int depth);
  bool record(ModelNode* n, size_t at, size_t length);
  void tangentBuffer(ModelNode* n);

  PoolModel* model_;
  In in_;
  size_t pos_ = 0;
  // Sizes of the buffers in this file, indexed by the file's own numbering; record checks static
  // ranges against them.
  std::vector<uint32_t> bufferVertices_, bufferIndices_, bufferStrides_;
  std::string error_;
  // Position in the model's buffer list of this file's first buffer, added to the file's buffer
  // numbers to get the model's.
  size_t firstNew_ = 0;
};

bool MdlReader::read(int handle)
{
  if (in_.n < 14 || memcmp(in_.p, "VTOB", 4) != 0 || in_.u16(4) != kVersion)
    return refuse("not a compiled model of version 1285");
  // Catches a truncated or extended file, and one whose writing stopped before the final length
  // was patched in.
  if (in_.u32(6) != in_.n) return refuse("length field does not match the file");
  uint32_t materials = in_.u32(10);
  pos_ = 14;
  // Dividing the bytes that remain avoids the overflow that multiplying an unchecked count by 632
  // could cause.
  if (materials > (in_.n - pos_) / kMaterial) return refuse("material count beyond the file");
  for (uint32_t i = 0; i < materials; i++, pos_ += kMaterial) {
    MATERIAL m;
    memset(&m, 0, sizeof m);
    in_.text(pos_, m.name, sizeof m.name);
    in_.text(pos_ + 32, m.textureName, sizeof m.textureName);
    in_.text(pos_ + 292, m.alphaName, sizeof m.alphaName);
    in_.floats(pos_ + 552, m.diffuse, 4);
    in_.floats(pos_ + 568, m.ambient, 4);
    in_.floats(pos_ + 584, m.specular, 4);
    in_.floats(pos_ + 600, m.emissive, 4);
    m.power = in_.f32(pos_ + 616);
    // Materials are registered before the nodes, which look them up by name. The result is
    // ignored, so a texture that does not load does not refuse the model.
    obRegisterMaterial(&m);
  }
  if (!in_.ok(pos_, 4)) return refuse("no buffer count");
  uint32_t buffers = in_.u32(pos_);
  pos_ += 4;
  firstNew_ = model_->buffers.size();
  if (buffers > (in_.n - pos_) / 8) return refuse("buffer count beyond the file");
  for (uint32_t i = 0; i < buffers; i++) {
    uint32_t vertices = in_.u32(pos_), stride = in_.u32(pos_ + 4);
    uint64_t bytes = uint64_t(vertices) * stride;
    // The product is formed in 64 bits and cut to the file size before it becomes a size_t, so a
    // huge count cannot wrap into a small one. The extra 4 bytes are the index count behind the
    // vertices.
    if (!in_.ok(pos_ + 8, size_t(std::min<uint64_t>(bytes, in_.n)) + 4) || bytes > in_.n)
      return refuse("buffer beyond the file");
    size_t icountAt = pos_ + 8 + size_t(bytes);
    uint32_t indices = in_.u32(icountAt);
    if (uint64_t(indices) * 2 > in_.n - icountAt - 4) return refuse("buffer indices beyond the file");
    auto* buffer = new ogl::StaticBuffer;
    // The model holds the buffer before anything is read into it, so it is not lost when the
    // record is refused.
    model_->buffers.push_back(buffer);
    if (gpuBuffers) {
      // The buffer reads its record through the file handle, so the handle must first be moved to
      // where the in-memory parse stands.
      if (fileSeek(handle, int(pos_), SEEK_SET) != int(pos_) || !buffer->Read(handle))
        return refuse("buffer record refused");
    } else {
      buffer->stride = stride;
    }
    bufferVertices_.push_back(vertices);
    bufferIndices_.push_back(indices);
    bufferStrides_.push_back(stride);
    // The next position comes from the checked sizes, not from where Read left the file handle. A
    // record with 10 vertices of stride 32 and 6 indices takes 8 + 320 + 4 + 12 = 344 bytes.
    pos_ = icountAt + 4 + size_t(indices) * 2;
  }
  ModelNode* root = node(0);
  if (!root) return false;
  model_->root = root;
  // Uploading waits until the nodes are read, because tangentBuffer may still add triangles or
  // whole buffers. Buffers that already have a vertex buffer are passed over.
  if (gpuBuffers)
    for (size_t i = firstNew_; i < model_->buffers.size(); i++)
      if (!model_->buffers[i]->vertexBuffer) model_->buffers[i]->Upload();
  return true;
}

// Reads the record at pos_ and everything that hangs from it. It returns the finished subtree,
// which the caller then owns, or null after freeing what it had built.
ModelNode* MdlReader::node(int depth)
{
  if (depth > kMaxDepth) {
    refuse("node records nested too deeply");
    return nullptr;
  }
  if (!in_.ok(pos_, 4)) {
    refuse("a node record is missing");
    return nullptr;
  }
  size_t at = pos_;
  size_t length = in_.u32(at);
  // The smallest length is a full header, so the fixed header fields below lie inside the record
  // and pos_ always moves forward.
  if (length < kHeader || !in_.ok(at, length)) {
    refuse("a node record's length is outside the file");
    return nullptr;
  }
  auto* n = new ModelNode;
  // Moved past the record before its links are followed, since the sibling, LOD and child records
  // come directly after it.
  pos_ = at + length;
  if (!record(n, at, length)) {
    obMgrFreeNodes(n);
    return nullptr;
  }
  bool lod = in_.u32(at + 48), sibling = in_.u32(at + 52), child = in_.u32(at + 56);
  // A refused sibling leaves the link null, so obMgrFreeNodes frees this node and the parts
  // already attached.
  if (sibling && !(n->sibling = node(depth + 1))) {
    obMgrFreeNodes(n);
    return nullptr;
  }
  // The LOD chain: records that carry only a LOD marker.
  ModelNode* last = n;
  while (lod) {
    if (!in_.ok(pos_, 4)) {
      refuse("a LOD record is missing");
      obMgrFreeNodes(n);
      return nullptr;
    }
    size_t lat = pos_;
    size_t llen = in_.u32(lat);
    // Sibling and child marks are refused here because this loop reads no subtrees; the records
    // that followed would be taken for something else.
    if (llen < kHeader || !in_.ok(lat, llen) || in_.u32(lat + 52) || in_.u32(lat + 56)) {
      refuse("a LOD record is malformed");
      obMgrFreeNodes(n);
      return nullptr;
    }
    auto* l = new ModelNode;
    // Linked in before its record is read, so that freeing n also frees a LOD node that turns out
    // to be refused.
    last->lodNext = l;
    last = l;
    pos_ = lat + llen;
    if (!record(l, lat, llen)) {
      obMgrFreeNodes(n);
      return nullptr;
    }
    lod = in_.u32(lat + 48);
  }
  if (child && !(n->child = node(depth + 1))) {
    obMgrFreeNodes(n);
    return nullptr;
  }
  return n;
}

// Fills one node from one record without following its links. Each block is attached to the node
// as soon as it is allocated, so on false the caller frees everything by freeing the node.
bool MdlReader::record(ModelNode* n, size_t at, size_t length)
{
  // A view of this record alone: offsets count from its start, and a bad one cannot reach into a
  // neighbouring record.
  In r = {in_.p + at, length};
  r.text(4, n->name, sizeof n->name);
  n->flags = r.u32(36);
  n->flags2 = r.u32(40);
  n->flags3 = r.u32(44);
  uint32_t geometryAt = r.u32(60), dofAt = r.u32(64), textAt = r.u32(68), extraAt = r.u32(72);
  // An offset into the header is refused too, so no block can overlap the fixed fields.
  auto inside = [&](uint32_t off, size_t bytes) { return off >= kHeader && r.ok(off, bytes); };
  if (geometryAt) {
    if (!inside(geometryAt, kGeometry)) return refuse("geometry block outside its record");
    auto* g = new ModelGeometry;
    n->geometry = g;
    size_t o = geometryAt;
    // The cast through int16_t brings negative values back: a tag of -1 is stored as 0xFFFF and
    // read as -1.
    g->modelTag = int16_t(r.u16(o));
    g->layer = int16_t(r.u16(o + 2));
    g->alphaRef = r.u16(o + 4);
    r.floats(o + 8, g->lodCentre, 3);
    r.floats(o + 20, g->centre, 3);
    r.text(o + 32, g->materialName, sizeof g->materialName);
    r.text(o + 64, g->textureName, sizeof g->textureName);
    g->cornerMinSq = r.f32(o + 96);
    g->cornerMaxSq = r.f32(o + 100);
    g->drawMinSq = r.f32(o + 104);
    g->drawMaxSq = r.f32(o + 108);
    r.floats(o + 112, g->lodBox, 6);
    r.floats(o + 136, g->box, 6);
    g->vertexCount = r.u16(o + 160);
    g->faceCount = r.u16(o + 162);
    g->vertexOffset = r.u32(o + 164);
    g->tangentOffset = r.u32(o + 168);
    g->indexOffset = r.u32(o + 172);
    g->normalOffset = r.u32(o + 176);
    g->edgeOffset = r.u32(o + 180);
    // Stays at -2 where the record gives no name; a texture that is named but does not load
    // becomes -1 further down.
    n->texture = n->material = -2;
    size_t v = g->vertexCount, f = g->faceCount;
    if (v) {
      if (!inside(g->vertexOffset, v * 40)) return refuse("vertices outside their record");
      n->vertices.resize(v);
      for (size_t i = 0; i < v; i++) {
        size_t p = g->vertexOffset + 40 * i;
        piUNIFIED_VERTEX& x = n->vertices[i];
        r.floats(p, &x.x, 6);
        x.color = r.u32(p + 24);
        x.color2 = r.u32(p + 28);
        x.u = r.f32(p + 32);
        x.v = r.f32(p + 36);
      }
    }
    if (g->tangentOffset) {
      if (!v || !inside(g->tangentOffset, v * 16)) return refuse("tangents outside their record");
      // Tangents are kept only when they will be used. Otherwise the 0x8 mark is cleared, so that
      // the node does not claim tangents it lacks.
      if (engConfig.normalMaps && gpuBuffers) {
        n->tangents.resize(4 * v);
        r.floats(g->tangentOffset, n->tangents.data(), int(4 * v));
      } else {
        n->flags2 &= ~0x8u;
      }
    }
    if (f) {
      if (!inside(g->indexOffset, f * 6)) return refuse("indices outside their record");
      n->indices.resize(3 * f);
      for (size_t i = 0; i < 3 * f; i++) {
        n->indices[i] = r.u16(g->indexOffset + 2 * i);
        // Later steps use the indices to address the vertices directly. With no vertices every
        // index fails this test, so a record with faces but no vertices is refused.
        if (n->indices[i] >= v) return refuse("an index names a vertex the record does not hold");
      }
      if (g->normalOffset) {
        if (!inside(g->normalOffset, f * 12)) return refuse("face normals outside their record");
        n->faceNormals.resize(3 * f);
        r.floats(g->normalOffset, n->faceNormals.data(), int(3 * f));
      }
      if (g->edgeOffset) {
        if (!inside(g->edgeOffset, f * 36)) return refuse("edge normals outside their record");
        n->faceData.resize(9 * f);
        r.floats(g->edgeOffset, n->faceData.data(), int(9 * f));
      }
    }
    if (v) {
      // The static range follows the last data block present.
      size_t end = g->vertexOffset + v * 40;
      // Takes the furthest end, not the last block in a fixed order, so the blocks may lie in any
      // order. With 3 vertices at 260 and one face at 380, end is 386.
      if (g->tangentOffset) end = std::max<size_t>(end, g->tangentOffset + v * 16);
      if (f) end = std::max<size_t>(end, g->indexOffset + f * 6);
      if (g->normalOffset && f) end = std::max<size_t>(end, g->normalOffset + f * 12);
      if (g->edgeOffset && f) end = std::max<size_t>(end, g->edgeOffset + f * 36);
      if (!r.ok(end, kRange)) return refuse("static range outside its record");
      auto* range = new ogl::StaticRange;
      n->staticRange = range;
      range->flags = r.u32(end);
      range->stride = r.u32(end + 4);
      range->bufferIndex = int32_t(r.u32(end + 8));
      range->lowest = r.u16(end + 12);
      range->highest = r.u16(end + 14);
      range->indexOffset = r.u32(end + 16);
      range->indexCount = r.u16(end + 20);
      range->buffer = nullptr;
      // Every attribute the format names must lie within one vertex.
      if (ogl::VertexReach(range->flags) > int(std::min<uint32_t>(range->stride, 1u << 16)))
        return refuse("a static range's format does not fit its stride");
      // The range reads its buffer's vertices with the buffer's own stride.
      int32_t b = range->bufferIndex;
      // A negative number means that the range belongs to no buffer. Such a range skips the buffer
      // checks and keeps a null buffer.
      if (b >= 0) {
        // If the model already held 3 buffers, the file's buffer 0 is the model's buffer 3.
        size_t index = firstNew_ + size_t(b);
        // indexOffset counts bytes and each index takes two, so it is halved before the count is
        // added, and odd values are refused. For an offset of 12 and a count of 6, the buffer must
        // hold at least 12 indices.
        if (size_t(b) >= bufferVertices_.size() || range->highest >= bufferVertices_[size_t(b)] ||
            range->indexOffset / 2 + range->indexCount > bufferIndices_[size_t(b)] || (range->indexOffset & 1))
          return refuse("a static range lies outside its buffer");
        if (range->stride != bufferStrides_[size_t(b)])
          return refuse("a static range's stride is not its buffer's");
        range->buffer = model_->buffers[index];
        range->bufferIndex = int32_t(index);
      } else {
        range->bufferIndex = -1;
      }
      if (!n->tangents.empty() && range->buffer) tangentBuffer(n);
    }
  }
  if (dofAt) {
    if (!inside(dofAt, kDofBlock)) return refuse("DOF block outside its record");
    n->dofDefinition = new OBDOFDEF;
    r.floats(dofAt, n->dofDefinition->v, 45);
    n->dofState = new OBDOF;
    // Fields of OBDOF that the file does not store must start from zero.
    memset(n->dofState, 0, sizeof *n->dofState);
    size_t s = dofAt + 180;
    n->dofState->value = r.f32(s);
    n->dofState->id = r.u16(s + 4);
    n->dofState->instance = r.u16(s + 6);
    n->dofState->limitA = r.f32(s + 8);
    n->dofState->neutral = r.f32(s + 12);
    n->dofState->limitB = r.f32(s + 16);
    n->dofState->toLocal = r.matrix(s + 20);
    n->dofState->fromLocal = r.matrix(s + 84);
    n->dofState->directMatrix = r.matrix(s + 148);
    n->dofState->flags = r.u32(s + 212);
  }
  if (textAt) {
    // The text has no length of its own: it runs to the extra block if there is one, otherwise to
    // the end of the record. It may include padding zeros, and a further zero is added in case it
    // has none.
    size_t end = extraAt ? extraAt : length;
    if (textAt < kHeader || end < textAt || end > length) return refuse("text outside its record");
    size_t bytes = end - textAt;
    n->text = static_cast<char*>(memAlloc(int(bytes + 1)));
    memcpy(n->text, r.p + textAt, bytes);
    n->text[bytes] = 0;
  }
  if (extraAt && (extraAt < kHeader || extraAt > length)) return refuse("extra block outside its record");
  // Names are resolved last, after the blocks have been accepted, so a record refused above loads
  // no texture.
  if (n->geometry) {
    if (n->geometry->textureName[0]) {
      std::string name = model_->directory + n->geometry->textureName;
      n->texture = ldpixLoadTexture(name.c_str(), 0, 0);
      if (n->texture < 0) n->texture = -1;
    }
    if (n->geometry->materialName[0]) n->material = piFindMaterial(n->geometry->materialName);
  }
  return true;
}

// Moves a node's triangles into a buffer whose vertex format has room for tangents. The node needs
// its vertices, indices, tangents and static range by now, which is why record calls this only
// after checking them.
void MdlReader::tangentBuffer(ModelNode* n)
{
  std::vector<ogl::RawVertex> raw(n->vertices.size());
  for (size_t i = 0; i < raw.size(); i++) {
    const piUNIFIED_VERTEX& v = n->vertices[i];
    raw[i] = {{v.x, v.y, v.z}, {v.nx, v.ny, v.nz}, {v.u, v.v}, {n->tangents[4 * i], n->tangents[4 * i + 1],
                                                                 n->tangents[4 * i + 2], n->tangents[4 * i + 3]}};
  }
  n->staticRange->SetFormat(ogl::VF_TEXSET2);
  bool added = false;
  // Takes the first buffer that accepts the triangles, so nodes can share one; only when all
  // refuse is a new buffer added for them.
  for (size_t b = 0; b < model_->buffers.size() && !added; b++)
    added = model_->buffers[b]->AddTriangles(raw.data(), n->indices.data(), int(n->indices.size()),
                                             n->staticRange, int(b));
  if (!added) {
    model_->buffers.push_back(new ogl::StaticBuffer);
    model_->buffers.back()->AddTriangles(raw.data(), n->indices.data(), int(n->indices.size()), n->staticRange,
                                         int(model_->buffers.size() - 1));
  }
  // Swapping with an empty vector gives the memory back, which clear() need not do. The tangents
  // are already copied into raw.
  std::vector<float>().swap(n->tangents);
}

}  // namespace

// Test and fuzzing hook: with 0 the reader checks buffer records without creating GL buffers.
void obMgrSetGpuBuffers(int on) { gpuBuffers = on != 0; }

// Frees a node with its siblings, children and LOD chain. Siblings are taken in the loop and
// children by recursion, so the pointer to the next sibling is saved before the node is deleted.
void obMgrFreeNodes(ModelNode* n)
{
  while (n) {
    ModelNode* sibling = n->sibling;
    obMgrFreeNodes(n->child);
    for (ModelNode* l = n->lodNext; l;) {
      ModelNode* next = l->lodNext;
      // Cut from the chain before the recursive call, which would otherwise free the rest of the
      // chain that this loop goes on to visit.
      l->lodNext = nullptr;
      obMgrFreeNodes(l);
      l = next;
    }
    delete n->geometry;
    delete n->dofDefinition;
    delete n->dofState;
    delete n->staticRange;
    memFree(n->text);
    if (n->texture >= 0) piReleaseTexture(n->texture);
    delete n;
    n = sibling;
  }
}

// Loads the whole file and parses it, keeping the handle open until the parse ends because the
// buffers read their records from it. A file that cannot be opened gives false without a log line;
// other failures are logged.
bool obMgrReadMdl(PoolModel* model, const char* fileName)
{
  int h = fileOpen(fileName);
  if (h < 0) return false;
  int length = fileSeek(h, 0, SEEK_END);
  std::vector<uint8_t> data(length > 0 ? size_t(length) : 0);
  fileSeek(h, 0, SEEK_SET);
  bool ok = length > 0 && fileRead(h, data.data(), length) == length;
  MdlReader reader(model, data);
  if (ok) ok = reader.read(h);
  fileClose(h);
  if (!ok) OBLOG("mdl: %s refused: %s\n", fileName, length > 0 ? reader.error().c_str() : "empty file");
  return ok;
}

// Writes a header with materials, then the buffers, then the nodes. The file goes into the model's
// directory under the model's name.
bool obMgrWriteMdl(PoolModel* model, OBJECT* root, const std::vector<MATERIAL>& materials)
{
  Out o;
  o.b.insert(o.b.end(), {'V', 'T', 'O', 'B'});
  // Version and length stay 0 until everything else is written, so the reader refuses a file whose
  // writing broke off.
  o.u16(0);
  o.u32(0);
  o.u32(uint32_t(materials.size()));
  for (const MATERIAL& m : materials) {
    o.text(m.name, 32);
    o.text(m.textureName, 260);
    o.text(m.alphaName, 260);
    o.floats(m.diffuse, 4);
    o.floats(m.ambient, 4);
    o.floats(m.specular, 4);
    o.floats(m.emissive, 4);
    o.f32(m.power);
    // These last 12 bytes bring the material to its 632; the reader steps over them.
    o.u32(0xFFFFFFFFu);
    o.u32(0xFFFFFFFFu);
    o.u32(0);
  }
  std::string name = model->directory + model->name + ".mdl";
  // Checked before fileCreate, so a tree the reader would refuse creates no file.
  if (!nestingFits(root)) {
    OBLOG("mdl: %s nests deeper than %d records; the model is not compiled\n", name.c_str(), kMaxDepth);
    return false;
  }
  int h = fileCreate(name.c_str());
  if (h < 0) {
    OBLOG("mdl: %s cannot be created\n", name.c_str());
    return false;
  }
  // Buffers are serialised by the graphics layer straight into the file.
  uint32_t count = uint32_t(model->buffers.size());
  bool ok = fileWrite(h, o.b.data(), int(o.b.size())) == int(o.b.size()) && fileWrite(h, &count, 4) == 4;
  for (ogl::StaticBuffer* b : model->buffers) ok = ok && b->Write(h);
  // The nodes need a vector of their own because the buffers go to the file between them and the
  // header. Record offsets are relative to the record, so the place in the file does not matter.
  Out nodes;
  if (root) writeTree(nodes, root, 0);
  ok = ok && fileWrite(h, nodes.b.data(), int(nodes.b.size())) == int(nodes.b.size());
  int end = fileSeek(h, 0, SEEK_CUR);
  uint16_t version = kVersion;
  uint32_t total = uint32_t(end);
  // Runs only if each write so far succeeded. It returns to offset 4, just behind the four
  // letters, and puts in the version and the full length, which the reader compares with the
  // file's size.
  ok = ok && end > 0 && fileSeek(h, 4, SEEK_SET) == 4 && fileWrite(h, &version, 2) == 2 &&
       fileWrite(h, &total, 4) == 4;
  fileClose(h);
  if (!ok) OBLOG("mdl: %s could not be written\n", name.c_str());
  return ok;
}
