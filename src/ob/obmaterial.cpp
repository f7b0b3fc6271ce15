// The multitexture layer table and the draw module's start-up and shutdown.

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>

#include "memmac/mem.h"
#include "ob/obinternal.h"
#include "ogl/ldpix.h"
#include "ogl/ogl.h"

namespace {

// Keeps a table of layer textures laid over base textures, and starts and stops the drawing that
// uses it. obDrawInit must run first, since adding and querying give 0 while the table is
// unallocated. Entries stay sorted by base handle, and a map from base handle to position lets
// lookups avoid a scan, so each insertion has to update both.
const int kLayerCapacity = 256;
MULTITEX_LAYER* layers = nullptr;
int layerCount = 0;
// Back-links from a base texture handle to index + 1 of its layer entry.
std::map<int, int> backLink;

int textureUnits() { return oglCaps.maxTextureUnits > 0 ? oglCaps.maxTextureUnits : 1; }

// The layer entry index of a texture, or -1.
int entryOf(int texture)
{
  auto it = backLink.find(texture);
  // A link outside 1 to layerCount counts as none, so the result always indexes a filled entry.
  if (it == backLink.end() || it->second < 1 || it->second > layerCount) return -1;
  return it->second - 1;
}

}  // namespace

int obDrawInit()
{
  // A second start without obDrawFree returns 0 before obDrawListInit is called and leaves the
  // running table as it is.
  if (layers || !obDrawListInit()) return 0;
  layers = static_cast<MULTITEX_LAYER*>(memAlloc(kLayerCapacity * int(sizeof(MULTITEX_LAYER))));
  for (int i = 0; i < kLayerCapacity; i++) {
    // Handle 0 would pass the >= 0 tests in obDrawFree, which walks the whole capacity, so unused
    // entries need -1.
    layers[i].layerTexture = layers[i].layerMaterial = -1;
    obMatrixIdentity(&layers[i].matrix);
  }
  layerCount = 0;
  backLink.clear();
  return 1;
}

void obDrawFree()
{
  if (layers) {
    for (int i = 0; i < kLayerCapacity; i++) {
      if (layers[i].layerTexture >= 0) piReleaseTexture(layers[i].layerTexture);
      if (layers[i].layerMaterial >= 0) piReleaseMaterial(layers[i].layerMaterial);
    }
    layers = static_cast<MULTITEX_LAYER*>(memFree(layers));
    layerCount = 0;
    backLink.clear();
  }
  obDrawListFree();
}

int obAddMultiTexture(const char* baseName, const char* layerName, int type, float param,
                      float scaleU, float scaleV)
{
  if (!layers || layerCount >= kLayerCapacity || !baseName || !layerName) return 0;
  int base = -1, layer = -1;
  if (oglCaps.multitexture) {
    base = ldpixLoadTexture(baseName, 0xFF00FF, LDPIX_MIPMAPS);
    layer = ldpixLoadTexture(layerName, 0xFF00FF, LDPIX_MIPMAPS);
    if (base < 0 || layer < 0) return 0;
  }
  for (int i = 0; i < layerCount; i++)
    if (layers[i].baseTexture == base && layers[i].layerTexture == layer) return 1;
  int at = layerCount;
  for (int i = 0; i < layerCount; i++)
    if (layers[i].baseTexture > base) {
      at = i;
      break;
    }
  // Copies from the end down so that no entry is overwritten before it has moved. With bases 3, 7,
  // 9 and a new base 5, at is 1: 9 moves to index 3 with link 4, then 7 to index 2 with link 3.
  for (int i = layerCount; i > at; i--) {
    layers[i] = layers[i - 1];
    backLink[layers[i].baseTexture] = i + 1;
  }
  MULTITEX_LAYER& e = layers[at];
  memset(&e, 0, sizeof e);
  obCopyName(e.baseName, sizeof e.baseName, baseName);
  obCopyName(e.layerName, sizeof e.layerName, layerName);
  e.baseTexture = base;
  e.layerTexture = layer;
  e.layerMaterial = -1;
  e.type = type;
  e.param = param;
  obMatrixIdentity(&e.matrix);
  e.matrix.m[0][0] = scaleU;
  e.matrix.m[1][1] = scaleV;
  backLink[base] = at + 1;
  layerCount++;
  return 1;
}

int obGetTextureLayerType(int texture, int* indexOut)
{
  if (!layers) return 0;
  int i = entryOf(texture);
  if (i < 0) return 0;
  if (indexOut) *indexOut = i;
  return layers[i].type;
}

int obGetMultiTextureTable(MULTITEX_LAYER** tableOut, int* countOut)
{
  if (!layers) return 0;
  if (tableOut) *tableOut = layers;
  if (countOut) *countOut = layerCount;
  return 1;
}

int obCountTextureLayers(int texture)
{
  int i = 0;
  // A layer texture may itself be the base of another entry, so the chain is followed. The unit
  // limit also ends a chain that leads back to itself.
  while (layers && i < textureUnits()) {
    int e = entryOf(texture);
    if (e < 0) break;
    i++;
    texture = layers[e].layerTexture;
  }
  return i;
}
