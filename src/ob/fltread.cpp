// The OpenFlight model reader: turns the records of one ".flt" file into a tree of OBJECT
// records (groups, levels of detail, joints, and one geometry record per polygon) and registers
// the file's materials and textures. Every field is read through bounded getters, so a short or
// hostile file reads zeros or fails with a log line instead of reading past its buffer.
#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "app/core/file.h"
#include "memmac/mem.h"
#include "ob/obinternal.h"
#include "ogl/ldpix.h"
#include "str/str.h"

namespace {

const int kMaxLevel = 31;
const int kStackSize = 64;
const int kPaletteEntries = 64;
const int kMaxColours = 1024;

std::string lastError;

// Big-endian reads inside one record; fields past the record's end read as zero.
struct Rec {
  const uint8_t* p;
  size_t n;
  uint32_t u32(size_t o) const
  {
    return o + 4 <= n ? uint32_t(p[o]) << 24 | uint32_t(p[o + 1]) << 16 | uint32_t(p[o + 2]) << 8 | p[o + 3] : 0;
  }
  int32_t i32(size_t o) const { return int32_t(u32(o)); }
  uint16_t u16(size_t o) const { return o + 2 <= n ? uint16_t(p[o] << 8 | p[o + 1]) : 0; }
  int16_t i16(size_t o) const { return int16_t(u16(o)); }
  int8_t i8(size_t o) const { return o < n ? int8_t(p[o]) : 0; }
  float f32(size_t o) const
  {
    uint32_t v = u32(o);
    float f;
    memcpy(&f, &v, 4);
    return f;
  }
  double f64(size_t o) const
  {
    uint64_t v = uint64_t(u32(o)) << 32 | u32(o + 4);
    double d;
    memcpy(&d, &v, 8);
    return d;
  }
  // A text field of at most `width` bytes, cut at its NUL and bounded by the record.
  std::string text(size_t o, size_t width) const
  {
    std::string s;
    for (size_t i = 0; i < width && o + i < n && p[o + i]; i++) s += char(p[o + i]);
    return s;
  }
};

struct RawVertex {
  float pos[3] = {0, 0, 0};
  float normal[3] = {0, 0, 0};
  float u = 0, v = 0;
  bool hasUV = false;
};

struct PaletteMaterial {
  float ambient[3], diffuse[3], specular[3], emissive[3];
  float shininess, alpha;
  uint32_t flags;
  char name[32];
  bool used;
};

struct PaletteTexture {
  char name[32];
  int pattern;
  int handle;
  bool alpha;
  uint32_t flags;
};

struct StackEntry {
  OBJECT* node;
  int level;
};

// Keeps a stack of open nodes, topped by stack_[si_]. A new node becomes the child of that entry
// if it has none yet, otherwise the sibling of the entry just above, which pop leaves in place for
// this. An object record makes no node: geometry appears when a vertex list arrives, built from
// the values that the object, face and LOD records left in the members.
class Reader {
public:
  Reader(float scale, int mode) : scale_(scale), mode_(mode) {}
  OBJECT* read(const char* path);

private:
  // Keeps the first reason and returns false, so callers can return its result directly. An
  // errorOp_ of 0 or more stops the loop in read; 0 itself serves for failures tied to no opcode.
  bool fail(int op, const std::string& why)
  {
    if (errorOp_ < 0) {
      errorOp_ = op;
      lastError = why;
    }
    return false;
  }
  bool record(int op, const Rec& r, size_t* advance);
  OBJECT* newNode(uint32_t kind, const std::string& name);
  void linkIntoStack(OBJECT* node);
  bool group(const Rec& r);
  bool object(const Rec& r);
  bool face(const Rec& r);
  bool vertexList(const Rec& r);
  bool pop();
  bool dof(const Rec& r);
  bool lod(const Rec& r);
  void comment(const Rec& r);
  bool longId(const Rec& r);
  void colourPalette(const Rec& r);
  bool texturePalette(const Rec& r);
  bool materialPalette(const Rec& r, bool oldForm);
  bool vertexPalette(const Rec& r, size_t available, size_t* advance);
  bool vertexAt(int32_t entry, RawVertex* out);
  void applyTags(OBJECT* r, const char* text);
  void freePalettes(int level, bool all);
  void setLevelName(int from, const std::string& name);
  uint32_t faceColour();

