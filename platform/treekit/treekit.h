// The tree kit: reads tree files (a flat little-endian token stream) into a tree object's records,
// and writes them back in the writer's order. Every read is bounded by the data: a short or
// malformed file fails with the section's error text and never reads past the end.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

struct IdvVec3 {
  float x = 0, y = 0, z = 0;
};

// An owning pointer that copies what it points to, so that records holding optional parts can
// be copied whole (a cloned tree starts from a copy of its source's records).
template <class T>
class IdvCopyPtr {
public:
  IdvCopyPtr() = default;
  IdvCopyPtr(const IdvCopyPtr& o) : m_p(o.m_p ? std::make_unique<T>(*o.m_p) : nullptr) {}
  IdvCopyPtr& operator=(const IdvCopyPtr& o)
  {
    if (this != &o)
      m_p = o.m_p ? std::make_unique<T>(*o.m_p) : nullptr;
    return *this;
  }
  IdvCopyPtr& operator=(std::unique_ptr<T>&& p)
  {
    m_p = std::move(p);
    return *this;
  }
  explicit operator bool() const { return m_p != nullptr; }
  T* operator->() const { return m_p.get(); }
  T& operator*() const { return *m_p; }
  T* get() const { return m_p.get(); }

private:
  std::unique_ptr<T> m_p;
};

// The error every section reader throws: the message, " [", an (always empty) system text, "]".
class IdvFileError : public std::runtime_error {
public:
  explicit IdvFileError(const std::string& message) : std::runtime_error(message + " []") {}
};

// A growth curve: minimum, maximum, variance and control points, read at 500 evenly spaced steps
// of x from 0 to 1. A step's value is worked out when it is read: a tree reads few of its curves,
// at few places.
class CIdvBezierSpline {
public:
  struct Point {
    float x = 0, y = 0, tx = 1, ty = 0, len = 0;
  };
  float minimum = 0, maximum = 1, variance = 0;
  std::vector<Point> points;
  std::string text;  // the text it was parsed from (written back unchanged)

  // Parses a curve text; a text that is not well formed keeps the defaults read so far.
  void parse(const std::string& text);
  // The curve text in the writer's form.
  std::string toText() const;
  // y at each of the 500 steps (empty when there are fewer than 2 points), made on each call.
  std::vector<float> Samples() const;
  // y at the step nearest x: x below 0 (or not a number) takes the first step, x above 1 the
  // last (0 when there are fewer than 2 points).
  float shape(float x) const;
  // minimum + y(x) * (maximum - minimum), without the random offset.
  float evaluate(float x) const { return minimum + shape(x) * (maximum - minimum); }

private:
  // y at step i; `segment` is where the search for its segment starts and is left at that
  // segment, so steps read in order search each segment once.
  float step(int i, size_t& segment) const;
};

// A cursor over a copied byte buffer, and a builder of one. Reads never pass the end: a read that
// would raises an IdvFileError with the text of the section being read.
class CTreeFileAccess {
public:
  CTreeFileAccess() = default;
  CTreeFileAccess(const void* data, int length);

  int PeekInt();
  int ParseInt();
  float ParseFloat();
  int ParseLong();
  uint8_t ParseByte();
  std::string ParseString();
  std::string ParseFileName();  // the part after the last slash or backslash
  IdvVec3 ParseVector();
  CIdvBezierSpline ParseBranchParameter();
  // n x 8 floats after a count n; n <= 0 is an empty list. Refused when the data cannot hold them.
  std::vector<float> ParseFloatBlock(bool negateT);

  void SaveInt(int v);
  void SaveFloat(float v);
  void SaveLong(int v);
  void SaveByte(uint8_t v);
  void SaveString(const std::string& s);
  void SaveVector(const IdvVec3& v);
  void SaveBranchParameter(const CIdvBezierSpline& curve);

  bool AtEnd() const { return m_pos >= m_data.size(); }
  size_t Remaining() const { return m_data.size() - m_pos; }
  const std::vector<uint8_t>& Data() const { return m_data; }
  // The message a read past the end raises (the section being read).
  void SetSection(const char* message) { m_section = message; }
  const char* Section() const { return m_section; }

private:
  void need(size_t n);
  std::vector<uint8_t> m_data;
  size_t m_pos = 0;
  const char* m_section = "premature end of file reached";
};

