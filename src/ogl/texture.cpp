// The texture table: 4608 reference-counted slots with up to 12 mip levels each, their
// allocation and release through a free list, mip-chain creation, upload, binding to texture
// stages, locking of the CPU pixel copies and alpha sampling.
#include <GL/glew.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <new>
#include <strings.h>

#include "app/core/cfg.h"
#include "base/poison.h"
#include "app/core/display.h"
#include "app/core/frameclock.h"
#include "app/core/sys.h"
#include "ogl/oglstate.h"
#include "ogl/pending.h"

namespace {

// True for freed slots as well. It only proves that the table exists and the index lies inside it;
// piIsTextureValid tells whether the slot is in use.
bool inRange(int h) { return oglState.textures && h >= 0 && h < PI_TEXTURE_SLOTS; }

// The four S3TC formats have consecutive GL values, so one range test covers them.
bool isS3TC(int format) { return format >= 0x83F0 && format <= 0x83F3; }

void freeLevelPixels(TEXTURE& t, int level)
{
  free(t.pixels[level]);
  t.pixels[level] = nullptr;
}

// Frees one level; level 0 also gives up the GL texture.
void freeLevel(TEXTURE& t, int level)
{
  if (level < 0 || level >= PI_TEXTURE_LEVELS)
    return;
  if (level == 0 && t.kind == PI_TEXKIND_DDS && !t.cacheOwned) {
    // Also a deferred texture that has no GL name yet: its pending image goes with it.
    ddsReleaseTexture(&t);
    t.glName = 0;
  } else if (level == 0 && t.glName != 0) {
    // A raw texture owns its GL name and deletes it here. A cache-owned one belongs to its
    // Texture2D, so texcacheForget drops that object, whose destructor gives the GL texture back
    // to the texture object manager for reuse.
    if (t.kind != PI_TEXKIND_DDS) {
      GLuint name = t.glName;
      glDeleteTextures(1, &name);
    } else {
      texcacheForget(&t);
      t.cacheOwned = 0;
    }
    t.glName = 0;
  }
  freeLevelPixels(t, level);
  t.uploaded[level] = 0;
  t.lastUse = oglNow();
}

// Sends one level's pixel copy to the bound GL texture.
void texImage(const TEXTURE& t, int level)
{
  // Rows are stored without padding bytes, so the caller must have set the unpack alignment to 1.
  // A 3-byte image 2 pixels wide has 6-byte rows; with alignment 4, GL would step 8 bytes per row.
  GLenum format = t.bytesPerPixel[level] == 3 ? GL_RGB : GL_RGBA;
  glTexImage2D(GL_TEXTURE_2D, level, t.internalFormat[level], t.paddedWidth[level],
               t.paddedHeight[level], 0, format, GL_UNSIGNED_BYTE, t.pixels[level]);
}

// The smallest power of two from `start`, doubled while below `want` and below `limit`.
int padded(int start, int want, int limit)
{
  // A start below 1 counts as 1. With start 1 and limit 256, a wanted 100 gives 128 and a wanted
  // 300 stops at 256.
  int n = start < 1 ? 1 : start;
  while (n < want && n < limit)
    n *= 2;
  return n;
}

}  // namespace

int oglNow() { return gameloopTime; }

