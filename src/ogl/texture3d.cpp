// Volume textures: depth slices taken from the level-0 pixels of member textures.
#include <GL/glew.h>

#include <cstdlib>
#include <cstring>
#include <vector>

#include "ogl/oglstate.h"

// Builds an empty table of 64 slots and can be called again, since a table from an earlier call is
// freed first together with its member arrays. Slot 0 is never handed out, which leaves 63 usable
// entries before the table has to grow.
bool oglTextures3DInit()
{
  OGLSTATE& s = oglState;
  if (s.textures3D) {
    for (int i = 0; i < s.texture3DCount; i++)
      free(s.textures3D[i].members);
    free(s.textures3D);
  }
  s.texture3DCount = 64;
  s.textures3D = static_cast<piTEXTURE3D*>(calloc(size_t(s.texture3DCount), sizeof(piTEXTURE3D)));
  if (!s.textures3D) {
    s.texture3DCount = 0;
    return false;
  }
  return true;
}

bool piIsTexture3DValid(int index)
{
  const OGLSTATE& s = oglState;
  return s.textures3D && index > 0 && index < s.texture3DCount && s.textures3D[index].refCount != 0;
}

piTEXTURE3D* piGetTexture3D(int index)
{
  return piIsTexture3DValid(index) ? &oglState.textures3D[index] : nullptr;
}

// Takes the first free slot, growing the table by 64 when none is left, and returns its index or
// -1. A new texture is asked for with a negative index. Width and height are only checked against
// the limits, not stored.
int piCreateTexture3D(int index, int width, int height, int depth, int alphaKind, int flags)
{
  OGLSTATE& s = oglState;
  if (index >= 0 || width > oglCaps.maxTextureWidth || height > oglCaps.maxTextureHeight ||
      depth > oglCaps.maxTextureWidth || !s.textures3D || depth < 1)
    return -1;
  int found = -1;
  for (int i = 1; i < s.texture3DCount; i++)
    if (s.textures3D[i].refCount == 0) {
      found = i;
      break;
    }
  if (found < 0) {
    int count = s.texture3DCount + 64;
    auto* grown = static_cast<piTEXTURE3D*>(calloc(size_t(count), sizeof(piTEXTURE3D)));
    if (!grown)
      return -1;
    // The copy carries over each entry's members pointer, so only the old table is freed, not the
    // arrays. Pointers got from piGetTexture3D before this point are invalid afterwards.
    memcpy(grown, s.textures3D, sizeof(piTEXTURE3D) * size_t(s.texture3DCount));
    free(s.textures3D);
    s.textures3D = grown;
    found = s.texture3DCount;
    s.texture3DCount = count;
  }
  piTEXTURE3D& t = s.textures3D[found];
  free(t.members);
  memset(&t, 0, sizeof t);
  t.members = static_cast<int*>(malloc(sizeof(int) * PI_TEXTURE3D_MEMBERS));
  if (!t.members)
    return -1;
  // -1 marks a slice with no texture.
  for (int i = 0; i < PI_TEXTURE3D_MEMBERS; i++)
    t.members[i] = -1;
  t.alphaKind = alphaKind;
  t.keepPixels = flags & PI_TEX_KEEPPIXELS;
  t.depth = depth;
  // Starting from at least 1 matters because doubling 0 would never reach the depth. With a
  // minimum of 1, a depth of 5 goes 1, 2, 4, 8, giving a depthScale of 0.625.
  int padded = oglCaps.minTextureWidth < 1 ? 1 : oglCaps.minTextureWidth;
  while (padded < depth)
    padded *= 2;
  t.paddedDepth = padded;
  t.depthScale = float(depth) / float(padded);
  // The count is set only once everything else has succeeded, so a failed allocation above leaves
  // the slot free.
  t.refCount = 1;
  t.lastUse = oglNow();
  return found;
}

int piSetTexture3DMember(int index, int slice, int handle)
{
  if (!piIsTexture3DValid(index) || slice < 0 || slice >= PI_TEXTURE3D_MEMBERS ||
      !piIsTextureValid(handle, 0))
    return 0;
  // Only the handle is kept here; no reference to the member texture is taken.
  oglState.textures3D[index].members[slice] = handle;
  return 1;
}

