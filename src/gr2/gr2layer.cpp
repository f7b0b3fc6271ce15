// The animated-model layer: the model pool and file cache, model loading with textures,
// animations with their event files, and controls.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <string>
#include <vector>

#include "app/core/cfg.h"
#include "base/poison.h"
#include "app/core/file.h"
#include "app/core/frameclock.h"
#include "base/base.h"
#include "platform/animkit/grannyfile.h"
#include "gr2/gr2model.h"
#include "platform/animkit/kitlog.h"
#include "platform/animkit/texture.h"
#include "ogl/ldpix.h"
#include "ogl/pi.h"

namespace {

const char kSource[] = "src/gr2/gr2layer";
// Files beyond this number are still loaded, but are read again on each request.
constexpr size_t kCacheMax = 1024;
constexpr int kFileSizeMax = 256 << 20;  // larger files are refused before the buffer grows
// Bounds the pixel buffer: 8192 * 8192 * 3 is 201326592 bytes, which still fits an int.
constexpr int kTextureSideMax = 8192;
// The meshes use 16-bit indices, which reach vertices 0 to 65535.
constexpr int kVertexMax = 65536;

struct CacheEntry {
  std::string name;
  // Null records a failed read. Otherwise it points into a file held in loadedFiles and must not
  // outlive it.
  gr2::FileInfo* info;
};

// Every kit file read, kept while the layer runs (their trees are in use) and freed at shut-down.
std::vector<gr2::GrannyFile*> loadedFiles;

std::deque<gr2Model*> freeModels;
// Taken from the front and returned to the back, so a released control rests as long as possible
// before its record is used again.
std::deque<gr2Control*> freeControls;
std::vector<CacheEntry> fileCache;
// Scratch space for file contents and for texture pixels; its content lasts only until the next
// use.
std::vector<uint8_t> readBuffer;
// One scratch pose for all models, sized for GR2_MAX_BONES; each gr2BuildModelPose overwrites it.
gr2::LocalPose* sharedLocalPose = nullptr;
// The game clock: advanced once at the start of every frame, so every model of a frame plays at
// the same time.
uint32_t gameClock() { return uint32_t(gameloopTime); }
uint32_t (*clockSource)() = gameClock;

[[noreturn]] void fatal(const char* message) { sysExitProgram(kSource, 0, message); }

// Grows the shared buffer in steps of 1024 bytes; false (logged) when it cannot.
bool sizeBuffer(size_t bytes) {
  if (bytes <= readBuffer.size()) return true;
  try {
    // Rounds up to whole steps: 1500 bytes become 2048. The buffer is not made smaller again, so
    // later small requests cost nothing.
    readBuffer.resize((bytes + 1023) / 1024 * 1024);
  } catch (const std::bad_alloc&) {
    return false;
  }
  return true;
}

gr2::FileInfo* readUncached(const char* name) {
  char path[256];
  // A name that does not fit is refused; a cut path could name a different file.
  if (std::snprintf(path, sizeof path, "gr2Data\\%s.gr2", name) >= int(sizeof path)) return nullptr;
  const int size = fileSize(path);
  if (size < 0) return nullptr;
  if (size > kFileSizeMax) {
    std::fprintf(stderr, "gr2: %s is too large (%d bytes)\n", path, size);
    return nullptr;
  }
  const int handle = fileOpen(path);
  if (handle < 0) return nullptr;
  gr2::FileInfo* info = nullptr;
  // A short read counts as a failure, so a partly read file is not parsed.
  if (sizeBuffer(size_t(size) + 1) && fileRead(handle, readBuffer.data(), size) == size) {
    gr2::GrannyFile* file = gr2::ReadFileFromMemory(size, readBuffer.data());
    if (file) {
      info = gr2::GetFileRootInfo(file);
      // The root info lies inside the file, so the file is kept as long as the info may be used,
      // and released at once if there is none.
      if (info)
        loadedFiles.push_back(file);
      else
        gr2::ReleaseFile(file);
    }
  }
  fileClose(handle);
  return info;
}

// The lower-cased file name without folder and extension.
std::string baseName(const char* fromFile) {
  // For example "Art\Face01.TGA" becomes "face01". Textures are named and searched in this form,
  // so names differing in case, folder or extension share one texture. A null name gives an empty
  // string.
  std::string s = fromFile ? fromFile : "";
  const size_t slash = s.find_last_of('\\');
  if (slash != std::string::npos) s = s.substr(slash + 1);
  const size_t dot = s.find_last_of('.');
  if (dot != std::string::npos) s = s.substr(0, dot);
  for (char& c : s) c = char(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

// A colour texture of the file: a live one of that name gets one more reference; otherwise one is
// made from image 0. -1 when it cannot be made (logged).
int createTexture(const gr2::Texture* t) {
  const std::string name = baseName(t->FromFileName);
  const int found = piFindTexture(name.c_str());
  // Either way the caller gets one reference of its own, so a model can release its handles
  // without knowing which were shared.
  if (found >= 0) {
    piAddRefTexture(found);
    return found;
  }
  // Checked before the sizes are multiplied for the buffer and handed to the texture calls.
  if (t->Width <= 0 || t->Height <= 0 || t->Width > kTextureSideMax || t->Height > kTextureSideMax) {
    std::fprintf(stderr, "createTexture: %s has a bad size %dx%d\n", name.c_str(), t->Width, t->Height);
    return -1;
  }
  const int handle = piCreateRawTexture(-1, 0, t->Width, t->Height, 24, 0, 4);
  if (handle < 0) {
    std::fprintf(stderr, "createTexture: failed to piCreateRawTexture\n");
    return -1;
  }
  piSetTextureName(handle, name.c_str());
  piSURFACEDESC surface{};
  if (!piLockTextureMemorySurface(handle, 0, &surface)) {
    std::fprintf(stderr, "createTexture: failed to piLockTextureMemorySurface\n");
    piReleaseTexture(handle);
    return -1;
  }
  const uint64_t bytes = uint64_t(t->Width) * uint64_t(t->Height) * 3;
  // From here on failures are collected in ok instead of returning, so that the surface is
  // unlocked on each path before the texture is released.
  bool ok = sizeBuffer(size_t(bytes));
  if (!ok) std::fprintf(stderr, "createTexture: failed to allocate temporary memory for texture image\n");
  // Red in the third byte: the surface copy takes pixels in the byte order of bitmap files.
  const gr2::TextureLayout rgb = {3, {16, 8, 0, 0}, {8, 8, 8, 0}};
  if (ok && !gr2::GrannyCopyTextureImage(t, 0, 0, rgb, t->Width, t->Height, t->Width * 3, readBuffer.data())) {
    std::fprintf(stderr, "createTexture: failed in GrannyCopyTextureImage\n");
    ok = false;
  }
  if (ok && !ldpixCopyBitsToSurface(readBuffer.data(), t->Width * 3, t->Width, t->Height, &surface, 0xFF00FFu)) {
    std::fprintf(stderr, "createTexture: failed in ldpixCopyBitsToSurface\n");
    ok = false;
  }
  piUnlockTextureMemorySurface(handle, 0);
  if (!ok || piUploadTexture(handle, 0) < 0) {
    piReleaseTexture(handle);
    return -1;
  }
  return handle;
}

// Hangs a normal (or specular) map image on its colour texture, named after the text between the
// last "\\" and the suffix. The map is made once and kept with its colour texture; an image whose
// colour texture is not loaded, or whose name has no folder, is skipped.
void attachMap(const gr2::Texture* t, const char* suffix, bool normal) {
  const std::string from = t->FromFileName ? t->FromFileName : "";
  const size_t slash = from.find_last_of('\\');
  const size_t at = from.find(suffix);
  // The suffix must stand in the file name itself: a folder such as "my_normal\head.tga" does not
  // make an image a map.
  if (slash == std::string::npos || at == std::string::npos || at <= slash) return;
  // For "art\head_normal.tga" the backslash is at 3 and the suffix at 8, so the 4 characters from
  // 4 on give "head", the colour texture's name.
  std::string base = from.substr(slash + 1, std::min<size_t>(at - slash - 1, 63));
  for (char& c : base) c = char(std::tolower(static_cast<unsigned char>(c)));
  const int colour = piFindTexture(base.c_str());
  TEXTURE* record = colour >= 0 ? piGetTexture(colour) : nullptr;
  if (!record) return;
  // Refers to the field of the colour texture itself; the assignment at the end of the function
  // stores the new map there.
  int& map = normal ? record->normalMap : record->companion;
  if (map >= 0 && piIsTextureValid(map, 0)) return;
  if (t->Width <= 0 || t->Height <= 0 || t->Width > kTextureSideMax || t->Height > kTextureSideMax) return;
  const int handle = piCreateRawTexture(-1, 0, t->Width, t->Height, 24, 0, 0);
  if (handle < 0) return;
  piSetTextureName(handle, (base + suffix).c_str());
  piSURFACEDESC surface{};
  const gr2::TextureLayout rgb = {3, {16, 8, 0, 0}, {8, 8, 8, 0}};
  if (piLockTextureMemorySurface(handle, 0, &surface)) {
    if (sizeBuffer(size_t(uint64_t(t->Width) * uint64_t(t->Height) * 3)) &&
        gr2::GrannyCopyTextureImage(t, 0, 0, rgb, t->Width, t->Height, t->Width * 3, readBuffer.data()))
      ldpixCopyBitsToSurface(readBuffer.data(), t->Width * 3, t->Width, t->Height, &surface, 0xFF00FFu);
    piUnlockTextureMemorySurface(handle, 0);
  }
  piUploadTexture(handle, 0);
  map = handle;
}

void releaseHandles(const int* handles, int count) {
  for (int i = 0; i < count; ++i)
    if (handles[i] >= 0) piReleaseTexture(handles[i]);
}

// Fills one mesh of a model: its binding, indices, vertices, deformer and materials. The textures
// and their normal maps must already be loaded, since they are looked up here by name. On false
// the mesh may be half filled, and gr2LoadModel then releases the whole model.
bool buildMesh(gr2Mesh& out, const gr2::Mesh* mesh, const gr2::Skeleton* own, const gr2::Skeleton* target) {
  out.mesh = mesh;
  out.bindingTarget = target;
  out.visible = 1;
  const int vertices = gr2::GetMeshVertexCount(mesh);
  if (vertices > kVertexMax) {
    std::fprintf(stderr, "gr2LoadModel: mesh %s has %d vertices\n", mesh->Name ? mesh->Name : "", vertices);
    return false;
  }
  // Every triangle corner must name one of the mesh's vertices: the draw hands the indices to the
  // driver over an array of exactly that many vertices.
  if (const int bad = gr2::FindMeshIndexOutside(mesh, vertices); bad >= 0) {
    std::fprintf(stderr, "gr2LoadModel: mesh %s: triangle corner %d names no vertex of its %d\n", mesh->Name ? mesh->Name : "",
                 bad, vertices);
    return false;
  }
  // Maps the mesh's bones from its own skeleton to the target, which is the owner's for a model
  // that shares a skeleton; drawing then follows the owner's pose.
  out.binding = gr2::NewMeshBinding(mesh, own, target);
  // Borrowed from the binding, so it is valid only as long as the binding is.
  out.boneIndices = out.binding->ToBoneIndices;
  out.indices.resize(gr2::GetMeshIndexCount(mesh));
  if (!out.indices.empty()) gr2::CopyMeshIndices16(mesh, out.indices.data());
  if (vertices > 0) out.vertices.resize(vertices);
  out.rigid = gr2::MeshIsRigid(mesh) ? 1 : 0;
  // A rigid mesh is copied once and moved by its bone when drawn; others are deformed for each
  // draw and need a deformer.
  if (vertices > 0 && out.rigid) {
    gr2::CopyMeshVertices(mesh, gr2::VertexPNTType(), out.vertices.data());
  } else if (vertices > 0) {
    const gr2::MemberDescription* type = mesh->PrimaryVertexData->Vertices.Type;
    // A deformer with tangents is tried first, for normal mapping; the plain layout is the
    // fallback. If neither can be made, the mesh stays without a deformer and gr2DrawModel skips
    // it.
    out.deformer = gr2::NewMeshDeformer(type, gr2::VertexPNGTType());
    if (out.deformer) {
      // Just sized here: gr2DrawModel fills these vertices when it deforms the mesh.
      out.tangentVertices.resize(vertices);
    } else {
      out.deformer = gr2::NewMeshDeformer(type, gr2::VertexPNTType());
    }
    // The rest pose until the first deformation.
    gr2::CopyMeshVertices(mesh, gr2::VertexPNTType(), out.vertices.data());
  }
  out.hasDeformer = out.deformer ? 1 : 0;
  out.materialCount = mesh->MaterialBindings.Count;
  for (int i = 0; i < mesh->MaterialBindings.Count; ++i) {
    const gr2::Material* m = mesh->MaterialBindings.Items[i].Material;
    const gr2::Texture* tex = m ? m->Texture : nullptr;
    // A material without a texture of its own takes the first one found among its maps.
    if (!tex && m)
      for (int k = 0; k < m->Maps.Count && !tex; ++k)
        if (m->Maps.Items[k].Map) tex = m->Maps.Items[k].Map->Texture;
    // Both lists are indexed by material number: an untextured material holds its place in each.
    if (!tex) {
      out.materialTextures.push_back(-1);
      out.materialHandles.push_back(-1);
      continue;
    }
    // No reference is added: the model's textureHandles hold those, and the meshes just repeat the
    // handles.
    const int handle = piFindTexture(baseName(tex->FromFileName).c_str());
    out.materialTextures.push_back(handle);
    std::string material = m->Name ? m->Name : "";
    // Drops everything from the first '*' on, so "skin*2" is looked up as "skin"; a name without
    // one stays whole.
    material = material.substr(0, material.find('*'));
    out.materialHandles.push_back(piFindMaterial(material.c_str()));
    // A normal-mapped texture on a rigid mesh: its vertices with tangents, for the mapped draw.
    const TEXTURE* record = handle >= 0 ? piGetTexture(handle) : nullptr;
    // Done at most once per mesh, for the first material that has a normal map, since the tangent
    // vertices serve all its groups.
    if (record && record->normalMap >= 0 && piIsTextureValid(record->normalMap, 0) && engConfig.normalMaps &&
        out.rigid && out.tangentVertices.empty() && !out.vertices.empty()) {
      out.tangentVertices.resize(out.vertices.size());
      gr2::CopyMeshVertices(mesh, gr2::VertexPNGTType(), out.tangentVertices.data());
    }
  }
  return true;
}

}  // namespace

int64_t gr2GameMilliseconds() { return int64_t(clockSource()); }
float gr2GameSeconds() { return float(clockSource()) / 1000.0f; }
// Null goes back to the game clock.
void gr2SetClockSource(uint32_t (*milliseconds)()) { clockSource = milliseconds ? milliseconds : gameClock; }
int gr2FreeModelCount() { return int(freeModels.size()); }
int gr2FreeControlCount() { return int(freeControls.size()); }

// The record starts zeroed, but 0 could be a real face index or texture handle, so these two use
// -1 for none.
gr2Model::gr2Model() {
  std::memset(static_cast<void*>(this), 0, sizeof *this);
  faceIndex = -1;
  patchTexture = -1;
}

// Releases what the model owns and brings the record back to the state the constructor gives,
// ready for the pool. The file data behind model and skeleton is left alone, as it belongs to the
// cache.
void gr2Model::reset() {
  delete[] meshes;
  delete[] finalTransform;
  gr2::FreeWorldPose(worldPose);
  gr2::FreeModelInstance(instance);
  // Gives back the one reference per texture that createTexture took; entries of -1 are skipped.
  if (textureHandles) releaseHandles(textureHandles, textureCount);
  delete[] textureHandles;
  if (patchTexture >= 0) piReleaseTexture(patchTexture);
  // Must come after the releases, because it wipes the pointers and handles they need.
  std::memset(static_cast<void*>(this), 0, sizeof *this);
  name = nullptr;
  faceIndex = -1;
  patchTexture = -1;
}

void gr2Init() {
  gr2::SetLogCallback(nullptr, nullptr);
  if (!sharedLocalPose) sharedLocalPose = gr2::NewLocalPose(GR2_MAX_BONES);
}

// The cache goes together with the files because its entries point into them. Models and
// animations point into them too, so none may be in use afterwards.
void gr2ReleaseFiles() {
  fileCache.clear();
  for (gr2::GrannyFile* f : loadedFiles) gr2::ReleaseFile(f);
  loadedFiles.clear();
}

// Deletes the records waiting in the pools. Models and controls still in use are not tracked here
// and have to be released beforehand.
void gr2Shutdown() {
  gr2ReleaseFiles();
  gr2::FreeLocalPose(sharedLocalPose);
  sharedLocalPose = nullptr;
  for (gr2Control* c : freeControls) {
    // A pooled record is marked as off limits, so the mark is lifted before delete touches it.
    baseUnpoisonRecord(c);
    delete c;
  }
  freeControls.clear();
  // Pooled model records are already reset; nothing else refers to them once the layer stops.
  for (gr2Model* m : freeModels) {
    baseUnpoisonRecord(m);
    delete m;
  }
  freeModels.clear();
}

// Names are compared exactly, so a different case makes a second entry. Without caching, the file
// is read anew on each call, yet it still stays loaded until gr2ReleaseFiles.
gr2::FileInfo* gr2ReadFile(const char* name, int cached) {
  if (!name) return nullptr;
  if (!cached) return readUncached(name);
  for (const CacheEntry& e : fileCache)
    if (e.name == name) return e.info;
  gr2::FileInfo* info = readUncached(name);
  // A failed read is stored as well, so a missing file is not looked for again on each request.
  if (fileCache.size() < kCacheMax)
    fileCache.push_back({name, info});
  else
    std::fprintf(stderr, "gr2: the file cache is full; %s is not kept\n", name);
  return info;
}

// Loads a model from a cached file, creates its textures and builds its meshes. The name may carry
// a model number, and a modelIndex of 0 or more takes precedence over it. Null means failure, or a
// preload when create is 0. On a later failure, the texture references taken so far are given
// back.
gr2Model* gr2LoadModel(const char* name, gr2Model* skeletonOwner, int* boneCount, int create, int modelIndex) {
  if (!name) return nullptr;
  char file[256];
  std::snprintf(file, sizeof file, "%s", name);
  if (char* at = std::strchr(file, '@')) {
    *at = 0;
    // "squad@2" reads the file squad and selects model 2; without a number, model 0 is used.
    if (modelIndex < 0) modelIndex = std::atoi(at + 1);
  }
  if (modelIndex < 0) modelIndex = 0;

  const size_t cachedBefore = fileCache.size();
  gr2::FileInfo* info = gr2ReadFile(file, 1);
  if (!info) {
    // A failed read is kept in the cache and never retried: it is reported once.
    if (fileCache.size() != cachedBefore) std::fprintf(stderr, "gr2LoadModel: failed to load model %s\n", name);
    return nullptr;
  }
  if (modelIndex >= info->Models.Count || !info->Models.Get(modelIndex)) {
    std::fprintf(stderr, "gr2LoadModel: %s has no model %d\n", name, modelIndex);
    return nullptr;
  }
  const gr2::Model* kitModel = info->Models.Get(modelIndex);
  if (boneCount) {
    // The skeleton with the model's own number is preferred; the model's skeleton is the fallback.
    // The count is written for a preload too.
    const gr2::Skeleton* sk = modelIndex < info->Skeletons.Count ? info->Skeletons.Get(modelIndex) : nullptr;
    if (!sk) sk = kitModel->Skeleton;
    *boneCount = sk ? sk->Bones.Count : 0;
  }
  if (!create) return nullptr;  // a preload: the file is cached, nothing is made

  // The handles array below has exactly this many places.
  if (info->Textures.Count > GR2_MAX_TEXTURES) {
    std::fprintf(stderr, "gr2LoadModel: Too many textures in model %s\n", name);
    return nullptr;
  }
  const gr2::Skeleton* skeleton = kitModel->Skeleton;
  // The shared local pose has room for GR2_MAX_BONES bones, and gr2BuildModelPose samples into it
  // without checking again.
  if (!skeleton || skeleton->Bones.Count > GR2_MAX_BONES) {
    std::fprintf(stderr, "gr2LoadModel: Bonecount too high in %s\n", name);
    return nullptr;
  }
  int handles[GR2_MAX_TEXTURES];
  // With -1 everywhere, the handles can be released at any point of the loop, and the map images,
  // which get no handle here, are passed over.
  std::fill(std::begin(handles), std::end(handles), -1);
  const int textures = info->Textures.Count;
  for (int i = 0; i < textures; ++i) {
    const gr2::Texture* t = info->Textures.Get(i);
    if (!t || t->TextureType != 0 || t->Images.Count != 1) {
      std::fprintf(stderr, "gr2LoadModel: texture %d of %s is not a single colour image\n", i, name);
      releaseHandles(handles, textures);
      return nullptr;
    }
    const char* from = t->FromFileName ? t->FromFileName : "";
    if (std::strstr(from, "_normal") || std::strstr(from, "_spec")) continue;  // maps of a colour texture
    // A texture that cannot be made leaves -1 and the load goes on.
    handles[i] = createTexture(t);
  }
  // The normal maps, then the specular maps, go to their colour textures.
  for (const char* suffix : {"_normal", "_spec"})
    for (int i = 0; i < textures; ++i) {
      // A separate pass, because a map may come before its colour texture in the file, and
      // attachMap needs that texture to exist.
      const gr2::Texture* t = info->Textures.Get(i);
      // The letter after the underscore tells the two suffixes apart: 'n' for the normal map, 's'
      // for the specular one.
      if (t && t->FromFileName && std::strstr(t->FromFileName, suffix)) attachMap(t, suffix, suffix[1] == 'n');
    }

  gr2Model* m;
  if (!freeModels.empty()) {
    m = freeModels.back();
    freeModels.pop_back();
    // gr2ReleaseModel poisoned the record when it went into the pool, so it must be opened up
    // before the first write.
    baseUnpoisonRecord(m);
  } else {
    m = new gr2Model;
  }
  m->textureCount = textures;
  m->textureHandles = new int[std::max(textures, 1)];
  // The references now belong to the model; from here on gr2ReleaseModel gives them back, not
  // releaseHandles.
  std::copy(handles, handles + std::max(textures, 0), m->textureHandles);
  // Just the pointer is kept, so the caller's string has to live as long as the model.
  m->name = name;
  m->model = kitModel;
  m->instance = gr2::InstantiateModel(kitModel);
  m->worldPose = gr2::NewWorldPose(skeleton->Bones.Count);
  m->skeleton = gr2::GetSourceSkeleton(m->instance);
  m->boneCount = skeleton->Bones.Count;
  m->drawFlag = 1;
  m->sharesSkeleton = skeletonOwner ? 1 : 0;
  // The owner is not held by any count here, and its pose is read when this model is drawn, so it
  // must outlive this model.
  m->skeletonOwner = skeletonOwner;
  const gr2::Skeleton* target = skeletonOwner ? skeletonOwner->skeleton : skeleton;
  m->meshCount = kitModel->MeshBindings.Count;
  m->meshes = m->meshCount > 0 ? new gr2Mesh[m->meshCount] : nullptr;
  for (int i = 0; i < m->meshCount; ++i) {
    const gr2::Mesh* mesh = kitModel->MeshBindings.Items[i].Mesh;
    if (!mesh || !buildMesh(m->meshes[i], mesh, skeleton, target)) {
      gr2ReleaseModel(m);  // releases the texture references with the rest
      return nullptr;
    }
  }
  m->parent = nullptr;
  m->ownAttachBone = 0;
  m->parentAttachBone = 0;
  return m;
}

// Empties the record and puts it back into the pool. The poison comes last, after reset has
// written to it, and the pointer must not be used again.
void gr2ReleaseModel(gr2Model* model) {
  if (!model) return;
  model->reset();
  freeModels.push_back(model);
  basePoisonRecord(model);
}

// The array belongs to the model and ends with it. It may hold -1, for normal and specular maps
// and for textures that could not be made.
int* gr2GetModelTextures(gr2Model* model, int* count) {
  if (!model || !count) return nullptr;
  *count = model->textureCount;
  return model->textureHandles;
}

uint8_t gr2SetModelVisible(gr2Model* model, uint8_t flag) {
  if (model) model->drawFlag = flag;
  return flag;
}
int gr2IsModelVisible(const gr2Model* model) { return model ? model->drawFlag : 0; }

// Compares without regard to case and returns the first mesh that matches.
static gr2Mesh* findMesh(gr2Model* model, const char* name) {
  if (!model || !name) return nullptr;
  for (int i = 0; i < model->meshCount; ++i) {
    const char* n = model->meshes[i].mesh ? model->meshes[i].mesh->Name : nullptr;
    if (n && strcasecmp(n, name) == 0) return &model->meshes[i];
  }
  return nullptr;
}
void gr2SetMeshVisible(gr2Model* model, const char* mesh, int visible) {
  if (gr2Mesh* m = findMesh(model, mesh)) m->visible = visible != 0;
}
int gr2IsMeshVisible(gr2Model* model, const char* mesh) {
  const gr2Mesh* m = findMesh(model, mesh);
  return m ? m->visible : 0;
}
void gr2SetMeshVisibleByIndex(gr2Model* model, int index, int flag) {
  if (model && index >= 0 && index < model->meshCount) model->meshes[index].visible = flag != 0;
}
int gr2IsMeshVisibleByIndex(gr2Model* model, int index) {
  return model && index >= 0 && index < model->meshCount ? model->meshes[index].visible : 0;
}
// Swaps handles in the meshes without touching reference counts or textureHandles, so the model
// still releases the textures it loaded. The caller has to keep the new texture alive, as
// gr2ApplyFace does for a decal.
void gr2ReplaceTexture(gr2Model* model, int oldHandle, int newHandle) {
  if (!model) return;
  for (int i = 0; i < model->meshCount; ++i)
    for (int& t : model->meshes[i].materialTextures)
      if (t == oldHandle) t = newHandle;
}

// ---- animations and controls ---------------------------------------------------------------------

static void readEvents(gr2Animation* a, const char* name) {
  char path[256];
  if (std::snprintf(path, sizeof path, "gr2Data\\%s.evt", name) >= int(sizeof path)) return;
  // Having no event file is normal and is not reported.
  if (!fileExists(path)) return;
  const int handle = fileOpen(path);
  if (handle < 0) return;
  char line[255];
  int count = 0;
  while (fileGets(handle, line, sizeof line) > 0) {
    if (count >= GR2_MAX_EVENTS) {
      std::fprintf(stderr, "gr2LoadAnimation: %s holds more than %d events; the rest are ignored\n", path,
                   GR2_MAX_EVENTS);
      break;
    }
    auto* e = static_cast<gr2AnimEvent*>(std::calloc(1, sizeof(gr2AnimEvent)));
    if (!e) break;
    // The record was zeroed, so fields missing from a line stay 0 or empty; the line still takes
    // up an event.
    std::sscanf(line, "%d %f %31s", &e->id, &e->time, e->name);
    // Filled without gaps, because the readers stop at the first empty entry.
    a->events[count++] = e;
  }
  fileClose(handle);
}

// Makes a record around the file's first animation and reads its events. A file without animations
// still gives a record, which the play functions then refuse. Just the pointer to the name is
// stored, so the string must live on or the field be cleared, as gr2LoadBlendedAnimation does.
gr2Animation* gr2LoadAnimation(const char* name, int cached) {
  gr2::FileInfo* info = gr2ReadFile(name, cached);
  if (!info) {
    std::fprintf(stderr, "gr2LoadAnimation: failed to load animation %s\n", name ? name : "");
    return nullptr;
  }
  auto* a = static_cast<gr2Animation*>(std::calloc(1, sizeof(gr2Animation)));
  if (!a) return nullptr;
  a->animation = info->Animations.Count > 0 ? info->Animations.Get(0) : nullptr;
  a->name = name;
  readEvents(a, name);
  return a;
}

// Frees the events and the record. The track mask is not freed: whoever made it does that first,
// as gr2FreeBlendedAnimation does. The animation data stays with its file.
void gr2FreeAnimation(gr2Animation* animation) {
  if (!animation) fatal("gr2FreeAnimation: NULL anim");
  for (gr2AnimEvent* e : animation->events) std::free(e);
  std::free(animation);
}

gr2Control* gr2PlayAnimation(gr2Model* model, gr2Animation* animation) {
  if (!model || !animation || !animation->animation) return nullptr;
  gr2::Control* kit = gr2::PlayControlledAnimation(gr2GameSeconds(), animation->animation, model->instance,
                                                   animation->trackMask);
  if (!kit) return nullptr;
  gr2::SetControlLoopCount(kit, 0);
  gr2Control* c;
  if (!freeControls.empty()) {
    c = freeControls.front();
    freeControls.pop_front();
    baseUnpoisonRecord(c);
  } else {
    c = new gr2Control;
  }
  *c = {model, kit, 0.0f, 0.0f, animation};
  return c;
}

// Ends the control at once, or lets it fade when an ease-out is set. The record itself stays valid
// with a null control, so a second call and the setters do nothing.
void gr2FreeControl(gr2Control* control, int immediately) {
  if (!control) fatal("gr2FreeControl: NULL Control");
  if (!control->control) return;
  if (!immediately && control->easeOut != 0) {
    const float end = gr2::EaseControlOut(control->control, control->easeOut);
    // The fading control is no longer reachable through the record, so its end is fixed here in
    // advance.
    gr2::CompleteControlAt(control->control, end);
  } else {
    gr2::FreeControl(control->control);
  }
  control->control = nullptr;
}

// Honours the stored ease-out, then pools the record. To be called once per control: afterwards
// the record is poisoned and may be handed out by gr2PlayAnimation.
void gr2ReleaseControl(gr2Control* control) {
  gr2FreeControl(control, 0);
  freeControls.push_back(control);
  basePoisonRecord(control);
}

static gr2::Control* kitOf(gr2Control* control, const char* message) {
  if (!control) fatal(message);
  return control->control;  // null once the control was freed: the setters then do nothing
}

void gr2ControlSetLoopCount(gr2Control* control, int count) {
  if (gr2::Control* k = kitOf(control, "gr2ControlSetLoopCount: NULL Control")) gr2::SetControlLoopCount(k, count);
}
void gr2ControlSetEaseInDuration(gr2Control* control, float seconds) {
  gr2::Control* k = kitOf(control, "gr2ControlSetEaseInDuration: NULL Control");
  // Stored even if the control has already been freed; only the call into the animation library
  // depends on it.
  control->easeIn = seconds;
  if (k) gr2::EaseControlIn(k, seconds, false);
}
void gr2ControlSetEaseOutDuration(gr2Control* control, float seconds) {
  if (!control) fatal("gr2ControlSetEaseOutDuration: NULL Control");
  // Takes effect later, when gr2FreeControl reads it to choose between fading and ending at once.
  control->easeOut = seconds;
}
void gr2ControlSetSpeed(gr2Control* control, float speed) {
  if (gr2::Control* k = kitOf(control, "gr2ControlSetSpeed: NULL Control")) gr2::SetControlSpeed(k, speed);
}
void gr2ControlSetWeight(gr2Control* control, float weight) {
  if (gr2::Control* k = kitOf(control, "gr2ControlSetWeight: NULL Control")) gr2::SetControlWeight(k, weight);
}
void gr2ControlSetLastFrame(gr2Control* control) {
  gr2::Control* k = kitOf(control, "gr2ControlSetLastFrame: NULL Control");
  if (k) gr2::SetControlRawLocalClock(k, gr2::GetControlDuration(k));
}
int gr2IsControlActive(gr2Control* control) {
  const gr2::Control* k = kitOf(control, "gr2IsControlActive: NULL Control");
  return k && gr2::ControlIsActive(k) ? 1 : 0;
}
int gr2IsControlComplete(gr2Control* control) {
  const gr2::Control* k = kitOf(control, "gr2IsControlComplete: NULL Control");
  // A freed control counts as complete, while gr2IsControlActive reports it as not active, so
  // waiting on either comes to an end.
  return !k || gr2::GetControlDurationLeft(k) < 0 ? 1 : 0;
}

void gr2CollectAnimationEvents(gr2Control* control) {
  if (!control || !control->model || !control->animation) return;
  gr2Model* m = control->model;
  // Starts the model's list afresh, so it holds this one control's events; gr2UpdateBlendSlots can
  // add those of the blends afterwards.
  m->eventCount = 0;
  std::memset(m->events, 0, sizeof m->events);
  const float clock = control->control ? gr2::GetControlLocalClock(control->control) : 0.0f;
  for (int i = 0; i < GR2_MAX_EVENTS && control->animation->events[i]; ++i) {
    const gr2AnimEvent* e = control->animation->events[i];
    gr2EventEntry& entry = m->events[m->eventCount++];
    entry.id = e->id;
    entry.time = e->time;
    std::memcpy(entry.name, e->name, GR2_EVENT_NAME);
    entry.clock = clock;
    entry.control = control->control;
  }
}

void gr2SetEventCallback(gr2Model* model, void* user, gr2EventCallback callback) {
  if (!model) return;
  model->callbackUser = user;
  model->eventCallback = callback;
}
// The index is passed on unchecked; the callback can turn it into an event with gr2GetEventId and
// gr2GetEventName, which do check it.
void gr2FireEvent(gr2Model* model, int eventIndex) {
  if (model && model->eventCallback) model->eventCallback(model->callbackUser, model, eventIndex);
}
int gr2GetEventId(gr2Model* model, int index) {
  return model && index >= 0 && index < model->eventCount ? model->events[index].id : -1;
}
const char* gr2GetEventName(gr2Model* model, int index) {
  return model && index >= 0 && index < model->eventCount ? model->events[index].name : nullptr;
}

gr2::LocalPose* gr2SharedLocalPose() {
  // Made on first use, so a pose can be built without gr2Init having run.
  if (!sharedLocalPose) sharedLocalPose = gr2::NewLocalPose(GR2_MAX_BONES);
  return sharedLocalPose;
}

// Sets the clock, samples the animations into the shared local pose and turns that into the
// model's world pose. The last step must directly follow the sampling, because the next model
// overwrites the shared pose.
void gr2BuildModelPose(gr2Model* model) {
  if (!model || !model->instance) return;
  gr2SharedLocalPose();
  gr2::SetModelClock(model->instance, model->modelClock);
  gr2::SampleModelAnimations(model->instance, 0, model->boneCount, sharedLocalPose);
  gr2::BuildWorldPose(model->skeleton, 0, model->boneCount, sharedLocalPose, model->finalTransform, model->worldPose);
}