  float scale_;
  // Read in two ways: bit 0x2 asks for OBJECT_USEVERTEXBSP on faces, and a value of exactly 1 lets
  // pop merge an object's pieces, so 3 does the first but not the second.
  int mode_;
  std::string dir_, base_;
  int level_ = 0;
  StackEntry stack_[kStackSize] = {};
  int si_ = -1;
  char levelNames_[kMaxLevel + 1][32] = {};
  bool firstNode_ = true;
  OBJECT* root_ = nullptr;
  OBJECT* currentNode_ = nullptr;
  OBJECT* firstPiece_ = nullptr;
  OBJECT* currentPiece_ = nullptr;
  int objectLevel_ = -1, lodLevel_ = -1, dofLevel_ = -1, faceLevel_ = -1, commentLevel_ = -1;
  int vlistLevel_ = -1, colourLevel_ = -1, materialLevel_ = -1, textureLevel_ = -1;
  double lodIn_ = 0, lodOut_ = 0;
  int subface_ = 0, extension_ = 0;
  bool alphaTexture_ = false;
  std::string pending_;
  bool hasPending_ = false;
  std::vector<uint32_t> palette_;
  std::vector<PaletteMaterial> materials_;
  std::vector<PaletteTexture> textures_;
  std::vector<uint8_t> vertexBytes_;
  bool grass_ = false;
  int grassValue_ = 0;
  bool belowSpeedTree_ = false, speedTreeSeen_ = false, topmostCheck_ = false;
  int revision_ = 0;
  uint32_t objectFlags_ = 0;
  int16_t objectPriority_ = 0;
  // The current face.
  int drawType_ = 0, templ_ = 0, pattern_ = -1, material_ = -1, surface_ = 0, feature_ = 0;
  uint16_t colourName_ = 0, transparency_ = 0;
  uint32_t faceFlags_ = 0, primary_ = 0;
  bool faceOpen_ = false;
  int errorOp_ = -1;
  // Takes in the records as they are made, so that a refused file can be cleaned up even where
  // some were not yet linked into the tree.
  std::vector<OBJECT*> made_;
};

// A text such as "grass=3" sets the value and the record's layer to 3; without an equals sign the
// earlier value is used again. The two outputs outlive the call, and vertexList gives them to the
// faces that follow until a group resets them.
void setTextTags(OBJECT* r, const char* text, bool* grass, int* grassValue)
{
  if (strstr(text, "popup=")) r->flags3 |= 0x8;
  if (strstr(text, "grass")) {
    r->flags2 |= 0x80000000u;
    if (const char* eq = strchr(text, '=')) *grassValue = atoi(eq + 1);
    *grass = true;
    r->layer = int16_t(*grassValue);
  }
}

std::string lowered(std::string s)
{
  for (char& c : s) c = char(tolower((unsigned char)c));
  return s;
}

bool isDds(int handle)
{
  const TEXTURE* t = handle >= 0 ? piGetTexture(handle) : nullptr;
  return t && t->kind == PI_TEXKIND_DDS;
}

}  // namespace

const char* fltLastError() { return lastError.c_str(); }

OBJECT* fltLoadModel(const char* path, float scale, int mode)
{
  lastError.clear();
  if (!path) return nullptr;
  Reader reader(scale, mode);
  OBJECT* root = reader.read(path);
  if (!root) OBLOG("flt: %s refused: %s\n", path, lastError.empty() ? "no root" : lastError.c_str());
  return root;
}