// Acts on the texture bound to the active unit, so bind first. The pixel store settings are global
// GL state and stay changed afterwards; piUploadTexture wraps the call in OglUnpackAlignment to
// get the old alignment back.
void oglPrepareBoundTexture(unsigned target, int minFilter, int unpackAlignment)
{
  glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
  glTexParameteri(target, GL_TEXTURE_WRAP_S, GL_REPEAT);
  glTexParameteri(target, GL_TEXTURE_WRAP_T, GL_REPEAT);
  glTexParameteri(target, GL_TEXTURE_WRAP_R, GL_REPEAT);
  glTexParameteri(target, GL_TEXTURE_MIN_FILTER, minFilter);
  glTexParameteri(target, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  glPixelStorei(GL_UNPACK_ALIGNMENT, unpackAlignment);
  glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
  glPixelStorei(GL_UNPACK_SKIP_ROWS, 0);
  glPixelStorei(GL_UNPACK_SKIP_PIXELS, 0);
}

// Call this after binding a texture without going through oglSetTexture. Otherwise the remembered
// handle would still match and oglSetTexture would skip a bind that is needed.
void oglForgetActiveUnit(bool disabled)
{
  OGLSTATE& s = oglState;
  if (s.activeUnit < 0 || s.activeUnit >= PI_TEXTURE_STAGES)
    return;
  s.boundTexture[s.activeUnit] = -1;
  if (disabled)
    s.texture2DOn[s.activeUnit] = false;
}

// Changes the alignment for the lifetime of the object; the destructor puts the saved values back
// on each way out of the scope. With `pack` 0 the pack alignment is neither read nor changed.
OglUnpackAlignment::OglUnpackAlignment(int unpack, int pack)
{
  // 4 is the GL default and remains in place if the query writes nothing.
  GLint v = 4;
  glGetIntegerv(GL_UNPACK_ALIGNMENT, &v);
  unpack_ = v;
  glPixelStorei(GL_UNPACK_ALIGNMENT, unpack);
  if (pack) {
    glGetIntegerv(GL_PACK_ALIGNMENT, &v);
    pack_ = v;
    glPixelStorei(GL_PACK_ALIGNMENT, pack);
  }
}

OglUnpackAlignment::~OglUnpackAlignment()
{
  glPixelStorei(GL_UNPACK_ALIGNMENT, unpack_);
  if (pack_)
    glPixelStorei(GL_PACK_ALIGNMENT, pack_);
}

bool oglTexturesInit()
{
  OGLSTATE& s = oglState;
  if (s.textures) {
    // Released slots are poisoned by piReleaseTexture, and the loop below reads the pixel pointers
    // of all slots, so the poison has to go first.
    baseUnpoisonRecords(s.textures, PI_TEXTURE_SLOTS);
    for (int i = 0; i < PI_TEXTURE_SLOTS; i++)
      for (int l = 0; l < PI_TEXTURE_LEVELS; l++)
        free(s.textures[i].pixels[l]);
    free(s.textures);
    s.textures = nullptr;
  }
  // The list holds pointers into the old table, so it must be emptied before the new records are
  // added.
  s.freeTextures.clear();
  // The zeroed memory matters: refCount 0 and levelCount 0 mark a slot as free for piFindTexture
  // and piIsTextureValid.
  s.textures = static_cast<TEXTURE*>(calloc(PI_TEXTURE_SLOTS, sizeof(TEXTURE)));
  if (!s.textures)
    return false;
  for (int i = 0; i < PI_TEXTURE_SLOTS; i++) {
    // The slot's permanent number, handle plus one. piAllocTexture carries it over when it wipes
    // the record, and texcacheForget gets the handle back from it.
    s.textures[i].identity = i + 1;
    s.freeTextures.push_back(&s.textures[i]);
  }
  return true;
}

// A level can be valid without a CPU copy, because its image may live only in GL. That does not
// hold for textures that promise to keep their pixels, nor for raw textures with alpha, whose copy
// is needed for alpha sampling. A slot fresh from piAllocTexture has levelCount 0 and is not valid
// yet.
bool piIsTextureValid(int handle, int level)
{
  if (!inRange(handle) || level < 0)
    return false;
  const TEXTURE& t = oglState.textures[handle];
  if (t.levelCount <= 0 || level >= t.levelCount)
    return false;
  if (t.pixels[level])
    return true;
  if (t.kind == PI_TEXKIND_DDS)
    return !t.keepPixels;
  return !t.keepPixels && !t.alphaKind;
}

int piAllocTexture()
{
  OGLSTATE& s = oglState;
  sysMutexLock(s.textureMutex);
  if (s.freeTextures.empty()) {
    sysMutexUnlock(s.textureMutex);
    sysExitProgram("src/ogl/ogl", 5904, "Textures exhausted!");
  }
  // Slots are taken from the front and returned at the back, so a released handle is reused as
  // late as possible.
  TEXTURE* t = s.freeTextures.front();
  s.freeTextures.pop_front();
  // Must precede the memset, which writes the whole record, including the fields poisoned at
  // release.
  baseUnpoisonRecord(t);
  int identity = t->identity;
  memset(t, 0, sizeof *t);
  t->identity = identity;
  // Handle 0 is a real slot, so "none" has to be written as -1 after the wipe.
  t->normalMap = -1;
  t->companion = -1;
  t->glTarget = GL_TEXTURE_2D;
  t->refCount = 1;
  sysMutexUnlock(s.textureMutex);
  return identity - 1;
}

// A negative `handle` takes a new slot; any other must already be valid, and its levels from
// `level` on are replaced. Only the CPU copies are made here. The pixels go to GL later, through
// piUploadTexture.
int piCreateRawTexture(int handle, int level, int width, int height, int bitsPerPixel, int alphaKind,
                       int flags)
{
  if (width > oglCaps.maxTextureWidth || height > oglCaps.maxTextureHeight || width < 1 ||
      height < 1 || level < 0 || level >= PI_TEXTURE_LEVELS)
    return -1;
  int h = handle;
  if (h < 0)
    h = piAllocTexture();
  else if (!piIsTextureValid(h, 0))
    return -1;
  TEXTURE& t = oglState.textures[h];
  int w = width, hgt = height;
  // The image sits in the corner of a larger allocation. With a minimum of 1, 100 x 50 is padded
  // to 128 x 64, and uScale and vScale both become 0.78125, the part of the texture that holds the
  // image.
  int W = padded(oglCaps.minTextureWidth, w, oglCaps.maxTextureWidth);
  int T = padded(oglCaps.minTextureHeight, hgt, oglCaps.maxTextureHeight);
  // bpp describes the uncompressed CPU copy, format what GL is asked to store. Textures that keep
  // their pixels stay uncompressed in GL; the others take the first S3TC format the driver offers,
  // with DXT1 tried for alpha only when alphaKind is 1.
  int bpp, format;
  if (alphaKind != 0) {
    bpp = 4;
    if (flags & PI_TEX_KEEPPIXELS) format = GL_RGBA;
    else if (alphaKind == 1 && oglCaps.dxt1Alpha) format = GL_COMPRESSED_RGBA_S3TC_DXT1_EXT;
    else if (oglCaps.dxt3) format = GL_COMPRESSED_RGBA_S3TC_DXT3_EXT;
    else if (oglCaps.dxt5) format = GL_COMPRESSED_RGBA_S3TC_DXT5_EXT;
    else format = GL_RGBA;
  } else {
    bpp = 3;
    if (flags & PI_TEX_KEEPPIXELS) format = GL_RGB;
    else if (oglCaps.dxt1) format = GL_COMPRESSED_RGB_S3TC_DXT1_EXT;
    else if (oglCaps.dxt3) format = GL_COMPRESSED_RGBA_S3TC_DXT3_EXT;
    else if (oglCaps.dxt5) format = GL_COMPRESSED_RGBA_S3TC_DXT5_EXT;
    else format = GL_RGB;
  }
  t.bytesPerPixel[level] = bpp;
  t.internalFormat[level] = format;
  // Stops before any pixels or sizes are touched, so only the two format fields of this level
  // change.
  if (flags & PI_TEX_FORMAT_ONLY)
    return h;
  t.alphaKind = alphaKind;
  t.keepPixels = flags & PI_TEX_KEEPPIXELS;
  t.refCount = 1;
  t.lastUse = oglNow();
  int smallest = engConfig.minMipSize > 0 ? engConfig.minMipSize : 1;
  for (int l = level; l < PI_TEXTURE_LEVELS; l++) {
    // A slot holds 12 levels: a chain that would need more stops at the last one.
    t.bytesPerPixel[l] = t.bytesPerPixel[level];
    t.internalFormat[l] = t.internalFormat[level];
    freeLevelPixels(t, l);
    // Covers the padded size, and the zero fill leaves the area outside the image black.
    t.pixels[l] = static_cast<unsigned char*>(calloc(size_t(W) * size_t(T), size_t(t.bytesPerPixel[l])));
    if (!t.pixels[l]) {
      if (handle < 0)
        piReleaseTexture(h);
      return -1;
    }
    // The new copy has not been sent, so oglSetTexture must see the flag cleared to upload level
    // 0.
    t.uploaded[l] = 0;
    t.width[l] = w;
    t.height[l] = hgt;
    t.byteSize[l] = w * hgt * t.bytesPerPixel[level];
    t.paddedWidth[l] = W;
    t.paddedHeight[l] = T;
    // Worked out again for each level because halving rounds down: 100 x 50 in 128 x 64 reaches 25
    // x 12 in 32 x 16 two levels later, where vScale is 0.75 instead of 0.78125.
    t.uScale[l] = float(w) / float(W);
    t.vScale[l] = float(hgt) / float(T);
    if (t.levelCount < l + 1)
      t.levelCount = l + 1;
    // A side of 1 is not halved further, so the other can catch up. With smallest 1, an 8 x 2
    // image gives 8 x 2, 4 x 1, 2 x 1 and 1 x 1, then stops.
    if (w == smallest && hgt == w)
      break;
    if (w >= 2) w /= 2;
    if (hgt >= 2) hgt /= 2;
    if (W >= 2) W /= 2;
    if (T >= 2) T /= 2;
    if (!(flags & PI_TEX_MIPCHAIN))
      break;
  }
  return h;
}

// Sends the given level, then the levels from 1 up that still wait with a copy. Deferred DDS
// textures go to ddsUploadDeferred and give 0. A raw texture gives 1 when all went well or nothing
// was left to do, and -1 otherwise.
int piUploadTexture(int handle, int level)
{
  if (!piIsTextureValid(handle, level))
    return -1;
  TEXTURE& t = oglState.textures[handle];
  if (t.kind == PI_TEXKIND_DDS) {
    ddsUploadDeferred(handle);
    return 0;
  }
  if (!t.pixels[level])
    return -1;
  int result = 1;
  if (!t.uploaded[level]) {
    int bpp = t.bytesPerPixel[level];
    if (!t.keepPixels && bpp != 3 && bpp != 4) {
      // The copy already holds the driver's compressed image.
      t.uploaded[level] = 1;
      return 1;
    }
    if (t.glName == 0) {
      GLuint name = 0;
      glGenTextures(1, &name);
      t.glName = name;
    }
    glBindTexture(GL_TEXTURE_2D, t.glName);
    // The unit now holds this texture, whatever the stage cache remembered.
    oglForgetActiveUnit();
    OglUnpackAlignment rows(1);
    // Asked only after the bind, since a name from glGenTextures does not count as a texture until
    // it is first bound.
    bool isTexture = glIsTexture(t.glName) == GL_TRUE;
    oglPrepareBoundTexture(GL_TEXTURE_2D, t.levelCount > 1 ? GL_LINEAR_MIPMAP_LINEAR : GL_LINEAR, 1);
    texImage(t, level);
    if (oglCaps.textureCompression && !t.keepPixels && isS3TC(t.internalFormat[level]) &&
        glGetCompressedTexImage) {
      // Replaces the raw copy with the blocks the driver made, which take less memory and still
      // serve alpha sampling. A padded 64 x 64 image goes from 16384 bytes at 4 bytes per pixel to
      // 2048 as DXT1.
      GLint size = 0;
      glGetTexLevelParameteriv(GL_TEXTURE_2D, level, GL_TEXTURE_COMPRESSED_IMAGE_SIZE, &size);
      freeLevelPixels(t, level);
      if (size > 0) {
        t.pixels[level] = static_cast<unsigned char*>(malloc(size_t(size)));
        if (t.pixels[level])
          glGetCompressedTexImage(GL_TEXTURE_2D, level, t.pixels[level]);
      }
      t.byteSize[level] = size;
      // From here on the field holds a GL format value instead of 3 or 4. That is the mark of a
      // compressed copy, tested at the top of this function and in piGetTextureAlpha.
      t.bytesPerPixel[level] = t.internalFormat[level];
    }
    t.uploaded[level] = 1;
    result = isTexture ? 1 : -1;
    for (int j = 1; j < t.levelCount; j++) {
      if (t.uploaded[j]) {
        result = -1;
        continue;
      }
      if (!t.pixels[j])
        continue;
      texImage(t, j);
      if (!t.keepPixels)
        freeLevelPixels(t, j);
      t.uploaded[j] = 1;
    }
  }
  // Opaque textures need no copy once GL has the image, while those with alpha keep level 0 for
  // piGetTextureAlpha. piIsTextureValid relies on the same two fields.
  if (!t.keepPixels && !t.alphaKind)
    freeLevelPixels(t, 0);
  t.lastUse = oglNow();
  return result;
}

// An invalid handle is a normal request to turn texturing off for the stage and also returns 1.
// The result is 0 only for a stage out of range or a failed upload.
int oglSetTexture(int stage, int handle)
{
  OGLSTATE& s = oglState;
  if (stage < 0 || stage >= PI_TEXTURE_STAGES)
    return 0;
  // Skipping repeated binds is right only while boundTexture is correct, so code that binds in
  // another way must reset the entry, as oglForgetActiveUnit does.
  if (s.texturingLock || s.boundTexture[stage] == handle)
    return 1;
  oglActiveTexture(stage);
  if (!piIsTextureValid(handle, 0)) {
    if (s.texture2DOn[stage]) {
      glDisable(GL_TEXTURE_2D);
      s.texture2DOn[stage] = false;
    }
    s.boundTexture[stage] = -1;
    return 1;
  }
  if (!s.texture2DOn[stage]) {
    glEnable(GL_TEXTURE_2D);
    s.texture2DOn[stage] = true;
  }
  TEXTURE& t = s.textures[handle];
  if (!t.uploaded[0]) {
    glDisable(GL_TEXTURE_2D);
    if (piUploadTexture(handle, 0) == -1) {
      s.texture2DOn[stage] = false;
      return 0;
    }
    glEnable(GL_TEXTURE_2D);
  }
  glBindTexture(GL_TEXTURE_2D, t.glName);
  // Stored after the upload, because piUploadTexture resets the entry of the active unit to -1.
  s.boundTexture[stage] = handle;
  t.lastUse = oglNow();
  return 1;
}

int piSetTexture(int handle, int stage) { return oglSetTexture(stage, handle); }

// Writes GL and the cached flags without asking the cache first, so both agree afterwards even if
// they had drifted apart. A `first` above 6 counts as 6, and unit 0 is left active.
void oglDisableTextureStages(int first)
{
  OGLSTATE& s = oglState;
  if (first < 0) first = 0;
  if (first > 6) first = 6;
  for (int i = first; i < PI_TEXTURE_STAGES; i++) {
    oglActiveTexture(i);
    glDisable(GL_TEXTURE_2D);
    s.texture2DOn[i] = false;
    s.boundTexture[i] = -1;
  }
  oglActiveTexture(0);
}

void piReleaseTexture(int handle)
{
  if (!piIsTextureValid(handle, 0))
    return;
  TEXTURE& t = oglState.textures[handle];
  // Other holders remain, so just this reference goes; the pixels and GL texture stay until the
  // last release.
  if (t.refCount >= 2) {
    t.refCount--;
    return;
  }
  // Runs downwards so that level 0, which also gives up the GL texture, goes last.
  for (int l = t.levelCount - 1; l >= 0; l--)
    freeLevel(t, l);
  // With no levels the handle is invalid, so releasing it again returns at the first check and
  // cannot put the slot on the free list twice.
  t.levelCount = 0;
  t.refCount = 0;
  // A texture still bound to a stage must not be taken for the slot's next occupant.
  for (int& bound : oglState.boundTexture)
    if (bound == handle)
      bound = -1;
  oglState.freeTextures.push_back(&t);
  // A freed slot's handle is still asked whether it is valid (and whether it has alpha).
  basePoisonRecord(&t, &TEXTURE::identity, &TEXTURE::refCount, &TEXTURE::levelCount, &TEXTURE::alphaKind);
}

int piAddRefTexture(int handle)
{
  if (!piIsTextureValid(handle, 0))
    return 0;
  oglState.textures[handle].refCount++;
  return 1;
}

int piFindTexture(const char* name)
{
  if (!oglState.textures || !name)
    return -1;
  for (int i = 0; i < PI_TEXTURE_SLOTS; i++) {
    const TEXTURE& t = oglState.textures[i];
    // refCount comes first: a freed record still contains its old name, which must not be found,
    // and refCount is one of the few fields left readable after poisoning.
    if (t.refCount != 0 && t.name[0] == name[0] && strcasecmp(t.name, name) == 0)
      return i;
  }
  return -1;
}

int piSetTextureName(int handle, const char* name)
{
  if (!piIsTextureValid(handle, 0) || !name)
    return 0;
  TEXTURE& t = oglState.textures[handle];
  strncpy(t.name, name, sizeof t.name - 1);
  // strncpy writes no terminator when the name fills the space, so long names are cut and closed
  // here.
  t.name[sizeof t.name - 1] = '\0';
  return 1;
}

bool piTextureHasAlpha(int handle)
{
  return inRange(handle) && oglState.textures[handle].alphaKind != 0;
}

TEXTURE* piGetTexture(int handle)
{
  return piIsTextureValid(handle, 0) ? &oglState.textures[handle] : nullptr;
}

// Unlike piGetTexture, this also returns a slot that has no levels yet. texcacheLoad needs that to
// fill in a slot straight from piAllocTexture.
TEXTURE* piGetTextureRecord(int handle)
{
  return inRange(handle) ? &oglState.textures[handle] : nullptr;
}

int piGetTextureLevelCount(int handle)
{
  return piIsTextureValid(handle, 0) ? oglState.textures[handle].levelCount : -1;
}

// Multiplying coordinates in 0..1 by these factors keeps them on the image and off the padding.
int piGetTextureUVScale(int handle, int level, float* u, float* v)
{
  if (!piIsTextureValid(handle, level))
    return 0;
  const TEXTURE& t = oglState.textures[handle];
  if (u) *u = t.uScale[level];
  if (v) *v = t.vScale[level];
  return 1;
}

void piSetMinTextureSize(int n)
{
  oglCaps.minTextureWidth = n;
  oglCaps.minTextureHeight = n;
}

// Hands out a pointer to the slot's own copy, not a duplicate. It is good only until that copy is
// freed, which an upload, a new piCreateRawTexture on the slot or the last release can do. A level
// whose image lives only in GL gives 0.
int piLockTextureMemorySurface(int handle, int level, piSURFACEDESC* out)
{
  if (!out || !piIsTextureValid(handle, level))
    return 0;
  TEXTURE& t = oglState.textures[handle];
  if (!t.pixels[level])
    return 0;
  int bpp = t.bytesPerPixel[level];
  out->height = t.paddedHeight[level];
  out->width = t.paddedWidth[level];
  // The step between rows follows the padded width: an image 100 pixels wide in a padded 128 has
  // 512-byte rows at 4 bytes per pixel.
  out->pitch = t.paddedWidth[level] * bpp;
  out->pixels = t.pixels[level];
  out->bitsPerPixel = 8 * bpp;
  out->redMask = 0x00FF0000;
  out->greenMask = 0x0000FF00;
  out->blueMask = 0x000000FF;
  out->alphaMask = bpp == 4 ? 0xFF000000 : 0;
  return 1;
}

int oglTextureInvalidate(int handle, int level)
{
  if (!piIsTextureValid(handle, level))
    return 0;
  TEXTURE& t = oglState.textures[handle];
  t.uploaded[level] = 0;
  t.lastUse = oglNow();
  return 1;
}

int piUnlockTextureMemorySurface(int handle, int level) { return oglTextureInvalidate(handle, level) ? 1 : 0; }
int piInvalidateTextureLevel(int handle, int level) { return oglTextureInvalidate(handle, level); }

int piFreeTextureLevel(int handle, int level)
{
  if (!piIsTextureValid(handle, level))
    return 0;
  freeLevel(oglState.textures[handle], level);
  return 1;
}

// Reaches levels that piIsTextureValid refuses, such as one whose copy is already gone. freeLevel
// ignores a level out of range, and the result is 1 even then.
int piFreeTextureLevelUnchecked(int handle, int level)
{
  if (!inRange(handle))
    return 0;
  freeLevel(oglState.textures[handle], level);
  return 1;
}

void piTouchTexture(int handle)
{
  if (inRange(handle))
    oglState.textures[handle].lastUse = oglNow();
}

int piCopyTexture(int handle, int level)
{
  if (!piIsTextureValid(handle, level))
    return -1;
  const TEXTURE& src = oglState.textures[handle];
  if (!src.pixels[level])
    return -1;
  int format = src.internalFormat[level];
  // The alphaKind to create the copy with: 0 makes 3 bytes per pixel, 1 asks for DXT1 with alpha,
  // and other values make 4 bytes per pixel with DXT3 preferred.
  int alpha;
  if (src.bytesPerPixel[level] == 4) {
    if (format == GL_COMPRESSED_RGBA_S3TC_DXT1_EXT) alpha = 1;
    else if (format == GL_COMPRESSED_RGBA_S3TC_DXT3_EXT || format == GL_RGBA) alpha = 8;
    else alpha = format & ~0xFF;
  } else {
    alpha = (format == GL_COMPRESSED_RGB_S3TC_DXT1_EXT || format == GL_RGB) ? 0 : format;
  }
  int copy = piCreateRawTexture(-1, level, src.width[level], src.height[level], 0, alpha, 0);
  if (copy < 0)
    return -1;
  // The table holds a pointer the creation above may not move; take the record again.
  const TEXTURE& from = oglState.textures[handle];
  TEXTURE& to = oglState.textures[copy];
  size_t have = size_t(to.paddedWidth[level]) * size_t(to.paddedHeight[level]) *
                size_t(to.bytesPerPixel[level]);
  size_t n = size_t(from.byteSize[level] > 0 ? from.byteSize[level] : 0);
  if (to.pixels[level])
    memcpy(to.pixels[level], from.pixels[level], n < have ? n : have);
  return copy;
}

int piGetTextureMemory(int* total, int* freeMemory)
{
  if (total) *total = 0;
  if (freeMemory) *freeMemory = 0;
  return 1;
}

namespace {

// Reduces a coordinate to its fractional part; false when it is not a number.
bool wrap(float& c)
{
  // -0.25 becomes 0.75. A tiny negative value can round to exactly 1, so 1 is accepted here and
  // clampIndex deals with it. NaN and infinity end as NaN and fail both comparisons.
  c = c - floorf(c);
  return c >= 0.0f && c <= 1.0f;
}

int clampIndex(int v, int size) { return v < 0 ? 0 : (v >= size ? size - 1 : v); }

int dxt1Alpha(const unsigned char* block, int x, int y)
{
  unsigned c0 = block[0] | block[1] << 8, c1 = block[2] | block[3] << 8;
  unsigned palette[4];
  palette[0] = c0;
  palette[1] = c1;
  if (c1 < c0) {
    palette[2] = (2 * c0 + c1 + 1) / 3;
    palette[3] = (c0 + 2 * c1 + 1) / 3;
  } else {
    palette[2] = (c0 + c1) / 2;
    palette[3] = 0;
  }
  // Each row of the block has one byte of four 2-bit indices. Texel x 5, y 2 reads byte 6 and
  // shifts by 2.
  int index = (block[4 + (y & 3)] >> (2 * (x & 3))) & 3;
  return (palette[index] & 0x8000) ? 255 : 0;
}

int dxt3Alpha(const unsigned char* block, int x, int y)
{
  // The alpha half of the block has two bytes per row and 4 bits per texel. Texel x 2, y 1 uses
  // bytes 2 and 3 and shifts by 8.
  unsigned row = block[2 * (y & 3)] | block[2 * (y & 3) + 1] << 8;
  unsigned a = (row >> (4 * (x & 3))) & 0xF;
  // Spreads 4 bits over 0..255 with both ends exact: 0 stays 0, 1 gives 31 and 15 gives 255.
  return a == 0 ? 0 : int(16 * a + 15);
}

int dxt5Alpha(const unsigned char* block, int x, int y)
{
  int a0 = block[0], a1 = block[1];
  uint64_t bits = 0;
  for (int i = 0; i < 6; i++)
    bits |= uint64_t(block[2 + i]) << (8 * i);
  // The 16 indices are 3 bits each in one 48-bit number, row by row. Texel x 1, y 2 is number 9
  // and starts at bit 27.
  int index = int((bits >> (3 * (4 * (y & 3) + (x & 3)))) & 7);
  int v[8] = {a0, a1, 0, 0, 0, 0, 0, 0};
  // The order of the end values selects the table. 255 and 0 give six steps between them, starting
  // with 219. 0 and 255 give four steps, starting with 51, plus fixed entries 0 and 255. The added
  // 3 and 2 round to nearest.
  if (a0 > a1) {
    for (int i = 1; i <= 6; i++)
      v[i + 1] = ((7 - i) * a0 + i * a1 + 3) / 7;
  } else {
    for (int i = 1; i <= 4; i++)
      v[i + 1] = ((5 - i) * a0 + i * a1 + 2) / 5;
    v[6] = 0;
    v[7] = 255;
  }
  return v[index];
}

}  // namespace

int piGetTextureAlpha(int* out, int handle, int level, float u, float v)
{
  if (!out || !piIsTextureValid(handle, level))
    return 0;
  if (!wrap(u) || !wrap(v))
    return 0;
  const TEXTURE& t = oglState.textures[handle];
  if (!t.alphaKind) {
    *out = 255;
    return 1;
  }
  // The unpadded size is used, so u and v in 0..1 span the image itself. With width 100, u 0.5
  // gives column 50, and u 1 would give 100 and is clamped to 99.
  int w = t.width[level], h = t.height[level];
  int x = clampIndex(int(u * float(w)), w);
  int y = clampIndex(int(v * float(h)), h);
  piSURFACEDESC surface;
  if (!piLockTextureMemorySurface(handle, level, &surface))
    return 0;
  const unsigned char* p = static_cast<const unsigned char*>(surface.pixels);
  int format = t.internalFormat[level];
  size_t size = size_t(t.byteSize[level] > 0 ? t.byteSize[level] : 0);
  bool compressed = t.bytesPerPixel[level] != 3 && t.bytesPerPixel[level] != 4;
  if (compressed && isS3TC(format)) {
    // Both DXT1 formats use the 8-byte block rule; blocks cover the padded GL image.
    bool dxt1 = format == GL_COMPRESSED_RGB_S3TC_DXT1_EXT || format == GL_COMPRESSED_RGBA_S3TC_DXT1_EXT;
    int blockBytes = dxt1 ? 8 : 16;
    // Blocks are counted along the padded width, rounded up to whole blocks. At width 128 a row
    // has 32, so x 50, y 10 lies in block 12 + 2 * 32 = 76, at byte 608 for DXT1 or 1216 for the
    // 16-byte formats.
    size_t block = size_t(x / 4) + size_t(y / 4) * size_t((t.paddedWidth[level] + 3) / 4);
    if ((block + 1) * size_t(blockBytes) > size)
      return 0;
    const unsigned char* b = p + block * size_t(blockBytes);
    if (dxt1) *out = dxt1Alpha(b, x, y);
    else if (format == GL_COMPRESSED_RGBA_S3TC_DXT3_EXT) *out = dxt3Alpha(b, x, y);
    else *out = dxt5Alpha(b, x, y);
    return 1;
  }
  if (compressed)
    return 0;  // no sampling rule for this compressed image
  if (!surface.alphaMask) {
    *out = 255;
    return 1;
  }
  // The factor 4 fits because the alpha mask is set only for copies with 4 bytes per pixel.
  const unsigned char* px = p + size_t(y) * size_t(surface.pitch) + size_t(x) * 4;
  uint32_t word = uint32_t(px[0]) | uint32_t(px[1]) << 8 | uint32_t(px[2]) << 16 | uint32_t(px[3]) << 24;
  *out = int((word & surface.alphaMask) >> piMaskShift(surface.alphaMask));
  return 1;
}

// Success is 0 and failure -1 here, unlike piGetTextureAlpha. The channel read is alpha, and a
// copy without an alpha mask gives 0, not 255.
int piGetTexturePixelChannel(int* out, int handle, int level, float u, float v)
{
  if (!out || !piIsTextureValid(handle, level) || !wrap(u) || !wrap(v))
    return -1;
  const TEXTURE& t = oglState.textures[handle];
  if (t.bytesPerPixel[level] != 3 && t.bytesPerPixel[level] != 4)
    return -1;
  piSURFACEDESC surface;
  if (!piLockTextureMemorySurface(handle, level, &surface))
    return -1;
  int w = t.width[level], h = t.height[level];
  int x = clampIndex(int(u * float(w)), w);
  int y = clampIndex(int(v * float(h)), h);
  int bytes = surface.bitsPerPixel / 8;
  const unsigned char* px = static_cast<const unsigned char*>(surface.pixels) +
                            size_t(y) * size_t(surface.pitch) + size_t(x) * size_t(bytes);
  uint32_t word = 0;
  for (int i = 0; i < bytes; i++)
    word |= uint32_t(px[i]) << (8 * i);
  uint32_t mask = surface.alphaMask;
  if (!mask) {
    *out = 0;
    return 0;
  }
  uint32_t value = (word & mask) >> piMaskShift(mask);
  int bits = piMaskBits(mask);
  // Widen the channel to 8 bits.
  *out = bits >= 8 ? int(value >> (bits - 8)) : int(value << (8 - bits));
  return 0;
}

// __builtin_ctz is undefined for 0, so an empty mask gets shift 0. The mask 0x00FF0000 gives 16.
int piMaskShift(uint32_t mask) { return mask ? __builtin_ctz(mask) : 0; }

int piMaskBits(uint32_t mask) { return __builtin_popcount(mask); }

uint32_t piColorToSurfacePixel(const piSURFACEDESC* surface, piRGBA colour)
{
  if (!surface)
    return 0;
  const uint32_t masks[4] = {surface->redMask, surface->greenMask, surface->blueMask, surface->alphaMask};
  uint32_t out = 0;
  for (int i = 0; i < 4; i++) {
    if (!masks[i])
      continue;
    // The colour has red in its lowest byte, the same order as the mask array. For a 5-bit red
    // mask 0xF800, a red of 200 becomes 200 >> 3 = 25, then 25 << 11 = 0xC800.
    uint32_t c = (colour >> (8 * i)) & 0xFF;
    int bits = piMaskBits(masks[i]);
    uint32_t v = bits >= 8 ? c : c >> (8 - bits);
    out |= v << piMaskShift(masks[i]);
  }
  return out;
}

void piDrawTexture(int handle, int stretch)
{
  if (!piIsTextureValid(handle, 0))
    return;
  TEXTURE& t = oglState.textures[handle];
  // The level is sent again as a 3-component image, so it needs at least 3 bytes per pixel.
  if (!t.pixels[0] || (t.bytesPerPixel[0] != 3 && t.bytesPerPixel[0] != 4))
    return;
  float sw = float(macGetScreenWidth()), sh = float(macGetScreenHeight());
  glMatrixMode(GL_PROJECTION);
  glPushMatrix();
  glLoadIdentity();
  glOrtho(0, sw, 0, sh, -1, 1);
  glMatrixMode(GL_MODELVIEW);
  glPushMatrix();
  glLoadIdentity();
  oglActiveTexture(0);
  glEnable(GL_TEXTURE_2D);
  oglState.texture2DOn[0] = true;
  if (t.glName == 0) {
    GLuint name = 0;
    glGenTextures(1, &name);
    t.glName = name;
  }
  glBindTexture(GL_TEXTURE_2D, t.glName);
  // This bind bypasses oglSetTexture, so the stage must not appear to hold a known handle.
  oglState.boundTexture[0] = -1;
  oglPrepareBoundTexture(GL_TEXTURE_2D, GL_LINEAR, 4);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGB, t.paddedWidth[0], t.paddedHeight[0], 0, GL_RGB,
               GL_UNSIGNED_BYTE, t.pixels[0]);
  float x0 = 0, y0 = 0, x1 = sw, y1 = sh;
  if (!stretch) {
    float w = float(t.paddedWidth[0]), h = float(t.paddedHeight[0]);
    // The margins around the centred image. Moving all four edges out by the smaller one makes the
    // image touch the screen on that axis. On 800 x 600, a 256 x 128 texture has margins 272 and
    // 236 and is drawn from x 36 to 764 and y 0 to 600. An image larger than the screen has a
    // negative margin and shrinks by the same rule.
    float mx = (sw - w) / 2, my = (sh - h) / 2;
    float grow = mx < my ? mx : my;
    x0 = mx - grow;
    x1 = mx + w + grow;
    y0 = my - grow;
    y1 = my + h + grow;
  }
  float u = t.uScale[0], v = t.vScale[0];
  ogl::ResetClientState();
  glBegin(GL_QUADS);
  glTexCoord2f(0, 0);
  glVertex2f(x0, y0);
  glTexCoord2f(u, 0);
  glVertex2f(x1, y0);
  glTexCoord2f(u, v);
  glVertex2f(x1, y1);
  glTexCoord2f(0, v);
  glVertex2f(x0, y1);
  glEnd();
  // Projection is popped first so that GL ends in modelview mode, which the cached matrixMode then
  // records.
  glMatrixMode(GL_PROJECTION);
  glPopMatrix();
  glMatrixMode(GL_MODELVIEW);
  glPopMatrix();
  oglState.matrixMode = GL_MODELVIEW;
  // GL level 0 now holds the image sent for this drawing, so the flag is cleared to have the
  // regular upload replace it.
  t.uploaded[0] = 0;
  t.lastUse = oglNow();
  sysFlushBuffer();
}
