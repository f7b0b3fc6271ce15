// DDS textures: reading DDS files into images, creating their GL textures, and the name cache,
// GL-name map and pending images that make one file one GL texture.
#include "ogl/dds.h"

#include <GL/glew.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>

#include "app/core/file.h"
#include "ogl/ddsformat.h"
#include "ogl/oglstate.h"
#include "ogl/texfile.h"

#ifndef GL_COMPRESSED_LUMINANCE_ALPHA_3DC_ATI
#define GL_COMPRESSED_LUMINANCE_ALPHA_3DC_ATI 0x8837
#endif

namespace {

// Lookups with operator[] insert a 0 entry for an unknown path, so a present key alone does not
// mean a cached texture.
std::map<std::string, unsigned> gNameCache;  // path -> GL name (0: not cached)
std::map<unsigned, int> gHandles;            // GL name -> TEXTURE handle
// Filled for each handle ddsLoadTexture creates, deferred or not, and emptied by ddsUploadDeferred
// or ddsReleaseTexture.
std::map<int, DDSIMAGE> gPending;            // TEXTURE handle -> image read for it

// Bytes of one 4 x 4 block of a compressed format, 0 for uncompressed formats.
int blockBytes(unsigned format)
{
  switch (format) {
    case GL_COMPRESSED_RGB_S3TC_DXT1_EXT:
    case GL_COMPRESSED_RGBA_S3TC_DXT1_EXT: return 8;
    case GL_COMPRESSED_RGBA_S3TC_DXT3_EXT:
    case GL_COMPRESSED_RGBA_S3TC_DXT5_EXT:
    case GL_COMPRESSED_LUMINANCE_ALPHA_3DC_ATI: return 16;
    default: return 0;
  }
}

// The number in the DXT name, as ddsFlipDXT takes it. ATI2 gives 0 here but 16 in blockBytes, so
// flipSurface asks both to tell DXT, uncompressed and ATI2 surfaces apart.
int dxtKind(unsigned format)
{
  switch (format) {
    case GL_COMPRESSED_RGB_S3TC_DXT1_EXT:
    case GL_COMPRESSED_RGBA_S3TC_DXT1_EXT: return 1;
    case GL_COMPRESSED_RGBA_S3TC_DXT3_EXT: return 3;
    case GL_COMPRESSED_RGBA_S3TC_DXT5_EXT: return 5;
    default: return 0;
  }
}

// The GL format and components of a description; false when the format is refused.
bool pixelFormat(const DDSHEADER& h, unsigned* format, int* components)
{
  // A four-character code decides alone. DXT1 is given an RGBA format but 3 components, so
  // ddsLoadTexture does not mark it as having alpha.
  if (h.pfFlags & DDS_PF_FOURCC) {
    if (h.fourCC == ddsFourCC("DXT1")) { *format = GL_COMPRESSED_RGBA_S3TC_DXT1_EXT; *components = 3; }
    else if (h.fourCC == ddsFourCC("DXT3")) { *format = GL_COMPRESSED_RGBA_S3TC_DXT3_EXT; *components = 4; }
    else if (h.fourCC == ddsFourCC("DXT5")) { *format = GL_COMPRESSED_RGBA_S3TC_DXT5_EXT; *components = 4; }
    else if (h.fourCC == ddsFourCC("ATI2")) { *format = GL_COMPRESSED_LUMINANCE_ALPHA_3DC_ATI; *components = 3; }
    else return false;
    return true;
  }
  // Uncompressed data is chosen by bits per pixel: 32 gives 4 components, 24 gives 3 and 8 gives
  // 1. A 16-bit file is refused.
  if ((h.pfFlags == 0x41 || h.pfFlags == 0x40) && h.bitCount == 32) { *format = GL_BGRA_EXT; *components = 4; }
  else if (h.pfFlags == 0x40 && h.bitCount == 24) { *format = GL_BGR_EXT; *components = 3; }
  else if (h.bitCount == 8) { *format = GL_LUMINANCE; *components = 1; }
  else return false;
  return true;
}

// Flips one surface vertically in place (DXT surfaces by blocks).
void flipSurface(DDSSURFACE& s, unsigned format, int components)
{
  int kind = dxtKind(format);
  if (kind) {
    // DXT surfaces with heights the block flip cannot handle stay as stored.
    ddsFlipDXT(s.pixels.data(), s.pixels.size(), kind, s.width, s.height);
  } else if (!blockBytes(format)) {
    ddsFlipRows(s.pixels.data(), size_t(s.width) * size_t(components), s.height, s.depth);
  }
}

// Uploads one face's surfaces to `target`; false at the first GL error.
bool uploadFace(const DDSIMAGE& image, const DDSTEXTURE& tex, unsigned target, bool compressed)
{
  // Uploads one surface and checks it at once. The error belongs to this upload only because
  // ddsUploadImage has emptied GL's error flags beforehand.
  auto one = [&](const DDSSURFACE& s, int level) {
    if (compressed)
      glCompressedTexImage2D(target, level, image.format, GLsizei(s.width), GLsizei(s.height), 0,
                             GLsizei(s.pixels.size()), s.pixels.data());
    else
      glTexImage2D(target, level, image.components, GLsizei(s.width), GLsizei(s.height), 0,
                   image.format, GL_UNSIGNED_BYTE, s.pixels.data());
    return glGetError() == GL_NO_ERROR;
  };
  if (!one(tex.base, 0))
    return false;
  // mips[0] is GL level 1, since the base surface takes level 0.
  for (size_t i = 0; i < tex.mips.size(); i++)
    if (!one(tex.mips[i], int(i) + 1))
      return false;
  return true;
}

// The file's image read and uploaded, or the name cache's GL name (image marked cached); 0 on
// failure.
unsigned loadAndUpload(DDSIMAGE* image, const char* path, unsigned target, bool allowCompressed,
                       int flip, bool useCache)
{
  if (useCache) {
    unsigned& cached = gNameCache[path];
    if (cached) {
      // Tells ddsLoadTexture that the image holds no pixels and only the name is usable.
      image->cached = true;
      image->target = target;
      return cached;
    }
  }
  unsigned name = 0;
  // Without the compressed upload function the file is not even read, and the result is 0.
  if (allowCompressed && !glCompressedTexImage2D) {
    name = 0;
  } else if (!fileExists(path)) {
    fprintf(stderr, "Warning: cannot find texture file [%s]\n", path);
    return 0;
  } else if (ddsReadImage(image, path, flip)) {
    image->target = target;
    // A null path keeps ddsUploadImage from answering out of the name cache or writing to it,
    // which gives the caller a texture of its own.
    name = ddsUploadImage(image, allowCompressed ? 1 : 0, useCache ? path : nullptr);
  }
  image->target = target;
  // ddsUploadImage can return with the target still enabled, so it is switched off here.
  glDisable(target);
  oglForgetActiveUnit(true);
  return name;
}

}  // namespace

