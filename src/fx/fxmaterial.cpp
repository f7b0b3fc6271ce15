// The effect data loaded together at start-up: the fx atlas texture "fx\fx.bmp" with its rectangle
// list "fx\fx.uv", the surface material properties "fx/xml/materialprops.xml" (impact sounds,
// volumes, impact effects and impact kinds) and the whole-degree trigonometric tables.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <string>

#include "app/core/file.h"
#include "app/core/mathutil.h"
#include "app/core/xmlloader.h"
#include "fx/fxinternal.h"
#include "ogl/ldpix.h"

namespace {

// One surface material from the XML. A field whose child element is absent keeps its default here:
// an empty string or zero.
struct tagMATERIALPROP {
  std::string sound1, sound2, sound3;
  std::string bulleteffectname;
  std::string name;
  int32_t bullettype = 0;
  float minvolume = 0.0f;
  float maxvolumeenergy = 0.0f;
};

constexpr int kMaxRects = 64;
constexpr int kLineRoom = 78;

int gAtlasTexture = -1;
float gRects[kMaxRects][4];
int gRectCount = 0;
// Owns the materials, keyed by name. The strings handed out by the getters below point into these
// entries, so they last only until the entry is replaced or the map is cleared.
std::map<std::string, std::unique_ptr<tagMATERIALPROP>> gMaterials;

// The rectangles of "fx\fx.uv": one a line, "//" lines are comments, every other line (an empty
// one too) takes the next rectangle; fields a line does not give keep the previous values.
void readRectangles(int handle)
{
  float r[4] = {0.0f, 0.0f, 0.0f, 0.0f};
  char line[kLineRoom + 2];
  gRectCount = 0;
  while (gRectCount < kMaxRects) {
    const int n = fileGets(handle, line, kLineRoom + 1);
    if (n <= 0)
      break;
    // Strip the terminator the reader keeps.
    size_t len = std::strlen(line);
    while (len > 0 && (line[len - 1] == '\n' || line[len - 1] == '\r'))
      line[--len] = '\0';
    if (line[0] == '/' && line[1] == '/')
      continue;
    // A short line fills only the leading fields: after "0 0 0.5 0.5", a line "0.25" yields 0.25 0
    // 0.5 0.5, because r outlives the iteration.
    std::sscanf(line, "%f %f %f %f%*c", &r[0], &r[1], &r[2], &r[3]);
    std::memcpy(gRects[gRectCount], r, sizeof r);
    // The offset goes on the stored copy, not on r; otherwise a fourth value carried over to later
    // lines would grow by 0.00098 each time.
    gRects[gRectCount][3] += 0.00098f;
    gRectCount++;
  }
}

// The fields of one "material" element, from its child elements' text.
void readMaterial(xmlNodePtr node)
{
  // libxml2 returns an allocated copy, which is freed once m->name holds the text. An element
  // without a name has no key and is skipped.
  xmlChar* name = xmlGetProp(node, BAD_CAST "name");
  if (!name)
    return;
  auto m = std::make_unique<tagMATERIALPROP>();
  m->name = reinterpret_cast<const char*>(name);
  xmlFree(name);
  for (xmlNodePtr c = node->children; c; c = c->next) {
    // Whitespace between the elements shows up as text nodes, which carry no field.
    if (c->type != XML_ELEMENT_NODE)
      continue;
    xmlChar* content = xmlNodeGetContent(c);
    const std::string text = content ? reinterpret_cast<const char*>(content) : "";
    if (content)
      xmlFree(content);
    const char* field = reinterpret_cast<const char*>(c->name);
    if (!std::strcmp(field, "sound1"))
      m->sound1 = text;
    else if (!std::strcmp(field, "sound2"))
      m->sound2 = text;
    else if (!std::strcmp(field, "sound3"))
      m->sound3 = text;
    else if (!std::strcmp(field, "bulleteffectname"))
      m->bulleteffectname = text;
    else if (!std::strcmp(field, "minvolume"))
      m->minvolume = float(std::atof(text.c_str()));
    else if (!std::strcmp(field, "maxvolumeenergy"))
      m->maxvolumeenergy = float(std::atof(text.c_str()));
    else if (!std::strcmp(field, "bullettype"))
      m->bullettype = int32_t(std::atol(text.c_str()));
  }
  const std::string key = m->name;
  // A repeated name replaces the earlier material whole; fields are not merged.
  gMaterials[key] = std::move(m);
}

// Returns null for an unknown name, and for a null one, which must not reach the std::string key.
const tagMATERIALPROP* findMaterial(const char* name)
{
  if (!name)
    return nullptr;
  auto it = gMaterials.find(name);
  return it == gMaterials.end() ? nullptr : it->second.get();
}

}  // namespace

