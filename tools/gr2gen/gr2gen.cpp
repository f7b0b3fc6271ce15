// Writes the demo data's third-person soldier files into a data folder (default "data/demo/Data"),
// all of them invented here:
//   gr2Data/TPS/troopskel.gr2                 the soldier skeleton (54 bones, facing +x, z up: the
//                                             soldier draw mirrors z into the drawing frame, whose
//                                             vertical axis points down)
//   gr2Data/TPS/meshes/...                    the british and german bodies at four detail levels
//                                             (skinned boxes, one colour per side, a "_normal" map),
//                                             and the hit model (bone boxes)
//   gr2Data/TPS/meshes/<weapon>/...           the demo loadouts' weapons (one rigid box each) with
//                                             "firepoint", "ejectpoint" and "StowedAttach" bones
//   gr2Data/TPS/meshes/...                    every other body, weapon and parachute model the
//                                             third-person tables name (in the side's colour, the
//                                             weapon class's length), and faces/faces.gr2 with the
//                                             kinds' face and patch textures
//   gr2Data/TPS/animations/*.gr2 and *.evt    idle, walk, run, crouch, prone, aim, death and twitch
//   gr2Data/TPS/blends/..., TPS/mixins/...    every blend description the soldier tables name
//   gr2Data/FPS/fullskeleton.gr2, FPS/arms/..., FPS/legs/...
//                                             the first-person arms skeleton (in the body's frame),
//                                             each kind's sleeves and hands, and the legs
//   gr2Data/FPS/<weapon>/<weapon>.gr2          the first-person weapons the weapon files name, held
//                                             by "handle", with "firepoint" and "ejectpoint"
//   gr2Data/FPS/<weapon>/animations/...       every first-person animation of the demo loadouts'
//                                             weapons, by the infantry code's own name table
// Usage: gr2gen [data folder]
//        gr2gen --fuzz-body FILE   writes a small soldier body (four bones, a two-box body and a pouch)
//                                  to FILE, the layer fuzz target's body seed
#include <algorithm>
#include <array>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <deque>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "fp/fpdata.h"
#include "platform/animkit/curve.h"
#include "platform/animkit/fileinfo.h"
#include "platform/animkit/grannyfile.h"
#include "platform/animkit/kit.h"

using namespace gr2;