bool DDSIMAGE::compressed() const { return blockBytes(format) != 0; }

// Walks the file in its stored order: for each face the base surface, then its mips, each half the
// size of the one before. A refused file leaves valid false.
int ddsReadImageBytes(DDSIMAGE* image, const uint8_t* bytes, size_t size, int flip,
                      const char* path)
{
  *image = DDSIMAGE();
  DDSHEADER h;
  if (!ddsParseHeader(bytes, size, &h))
    return 0;
  image->type = 1;
  if (h.caps2 & DDS_CAPS2_CUBEMAP)
    image->type = 3;
  else if ((h.caps2 & DDS_CAPS2_VOLUME) && h.depth != 0)
    image->type = 2;
  if (!pixelFormat(h, &image->format, &image->components))
    return 0;
  if (h.width == 0 || h.height == 0) {
    fprintf(stderr, "dds: %s has no pixels (%ux%u)\n", path, h.width, h.height);
    return 0;
  }
  // Flat textures may store a depth of 0, which counts as one slice.
  uint32_t depth = h.depth ? h.depth : 1;
  // Mip surfaces beyond a full chain of the largest texture are not read.
  uint32_t mips = h.mipMapCount ? h.mipMapCount - 1 : 0;
  // The stored count includes the base, so 5 means four mip surfaces, and the loop below runs
  // levels 0 to 4.
  if (mips > DDS_MAX_MIP_SURFACES)
    mips = DDS_MAX_MIP_SURFACES;
  int block = blockBytes(image->format);
  int faces = image->type == 3 ? 6 : 1;
  size_t at = DDS_FILE_HEADER_SIZE;
  image->textures.resize(size_t(faces));
  for (int f = 0; f < faces; f++) {
    DDSTEXTURE& tex = image->textures[size_t(f)];
    uint32_t w = h.width, ht = h.height, d = depth;
    for (uint32_t level = 0; level <= mips; level++) {
      // For example, a 64 x 64 DXT1 surface is 16 x 16 blocks of 8 bytes, 2048 bytes in all.
      size_t need = ddsSurfaceSize(w, ht, d, block, image->components);
      // Compared with the bytes left instead of adding need to at, which could overflow. Each
      // accepted surface moves at by no more than what was left, so the subtraction does not wrap.
      if (need == 0 || need > size - at) {
        fprintf(stderr, "dds: %s is truncated (face %d, level %u needs %zu bytes, %zu left)\n",
                path, f, level, need, size - at);
        *image = DDSIMAGE();
        return 0;
      }
      DDSSURFACE s;
      s.width = w;
      s.height = ht;
      s.depth = d;
      s.pixels.assign(bytes + at, bytes + at + need);
      at += need;
      if (flip)
        flipSurface(s, image->format, image->components);
      if (level == 0)
        tex.base = std::move(s);
      else
        tex.mips.push_back(std::move(s));
      w = ddsHalf(w);
      ht = ddsHalf(ht);
      d = ddsHalf(d);
    }
  }
  // Turning a cube map upside down also exchanges its top and bottom, so +Y (index 2) and -Y
  // (index 3) trade places.
  if (flip && image->type == 3)
    std::swap(image->textures[2], image->textures[3]);
  // Set last, so that an image from any earlier return is turned down by ddsUploadImage.
  image->valid = true;
  return 1;
}