struct SIdvBranchInfo {
  CIdvBezierSpline curves[9];  // 6000..6007, 6017
  int i6008 = 6, i6009 = 3;
  float values[5] = {0.3f, 1.0f, 0.3f, 1.0f, 1.0f};  // 6010..6014
  bool f6015 = true, f6016 = false;
  bool textureControl = false;  // 15002
  float textureValue = 0;       // 15003
  float flare16002 = 1.0f;
  int flare16003 = 0;
  float flares[9] = {1.0f, 30.0f, 10.0f, 1.0f, 0.5f, 0.25f, 0.3f, 0.1f, 1.0f};  // 16004..16012
};

struct SIdvLeafTexture {
  bool f4000 = false;
  IdvVec3 v4001{0.8f, 0.8f, 0.8f};
  float v4002 = 0.2f;
  std::string file;
  IdvVec3 v4004{0.5f, 1.0f, 0};
  IdvVec3 v4005{0.12f, 0.12f, 0};
  IdvVec3 v4006{10, 10, 0};
};

struct SIdvLeafInfo {
  float v3000 = 0.75f;
  int i3001 = 1;
  float v3002 = 0.8f, v3007 = 0.5f, v3010 = 1.0f;
  int i3008 = 2;
  bool f3009 = true;
  std::vector<SIdvLeafTexture> textures;
};

struct CBillboardLeaf {
  uint32_t color = 0;  // red in the lowest byte, alpha in the highest
  uint8_t b7007 = 0, lightScale = 0, b7011 = 0;
  float v7012 = 0;
  int i7013 = 0;
  IdvVec3 v7010, position;
};

struct SIdvLighting {
  int branchMethod = 0, leafMethod = 0, frondMethod = 0, staticStyle = 0;
  float branchMaterial[13] = {}, leafMaterial[13] = {}, frondMaterial[13] = {};
  float leafAdjustment = 0;
};

struct SIdvLod {
  int i9002 = 1;
  float a = 0.07f, b = 0.7f, v9009 = 0.5f;
  // the engine record (9005)
  int i9007 = 6;
  float v9008 = 0.5f, v9010 = 0.3f, v9012 = 1.0f, v9013 = 0, v9014 = 0.05f;
};

struct SEmbeddedTexCoords {
  std::vector<float> leafMap, list10003, frondMap;  // 8 floats per entry
  std::string composite;
  bool f10006 = false, f10007 = false;
  float projected[8] = {};
};

struct SShape {
  int type = 0;
  IdvVec3 position;
  float dims[3] = {};
};

struct SFrondTexture {
  std::string file;
  float values[4] = {};
};

struct CFrondEngine {
  int i13002 = 1, type = 1, count0 = 2, count1 = 4, i13009 = 4, i14007 = 2, i14008 = 1;
  CIdvBezierSpline curve;
  bool f13007 = false;
  float v13010 = 1.0f, v13011 = 0, v13012 = 0, v13013 = 0.05f;
  std::vector<SFrondTexture> textures;
  CFrondEngine();
};

struct SProjection {
  IdvVec3 vectors[3];
  std::string file;
};

struct SIdvWindRecord {
  IdvVec3 v5002, v5004{0.5f, 0.5f, 0};
  float v5005 = 0;
};

// Everything one tree file sets.
struct CTreeRecords {
  std::string branchTexture;
  float farLod = 0, nearLod = 0, size = 0, sizeVariance = 0;
  int seed = 0;
  std::vector<SIdvBranchInfo> branches;
  SIdvLeafInfo leaf;
  SIdvWindRecord wind;
  int numLeafLods = 0;
  bool hasLeafLods = false;
  std::vector<std::vector<CBillboardLeaf>> leafLods;
  SIdvLighting lighting;
  SIdvLod lod;
  IdvCopyPtr<SEmbeddedTexCoords> texCoords;
  std::vector<SShape> collision;
  bool hasCollision = false;
  CFrondEngine fronds;
  IdvCopyPtr<SProjection> projection;
  std::string userData;
  bool hasUserData = false;
  int i16013 = 0;
  float c16014 = 0;
  float wind21000 = 0, wind21001 = 0;
  int newWind = 1;        // 11002
  bool hasSwitch22000 = false;
  bool switch22000 = false;
};