int piUploadTexture3D(int index)
{
  if (!piIsTexture3DValid(index))
    return -1;
  piTEXTURE3D& t = oglState.textures3D[index];
  if (t.glName == 0) {
    GLuint name = 0;
    glGenTextures(1, &name);
    t.glName = name;
    // A generated name becomes a texture object only when first bound, and the glIsTexture test
    // below would reject it without this.
    glBindTexture(GL_TEXTURE_3D, name);
  }
  if (!glIsTexture(t.glName) || !glTexImage3D)
    return -1;
  glBindTexture(GL_TEXTURE_3D, t.glName);
  // Rows are packed without padding. An RGB row 2 texels wide is 6 bytes, and GL's default
  // alignment of 4 would step 8.
  OglUnpackAlignment rows(1);
  oglPrepareBoundTexture(GL_TEXTURE_3D, GL_LINEAR, 1);
  std::vector<unsigned char> slices;
  const TEXTURE* last = nullptr;
  int count = 0;
  for (int i = 0; i < PI_TEXTURE3D_MEMBERS; i++) {
    TEXTURE* m = piGetTexture(t.members[i]);
    if (!m || m->uploaded[0])
      continue;
    int bpp = m->bytesPerPixel[0];
    if (!m->keepPixels && bpp != 3 && bpp != 4) {
      m->uploaded[0] = 1;
      return 1;
    }
    // Every slice must have the first one's size and layout.
    if (!m->pixels[0] || (last && (m->paddedWidth[0] != last->paddedWidth[0] ||
                                   m->paddedHeight[0] != last->paddedHeight[0] ||
                                   m->bytesPerPixel[0] != last->bytesPerPixel[0])))
      return -1;
    // Slices are appended back to back, as glTexImage3D expects them; a 64 by 64 RGBA slice adds
    // 16384 bytes.
    size_t n = size_t(m->paddedWidth[0]) * size_t(m->paddedHeight[0]) * size_t(bpp);
    slices.insert(slices.end(), m->pixels[0], m->pixels[0] + n);
    m->uploaded[0] = 1;
    last = m;
    count++;
  }
  if (last) {
    GLenum format = last->bytesPerPixel[0] == 3 ? GL_RGB : GL_RGBA;
    GLint internal = last->bytesPerPixel[0] == 3 ? GL_RGB : GL_RGBA;
    glTexImage3D(GL_TEXTURE_3D, 0, internal, last->paddedWidth[0], last->paddedHeight[0], count, 0,
                 format, GL_UNSIGNED_BYTE, slices.data());
  }
  t.lastUse = oglNow();
  return 1;
}

int piSetTexture3D(int index, int stage)
{
  OGLSTATE& s = oglState;
  if (stage < 0 || stage >= PI_TEXTURE_STAGES)
    return 0;
  if (index == s.boundTexture3D)
    return 1;
  oglActiveTexture(stage);
  // An index that names no texture, such as 0, turns volume texturing off and is recorded as -1.
  if (!piIsTexture3DValid(index)) {
    glDisable(GL_TEXTURE_3D);
    s.boundTexture3D = -1;
    return 1;
  }
  piTEXTURE3D& t = s.textures3D[index];
  TEXTURE* first = piGetTexture(t.members[0]);
  // The upload is put off until the first use, and is repeated when the member in slice 0 is
  // marked as not uploaded.
  if ((t.glName == 0 || (first && !first->uploaded[0])) && piUploadTexture3D(index) != 1)
    return 0;
  if (!glIsTexture(t.glName))
    return 0;
  glEnable(GL_TEXTURE_3D);
  glBindTexture(GL_TEXTURE_3D, t.glName);
  s.boundTexture3D = index;
  t.lastUse = oglNow();
  return 1;
}

void piReleaseTexture3D(int index)
{
  if (!piIsTexture3DValid(index))
    return;
  piTEXTURE3D& t = oglState.textures3D[index];
  if (--t.refCount > 0)
    return;
  if (t.glName) {
    GLuint name = t.glName;
    glDeleteTextures(1, &name);
    t.glName = 0;
  }
  // The member textures are emptied and their slots returned to the free list.
  for (int i = 0; i < PI_TEXTURE3D_MEMBERS; i++) {
    TEXTURE* m = piGetTexture(t.members[i]);
    if (!m)
      continue;
    // Forcing the count to 1 makes the single release below drop the last reference, however many
    // were held.
    m->refCount = 1;
    piReleaseTexture(t.members[i]);
  }
  free(t.members);
  t.members = nullptr;
  // The slot's index can be handed out again, and a stale record would make piSetTexture3D return
  // early without binding the new texture.
  if (oglState.boundTexture3D == index)
    oglState.boundTexture3D = -1;
}

void piDisableTexture3D()
{
  glDisable(GL_TEXTURE_3D);
  // Clearing the record makes the next piSetTexture3D enable the target again, even for the same
  // index.
  oglState.boundTexture3D = -1;
}