namespace {

OBJECT* Reader::read(const char* path)
{
  std::string opened = path;
  int h = fileOpen(path);
  if (h < 0) {
    opened = std::string("Terrain\\") + path;
    h = fileOpen(opened.c_str());
  }
  if (h < 0) {
    lastError = "cannot be opened";
    return nullptr;
  }
  // Textures are sought beside the file that was really opened, while base_ comes from the path
  // asked for. For "town.flt" found in the fallback folder, dir_ is "Terrain\" and base_ is
  // "town".
  size_t slash = opened.find_last_of('\\');
  dir_ = slash == std::string::npos ? "" : opened.substr(0, slash + 1);
  std::string file = path;
  size_t sep = file.find_last_of("\\/");
  if (sep != std::string::npos) file = file.substr(sep + 1);
  size_t dot = file.find_last_of('.');
  base_ = dot == std::string::npos ? file : file.substr(0, dot);

  int length = fileSeek(h, 0, SEEK_END);
  std::vector<uint8_t> data(length > 0 ? size_t(length) : 0);
  fileSeek(h, 0, SEEK_SET);
  bool readOk = length > 0 && fileRead(h, data.data(), length) == length;
  fileClose(h);
  if (!readOk) {
    lastError = "cannot be read";
    return nullptr;
  }

  size_t offset = 0;
  while (offset + 4 <= data.size() && errorOp_ < 0) {
    const uint8_t* p = data.data() + offset;
    int op = p[0] << 8 | p[1];
    size_t len = size_t(p[2] << 8 | p[3]);
    // A pop stored with its bytes swapped: 0B 00 04 00 would read as opcode 2816 with length 1024,
    // and is taken as opcode 11 with length 4.
    if (p[0] == 0x0B && p[1] == 0x00) {
      op = 11;
      len = size_t(p[2] | p[3] << 8);
    }
    // A length of zero would keep the loop on the same offset for good.
    if (len < 4) {
      fail(op, "record shorter than its header at offset " + std::to_string(offset));
      break;
    }
    if (len > data.size() - offset) {
      fail(op, "record runs past the end of the file at offset " + std::to_string(offset));
      break;
    }
    size_t advance = len;
    Rec r = {p, len};
    // The vertex palette is the one record whose data runs on past its stated length, so it is
    // given the number of bytes left in the file and sets the step itself.
    if (op == 67) {
      if (!vertexPalette(r, data.size() - offset, &advance)) break;
    } else if (!record(op, r, &advance)) {
      break;
    }
    offset += advance;
  }

  freePalettes(0, true);
  bool ok = errorOp_ < 0;
  // Still set here means that the file's name was too long for the group's short id and no long id
  // came to confirm it.
  if (ok && topmostCheck_) {
    ok = fail(33, "Topmost group.id = " + std::string(stack_[0].node ? stack_[0].node->name : "") +
                      " Filename = " + base_ + ".");
  }
  if (ok && !root_) ok = fail(0, "no node in the file");
  // made_ may hold records that fltMergePieces has already freed, hence the obIsObject test before
  // each free.
  if (!ok) {
    // A refused file leaves nothing behind in the store.
    for (OBJECT* o : made_)
      if (obIsObject(o)) obFreeObject(o);
    return nullptr;
  }
  // The order matters: merging needs three vertices per face and so precedes welding, bounds are
  // taken once the vertices are final, and text tags go last, onto the records that survived.
  OBJECT* top = stack_[0].node ? stack_[0].node : root_;
  if (speedTreeSeen_) fltReduceSpeedTrees(top);
  fltMergeTree(root_);
  fltWeldVertices(root_);
  fltComputeTreeBounds(root_);
  fltApplyTextTags(top);
  return root_;
}

bool Reader::record(int op, const Rec& r, size_t*)
{
  switch (op) {
  case 1: revision_ = r.i32(12); return true;
  case 2: return group(r);
  case 4: return object(r);
  case 5: return face(r);
  case 10:
    if (++level_ > kMaxLevel) return fail(op, "push level beyond 31");
    return true;
  case 11: return pop();
  case 14: return dof(r);
  case 19: subface_++; return true;
  case 20: subface_ = subface_ > 0 ? subface_ - 1 : 0; return true;
  case 21: extension_++; return true;
  case 22: extension_ = extension_ > 0 ? extension_ - 1 : 0; return true;
  case 31: comment(r); return true;
  case 32: colourPalette(r); return true;
  case 33: return longId(r);
  case 64: return texturePalette(r);
  case 66: return materialPalette(r, true);
  case 72: return vertexList(r);
  case 73: return lod(r);
  case 113: return materialPalette(r, false);
  default: return true;
  }
}

// Deeper levels inherit the name until an id of their own overwrites it: an object read at level 2
// names levels 2 to 31. vertexList names a face by the level it stands at.
void Reader::setLevelName(int from, const std::string& name)
{
  for (int l = from; l <= kMaxLevel; l++) obCopyName(levelNames_[l], 32, name.c_str());
}

OBJECT* Reader::newNode(uint32_t kind, const std::string& name)
{
  OBJECT* node = kind ? obNewKindObject(kind) : obNewObject();
  made_.push_back(node);
  node->flags = kind;
  obCopyName(node->name, sizeof node->name, name.c_str());
  belowSpeedTree_ = false;
  int i = si_;
  // The parent takes the node as its child only when it has none. Bit 0x8000000, set for ids that
  // begin with "speedtr", passes from the parent to the node here and again in the sibling case
  // below.
  if (i >= 0 && stack_[i].node && !stack_[i].node->child) {
    stack_[i].node->child = node;
    if (stack_[i].node->flags2 & 0x8000000) {
      node->flags2 |= 0x8000000;
      belowSpeedTree_ = true;
    }
  }
  int j = i + 1;
  if (j >= kStackSize) {
    fail(0, "Group index has exceeded array size");
    return nullptr;
  }
  si_ = j;
  if (stack_[j].node) {
    stack_[j].node->sibling = node;
    if (j > 0 && stack_[j - 1].node && (stack_[j - 1].node->flags2 & 0x8000000)) {
      node->flags2 |= 0x8000000;
      belowSpeedTree_ = true;
    }
  }
  stack_[j] = {node, level_};
  // Entries further up belong to a finished branch; left in place, the next node down would be
  // linked to them as a sibling.
  for (int k = j + 1; k < kStackSize; k++) stack_[k] = {nullptr, 0};
  // pop raises firstNode_ again on reaching level 0, so the next node after that becomes root_ in
  // turn.
  if (firstNode_) {
    node->flags2 = OBJECT_TOPMOST;
    obStoreObject(node);
    root_ = node;
    firstNode_ = false;
  }
  return node;
}

bool Reader::group(const Rec& r)
{
  std::string id = r.text(4, 8);
  if (firstNode_) {
    // Up to seven characters the short id must equal the file's name exactly, so the first group
    // of "town.flt" has to be "town". A longer name is left to longId through topmostCheck_.
    if (base_.size() <= 7) {
      if (id != base_) return fail(2, "first group " + id + " does not name the file " + base_);
    } else {
      topmostCheck_ = true;
    }
  }
  if (id == "Default") return fail(2, "a group is named Default");
  OBJECT* node = newNode(OBJECT_GROUP, id);
  if (!node) return false;
  if (id.compare(0, 7, "speedtr") == 0) {
    node->flags2 |= 0x8000000;
    speedTreeSeen_ = true;
    belowSpeedTree_ = true;
  }
  grass_ = false;
  grassValue_ = 0;
  currentNode_ = node;
  // Once an object has been read, a group no longer stays the current node: a comment after it
  // goes to pending_ and waits for the next first piece of an object.
  if (objectLevel_ >= 0) {
    currentPiece_ = nullptr;
    currentNode_ = nullptr;
    objectLevel_ = level_;
    obCopyName(levelNames_[level_], 32, node->name);
  }
  return true;
}

// Makes no record. It sets the values that the following faces copy, and clears the piece chain so
// that the first face starts a new record in the tree.
bool Reader::object(const Rec& r)
{
  setLevelName(level_, lowered(r.text(4, 8)));
  currentPiece_ = firstPiece_ = currentNode_ = nullptr;
  objectLevel_ = level_;
  objectFlags_ = r.u32(12);
  objectPriority_ = r.i16(16);
  return true;
}

// Stores the fields; the geometry follows in the vertex list. faceOpen_ lets that list through
// until pop closes the face, and a list without an open face is ignored.
bool Reader::face(const Rec& r)
{
  if (objectLevel_ < 0) return fail(5, "a face outside an object");
  faceLevel_ = level_;
  if (firstNode_) {
    // Faces before any group: an empty root holds them.
    OBJECT* node = newNode(0, base_);
    if (!node) return false;
  }
  drawType_ = r.i8(18);
  colourName_ = r.u16(20);
  templ_ = r.i8(25);
  pattern_ = r.i16(28);
  material_ = r.i16(30);
  surface_ = r.i16(32);
  feature_ = r.i16(34);
  transparency_ = r.u16(40);
  faceFlags_ = r.u32(44);
  primary_ = r.u32(68);
  alphaTexture_ = false;
  faceOpen_ = true;
  return true;
}

// Returns the palette colour with red in the low byte and alpha in the top one. Without a palette
// the result is opaque white, whatever the material says; an index past the palette gives white
// that still gets its alpha.
uint32_t Reader::faceColour()
{
  if (palette_.empty()) return 0xFFFFFFFFu;
  uint32_t index = revision_ > 1509 ? primary_ : colourName_;
  uint32_t rgb = index < palette_.size() ? palette_[index] : 0x00FFFFFFu;
  // The file's alpha (any float, NaN included) is limited before it becomes an integer.
  double a;
  // A filled material slot decides the alpha; otherwise the face's 16-bit transparency does, where
  // 0 gives 255 and 32768 gives 127.
  if (material_ >= 0 && material_ < kPaletteEntries && !materials_.empty() && materials_[size_t(material_)].used)
    a = 255.0 * materials_[size_t(material_)].alpha;
  else
    a = (65535.0 - transparency_) / 65535.0 * 255;
  const int alpha = a >= 0 ? (a <= 255 ? int(a) : 255) : 0;
  return (rgb & 0xFFFFFFu) | uint32_t(alpha) << 24;
}

bool Reader::vertexAt(int32_t entry, RawVertex* out)
{
  // Entries count from the start of the palette record, whose 8-byte header is not kept in
  // vertexBytes_; entry 8 is the first vertex.
  if (entry < 8) return false;
  size_t at = size_t(entry) - 8;
  if (at >= vertexBytes_.size()) return false;
  Rec v = {vertexBytes_.data() + at, vertexBytes_.size() - at};
  int op = v.u16(0);
  // The bytes each vertex kind needs. Another opcode needs just its 4-byte header and leaves *out
  // as it was.
  size_t need = op == 68 ? 32 : op == 69 ? 44 : op == 70 ? 52 : op == 71 ? 40 : 4;
  if (v.n < need) return false;
  if (op < 68 || op > 71) return true;
  double x = v.f64(8), y = v.f64(16), z = v.f64(24);
  out->pos[0] = float(scale_ * x);
  out->pos[1] = float(scale_ * y);
  // z is negated for position and normal alike. This mirrors the model and reverses its winding,
  // which vertexList answers by swapping two corners.
  out->pos[2] = float(-scale_ * z);
  if (op == 69 || op == 70) {
    out->normal[0] = v.f32(32);
    out->normal[1] = v.f32(36);
    out->normal[2] = -v.f32(40);
  }
  if (op == 70 || op == 71) {
    size_t o = op == 70 ? 44 : 32;
    out->u = v.f32(o);
    out->v = v.f32(o + 4);
    out->hasUV = true;
  }
  return true;
}

// Builds a template record on the stack from the face values and the vertices, then has
// obCreateFaceObject make the real one from it. Too few entries in the list refuse the file, while
// entries that point past the palette can at worst drop the face.
bool Reader::vertexList(const Rec& r)
{
  if (!faceOpen_) return true;
  vlistLevel_ = level_;
  size_t n = (r.n - 4) / 4;
  // Draw type 3 is a closed line: its first vertex is repeated at the end, which is the extra one
  // in the counts below.
  bool line = drawType_ == 2 || drawType_ == 3;
  if (!line && n < 3) return fail(72, "a face with fewer than 3 vertices");
  if (line && n + (drawType_ == 3 ? 1 : 0) < 2) return fail(72, "a line with fewer than 2 vertices");
  if (n > size_t(piGetMaxVertexCount())) return fail(72, "a face with too many vertices");

  OBJECT t;
  memset(static_cast<void*>(&t), 0, sizeof t);
  obMatrixIdentity(&t.matrix);
  t.flags = OBJECT_CLIPPED | OBJECT_USEMATRIX;
  if (!(objectFlags_ & 0x80000000u)) t.flags |= OBJECT_VISIBLE;
  if (objectFlags_ & 0x10000000u) t.flags |= OBJECT_RADIUSCOLLISION;
  if (lodLevel_ >= 0) {
    t.flags |= OBJECT_USELOD;
    // The limits are kept as squares: with scale 1, a lodOut_ of 100 and a lodIn_ of 1000 become
    // 10000 and 1000000.
    t.drawMinSq = float(lodOut_ * scale_ * lodOut_ * scale_);
    t.drawMaxSq = float(lodIn_ * scale_ * lodIn_ * scale_);
  }
  if (drawType_ == 2) t.flags |= OBJECT_LITE | OBJECT_DYNALITE | OBJECT_LINESTRIP | OBJECT_NOSPECULAR;
  else if (drawType_ == 3) t.flags |= OBJECT_LITE | OBJECT_DYNALITE | OBJECT_LINECLOSED | OBJECT_NOSPECULAR;
  else t.flags |= OBJECT_LITE | OBJECT_DYNALITE | OBJECT_INDEXED | OBJECT_TRIANGLEFAN;
  if (mode_ & 0x2) t.flags |= OBJECT_USEVERTEXBSP;
  const char* levelName = levelNames_[level_ <= kMaxLevel ? level_ : kMaxLevel];
  if (strncmp(levelName, "airwarn", 7) == 0) t.flags2 |= 0x20000000;
  t.materialName = "";
  t.textureName = "";
  if (material_ >= 0 && material_ < kPaletteEntries && !materials_.empty() && materials_[size_t(material_)].used)
    t.materialName = strpoolAdd(materials_[size_t(material_)].name);
  t.materialId = t.texture = t.envTexture = -1;
  t.modelTag = int16_t(feature_);
  t.alphaRef = uint16_t(surface_);
  t.layer = int16_t(objectPriority_ + subface_);
  obCopyName(t.name, sizeof t.name, levelName);

  uint32_t colour = faceColour();
  std::vector<RawVertex> raw;
  const PaletteTexture* tex = nullptr;
  for (const PaletteTexture& e : textures_)
    if (e.pattern == pattern_) {
      tex = &e;
      break;
    }
  for (size_t i = 0; i < n; i++) {
    RawVertex v;
    if (!vertexAt(r.i32(4 + 4 * i), &v)) break;  // an entry past the held palette ends the list
    // The texture is bound by the first vertex that carries coordinates; a face without any stays
    // untextured.
    if (v.hasUV && tex && t.texture < 0) {
      t.textureName = strpoolAdd(tex->name);
      t.texture = tex->handle;
      alphaTexture_ = tex->alpha;
    }
    raw.push_back(v);
  }
  size_t m = raw.size();
  if ((!line && m < 3) || (line && m + (drawType_ == 3 ? 1 : 0) < 2)) {
    OBLOG("flt: %s: a face's vertex list names too few vertices of the palette; face dropped\n",
          base_.c_str());
    return true;
  }
  // The face takes its own reference, because freePalettes gives back the one held by the palette.
  if (tex && t.texture >= 0) {
    if (piIsTextureValid(t.texture, 0)) piAddRefTexture(t.texture);
    if (tex->flags & 0x8) t.flags2 |= 0x8;
    t.flags3 |= tex->flags & (0x40 | 0x80 | 0x100);
  }
  // See-through faces go one layer up and get bit 0x200, which keeps them out of the second merge
  // pass. With an alphaRef the bit is withdrawn but the layer stays raised.
  if ((alphaTexture_ && (templ_ == 1 || templ_ == 2 || templ_ == 4)) || (colour >> 24) != 255) {
    t.layer++;
    t.flags2 |= 0x200;
    if (t.alphaRef) t.flags2 &= ~0x200u;
  }
  if (t.layer > 16) t.layer = 16;

  bool dds = isDds(t.texture);
  auto put = [&](piUNIFIED_VERTEX& out, const RawVertex& v, float sign) {
    out.x = v.pos[0];
    out.y = v.pos[1];
    out.z = v.pos[2];
    out.nx = sign * v.normal[0];
    out.ny = sign * v.normal[1];
    out.nz = sign * v.normal[2];
    out.color = colour;
    out.color2 = 0xFF000000u;
    out.u = v.u;
    // With a DDS texture v is flipped: 0.25 becomes 0.75.
    out.v = dds ? 1 - v.v : v.v;
  };
  if (line) {
    t.vertexCount = uint16_t(m + (drawType_ == 3 ? 1 : 0));
    obAllocVertices(&t);
    for (size_t i = 0; i < m; i++) put(t.vertices[i], raw[i], 1);
    if (drawType_ == 3) put(t.vertices[m], raw[0], 1);
  } else {
    // The polygon is split as a fan around corner 0 with nothing shared: four corners give 2 faces
    // and 6 vertices, in the order 0 2 1, 0 3 2. The merge passes rely on exactly three vertices
    // per face.
    t.faceCount = uint16_t(m - 2);
    t.vertexCount = uint16_t(3 * (m - 2));
    obAllocVertices(&t);
    t.indices = static_cast<uint16_t*>(memAlloc(int(6 * t.faceCount)));
    for (size_t f = 0; f + 2 < m; f++) {
      put(t.vertices[3 * f], raw[0], 1);
      put(t.vertices[3 * f + 1], raw[f + 2], 1);
      put(t.vertices[3 * f + 2], raw[f + 1], 1);
    }
    for (int i = 0; i < t.vertexCount; i++) t.indices[i] = uint16_t(i);
  }
  t.editCount = 0;
  if (faceFlags_ & 0x04000000u) t.flags2 |= 0x4000;
  obComputeBounds(&t);

  OBJECT* piece = currentPiece_;
  OBJECT* rec = obCreateFaceObject(piece, &t);
  // On refusal the template still owns its buffers and its texture reference, so they are given
  // back here.
  if (!rec) {
    memFree(t.vertices);
    memFree(t.indices);
    memFree(t.text);
    if (t.texture >= 0) piReleaseTexture(t.texture);
    return fail(72, std::string("face refused (unregistered material ") + t.materialName + " or too many vertices)");
  }
  made_.push_back(rec);
  if (belowSpeedTree_) rec->flags2 |= 0x8000000;
  if (grass_) {
    rec->flags2 |= 0x80000000u;
    rec->layer = int16_t(grassValue_);
  }
  if (piece) {
    obCopyName(rec->name, sizeof rec->name, piece->name);
    currentPiece_ = rec;
  } else {
    int i = si_;
    if (i >= 0 && stack_[i].node && !stack_[i].node->child) stack_[i].node->child = rec;
    if (i + 1 >= kStackSize) return fail(72, "Group index has exceeded array size");
    if (stack_[i + 1].node) stack_[i + 1].node->sibling = rec;
    si_ = i + 1;
    stack_[si_] = {rec, level_};
    for (int k = si_ + 1; k < kStackSize; k++) stack_[k] = {nullptr, 0};
    firstPiece_ = currentPiece_ = rec;
    // The pending comment is not cleared, so the first piece of a following object gets it too,
    // until a pop to its level or a new comment ends it.
    if (hasPending_) {
      memFree(rec->text);
      rec->text = obDupText(pending_.c_str());
      setTextTags(rec, rec->text, &grass_, &grassValue_);
      if (strstr(rec->text, "shader")) {
        rec->flags |= OBJECT_USERDRAW;
        rec->flags2 |= 0x10000000;
      }
      if (strncmp(rec->text, "adver", 5) == 0) rec->flags3 |= 0x2;
    }
  }
  currentNode_ = rec;

  // A two-sided face gets a second record with the corners in the opposite order, 0 1 2 for 0 2 1,
  // and negated normals. It becomes the last piece of the chain, so the next face is added behind
  // it.
  if (drawType_ == 1) {
    OBJECT* back = obCopyObject(rec);
    made_.push_back(back);
    obAddLod(currentPiece_, back);
    currentPiece_ = back;
    for (size_t f = 0; f + 2 < m && back->vertices; f++) {
      put(back->vertices[3 * f], raw[0], -1);
      put(back->vertices[3 * f + 1], raw[f + 1], -1);
      put(back->vertices[3 * f + 2], raw[f + 2], -1);
    }
    obCopyVertices(back);
  }
  return true;
}

bool Reader::pop()
{
  if (level_ <= 0) return fail(11, "a pop without a push");
  int b = level_;
  int now = b - 1;
  level_ = now;
  if (vlistLevel_ == b) vlistLevel_ = -1;
  if (lodLevel_ == b) lodLevel_ = -1;
  if (faceLevel_ == b) {
    faceLevel_ = -1;
    faceOpen_ = false;
  }
  if (now == 0) firstNode_ = true;
  int i = si_;
  // Returning to a node's own level or above closes it. A face record stacked at level 5 is closed
  // by the pop to 4; its entry stays while si_ moves down, so that the next node becomes its
  // sibling.
  if (i >= 0 && now <= stack_[i].level) {
    for (int k = i + 1; k < kStackSize; k++) stack_[k] = {nullptr, 0};
    si_ = i - 1;
  }
  freePalettes(now, false);
  if (dofLevel_ == now) dofLevel_ = -1;
  // Back at the object's own level, its faces have all been read and the chain can be finished.
  if (objectLevel_ == now && firstPiece_) {
    fltShareChainCentre(firstPiece_);
    if (mode_ == 1) {
      fltMergePieces(firstPiece_);
      // The current node may be one of the pieces just freed, so the pointer is dropped.
      currentNode_ = nullptr;
      // The merge freed the pieces it folded into others: a later face of the object joins the
      // chain after the last piece left.
      currentPiece_ = firstPiece_;
      while (currentPiece_->lodNext) currentPiece_ = currentPiece_->lodNext;
    }
  }
  return true;
}

// Drops what was read at the given level, or everything at the end of the file. The vertex palette
// has no level of its own and goes only in the latter case; the swap with an empty vector also
// returns its memory.
void Reader::freePalettes(int level, bool all)
{
  if ((all || materialLevel_ == level) && !materials_.empty()) {
    materials_.clear();
    materialLevel_ = -1;
  }
  if ((all || textureLevel_ == level) && !textures_.empty()) {
    for (PaletteTexture& e : textures_)
      if (e.handle >= 0) piReleaseTexture(e.handle);
    textures_.clear();
    textureLevel_ = -1;
  }
  if ((all || commentLevel_ == level) && hasPending_) {
    pending_.clear();
    hasPending_ = false;
    commentLevel_ = -1;
  }
  if ((all || colourLevel_ == level) && !palette_.empty()) {
    palette_.clear();
    colourLevel_ = -1;
  }
  if (all) std::vector<uint8_t>().swap(vertexBytes_);
}

bool Reader::dof(const Rec& r)
{
  OBJECT* node = newNode(OBJECT_DOF, r.text(4, 8));
  if (!node) return false;
  currentNode_ = node;
  auto* state = static_cast<OBDOF*>(memAlloc(int(sizeof(OBDOF))));
  auto* def = static_cast<OBDOFDEF*>(memAlloc(int(sizeof(OBDOFDEF))));
  float* v = def->v;
  for (int k = 0; k < 9; k++) v[k] = float(r.f64(16 + 8 * k));
  // Translations, rotations and scales: (min, max, current, increment) per axis at these offsets.
  const size_t axes[9] = {152, 120, 88, 184, 216, 248, 344, 312, 280};
  // The four values of an axis lie three floats apart: for a = 0 the doubles at 152, 160, 168 and
  // 176 go to v[9], v[12], v[15] and v[18]. Together with the nine values above this fills v[0] to
  // v[44].
  const int base[9] = {9, 10, 11, 21, 22, 23, 33, 34, 35};
  for (int a = 0; a < 9; a++)
    for (int k = 0; k < 4; k++) v[base[a] + 3 * k] = float(r.f64(axes[a] + 8 * k));
  state->definition = def;
  node->dof = state;
  dofLevel_ = level_;
  return true;
}

bool Reader::lod(const Rec& r)
{
  std::string id = r.text(4, 8);
  OBJECT* node = newNode(OBJECT_LOD, id);
  if (!node) return false;
  if (id.compare(0, 2, "fx") == 0) node->flags2 |= 0x80000;
  // The distances stay in force for faces until pop leaves the level stored in lodLevel_.
  lodIn_ = r.f64(16);
  lodOut_ = r.f64(24);
  node->drawMinSq = float(lodOut_ * scale_ * lodOut_ * scale_);
  node->drawMaxSq = float(lodIn_ * scale_ * lodIn_ * scale_);
  currentNode_ = node;
  // The next face must start a record below this node, not extend the chain read before it.
  currentPiece_ = nullptr;
  lodLevel_ = level_;
  return true;
}

void Reader::applyTags(OBJECT* r, const char* text)
{
  if (strstr(text, "shader")) {
    r->flags |= OBJECT_USERDRAW;
    r->flags2 |= 0x10000000;
  }
  setTextTags(r, text, &grass_, &grassValue_);
  if (strstr(text, "spawnobject")) r->flags3 |= 0x20;
}

void Reader::comment(const Rec& r)
{
  // A new comment ends a waiting one, even when its own text turns out empty.
  pending_.clear();
  hasPending_ = false;
  std::string text(reinterpret_cast<const char*>(r.p) + 4, r.n - 4);
  text = text.substr(0, strnlen(text.c_str(), text.size()));
  while (!text.empty() && (unsigned char)text.back() < 0x20) text.pop_back();
  if (text.empty()) return;
  if (currentNode_) {
    memFree(currentNode_->text);
    currentNode_->text = obDupText(text.c_str());
    applyTags(currentNode_, currentNode_->text);
  } else {
    pending_ = text;
    hasPending_ = true;
    commentLevel_ = level_;
  }
}

bool Reader::longId(const Rec& r)
{
  std::string id = lowered(r.text(4, std::min<size_t>(r.n - 4, 31)));
  if (id.compare(0, 7, "speedtr") == 0 && currentNode_) {
    currentNode_->flags2 |= 0x8000000;
    speedTreeSeen_ = belowSpeedTree_ = true;
  }
  // An id that follows a face at the same level belongs to that face and is not used as a name.
  if (faceLevel_ != level_) {
    setLevelName(level_, id);
    if (currentNode_) obCopyName(currentNode_->name, sizeof currentNode_->name, id.c_str());
  }
  // The first long id settles the question, whichever node it belongs to. Both sides are compared
  // in lower case, unlike the short id in group().
  if (topmostCheck_) {
    topmostCheck_ = false;
    if (currentNode_ && currentNode_ == stack_[0].node && id != lowered(base_))
      return fail(33, "Topmost group.id = " + id + " Filename = " + base_ + ".");
  }
  return true;
}

void Reader::colourPalette(const Rec& r)
{
  palette_.clear();
  size_t count = r.n > 132 ? (r.n - 132) / 4 : 0;
  if (count > kMaxColours) count = kMaxColours;
  palette_.reserve(count * 128);
  for (size_t c = 0; c < count; c++) {
    uint32_t abgr = r.u32(132 + 4 * c);
    uint32_t red = abgr & 0xFF, green = (abgr >> 8) & 0xFF, blue = (abgr >> 16) & 0xFF;
    // Each colour expands to 128 steps of brightness, so index 130 is colour 1 at step 2. A red of
    // 200 at step 64 gives 100.
    for (uint32_t k = 0; k < 128; k++)
      palette_.push_back((red * k / 127) | (green * k / 127) << 8 | (blue * k / 127) << 16);
  }
  colourLevel_ = level_;
}

bool Reader::texturePalette(const Rec& r)
{
  // An entry past the limit is skipped and the load goes on, whereas a texture that does not load
  // refuses the whole file.
  if (textures_.size() >= size_t(kPaletteEntries)) {
    OBLOG("flt: %s: texture palette entry past 64 ignored\n", base_.c_str());
    return true;
  }
  textureLevel_ = level_;
  std::string file = r.text(4, 200);
  size_t sep = file.find_last_of("\\/");
  if (sep != std::string::npos) file = file.substr(sep + 1);
  size_t dot = file.find_last_of('.');
  if (dot != std::string::npos) file = file.substr(0, dot);
  PaletteTexture e = {};
  obCopyName(e.name, sizeof e.name, file.c_str());
  e.pattern = r.i32(204);
  std::string full = dir_ + e.name;
  e.handle = ldpixLoadTexture(full.c_str(), 0, 0);
  if (e.handle < 0 || !piIsTextureValid(e.handle, 0)) return fail(64, "texture " + full + " does not load");
  e.alpha = piTextureHasAlpha(e.handle);
  if (fileExists((full + "_normal.dds").c_str())) e.flags |= 0x8;
  if (fileExists((full + "_spec.dds").c_str())) e.flags |= 0x40;
  if (full.find("water") != std::string::npos) e.flags |= 0x80;
  if (full.find("rivers") != std::string::npos) e.flags |= 0x100;
  textures_.push_back(e);
  return true;
}

bool Reader::materialPalette(const Rec& r, bool oldForm)
{
  if (materials_.empty()) materials_.assign(kPaletteEntries, PaletteMaterial{});
  materialLevel_ = level_;
  // Fills one slot from 14 floats at offset o and registers the material by name. A nameless entry
  // is marked used, so its alpha still counts in faceColour, but it is not registered.
  auto add = [&](int index, const Rec& m, size_t o, size_t nameAt, bool cutStar) {
    PaletteMaterial& e = materials_[size_t(index)];
    memset(&e, 0, sizeof e);
    float* colours[4] = {e.ambient, e.diffuse, e.specular, e.emissive};
    for (int c = 0; c < 4; c++)
      for (int k = 0; k < 3; k++) colours[c][k] = m.f32(o + 12 * c + 4 * k);
    e.shininess = m.f32(o + 48);
    e.alpha = m.f32(o + 52);
    e.flags = oldForm ? m.u32(o + 56) : 0;
    std::string name = m.text(nameAt, 12);
    if (cutStar && name.find('*') != std::string::npos) name = name.substr(0, name.find('*'));
    obCopyName(e.name, sizeof e.name, name.c_str());
    e.used = true;
    if (name.empty()) return true;
    MATERIAL mat;
    memset(&mat, 0, sizeof mat);
    obCopyName(mat.name, sizeof mat.name, name.c_str());
    for (int k = 0; k < 3; k++) {
      mat.diffuse[k] = e.diffuse[k];
      mat.ambient[k] = e.ambient[k];
      mat.specular[k] = e.specular[k];
      mat.emissive[k] = e.emissive[k];
    }
    mat.diffuse[3] = mat.ambient[3] = mat.specular[3] = mat.emissive[3] = e.alpha;
    mat.power = e.shininess;
    if (!obRegisterMaterial(&mat)) return fail(oldForm ? 66 : 113, "material " + name + " cannot be registered");
    return true;
  };
  if (oldForm) {
    // The old form packs its entries into one record, 184 bytes apart: entry 1 has its colours at
    // 188 and its name at 248.
    size_t count = (r.n - 4) / 184;
    for (size_t i = 0; i < count && i < size_t(kPaletteEntries); i++)
      if (!add(int(i), r, 4 + 184 * i, 4 + 184 * i + 60, false)) return false;
    return true;
  }
  int32_t index = r.i32(4);
  if (index < 0 || index >= kPaletteEntries) return fail(113, "material palette index " + std::to_string(index));
  return add(index, r, 24, 8, true);
}

bool Reader::vertexPalette(const Rec& r, size_t available, size_t* advance)
{
  int32_t total = r.i32(4);
  // The total counts the 8 header bytes, and since it may exceed this record's length it is
  // checked against the rest of the file.
  if (total < 8 || size_t(total) > available) return fail(67, "vertex palette length " + std::to_string(total));
  vertexBytes_.assign(r.p + 8, r.p + total);
  *advance = size_t(total);
  return true;
}

}  // namespace