// The geometry record of GetGeometry: the parts asked for by its flags (1 branches, 2 fronds,
// 4 leaves, 8 billboards). Positions are relative to the tree's origin, z up.
struct SIdvGeometry {
  enum { kBranches = 1, kFronds = 2, kLeaves = 4, kBillboards = 8 };
  struct Indexed {
    int levelIndex = -1;                       // negative: nothing to draw at this level
    std::vector<std::vector<uint16_t>> strips;  // triangle strips over the vertices
    int vertexCount = 0;
    std::vector<float> normals, positions, texCoords;  // 3, 3 and 2 floats per vertex
    std::vector<float> floatValues;
    std::vector<uint8_t> byteValues;
    float alphaTest = 84;
  };
  struct Fade {
    bool active = false;
    float alphaTest = 84;
    int levelIndex = -1;
    int leafCount = 0;
  };
  struct Leaves {
    Fade fade[2];
    int leafCount = 0;  // of the level asked for
    std::vector<float> centres;     // 3 per leaf
    std::vector<float> texCoords;   // 8 per leaf (4 pairs)
    std::vector<float> corners;     // 16 per leaf (4 corners in 4-float slots)
    std::vector<float> normals;     // 3 per leaf
    std::vector<uint8_t> clusters, byteValues;
    std::vector<float> floatValues;
  };
  struct Billboard {
    bool active = false;
    float texCoords[8] = {};
    float corners[12] = {};
    float alphaTest = 84;
  };
  Indexed branches, fronds;
  Leaves leaves;
  Billboard billboards[3];  // two vertical ones that cross-fade, one horizontal
};

// Where a level of detail falls among the leaf levels: the level drawn and, inside the fade band
// before the next level, that next level too, the two crossing in their alpha test values (the
// outgoing level's rises from 84 to 255 while the incoming one's falls from 255 to 84). The band
// before the last level's end hands over to the billboard, which fades in the same way; at level
// of detail 0 only the billboard is shown, at 84.
struct SIdvLeafFade {
  int level = -1;          // the level drawn, -1 for none (level of detail 0 or no levels)
  float alpha = 84;        // its alpha test value
  int next = -1;           // the incoming level inside a band, else -1
  float nextAlpha = 255;   // its alpha test value
  float billboard = -1;    // the billboard's alpha test value, negative when it is not shown
};

// One tree object of the kit.
class CSpeedTreeRT {
public:
  // Reads a tree file; false with the reason in GetCurrentError() when it is refused.
  bool LoadTree(const uint8_t* data, int size);
  // Writes the records in the writer's order (leaf levels only when asked for).
  std::vector<uint8_t> SaveTree(bool withLeafLods = true) const;

  const CTreeRecords& Records() const { return m_rec; }
  CTreeRecords& Records() { return m_rec; }
  // Size override applied at load (a value above -1 replaces 2006 and 2007).
  void SetTreeSize(float size, float variance) { m_sizeOverride = size; m_sizeVarOverride = variance; }

  static const char* GetCurrentError() { return s_error.c_str(); }
  static void SetTextureFlip(bool on) { s_textureFlip = on; }
  static bool TextureFlip() { return s_textureFlip; }
  // The switch that the last successfully read tree file holding token 22000 set.
  static bool Switch22000() { return s_switch22000; }
  static void SetNumWindMatrices(int n) { s_numWindMatrices = n; }
  static int NumWindMatrices() { return s_numWindMatrices; }
  int WindMatrixStart() const { return m_windStart; }
  int WindMatrixSpan() const { return m_windSpan; }
  // ---- geometry (treegeom.cpp) ----
  // Grows the tree from its records: branch tubes, frond blades, leaves of every leaf level
  // and the bounding box. False (with the error text) before a tree was loaded.
  bool Compute(int seed);
  void SetLodLevel(float lod) { m_lod = lod < 0 ? 0 : (lod > 1 ? 1 : lod); }
  float LodLevel() const { return m_lod; }
  // Fills the parts asked for at the current level of detail; leafLevel -1 takes the level of
  // the current level of detail, otherwise that leaf level (clamped).
  void GetGeometry(SIdvGeometry& out, int flags, int branchLevel = -1, int frondLevel = -1,
                   int leafLevel = -1) const;
  // The leaf fade for a level of detail over a number of leaf levels (see SIdvLeafFade).
  static SIdvLeafFade LeafFade(float lod, int levels);
  static constexpr float kFadeBand = 0.5f;  // share of a leaf level's span that cross-fades
  int GetBranchTriangleCount(float lod) const;
  int GetFrondTriangleCount(float lod) const;
  int GetLeafTriangleCount(float lod) const;
  // minimum x, y, z, maximum x, y, z (z up).
  void GetBoundingBox(float box[6]) const;
  int NumLeafLodLevels() const { return static_cast<int>(m_g->leafLevels.size()); }
  std::vector<float> GetLeafLodSizeAdjustments() const;
  // The leaf corner table for the current camera: 4 floats per entry (corner x, y, z relative to
  // the leaf centre, 0), 4 entries per leaf cluster; a leaf's corner k is entry cluster x 4 + k,
  // scaled by its level's size adjustment.
  std::vector<float> GetLeafBillboardTable() const;
  // Moves branch, frond and leaf positions by the wind matrices (on the processor).
  void ComputeWindEffects(bool branches, bool leaves, bool fronds);
  void SetWindStrength(float strength) { m_windStrength = strength; }
  // The strength and the leaf angles (degrees) the leaves rock and rustle by: the tree keeps the
  // two arrays' addresses (their owner rewrites them in place) and reads up to 1024 of them.
  void SetWindStrength(float strength, const float* rocking, const float* rustling, int count)
  {
    m_windStrength = strength;
    m_rocking = rocking;
    m_rustling = rustling;
    m_leafAngles = rocking && rustling && count > 0 ? (count > 1024 ? 1024 : count) : 0;
  }
  static void SetTime(float seconds) { s_time = seconds; }
  // The camera for camera-facing leaves and billboards (z up): eye and view direction.
  static void SetCamera(const float eye[3], const float direction[3]);
  static void SetWindMatrix(int i, const float m[16]);