namespace {

std::filesystem::path root;
int failures = 0;
// The figures are described and stored with z up (-1 would store them with z down).
constexpr float kUp = 1;

// Holds every record of one file at a stable address until it is written.
struct Arena {
  std::deque<std::vector<uint8_t>> blocks;
  std::deque<std::string> texts;
  template <typename T>
  T* make(size_t count = 1) {
    blocks.emplace_back(sizeof(T) * (count ? count : 1), 0);
    return reinterpret_cast<T*>(blocks.back().data());
  }
  const char* text(const std::string& s) {
    texts.push_back(s);
    return texts.back().c_str();
  }
};

std::filesystem::path dataPath(const std::string& name) {
  std::string p = name;
  for (char& c : p)
    if (c == '\\') c = '/';
  return root / "gr2Data" / p;
}

void writeBytes(const std::filesystem::path& path, const void* data, size_t size) {
  std::filesystem::create_directories(path.parent_path());
  std::ofstream out(path, std::ios::binary);
  out.write(static_cast<const char*>(data), std::streamsize(size));
  if (!out) {
    std::fprintf(stderr, "gr2gen: cannot write %s\n", path.c_str());
    ++failures;
  }
}
void writeText(const std::string& name, const std::string& body) { writeBytes(dataPath(name), body.data(), body.size()); }

// Writes the file under gr2Data by its name, or to `to` when given.
void writeInfo(const std::string& name, const FileInfo& info, const std::filesystem::path* to = nullptr) {
  WriteOptions options;
  options.Compression = {2};  // the demo data is kept in git: stored compressed
  const std::vector<uint8_t> image = WriteFile(FileInfoType(), &info, options);
  if (image.empty()) {
    std::fprintf(stderr, "gr2gen: cannot build %s\n", name.c_str());
    ++failures;
    return;
  }
  writeBytes(to ? *to : dataPath(name + ".gr2"), image.data(), image.size());
}

// ---- the skeleton ------------------------------------------------------------------------------

struct BoneSpec {
  std::string name;
  int parent;
  float x, y, z;  // position relative to the parent
};

// Bone 14 turns the upper body (twist), bone 41 bends it; the hands carry the weapon mounts.
std::vector<BoneSpec> soldierBones() {
  std::vector<BoneSpec> b(54);
  b[0] = {"Bip01", -1, 0, 0, 0};
  b[1] = {"Bip01 Pelvis", 0, 0, 0, 0.95f};
  b[2] = {"Bip01 L Thigh", 1, 0, 0.1f, -0.05f};
  b[3] = {"Bip01 L Calf", 2, 0, 0, -0.43f};
  b[4] = {"Bip01 L Foot", 3, 0, 0, -0.4f};
  b[5] = {"Bip01 R Thigh", 1, 0, -0.1f, -0.05f};
  b[6] = {"Bip01 R Calf", 5, 0, 0, -0.43f};
  b[7] = {"Bip01 R Foot", 6, 0, 0, -0.4f};
  b[8] = {"Bip01 L Toe0", 4, 0.12f, 0, -0.05f};
  b[9] = {"Bip01 R Toe0", 7, 0.12f, 0, -0.05f};
  b[10] = {"beltmount", 1, 0.05f, -0.18f, 0.05f};
  for (int i = 11; i < 14; ++i) b[size_t(i)] = {"Bip01 Dummy" + std::to_string(i), 1, 0, 0, 0};
  b[14] = {"Bip01 Spine", 1, 0, 0, 0.1f};
  for (int i = 15; i < 41; ++i) b[size_t(i)] = {"Bip01 Dummy" + std::to_string(i), 14, 0, 0, 0};
  b[41] = {"Bip01 Spine1", 14, 0, 0, 0.2f};
  b[42] = {"Bip01 Neck", 41, 0, 0, 0.3f};
  b[43] = {"Bip01 Head", 42, 0, 0, 0.08f};
  b[44] = {"Bip01 L UpperArm", 41, 0, 0.22f, 0.25f};
  b[45] = {"Bip01 L Forearm", 44, 0, 0, -0.3f};
  b[46] = {"Bip01 L Hand", 45, 0, 0, -0.27f};
  b[47] = {"lthand", 46, 0, 0, -0.05f};
  b[48] = {"Bip01 R UpperArm", 41, 0, -0.22f, 0.25f};
  b[49] = {"Bip01 R Forearm", 48, 0, 0, -0.3f};
  b[50] = {"Bip01 R Hand", 49, 0, 0, -0.27f};
  b[51] = {"rthand", 50, 0, 0, -0.05f};
  b[52] = {"riflemount", 41, -0.15f, 0, 0.1f};
  b[53] = {"ftmount2", 41, -0.15f, 0, 0.2f};
  return b;
}

// Model-space rest positions (every rest orientation is the identity).
std::vector<std::array<float, 3>> restPositions(const std::vector<BoneSpec>& bones) {
  std::vector<std::array<float, 3>> at(bones.size());
  for (size_t i = 0; i < bones.size(); ++i) {
    const BoneSpec& b = bones[i];
    std::array<float, 3> p = {b.x, b.y, kUp * b.z};
    if (b.parent >= 0)
      for (int k = 0; k < 3; ++k) p[size_t(k)] += at[size_t(b.parent)][size_t(k)];
    at[i] = p;
  }
  return at;
}

Skeleton* makeSkeleton(Arena& a, const std::vector<BoneSpec>& spec, const char* name) {
  auto* sk = a.make<Skeleton>();
  auto* bones = a.make<Bone>(spec.size());
  const auto at = restPositions(spec);
  for (size_t i = 0; i < spec.size(); ++i) {
    Bone& b = bones[i];
    b.Name = a.text(spec[i].name);
    b.ParentIndex = spec[i].parent;
    b.Transform.Flags = 1;
    b.Transform.Position[0] = spec[i].x;
    b.Transform.Position[1] = spec[i].y;
    b.Transform.Position[2] = kUp * spec[i].z;
    b.Transform.Orientation[3] = 1;
    for (int k = 0; k < 3; ++k) b.Transform.ScaleShear[k][k] = 1;
    for (int k = 0; k < 4; ++k) b.InverseWorldTransform[k * 5] = 1;
    for (int k = 0; k < 3; ++k) b.InverseWorldTransform[12 + k] = -at[i][size_t(k)];
  }
  sk->Name = a.text(name);
  sk->Bones = {int32_t(spec.size()), bones};
  return sk;
}

// ---- meshes ------------------------------------------------------------------------------------

struct Colour {
  uint8_t r, g, b;
};

Texture* makeTexture(Arena& a, const std::string& fromFile, Colour c) {
  constexpr int kSide = 4;
  auto* pixels = a.make<uint8_t>(kSide * kSide * 3);
  for (int i = 0; i < kSide * kSide; ++i) {
    pixels[i * 3] = c.r;
    pixels[i * 3 + 1] = c.g;
    pixels[i * 3 + 2] = c.b;
  }
  auto* level = a.make<MIPLevel>();
  level->Stride = kSide * 3;
  level->PixelBytes = {kSide * kSide * 3, pixels};
  auto* image = a.make<TextureImage>();
  image->MIPLevels = {1, level};
  auto* t = a.make<Texture>();
  t->FromFileName = a.text(fromFile);
  t->Width = t->Height = kSide;
  t->Encoding = 1;
  t->Layout = {3, {0, 8, 16, 0}, {8, 8, 8, 0}};
  t->Images = {1, image};
  return t;
}

// A box of a bone: its corners relative to the bone's rest position.
struct Box {
  int bone;
  float lo[3], hi[3];
};

// One mesh of boxes, each following its own bone (skinned), or all following the first bone binding
// (rigid when only one bone is named).
Mesh* makeBoxMesh(Arena& a, const char* name, const std::vector<Box>& boxes, const std::vector<BoneSpec>& bones,
                  Material* material, bool withVertices = true, bool withTangents = false) {
  const auto at = restPositions(bones);
  std::vector<int> bindingOf(bones.size(), -1);
  std::vector<int> bound;
  for (const Box& b : boxes)
    if (bindingOf[size_t(b.bone)] < 0) {
      bindingOf[size_t(b.bone)] = int(bound.size());
      bound.push_back(b.bone);
    }
  auto* bindings = a.make<BoneBinding>(bound.size());
  for (size_t i = 0; i < bound.size(); ++i) {
    bindings[i].BoneName = a.text(bones[size_t(bound[i])].name);
    for (const Box& b : boxes)
      if (b.bone == bound[i])
        for (int k = 0; k < 3; ++k) {
          const float lo = k == 2 ? kUp * (kUp < 0 ? b.hi[k] : b.lo[k]) : b.lo[k];
          const float hi = k == 2 ? kUp * (kUp < 0 ? b.lo[k] : b.hi[k]) : b.hi[k];
          bindings[i].OBBMin[k] = lo;
          bindings[i].OBBMax[k] = hi;
        }
  }
  auto* mesh = a.make<Mesh>();
  mesh->Name = a.text(name);
  mesh->BoneBindings = {int32_t(bound.size()), bindings};
  auto* vdata = a.make<VertexData>();
  auto* topo = a.make<TriTopology>();
  mesh->PrimaryVertexData = vdata;
  mesh->PrimaryTopology = topo;
  if (!withVertices) return mesh;
  const int n = int(boxes.size());
  auto* verts = a.make<VertexPWNT>(size_t(n) * 24);
  VertexPWNGT* tangentVerts = withTangents ? a.make<VertexPWNGT>(size_t(n) * 24) : nullptr;
  auto* idx = a.make<Int16Element>(size_t(n) * 36);
  // Each face: normal axis, sign; four corners in order.
  int v = 0, k = 0;
  for (const Box& box : boxes) {
    const auto& o = at[size_t(box.bone)];
    for (int axis = 0; axis < 3; ++axis)
      for (int sign = 0; sign < 2; ++sign) {
        const int u = (axis + 1) % 3, w = (axis + 2) % 3;
        const int first = v;
        for (int c = 0; c < 4; ++c) {
          float p[3];
          p[axis] = sign ? box.hi[axis] : box.lo[axis];
          p[u] = (c == 1 || c == 2) ? box.hi[u] : box.lo[u];
          p[w] = (c >= 2) ? box.hi[w] : box.lo[w];
          p[2] *= kUp;
          VertexPWNT& vert = verts[v];
          for (int d = 0; d < 3; ++d) vert.Position[d] = p[d] + o[size_t(d)];
          vert.Normal[axis] = (sign ? 1.0f : -1.0f) * (axis == 2 ? kUp : 1.0f);
          vert.BoneWeights[0] = 255;
          vert.BoneIndices[0] = uint8_t(bindingOf[size_t(box.bone)]);
          vert.TextureCoordinates0[0] = (c == 1 || c == 2) ? 1.0f : 0.0f;
          vert.TextureCoordinates0[1] = c >= 2 ? 1.0f : 0.0f;
          if (withTangents) {
            // The same vertex with its tangent: the direction the first texture coordinate grows.
            VertexPWNGT& t = tangentVerts[v];
            std::memcpy(t.Position, vert.Position, sizeof t.Position);
            std::memcpy(t.BoneWeights, vert.BoneWeights, sizeof t.BoneWeights);
            std::memcpy(t.BoneIndices, vert.BoneIndices, sizeof t.BoneIndices);
            std::memcpy(t.Normal, vert.Normal, sizeof t.Normal);
            std::memcpy(t.TextureCoordinates0, vert.TextureCoordinates0, sizeof t.TextureCoordinates0);
            t.Tangent[u] = u == 2 ? kUp : 1.0f;
          }
          ++v;
        }
        // Clockwise seen from outside, the drawing layer's front faces. The corners run
        // anticlockwise seen from the +axis side.
        static const int kOutwardFromPlus[6] = {0, 2, 1, 0, 3, 2}, kOutwardFromMinus[6] = {0, 1, 2, 0, 2, 3};
        for (int q : sign ? kOutwardFromPlus : kOutwardFromMinus) idx[k++].Int16 = int16_t(first + q);
      }
  }
  if (withTangents)
    vdata->Vertices = {VertexPWNGTType(), v, tangentVerts};
  else
    vdata->Vertices = {VertexPWNTType(), v, verts};
  topo->Indices16 = {k, idx};
  auto* group = a.make<TriTopologyGroup>();
  group->MaterialIndex = 0;
  group->TriFirst = 0;
  group->TriCount = k / 3;
  topo->Groups = {1, group};
  if (material) {
    auto* mb = a.make<MaterialBinding>();
    mb->Material = material;
    mesh->MaterialBindings = {1, mb};
  }
  return mesh;
}

// A file of one model made of the given meshes over the skeleton, with its textures.
// The model files written so far, by their name as the program asks for them (lower case, "/"
// between folders).
std::set<std::string> writtenModels;
std::string modelKey(std::string name) {
  for (char& c : name) c = c == '\\' ? '/' : char(std::tolower(static_cast<unsigned char>(c)));
  return name;
}

void writeModel(Arena& a, const std::string& name, Skeleton* skeleton, const std::vector<Mesh*>& meshes,
                const std::vector<Texture*>& textures, const std::filesystem::path* to = nullptr) {
  writtenModels.insert(modelKey(name));
  auto* info = a.make<FileInfo>();
  auto* model = a.make<Model>();
  model->Name = skeleton->Name;
  model->Skeleton = skeleton;
  model->InitialPlacement.Orientation[3] = 1;
  auto* mbs = a.make<ModelMeshBinding>(meshes.size());
  for (size_t i = 0; i < meshes.size(); ++i) mbs[i].Mesh = meshes[i];
  model->MeshBindings = {int32_t(meshes.size()), mbs};
  auto** models = a.make<Model*>();
  models[0] = model;
  auto** skeletons = a.make<Skeleton*>();
  skeletons[0] = skeleton;
  auto** meshList = a.make<Mesh*>(meshes.size());
  for (size_t i = 0; i < meshes.size(); ++i) meshList[i] = meshes[i];
  auto** texList = a.make<Texture*>(textures.size());
  for (size_t i = 0; i < textures.size(); ++i) texList[i] = textures[i];
  info->FromFileName = a.text(name);
  info->Models = {1, models};
  info->Skeletons = {1, skeletons};
  info->Meshes = {int32_t(meshes.size()), meshList};
  info->Textures = {int32_t(textures.size()), texList};
  writeInfo(name, *info, to);
}

int findBone(const std::vector<BoneSpec>& bones, const char* name) {
  for (size_t i = 0; i < bones.size(); ++i)
    if (bones[i].name == name) return int(i);
  return -1;
}

// The body's boxes over the bones the skeleton has (a smaller skeleton gets fewer boxes).
std::vector<Box> bodyBoxes(const std::vector<BoneSpec>& bones, bool detailed) {
  auto find = [&](const char* n) { return findBone(bones, n); };
  std::vector<Box> boxes = {
      {find("Bip01 Pelvis"), {-0.12f, -0.17f, -0.12f}, {0.12f, 0.17f, 0.1f}},
      {find("Bip01 Spine1"), {-0.13f, -0.2f, -0.2f}, {0.13f, 0.2f, 0.32f}},
      {find("Bip01 Head"), {-0.1f, -0.09f, 0.0f}, {0.11f, 0.09f, 0.24f}},
      {find("Bip01 L Thigh"), {-0.08f, -0.08f, -0.43f}, {0.08f, 0.08f, 0.0f}},
      {find("Bip01 R Thigh"), {-0.08f, -0.08f, -0.43f}, {0.08f, 0.08f, 0.0f}},
      {find("Bip01 L Calf"), {-0.06f, -0.06f, -0.4f}, {0.06f, 0.06f, 0.0f}},
      {find("Bip01 R Calf"), {-0.06f, -0.06f, -0.4f}, {0.06f, 0.06f, 0.0f}},
      {find("Bip01 L UpperArm"), {-0.06f, -0.06f, -0.3f}, {0.06f, 0.06f, 0.03f}},
      {find("Bip01 R UpperArm"), {-0.06f, -0.06f, -0.3f}, {0.06f, 0.06f, 0.03f}},
      {find("Bip01 L Forearm"), {-0.05f, -0.05f, -0.28f}, {0.05f, 0.05f, 0.0f}},
      {find("Bip01 R Forearm"), {-0.05f, -0.05f, -0.28f}, {0.05f, 0.05f, 0.0f}},
  };
  if (detailed) {
    boxes.push_back({find("Bip01 L Foot"), {-0.06f, -0.05f, -0.07f}, {0.18f, 0.05f, 0.0f}});
    boxes.push_back({find("Bip01 R Foot"), {-0.06f, -0.05f, -0.07f}, {0.18f, 0.05f, 0.0f}});
  }
  boxes.erase(std::remove_if(boxes.begin(), boxes.end(), [](const Box& b) { return b.bone < 0; }), boxes.end());
  return boxes;
}

// The sides' uniform colours: British, German, French (the soldier kinds come in that order).
const Colour kUniforms[3] = {{150, 120, 60}, {95, 105, 90}, {80, 90, 140}};
const char* const kUniformNames[3] = {"british", "german", "french"};

// One soldier body at one detail level (0 the finest) in its side's uniform.
void writeBody(const std::vector<BoneSpec>& bones, const std::string& name, int side, int level,
               const std::filesystem::path* to = nullptr) {
  Arena a;
  Skeleton* sk = makeSkeleton(a, bones, "troopskel");
  const std::string texName = std::string(kUniformNames[side]) + "_uniform";
  Texture* colour = makeTexture(a, "textures\\" + texName + ".tga", kUniforms[side]);
  std::vector<Texture*> textures = {colour};
  if (level == 0) textures.push_back(makeTexture(a, "textures\\" + texName + "_normal.tga", {128, 128, 255}));
  auto* material = a.make<Material>();
  material->Name = a.text(std::string("soldier_") + kUniformNames[side]);
  material->Texture = colour;
  // The first level's meshes carry tangents for their normal map.
  const bool tangents = level == 0;
  std::vector<Mesh*> meshes = {makeBoxMesh(a, "Body", bodyBoxes(bones, level < 2), bones, material, true, tangents)};
  // A pouch that the idle animation's events hide and show again.
  meshes.push_back(makeBoxMesh(a, "Pouch", {{findBone(bones, "beltmount"), {-0.05f, -0.04f, -0.05f}, {0.05f, 0.04f, 0.05f}}},
                               bones, material, true, tangents));
  writeModel(a, name, sk, meshes, textures, to);
}

void writeBodies(const std::vector<BoneSpec>& bones) {
  struct Side {
    const char* folder;
    const char* file;
    int side;
  } sides[] = {{"british_inf", "british", 0}, {"german_inf", "german", 1}};
  for (const Side& s : sides)
    for (int level = 0; level < 4; ++level)
      writeBody(bones, std::string("TPS\\meshes\\") + s.folder + "\\" + s.file +
                           (level ? std::to_string(level + 1) : std::string()),
                s.side, level);
  // The hit model: one box per body part, no geometry.
  Arena a;
  Skeleton* sk = makeSkeleton(a, bones, "troopskel");
  writeModel(a, "TPS\\meshes\\damage\\damagemodel", sk, {makeBoxMesh(a, "damage", bodyBoxes(bones, true), bones, nullptr, false)}, {});
  // The skeleton alone.
  Arena s;
  writeModel(s, "TPS\\troopskel", makeSkeleton(s, bones, "troopskel"), {}, {});
}

// The first-person models are described in the eye's frame (x forward, y left, z up) and stored in
// the frame the soldier's own object draws them in: forward along -y, x to his left, z up from his
// feet, the eye at `kEyeHeight`. The two differ by a quarter turn about z and the root's height.
constexpr float kEyeHeight = 1.7f;
void toBodyFrame(float& x, float& y) {
  const float forward = x;
  x = y;
  y = -forward;
}
std::vector<BoneSpec> toBodyFrame(std::vector<BoneSpec> bones, float rootHeight) {
  for (BoneSpec& b : bones) toBodyFrame(b.x, b.y);
  if (!bones.empty()) bones[0].z += rootHeight;
  return bones;
}
std::vector<Box> toBodyFrame(std::vector<Box> boxes) {
  for (Box& b : boxes) {
    toBodyFrame(b.lo[0], b.lo[1]);
    toBodyFrame(b.hi[0], b.hi[1]);
    for (int k = 0; k < 2; ++k)
      if (b.lo[k] > b.hi[k]) std::swap(b.lo[k], b.hi[k]);
  }
  return boxes;
}

// One rigid weapon over its bones (the first holds it): a box along +x from -rear x length to
// (1 - rear) x length, in one colour.
void writeWeaponModel(const std::string& file, std::vector<BoneSpec> bones, float length, float rear, Colour colour,
                      bool firstPerson = false) {
  if (firstPerson) bones = toBodyFrame(bones, 0);
  Arena a;
  Skeleton* sk = makeSkeleton(a, bones, bones[0].name.c_str());
  const std::string base = file.substr(file.rfind('\\') + 1);
  Texture* t = makeTexture(a, "textures\\" + base + ".tga", colour);
  auto* material = a.make<Material>();
  material->Name = a.text(base);
  material->Texture = t;
  const float h = std::min(0.03f, length / 4);
  std::vector<Box> box = {{0, {-length * rear, -h, -h}, {length * (1 - rear), h, h}}};
  if (firstPerson) box = toBodyFrame(box);
  Mesh* mesh = makeBoxMesh(a, "Weapon", box, bones, material);
  writeModel(a, file, sk, {mesh}, {t});
}

void writeWeapons() {
  struct Weapon {
    const char* name;
    const char* mount;  // the bone the weapon hangs by (the third-person weapon class's)
    float length;
    Colour colour;
  } weapons[] = {
      {"enfield\\enfield", "riflemount", 1.1f, {70, 45, 25}},     {"enfield\\enfield-2", "riflemount", 1.1f, {70, 45, 25}},
      {"k98k\\k98k", "riflemount", 1.1f, {75, 50, 30}},           {"k98k\\k98k-2", "riflemount", 1.1f, {75, 50, 30}},
      {"enfmk2\\enfmk2", "pistolmount", 0.25f, {40, 40, 40}},     {"luger\\luger", "pistolmount", 0.22f, {40, 40, 40}},
      {"uk_gren_he\\uk_gren_he", "grenadeattach", 0.09f, {60, 70, 50}},
      {"uk_gren_he\\uk_gren_he_lod2", "grenadeattach", 0.09f, {60, 70, 50}},
      {"de_gren_he\\de_gren_he", "grenadeattach", 0.35f, {60, 60, 55}},
      {"uk_gren_smk\\uk_gren_smk", "grenadeattach", 0.1f, {90, 90, 90}},
      {"de_gren_smk\\de_gren_smk", "grenadeattach", 0.35f, {90, 90, 90}},
      {"binoculars\\binocs", "binocattach", 0.15f, {30, 30, 30}},
  };
  for (const Weapon& w : weapons) {
    const std::vector<BoneSpec> bones = {{w.mount, -1, 0, 0, 0},
                                         {"firepoint", 0, w.length, 0, 0.02f},
                                         {"ejectpoint", 0, w.length * 0.3f, 0, 0.04f},
                                         {"StowedAttach", 0, w.length * 0.4f, 0, 0}};
    writeWeaponModel(std::string("TPS\\meshes\\") + w.name, bones, w.length, 0.3f, w.colour);
  }
}

// How a weapon the third-person tables name is drawn when no row above writes it: the bone of its
// class's hand mount, its length and colour.
struct WeaponLook {
  const char* mount;
  float length;
  Colour colour;
};
WeaponLook weaponLook(int weapon) {
  switch (weapon) {
    case THOMPSON: case MP40: case MAS: return {"smgattach", 0.8f, {45, 45, 45}};
    case SATCHEL: case SATCHEL_AX: return {"satchelattach", 0.3f, {90, 80, 50}};
    case M1935A: case LUGER: case WEBLEY: return {"pistolmount", 0.22f, {40, 40, 40}};
    case MILLS36MK1: case FRBANG: case STIGR: case HGR39: case M18: case FRSMOKE: return {"grenadeattach", 0.1f, {70, 75, 60}};
    case BINOCS: return {"binocattach", 0.15f, {30, 30, 30}};
    case KNIFE_AXIS: case KNIFE_ALLIED: return {"knifeattach", 0.25f, {120, 120, 125}};
    case BREN: case MG34: case FM29: return {"lmgattach", 1.2f, {50, 50, 45}};
    case BOYSMK1: case PZB39: return {"lmgattach", 1.6f, {55, 60, 50}};
    case MAP: return {"map-connect", 0.3f, {200, 190, 150}};
    case LTMORTAR_UK: case LTMORTAR_FR: case LTMORTAR_DE: return {"MortarConnect", 0.7f, {60, 65, 55}};
    case AMMO: case BRIDGE_REPAIR: return {"grenadeattach", 0.4f, {85, 80, 50}};
    default: return {"riflemount", 1.1f, {70, 48, 28}};
  }
}

// Every model the third-person tables name that the rows above did not write, so that the demo
// ships each file the program loads: the other soldier kinds' bodies in their side's uniform, the
// other weapons as boxes on their class's mount, the parachute, and the faces file with one
// texture for each face and unit patch the kinds wear.
void writeTableModels(const std::vector<BoneSpec>& bones) {
  fpTPSSetupTables();
  auto missing = [](const char* name) { return name && name[0] && !writtenModels.count(modelKey(name)); };
  for (int kind = 0; kind < NUM_INFANTRY_TYPES; ++kind)
    for (int level = 0; level < TPS_NUM_LODS; ++level)
      if (missing(fpTPSSoldierMeshes[kind][level])) writeBody(bones, fpTPSSoldierMeshes[kind][level], kind % 3, level);
  for (int w = 0; w < NUM_WEAPONS; ++w)
    for (int level = 0; level < TPS_NUM_LODS; ++level)
      for (const char* name : {fpTPSWeaponModels[w][level], fpTPSAltWeaponModels[w][level]}) {
        if (!missing(name)) continue;
        const WeaponLook look = weaponLook(w);
        const std::vector<BoneSpec> weaponBones = {{look.mount, -1, 0, 0, 0},
                                                   {"firepoint", 0, look.length, 0, 0.02f},
                                                   {"ejectpoint", 0, look.length * 0.3f, 0, 0.04f},
                                                   {"StowedAttach", 0, look.length * 0.4f, 0, 0}};
        writeWeaponModel(name, weaponBones, look.length, 0.3f, look.colour);
      }
  if (missing(fpTPSParachuteModelName)) {
    // A canopy 6 m across, 5 m above the harness it hangs from.
    Arena a;
    const std::vector<BoneSpec> chuteBones = {{"chute_attach", -1, 0, 0, 0}};
    Skeleton* sk = makeSkeleton(a, chuteBones, "chute");
    Texture* t = makeTexture(a, "textures\\chute.tga", {215, 210, 190});
    auto* material = a.make<Material>();
    material->Name = a.text("chute");
    material->Texture = t;
    writeModel(a, fpTPSParachuteModelName, sk,
               {makeBoxMesh(a, "Canopy", {{0, {-3.0f, -3.0f, 4.6f}, {3.0f, 3.0f, 5.0f}}}, chuteBones, material)}, {t});
  }
  if (missing(fpTPSFaceModelName)) {
    Arena a;
    const std::vector<BoneSpec> faceBones = {{"face", -1, 0, 0, 0}};
    std::vector<Texture*> faces;
    std::set<std::string> named;
    for (int kind = 0; kind < NUM_INFANTRY_TYPES; ++kind)
      if (named.insert(fpTPSFaceNames[kind]).second)
        faces.push_back(makeTexture(a, std::string("textures\\") + fpTPSFaceNames[kind] + ".tga",
                                    {uint8_t(190 + 5 * (faces.size() % 4)), 150, 120}));
    // The unit patches the kinds wear go with the faces (the program keeps them out of its faces).
    for (const auto& kind : fpTPSPatchNames)
      for (const char* patch : kind)
        if (patch && patch[0] && named.insert(patch).second)
          faces.push_back(makeTexture(a, std::string("textures\\") + patch + ".tga", {110, 30, 30}));
    writeModel(a, fpTPSFaceModelName, makeSkeleton(a, faceBones, "faces"), {}, faces);
  }
}

// ---- animations --------------------------------------------------------------------------------

// One bone's keys: times with a position (or none) and a rotation about an axis in degrees.
struct Key {
  float t;
  float angle;
  float pos[3];
};
struct TrackSpec {
  std::string bone;
  int axis;         // rotation axis: 0 x, 1 y, 2 z
  bool moves;       // keys carry positions too
  std::vector<Key> keys;
};

// Writes one animation file (`file` under the gr2 data folder, without its ending) for the
// skeleton named `skeleton`, with its event file when there are events.
void writeAnimationFile(const std::string& file, const char* skeleton, float duration,
                        const std::vector<TrackSpec>& tracks, const std::string& events) {
  const std::string name = file.substr(file.rfind('\\') + 1);
  Arena a;
  auto* list = a.make<TransformTrack>(tracks.size());
  for (size_t i = 0; i < tracks.size(); ++i) {
    const TrackSpec& s = tracks[i];
    TransformTrack& t = list[i];
    t.Name = a.text(s.bone);
    const int n = int(s.keys.size());
    auto* knots = a.make<float>(size_t(n));
    auto* quats = a.make<float>(size_t(n) * 4);
    for (int k = 0; k < n; ++k) {
      knots[k] = s.keys[size_t(k)].t;
      const float half = s.keys[size_t(k)].angle * 3.14159265f / 360.0f;
      quats[k * 4 + s.axis] = std::sin(half);
      quats[k * 4 + 3] = std::cos(half);
    }
    MakeDaK32fC32fInPlace(&t.OrientationCurve, a.make<CurveDataDaK32fC32f>(), n, 1, 4, knots, quats);
    if (s.moves) {
      auto* pknots = a.make<float>(size_t(n));
      auto* pos = a.make<float>(size_t(n) * 3);
      for (int k = 0; k < n; ++k) {
        pknots[k] = s.keys[size_t(k)].t;
        for (int d = 0; d < 3; ++d) pos[k * 3 + d] = s.keys[size_t(k)].pos[d] * (d == 2 ? kUp : 1.0f);
      }
      MakeDaK32fC32fInPlace(&t.PositionCurve, a.make<CurveDataDaK32fC32f>(), n, 1, 3, pknots, pos);
    }
  }
  auto* group = a.make<TrackGroup>();
  group->Name = a.text(skeleton);
  group->TransformTracks = {int32_t(tracks.size()), list};
  group->InitialPlacement.Orientation[3] = 1;
  auto** groups = a.make<TrackGroup*>();
  groups[0] = group;
  auto* anim = a.make<Animation>();
  anim->Name = a.text(name);
  anim->Duration = duration;
  anim->TimeStep = duration / 8;
  anim->Oversampling = 1;
  anim->TrackGroups = {1, groups};
  auto** anims = a.make<Animation*>();
  anims[0] = anim;
  auto* info = a.make<FileInfo>();
  info->FromFileName = a.text(name);
  info->Animations = {1, anims};
  writeInfo(file, *info);
  if (!events.empty()) writeText(file + ".evt", events);
}

void writeAnimation(const std::string& name, float duration, const std::vector<TrackSpec>& tracks,
                    const std::string& events) {
  writeAnimationFile("TPS\\animations\\" + name, "troopskel", duration, tracks, events);
}

// A swing of a bone about y between -amp and +amp over the duration (phase 0 or 0.5).
TrackSpec swing(const std::string& bone, float duration, float amp, float phase, float offset = 0) {
  TrackSpec s{bone, 1, false, {}};
  for (int k = 0; k <= 4; ++k) {
    const float t = duration * float(k) / 4;
    s.keys.push_back({t, offset + amp * std::sin(2 * 3.14159265f * (float(k) / 4 + phase)), {}});
  }
  return s;
}
TrackSpec hold(const std::string& bone, int axis, float angle, float duration) {
  return {bone, axis, false, {{0, angle, {}}, {duration, angle, {}}}};
}
TrackSpec pelvisAt(float z, float duration, float bob = 0, int bobs = 1) {
  TrackSpec s{"Bip01 Pelvis", 1, true, {}};
  const int steps = 4 * bobs;
  for (int k = 0; k <= steps; ++k)
    s.keys.push_back({duration * float(k) / float(steps), 0, {0, 0, z + (k % 2 ? bob : 0)}});
  return s;
}

void writeAnimations() {
  const std::string feet = "0 0.0 lfoot\n1 0.5 rfoot\n";
  writeAnimation("idle", 2.0f,
                 {{"Bip01 Spine1", 1, false, {{0, 0, {}}, {1.0f, 3, {}}, {2.0f, 0, {}}}},
                  hold("Bip01 L UpperArm", 1, -10, 2), hold("Bip01 R UpperArm", 1, -10, 2)},
                 "2 0.5 Pouch\n3 0.6 Pouch\n");
  auto gait = [&](const char* name, float duration, float amp, float bob) {
    std::vector<TrackSpec> t = {swing("Bip01 L Thigh", duration, amp, 0), swing("Bip01 R Thigh", duration, amp, 0.5f),
                                swing("Bip01 L Calf", duration, amp * 0.6f, 0.25f, amp * 0.6f),
                                swing("Bip01 R Calf", duration, amp * 0.6f, 0.75f, amp * 0.6f),
                                swing("Bip01 L UpperArm", duration, amp * 0.5f, 0.5f),
                                swing("Bip01 R UpperArm", duration, amp * 0.5f, 0),
                                pelvisAt(0.95f, duration, bob, 2)};
    // The footfalls scaled to the cycle.
    char events[64];
    std::snprintf(events, sizeof events, "0 %.3f lfoot\n1 %.3f rfoot\n", 0.0, double(duration) / 2);
    writeAnimation(name, duration, t, events);
  };
  gait("walk", 1.0f, 25, 0.03f);
  gait("run", 0.6f, 45, 0.06f);
  (void)feet;
  writeAnimation("crouch", 2.0f,
                 {pelvisAt(0.6f, 2.0f), hold("Bip01 L Thigh", 1, -80, 2), hold("Bip01 R Thigh", 1, -60, 2),
                  hold("Bip01 L Calf", 1, 100, 2), hold("Bip01 R Calf", 1, 110, 2)},
                 "");
  writeAnimation("prone", 2.0f, {{"Bip01", 1, true, {{0, 90, {0, 0, 0.2f}}, {2.0f, 90, {0, 0, 0.2f}}}}}, "");
  writeAnimation("aim", 1.0f,
                 {hold("Bip01 L UpperArm", 1, -80, 1), hold("Bip01 R UpperArm", 1, -70, 1),
                  hold("Bip01 L Forearm", 1, -20, 1), hold("Bip01 R Forearm", 1, -30, 1)},
                 "");
  // Falls backwards and lies.
  writeAnimation("death", 1.2f,
                 {{"Bip01", 1, true, {{0, 0, {0, 0, 0}}, {0.6f, -50, {-0.3f, 0, 0}}, {1.2f, -88, {-0.9f, 0, 0.12f}}}}},
                 "");
  writeAnimation("twitch", 0.5f, {{"Bip01 Spine1", 1, false, {{0, 0, {}}, {0.25f, 8, {}}, {0.5f, 0, {}}}}}, "");
}

// ---- first person ------------------------------------------------------------------------------

// The arms skeleton described in the eye's frame (x forward, y left, z up, the eye at the origin;
// stored in the body's frame, see toBodyFrame): the right hand holds the weapon by "gunbone", the
// left supports it.
std::vector<BoneSpec> armsBones() {
  return {{"Bip01", -1, 0, 0, 0},
          {"Bip01 Spine1", 0, -0.1f, 0, -0.3f},
          {"Bip01 R UpperArm", 1, 0.05f, -0.2f, 0.05f},
          {"Bip01 R Forearm", 2, 0.25f, 0, -0.05f},
          {"Bip01 R Hand", 3, 0.22f, 0.06f, 0.02f},
          {"gunbone", 4, 0.04f, 0, 0},
          {"rifle-control", 4, 0.04f, 0, 0},
          {"clipbone", 4, 0.1f, 0, -0.04f},
          {"Bip01 L UpperArm", 1, 0.05f, 0.2f, 0.05f},
          {"Bip01 L Forearm", 8, 0.28f, 0, -0.03f},
          {"Bip01 L Hand", 9, 0.28f, -0.12f, 0.02f}};
}

// The legs seen when looking down: the first-person legs hang from the arms skeleton's root.
std::vector<BoneSpec> legsBones() {
  return {{"Bip01", -1, 0, 0, 0},
          {"Bip01 Pelvis", 0, -0.1f, 0, -0.75f},
          {"Bip01 L Thigh", 1, 0, 0.1f, -0.05f},
          {"Bip01 L Calf", 2, 0, 0, -0.43f},
          {"Bip01 R Thigh", 1, 0, -0.1f, -0.05f},
          {"Bip01 R Calf", 4, 0, 0, -0.43f}};
}

// Boxes along the named bones, each reaching `length` forward (+x) from its bone.
std::vector<Box> limbBoxes(const std::vector<BoneSpec>& bones, const std::vector<std::pair<const char*, float>>& limbs,
                           float half, bool down) {
  std::vector<Box> boxes;
  for (const auto& [name, length] : limbs)
    for (size_t i = 0; i < bones.size(); ++i)
      if (bones[i].name == name) {
        if (down)
          boxes.push_back({int(i), {-half, -half, -length}, {half, half, 0}});
        else
          boxes.push_back({int(i), {0, -half, -half}, {length, half, half}});
      }
  return boxes;
}

void writeFirstPersonModels() {
  const std::vector<BoneSpec> arms = toBodyFrame(armsBones(), kEyeHeight);
  {
    Arena a;
    writeModel(a, "FPS\\fullskeleton", makeSkeleton(a, arms, "fullskeleton"), {}, {});
  }
  struct Kind {
    const char* arms;
    const char* legs;  // null: the kind shares another's legs
    Colour colour;
  } kinds[] = {{"armsmesh-britinf", "brit-legs", {150, 120, 60}},    {"armsmesh-germinf", "german-legs", {95, 105, 90}},
               {"armsmesh-frenchinf", "french-legs", {80, 90, 140}}, {"brit_para_armmesh", nullptr, {130, 110, 70}},
               {"germ_para_armmesh", nullptr, {90, 95, 85}},         {"french_para_armmesh", nullptr, {75, 85, 130}}};
  const std::vector<std::pair<const char*, float>> sleeves = {{"Bip01 R UpperArm", 0.25f}, {"Bip01 R Forearm", 0.22f},
                                                              {"Bip01 L UpperArm", 0.28f}, {"Bip01 L Forearm", 0.28f}};
  const std::vector<std::pair<const char*, float>> hands = {{"Bip01 R Hand", 0.08f}, {"Bip01 L Hand", 0.08f}};
  for (const Kind& k : kinds) {
    Arena a;
    Skeleton* sk = makeSkeleton(a, arms, "fullskeleton");
    Texture* cloth = makeTexture(a, std::string("textures\\") + k.arms + ".tga", k.colour);
    Texture* skin = makeTexture(a, "textures\\hands.tga", {200, 160, 130});
    auto* sleeve = a.make<Material>();
    sleeve->Name = a.text(k.arms);
    sleeve->Texture = cloth;
    auto* hand = a.make<Material>();
    hand->Name = a.text("hands");
    hand->Texture = skin;
    writeModel(a, std::string("FPS\\arms\\") + k.arms, sk,
               {makeBoxMesh(a, "Sleeves", toBodyFrame(limbBoxes(arms, sleeves, 0.045f, false)), arms, sleeve),
                makeBoxMesh(a, "Hands", toBodyFrame(limbBoxes(arms, hands, 0.035f, false)), arms, hand)},
               {cloth, skin});
    if (!k.legs) continue;
    Arena l;
    const std::vector<BoneSpec> legs = toBodyFrame(legsBones(), kEyeHeight);
    Texture* trousers = makeTexture(l, std::string("textures\\") + k.legs + ".tga", k.colour);
    auto* material = l.make<Material>();
    material->Name = l.text(k.legs);
    material->Texture = trousers;
    const std::vector<std::pair<const char*, float>> limbs = {
        {"Bip01 L Thigh", 0.43f}, {"Bip01 R Thigh", 0.43f}, {"Bip01 L Calf", 0.4f}, {"Bip01 R Calf", 0.4f}};
    writeModel(l, std::string("FPS\\legs\\") + k.legs, makeSkeleton(l, legs, "legs"),
               {makeBoxMesh(l, "Legs", limbBoxes(legs, limbs, 0.07f, true), legs, material)}, {trousers});
  }
  // The weapons as the weapon files name them: held by "handle", with their fire and eject points,
  // the light machine gun's bipod and the sub-machine gun's magazine.
  struct Weapon {
    const char* name;
    float length;
    Colour colour;
  } weapons[] = {{"enfield\\enfield", 1.1f, {70, 45, 25}},    {"kar98k\\kar98k", 1.1f, {75, 50, 30}},
                 {"enfmk2\\enfmk2", 0.25f, {40, 40, 40}},     {"luger\\luger", 0.22f, {40, 40, 40}},
                 {"mills36mk1\\mills36mk1", 0.09f, {60, 70, 50}}, {"stigr\\stigr", 0.35f, {60, 60, 55}},
                 {"thompson\\thompson", 0.8f, {45, 40, 35}},   {"mp40\\mp40", 0.8f, {35, 35, 35}},
                 {"bren\\bren", 1.15f, {50, 55, 45}},          {"mg34\\mg34", 1.2f, {40, 40, 40}},
                 {"thompson\\thompson-clip", 0.12f, {30, 30, 30}}};
  for (const Weapon& w : weapons) {
    const bool clip = std::string(w.name).find("-clip") != std::string::npos;
    const std::vector<BoneSpec> bones = {{clip ? "clip" : "handle", -1, 0, 0, 0},
                                         {"firepoint", 0, w.length * 0.8f, 0, 0.03f},
                                         {"ejectpoint", 0, w.length * 0.3f, 0, 0.04f},
                                         {"clipbone", 0, w.length * 0.25f, 0, -0.03f},
                                         {"bipod", 0, w.length * 0.7f, 0, -0.04f}};
    writeWeaponModel(std::string("FPS\\") + w.name, bones, w.length, 0.2f, w.colour, true);
  }
}

// The length of a first-person animation from the frame count its name ends with, "(65)" at 30
// frames a second; a name without one is a one-second loop.
float firstPersonDuration(const std::string& name) {
  const size_t open = name.rfind('(');
  const int frames = open == std::string::npos ? 30 : std::atoi(name.c_str() + open + 1);
  return std::max(frames, 3) / 30.0f;
}

// The arms' motion in one weapon state: a kick, a throw, a reload dip, a bolt, a lowered or
// hurried carriage, or a slow breath.
std::vector<TrackSpec> armsMotion(int state, float d) {
  auto there = [&](const char* bone, int axis, float peak) {
    return TrackSpec{bone, axis, false, {{0, 0, {}}, {d / 2, peak, {}}, {d, 0, {}}}};
  };
  switch (state) {
    case STAND_FIRE: case CROUCH_FIRE: case AIM_FIRE: case PRONE_FIRE: case DEPLOYED_FIRE:
      return {there("Bip01 R UpperArm", 1, -6), there("Bip01 L UpperArm", 1, -6)};
    case THROW:
      return {{"Bip01 R UpperArm", 1, false, {{0, 0, {}}, {d * 0.4f, -120, {}}, {d, 40, {}}}}};
    case RELOAD: case RELOAD2: case RELOAD3: case DEPLOYED_RELOAD:
      return {there("Bip01 L UpperArm", 1, 35), there("Bip01 L Forearm", 2, 30)};
    case RECYCLE:
      return {there("Bip01 R Forearm", 2, 30)};
    case LOWER: case SIT:
      return {hold("Bip01 Spine1", 1, 30, d)};
    case SPRINT: case CRAWL: case TROT: case CREEP:
      return {swing("Bip01 R UpperArm", d, 8, 0), swing("Bip01 L UpperArm", d, 8, 0.5f)};
    case DEPLOYING: case UNDEPLOYING:
      return {there("Bip01 Spine1", 1, 15)};
    default:
      return {{"Bip01 Spine1", 1, false, {{0, 0, {}}, {d / 2, 1.5f, {}}, {d, 0, {}}}}};
  }
}

// The arms' motion in the body frame: a turn about the forward axis (x) becomes one about -y, a
// turn about the left axis (y) one about x.
std::vector<TrackSpec> toBodyFrame(std::vector<TrackSpec> tracks) {
  for (TrackSpec& t : tracks) {
    const int axis = t.axis;
    if (axis < 2) t.axis = 1 - axis;
    for (Key& k : t.keys) {
      if (axis == 0) k.angle = -k.angle;
      toBodyFrame(k.pos[0], k.pos[1]);
    }
  }
  return tracks;
}

// Every first-person animation the demo loadouts' weapons name: the arms' (over the arms skeleton),
// the weapon's and the magazine's (over their own), and the weapons' poses.
void writeFirstPersonAnimations() {
  fpFPSSetupAnimNames();
  const int demo[] = {ENFIELD, KAR98K, WEBLEY, LUGER, MILLS36MK1, STIGR, BINOCS, THOMPSON, MP40, BREN, MG34};
  std::set<std::string> written;
  auto write = [&](const char* name, const char* skeleton, const std::vector<TrackSpec>& tracks) {
    if (!name || !name[0] || !written.insert(name).second) return;
    writeAnimationFile(name, skeleton, firstPersonDuration(name), tracks, "");
  };
  for (int w : demo) {
    for (int s = 0; s < NUM_WEAP_STATES; ++s) {
      const char* arms = fpFPSArmsAnimNames[w][s];
      if (arms && arms[0]) write(arms, "fullskeleton", toBodyFrame(armsMotion(s, firstPersonDuration(arms))));
      const char* weapon = fpFPSWeaponAnimNames[w][s];
      if (weapon && weapon[0]) write(weapon, "handle", {hold("handle", 1, 0, firstPersonDuration(weapon))});
      const char* clip = fpFPSClipAnimNames[w][s];
      if (clip && clip[0]) write(clip, "clip", {hold("clip", 1, 0, firstPersonDuration(clip))});
    }
    for (const char* pose : {fpFPSClipPoseNames[w], fpFPSWeaponPoseNames[w], fpFPSEmptyPoseNames[w]})
      write(pose, "handle", {hold("handle", 1, 0, firstPersonDuration(pose))});
  }
  std::printf("gr2gen: %zu first-person animations\n", written.size());
}

// ---- blend descriptions ------------------------------------------------------------------------

bool has(const std::string& s, const char* part) { return s.find(part) != std::string::npos; }

// The arm bones an aim layer drives over a gait.
std::string armLines() {
  std::string s;
  for (int b = 44; b <= 51; ++b) s += std::to_string(b) + " 1\n";
  return s;
}

std::string blendFor(const std::string& name) {
  std::string lower = name;
  for (char& c : lower) c = char(std::tolower(static_cast<unsigned char>(c)));
  const std::string file = lower.substr(lower.find_last_of('\\') + 1);
  if (has(lower, "death")) return has(lower, "twitch") ? "anim twitch.gr2 1\nend\n" : "anim death.gr2 1\nend\n";
  if (has(lower, "twitch")) return "anim twitch.gr2 1\nend\n";
  std::string base = "idle";
  if (has(lower, "prone") || has(lower, "swim")) base = "prone";
  else if (has(lower, "kneel") || has(lower, "crouch\\idle") || has(lower, "sit\\")) base = "crouch";
  else if (has(lower, "sprint") || has(lower, "crouchfast")) base = "run";
  else if (has(lower, "trot") || has(lower, "walk") || has(lower, "backward") || has(lower, "crouchf")) base = "walk";
  const bool aims = file == "up.txt" || file == "down.txt" || file == "mid.txt" || has(file, "up.txt") ||
                    has(file, "down.txt");
  std::string body = "anim " + base + ".gr2 1\nend\n";
  if (aims) body += "anim aim.gr2 0\n" + armLines() + "end\n";
  return body;
}

void writeBlends() {
  fpTPSSetupTables();
  std::set<std::string> names;
  auto add = [&](const char* n) {
    if (n && *n) names.insert(n);
  };
  for (auto& a : fpTPSBlendNames)
    for (auto& b : a)
      for (auto& c : b)
        for (const char* n : c) add(n);
  for (auto& pose : fpTPSDeathNames)
    for (const char* n : pose) add(n);
  for (auto& pose : fpTPSTwitchNames)
    for (const char* n : pose) add(n);
  for (auto& command : fpTPSCombatEmoteNames)
    for (auto& side : command)
      for (const char* n : side) add(n);
  for (const char* n : fpTPSFullBodyEmoteNames) add(n);
  add(fpTPSInterfaceIdleName);
  for (const std::string& n : names) writeText(n.substr(0, n.find('.')) + ".txt", "# demo blend\n" + blendFor(n));
  std::printf("gr2gen: %zu blend descriptions\n", names.size());
}

// The lowest detail level of the British body over the bones its pelvis, chest and pouch hang from:
// the same records as the game's body (a skinned body mesh, the pouch, a texture and a material) in
// a section of a few kilobytes, so that a fuzzer's mutations of it decode a few kilobytes each.
void writeFuzzBody(const std::filesystem::path& file) {
  const std::vector<BoneSpec> all = soldierBones();
  std::vector<BoneSpec> bones;
  for (const char* name : {"Bip01", "Bip01 Pelvis", "beltmount", "Bip01 Spine1"}) {
    BoneSpec b = all[size_t(findBone(all, name))];
    // Parents by their index in the smaller skeleton, the positions of the bones left out between
    // added up.
    const int parent = b.parent;
    b.parent = -1;
    for (int p = parent; p >= 0; p = all[size_t(p)].parent) {
      const int kept = findBone(bones, all[size_t(p)].name.c_str());
      if (kept >= 0) {
        b.parent = kept;
        break;
      }
      b.x += all[size_t(p)].x, b.y += all[size_t(p)].y, b.z += all[size_t(p)].z;
    }
    bones.push_back(b);
  }
  writeBody(bones, "TPS\\meshes\\british_inf\\british4", 0, 3, &file);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 3 && std::strcmp(argv[1], "--fuzz-body") == 0) {
    writeFuzzBody(argv[2]);
    return failures ? 1 : 0;
  }
  root = argc > 1 ? argv[1] : "data/demo/Data";
  const std::vector<BoneSpec> bones = soldierBones();
  writeBodies(bones);
  writeWeapons();
  writeTableModels(bones);
  writeAnimations();
  writeBlends();
  writeFirstPersonModels();
  writeFirstPersonAnimations();
  if (failures) std::fprintf(stderr, "gr2gen: %d files failed\n", failures);
  return failures ? 1 : 0;
}