// Returns the rectangle count, or -1 if the file does not open, in which case the rectangles
// already held stay.
int fxReadAtlasRects(const char* path)
{
  const int uv = fileOpen(path);
  if (uv < 0) {
    fprintf(stderr, "fx: the atlas rectangles %s cannot be opened\n", path);
    return -1;
  }
  readRectangles(uv);
  fileClose(uv);
  return gRectCount;
}

int fxReadMaterialProps(const char* path)
{
  // Clearing first means that every failure below leaves an empty table, not the materials of an
  // earlier load.
  gMaterials.clear();
  xmlDocPtr doc = xmlloader_detail::parse(path, XMLLOADER_DEFAULT_OPTIONS);
  // An unparsed file counts as zero materials, so fxLoadMaterials carries on; a document without a
  // root gives -1 and stops it.
  if (!doc)
    return 0;
  xmlNodePtr root = xmlDocGetRootElement(doc);
  if (!root) {
    fprintf(stderr, "fx: %s has no root element\n", path);
    xmlloader_detail::release(&doc);
    return -1;
  }
  if (!std::strcmp(reinterpret_cast<const char*>(root->name), "MATERIALPROPS")) {
    for (xmlNodePtr c = root->children; c; c = c->next)
      if (c->type == XML_ELEMENT_NODE && !std::strcmp(reinterpret_cast<const char*>(c->name), "material"))
        readMaterial(c);
  } else {
    fprintf(stderr, "fx: %s is not a material list\n", path);
  }
  xmlloader_detail::release(&doc);
  return int(gMaterials.size());
}

int fxLoadMaterials()
{
  fxFillTrigTables();
  gAtlasTexture = ldpixLoadTexture("fx\\fx.bmp", 0, 0);
  if (!piIsTextureValid(gAtlasTexture, 0)) {
    fprintf(stderr, "fx: the fx atlas fx\\fx.bmp does not load\n");
    return 0;
  }
  if (fxReadAtlasRects("fx\\fx.uv") < 0)
    return 0;
  // A missing or broken material file leaves the table empty; the atlas still counts.
  if (fxReadMaterialProps("fx/xml/materialprops.xml") < 0)
    return 0;
  fprintf(stderr, "fx: %d atlas rectangles, %d surface materials\n", gRectCount, int(gMaterials.size()));
  return 1;
}

void fxFreeMaterials()
{
  if (gAtlasTexture >= 0 && piIsTextureValid(gAtlasTexture, 0))
    piReleaseTexture(gAtlasTexture);
  // Back to -1, so a second call does not release the handle again.
  gAtlasTexture = -1;
  gMaterials.clear();
}

int fxBindAtlasTexture() { return piSetTexture(gAtlasTexture, 0); }

void fxGetAtlasRect(float out[4], int i)
{
  // On a bad index out is left untouched, so the caller keeps whatever it held.
  if (!out || i < 0 || i >= gRectCount)
    return;
  std::memcpy(out, gRects[i], sizeof gRects[i]);
}

int fxGetAtlasRectCount() { return gRectCount; }

int fxMaterialGetSound(const char* name, const char** sound, float* minVolume, float* maxVolumeEnergy)
{
  const tagMATERIALPROP* m = findMaterial(name);
  if (!m)
    return 0;
  // The remainder of a negative number is negative in C++: -4 % 3 is -1, which would fall through
  // to sound3. With abs it is 1, sound2.
  const int pick = std::abs(mathRandShort()) % 3;
  // A sound the material does not name comes back as an empty string, not null.
  if (sound)
    *sound = (pick == 0 ? m->sound1 : pick == 1 ? m->sound2 : m->sound3).c_str();
  if (minVolume)
    *minVolume = m->minvolume;
  if (maxVolumeEnergy)
    *maxVolumeEnergy = m->maxvolumeenergy;
  return 1;
}

const char* fxMaterialGetEffectName(const char* name)
{
  const tagMATERIALPROP* m = findMaterial(name);
  // A material without an effect name gives null, just as an unknown material does.
  return m && !m->bulleteffectname.empty() ? m->bulleteffectname.c_str() : nullptr;
}

int fxMaterialGetBulletType(const char* name)
{
  const tagMATERIALPROP* m = findMaterial(name);
  // -1 marks an unknown material; a known one without the field gives 0.
  return m ? m->bullettype : -1;
}
