// Materials: "materials.xml", registration in the graphics layer's material table, the
// multitexture layer table and the draw module's start-up and shutdown.
#include <libxml/parser.h>
#include <libxml/tree.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>

#include "app/file.h"
#include "memmac/mem.h"
#include "ob/obinternal.h"
#include "ogl/ldpix.h"
#include "ogl/ogl.h"

namespace {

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
  if (it == backLink.end() || it->second < 1 || it->second > layerCount) return -1;
  return it->second - 1;
}

void readColour(xmlNode* node, float out[4])
{
  xmlChar* text = xmlNodeGetContent(node);
  if (!text) return;
  sscanf(reinterpret_cast<const char*>(text), "%f %f %f %f", &out[0], &out[1], &out[2], &out[3]);
  xmlFree(text);
}

void readText(xmlNode* node, char* out, size_t size)
{
  xmlChar* text = xmlNodeGetContent(node);
  if (!text) return;
  obCopyName(out, size, reinterpret_cast<const char*>(text));
  xmlFree(text);
}

bool named(xmlNode* node, const char* name)
{
  return node->type == XML_ELEMENT_NODE && xmlStrcmp(node->name, BAD_CAST name) == 0;
}

}  // namespace

int obReadMaterial(xmlNode* first)
{
  MATERIAL m;
  memset(&m, 0, sizeof m);
  for (xmlNode* n = first; n; n = n->next) {
    if (n->type != XML_ELEMENT_NODE || !n->children) continue;
    if (named(n, "MATNAME")) readText(n, m.name, sizeof m.name);
    else if (named(n, "TEXNAME")) readText(n, m.textureName, sizeof m.textureName);
    else if (named(n, "ALPHANAME")) readText(n, m.alphaName, sizeof m.alphaName);
    else if (named(n, "DIFFUSE")) readColour(n, m.diffuse);
    else if (named(n, "AMBIENT")) readColour(n, m.ambient);
    else if (named(n, "SPECULAR")) readColour(n, m.specular);
    else if (named(n, "EMISSIVE")) readColour(n, m.emissive);
    else if (named(n, "SHININESS")) {
      xmlChar* text = xmlNodeGetContent(n);
      if (text) m.power = float(strtod(reinterpret_cast<const char*>(text), nullptr));
      xmlFree(text);
    }
  }
  return obRegisterMaterial(&m);
}

void obReadMaterialList(xmlNode* first)
{
  for (xmlNode* n = first; n; n = n->next)
    if (named(n, "MATERIAL")) obReadMaterial(n->children);
}

int obLoadMaterials()
{
  fileRegisterXmlInput();
  xmlDoc* doc = xmlReadFile("materials.xml", nullptr, XML_PARSE_RECOVER | XML_PARSE_DTDLOAD |
                                                          XML_PARSE_NOERROR | XML_PARSE_NOWARNING);
  int result = 1;
  if (doc) {
    xmlNode* root = xmlDocGetRootElement(doc);
    if (!root) result = 0;
    else if (xmlStrcmp(root->name, BAD_CAST "MATERIALS") == 0) obReadMaterialList(root->children);
    xmlFreeDoc(doc);
  }
  fileReleaseXmlInput();
  return result;
}

int obRegisterMaterial(MATERIAL* record)
{
  if (!record) return 0;
  record->name[sizeof record->name - 1] = 0;
  int found = piFindMaterial(record->name);
  MATERIAL* table = nullptr;
  if (found >= 0 && piIsMaterialValid(found)) {
    piGetMaterials(&table);
    *record = table[found];
    return 1;
  }
  piMATERIALDESC desc;
  memcpy(desc.diffuse, record->diffuse, sizeof desc.diffuse);
  memcpy(desc.ambient, record->ambient, sizeof desc.ambient);
  memcpy(desc.specular, record->specular, sizeof desc.specular);
  memcpy(desc.emissive, record->emissive, sizeof desc.emissive);
  desc.power = record->power;
  int slot = piCreateMaterial(&desc);
  if (slot < 0 || !piIsMaterialValid(slot)) return 0;
  piGetMaterials(&table);
  MATERIAL& m = table[slot];
  m.index = slot;
  memcpy(m.name, record->name, sizeof m.name);
  memcpy(m.textureName, record->textureName, sizeof m.textureName);
  memcpy(m.alphaName, record->alphaName, sizeof m.alphaName);
  m.textureName[sizeof m.textureName - 1] = 0;
  m.alphaName[sizeof m.alphaName - 1] = 0;
  int result = 1;
  m.texture = -1;
  if (m.textureName[0]) {
    int handle = ldpixLoadTexture(m.textureName, 0, 0);
    if (handle >= 0) {
      m.texture = handle;
    } else {
      OBLOG("materials: texture %s of material %s does not load\n", m.textureName, m.name);
      result = 0;
    }
  }
  if (strcmp(m.name, "foliage") == 0) piSetFoliageMaterialIndex(slot);
  if (strcmp(m.name, "default") == 0) piSetDefaultMaterialIndex(slot);
  *record = m;
  return result;
}

int obDrawInit()
{
  if (layers || !obDrawListInit()) return 0;
  layers = static_cast<MULTITEX_LAYER*>(memAlloc(kLayerCapacity * int(sizeof(MULTITEX_LAYER))));
  for (int i = 0; i < kLayerCapacity; i++) {
    layers[i].layerTexture = layers[i].layerMaterial = -1;
    obMatrixIdentity(&layers[i].matrix);
  }
  layerCount = 0;
  backLink.clear();
  obResetDrawHooks();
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
  while (layers && i < textureUnits()) {
    int e = entryOf(texture);
    if (e < 0) break;
    i++;
    texture = layers[e].layerTexture;
  }
  return i;
}