  // A varied copy of a loaded tree: the same records with the seed's own growth (its branches
  // turn and its leaves scatter differently), at (x, y, z); it still has to be computed. Null
  // (with the error text) when this tree was never loaded.
  std::unique_ptr<CSpeedTreeRT> Clone(float x, float y, float z, uint32_t seed) const;
  // A tree that shares this tree's computed geometry (no geometry of its own); null (with the
  // error text) before this tree was computed.
  std::unique_ptr<CSpeedTreeRT> MakeInstance() const;
  bool IsInstance() const { return m_isInstance; }
  // True when both trees draw from the same grown geometry.
  bool SharesGeometryWith(const CSpeedTreeRT& other) const { return m_g == other.m_g; }
  // The texture coordinates (4 pairs) of a leaf map; the leaves of map 0 take them at once.
  // False for a map the tree does not have or coordinates that are not finite.
  bool SetLeafTextureCoords(int index, const float coords[8]);
  // Frees what only growing needed (the branch scaffolding); drawing is unaffected.
  void DeleteTransientData();
  void SetPosition(float x, float y, float z)
  {
    m_position[0] = x;
    m_position[1] = y;
    m_position[2] = z;
  }
  const float* Position() const { return m_position; }

  // Clears the curve cache (the kit's global clean-up).
  static void ClearCurveCache();
  static size_t CurveCacheSize();

private:
  void parseHeader(CTreeFileAccess& a);
  struct Mesh {
    std::vector<float> positions, normals, texCoords, heights;  // heights: 0..1 share of the tree
    std::vector<float> rest;                                     // positions without wind
    std::vector<std::vector<uint16_t>> strips;
    int triangles = 0;
  };
  struct LeafLevel {
    std::vector<float> centres, rest, normals, texCoords, heights;
    std::vector<uint8_t> clusters, bytes;
    std::vector<float> values;
  };
  struct Tube {
    float base[3], tip[3];
    int level;
  };
  // What Compute grows; instances made by MakeInstance hold the same one.
  struct Grown {
    bool computed = false;
    std::vector<Tube> tubes;  // the branches grown, in order (dropped with the transient data)
    Mesh branches, fronds;
    std::vector<LeafLevel> leafLevels;
    std::vector<float> leafTable;
    float box[6] = {};
    float leafSize = 1.0f;
  };
  void growBranches(uint32_t& seed);
  void growFronds();
  void growLeaves(uint32_t& seed);
  void turnClone();
  std::unique_ptr<CSpeedTreeRT> copyLoaded() const;
  CTreeRecords m_rec;
  bool m_loaded = false;
  float m_lod = 1.0f, m_windStrength = 1.0f;
  std::shared_ptr<Grown> m_g = std::make_shared<Grown>();
  uint32_t m_cloneSeed = 0;  // a clone's own variation (0 for a tree read from a file)
  static float s_time;
  static float s_eye[3], s_dir[3];
  static float s_windMatrices[4][16];
  float m_sizeOverride = -1.0f, m_sizeVarOverride = 0;
  int m_windStart = 0, m_windSpan = 0;
  bool m_isInstance = false;
  float m_position[3] = {};
  const float *m_rocking = nullptr, *m_rustling = nullptr;
  int m_leafAngles = 0;
  static std::string s_error;
  static bool s_textureFlip;
  static bool s_switch22000;
  static int s_numWindMatrices;
};
