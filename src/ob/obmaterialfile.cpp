// Materials: "materials.xml" and the registration of its materials in the graphics layer's
// material table. Kept apart from the draw module, so that a program that only reads materials
// links none of the drawing.
#include <libxml/parser.h>
#include <libxml/tree.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "app/core/file.h"
#include "ob/obinternal.h"
#include "ogl/ldpix.h"
#include "ogl/ogl.h"

namespace {

// Turns XML material elements into entries of the graphics layer's material table. obLoadMaterials
// parses the file and hands over the children of its root, obReadMaterial collects one element's
// fields into a zeroed record, and obRegisterMaterial finds a material of that name or creates one
// and loads its texture. A name that is already registered wins: the new record is overwritten
// with the existing entry.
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
  // Zero is the default for whatever the element leaves out. A colour text with too few numbers
  // keeps zeros in the rest: "1 0.5" gives 1, 0.5, 0, 0.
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
  // The result stays 1 when no document could be read, when the root has another name, and when
  // single materials fail to register. Only a document without a root element gives 0.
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
  // The lookup below reads the name as a C string, so a record filled to the last byte must be
  // terminated first.
  record->name[sizeof record->name - 1] = 0;
  int found = piFindMaterial(record->name);
  MATERIAL* table = nullptr;
  // For a known name the caller gets the table's entry back, including its index and texture
  // handle, and no texture is loaded.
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
  // A material that names no texture keeps -1 and still succeeds. If a named texture fails to
  // load, the material stays in the table with -1 and only the result becomes 0.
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