int ddsReadImage(DDSIMAGE* image, const char* path, int flip)
{
  *image = DDSIMAGE();
  std::vector<uint8_t> bytes;
  if (!oglReadWholeFile(path, &bytes))
    return 0;
  return ddsReadImageBytes(image, bytes.data(), bytes.size(), flip, path);
}

// Asks the name cache first, then creates, binds and fills a texture. On the non-cube path the
// target is left enabled on return; loadAndUpload and ddsUploadDeferred disable it afterwards.
unsigned ddsUploadImage(DDSIMAGE* image, int allowCompressed, const char* path)
{
  // Empties errors left by earlier GL calls; otherwise the checks below would blame this texture
  // for them.
  while (glGetError() != GL_NO_ERROR) {
  }
  if (path) {
    unsigned cached = gNameCache[path];
    if (cached)
      return cached;
  }
  if (!image || !image->valid || image->textures.empty())
    return 0;
  unsigned target = image->target ? image->target : GL_TEXTURE_2D;
  GLuint name = 0;
  glGenTextures(1, &name);
  glEnable(target);
  glBindTexture(target, name);
  oglForgetActiveUnit(true);
  if (glGetError() != GL_NO_ERROR) {
    glDeleteTextures(1, &name);
    return 0;
  }
  bool compressed = image->compressed() && allowCompressed;
  if (image->compressed() && allowCompressed && !glCompressedTexImage2D)
    return name;  // nothing can be uploaded
  if (image->type == 3 && target == GL_TEXTURE_CUBE_MAP) {
    OglUnpackAlignment rows(1);
    for (int f = 0; f < 6 && f < int(image->textures.size()); f++)
      if (!uploadFace(*image, image->textures[size_t(f)], GL_TEXTURE_CUBE_MAP_POSITIVE_X + unsigned(f),
                      compressed))
        break;
    glDisable(target);
    return name;
  }
  const DDSTEXTURE& tex = image->textures[0];
  // GL's default minifying filter needs mipmaps, and a texture without them would be incomplete,
  // so a lone base level gets plain linear filtering.
  glTexParameteri(target, GL_TEXTURE_MIN_FILTER, tex.mips.size() < 1 ? GL_LINEAR : GL_LINEAR_MIPMAP_LINEAR);
  glTexParameteri(target, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  // Rows are stored without padding. GL's default alignment of 4 would read a 3-pixel, 24-bit row
  // as 12 bytes instead of 9.
  OglUnpackAlignment rows(1);
  if (!uploadFace(*image, tex, target, compressed)) {
    // A partly filled texture is deleted and not cached, so a later request for the path tries
    // again.
    glDeleteTextures(1, &name);
    return 0;
  }
  if (path)
    gNameCache[path] = name;
  return name;
}

void ddsCacheForget(const char* path)
{
  if (path)
    gNameCache.erase(path);
}

// Deletes no GL textures. The maps must be emptied with a new context because it can hand out the
// same names again for other textures.
void ddsResetCaches()
{
  gNameCache.clear();
  gHandles.clear();
  gPending.clear();
}

void ddsInit() {}

// The cache key is the path alone, so a hit returns the texture as it was first loaded, whatever
// flip and target say now. The name gets no gHandles entry.
unsigned ddsCacheGetTexture(const char* path, int allowCompressed, int unused, unsigned target,
                            int flip)
{
  if (!path)
    return 0;
  DDSIMAGE image;
  return loadAndUpload(&image, path, target, allowCompressed != 0, flip, true);
}

// A cached path that already has a handle gains a reference to it. Otherwise the file is read,
// uploaded unless deferred, and described in a new TEXTURE record, with the image kept in
// gPending.
int ddsLoadTexture(const char* path, unsigned target, int flags)
{
  if (!path)
    return -1;
  bool keep = (flags & DDS_LOAD_KEEPPIXELS) != 0;
  bool defer = (flags & DDS_LOAD_DEFER) != 0;
  int flip = (flags & DDS_LOAD_FLIP) ? 1 : 0;
  DDSIMAGE image;
  unsigned name = 0;
  // Reads, and unless deferred uploads, the file; true on success. It runs a second time without
  // the cache when the cached name has no handle to share.
  auto load = [&](bool useCache) {
    image = DDSIMAGE();
    if (!defer)
      return (name = loadAndUpload(&image, path, target, !keep, flip, useCache)) != 0;
    if (useCache) {
      auto it = gNameCache.find(path);
      if (it != gNameCache.end() && it->second) {
        image.cached = true;
        name = it->second;
        return true;
      }
    }
    return ddsReadImage(&image, path, flip) != 0;
  };
  if (!load(true))
    return -1;
  if (image.cached) {
    // The cached name may come from ddsCacheGetTexture, which registers no handle.
    auto it = gHandles.find(name);
    if (it != gHandles.end() && piAddRefTexture(it->second))
      return it->second;
    // Cached by a caller that took only the GL name: read the file afresh for a slot of its own.
    if (!load(false))
      return -1;
  }
  if (!image.valid || image.textures.empty())
    return -1;
  int handle = piAllocTexture();
  TEXTURE* t = piGetTextureRecord(handle);
  if (!t)
    return -1;
  const DDSTEXTURE& tex = image.textures[0];
  // Counts the base as a level, so 6 mips give 7. Levels beyond the record's arrays are not
  // described in it.
  int levels = int(tex.mips.size()) + 1;
  if (levels > PI_TEXTURE_LEVELS)
    levels = PI_TEXTURE_LEVELS;
  t->levelCount = levels;
  t->glName = name;
  t->kind = PI_TEXKIND_DDS;
  t->glTarget = int(target);
  t->keepPixels = keep ? 1 : 0;
  snprintf(t->name, sizeof t->name, "%s", path);
  // The extension is dropped here and put back by ddsUploadDeferred and ddsReleaseTexture to
  // rebuild the cache key.
  if (char* ext = strstr(t->name, ".dds"))
    *ext = '\0';
  // Stays 0 for a deferred load until ddsUploadDeferred marks the levels.
  int uploaded = (!defer && name && glIsTexture(name)) ? 1 : 0;
  t->alphaKind = image.components == 4 ? 1 : 0;
  // Textures with alpha keep a pixel copy even when the caller did not ask for one.
  bool copy = keep || t->alphaKind;
  for (int level = 0; level < levels; level++) {
    const DDSSURFACE& s = level == 0 ? tex.base : tex.mips[size_t(level) - 1];
    t->uploaded[level] = uploaded;
    t->width[level] = t->paddedWidth[level] = int(s.width);
    t->height[level] = t->paddedHeight[level] = int(s.height);
    t->bytesPerPixel[level] = image.components;
    t->internalFormat[level] = int(image.format);
    t->byteSize[level] = int(s.pixels.size());
    t->uScale[level] = t->vScale[level] = 1.0f;
    if (copy && !s.pixels.empty()) {
      t->pixels[level] = static_cast<unsigned char*>(malloc(s.pixels.size()));
      if (t->pixels[level])
        memcpy(t->pixels[level], s.pixels.data(), s.pixels.size());
    }
  }
  t->lastUse = oglNow();
  // Lets a later load of the same path find this handle through the cached GL name.
  if (uploaded)
    gHandles[name] = handle;
  image.target = target;
  // The move must come after the level loop, because tex refers into image.
  gPending[handle] = std::move(image);
  return handle;
}

int ddsLoadTexture2D(const char* path, uint32_t colour, int flags)
{
  return ddsLoadTexture(path, GL_TEXTURE_2D, flags);
}

// Works once per handle: without a pending image it returns false and changes nothing.
bool ddsUploadDeferred(int handle)
{
  auto it = gPending.find(handle);
  if (it == gPending.end())
    return false;
  TEXTURE* t = piGetTextureRecord(handle);
  if (!t) {
    gPending.erase(it);
    return false;
  }
  std::string path = std::string(t->name) + ".dds";
  unsigned name = ddsUploadImage(&it->second, t->keepPixels ? 0 : 1, path.c_str());
  // Reads the target from the pending image, so it must come before the erase below.
  glDisable(it->second.target ? it->second.target : GL_TEXTURE_2D);
  oglForgetActiveUnit(true);
  // Dropped whether or not the upload worked, so a failed one is not tried again.
  gPending.erase(it);
  if (!name || !glIsTexture(name))
    return false;
  t->glName = name;
  for (int level = 0; level < t->levelCount; level++)
    t->uploaded[level] = 1;
  gHandles[name] = handle;
  return true;
}

void ddsReleaseTexture(TEXTURE* texture)
{
  if (!texture)
    return;
  // A texture freed before its first upload takes its pending image with it, so the slot's next
  // owner cannot receive it.
  gPending.erase(texture->identity - 1);
  auto it = gHandles.find(texture->glName);
  // A texture with no handle registered here keeps its GL name; only its pending image is dropped.
  if (texture->glName == 0 || it == gHandles.end())
    return;
  // Uses the iterator before the next line invalidates it.
  gPending.erase(it->second);
  gHandles.erase(it);
  // Rebuilds the cache key, "sky" becoming "sky.dds". Removing it keeps the path from answering
  // with the name deleted below.
  std::string path = texture->name;
  if (path.find(".dds") == std::string::npos)
    path += ".dds";
  gNameCache.erase(path);
  GLuint name = texture->glName;
  glDeleteTextures(1, &name);
  // A second release of the same record then stops at the test above instead of deleting a name GL
  // may have reused.
  texture->glName = 0;
}
