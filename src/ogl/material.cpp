// Materials and lights: a growable table of material slots made current through display lists
// recorded on first use, and the fixed-function GL lights.
#include <GL/glew.h>

#include <cstdlib>
#include <cstring>

#include "app/core/sys.h"
#include "ogl/foliage.h"
#include "ogl/oglstate.h"

// Keeps material and light slots in the shared oglState and pushes the selected ones into
// fixed-function GL. A material is created in a free slot, its index serves as the handle, and its
// reference count says when the slot is free again. Making a material current sends its colours
// while recording them in a display list, which later selections replay. Lights are appended in
// order, and light n drives GL_LIGHT0 + n. The init functions empty both tables, and whatever
// calls GL needs a current context.
#define OGL_MATERIAL_GROWTH 16

// On failure the count stays 0, so lookups find nothing and the next piCreateMaterial tries to
// allocate a table itself.
bool oglMaterialsInit()
{
  OGLSTATE& s = oglState;
  free(s.materials);
  s.materials = static_cast<MATERIAL*>(calloc(OGL_MATERIAL_GROWTH, sizeof(MATERIAL)));
  s.materialCount = s.materials ? OGL_MATERIAL_GROWTH : 0;
  s.currentMaterial = s.defaultMaterial = s.foliageMaterial = -1;
  return s.materials != nullptr;
}

// A count of zero or less is a success that leaves no room for lights; piCreateLight then returns
// -1.
bool oglLightsInit(int count)
{
  OGLSTATE& s = oglState;
  free(s.lights);
  s.lights = nullptr;
  s.lightCapacity = s.lightCount = 0;
  if (count <= 0)
    return true;
  s.lights = static_cast<piLIGHT*>(calloc(size_t(count), sizeof(piLIGHT)));
  if (!s.lights)
    return false;
  s.lightCapacity = count;
  return true;
}

// Returns the slot index, or -1 when the table cannot grow. A null desc leaves the colours and
// power already in the slot.
int piCreateMaterial(const piMATERIALDESC* desc)
{
  OGLSTATE& s = oglState;
  sysMutexLock(s.materialMutex);
  int found = -1;
  for (int i = 0; i < s.materialCount; i++)
    if (s.materials[i].refCount == 0) {
      found = i;
      break;
    }
  if (found < 0) {
    // With all 16 slots taken, the table grows to 32 and the new material gets index 16. calloc
    // leaves the added slots at refCount 0, which marks them free. Growth moves the table, so a
    // pointer obtained from piGetMaterials does not survive it, while indices do.
    int count = s.materialCount + OGL_MATERIAL_GROWTH;
    auto* grown = static_cast<MATERIAL*>(calloc(size_t(count), sizeof(MATERIAL)));
    if (!grown) {
      sysMutexUnlock(s.materialMutex);
      return -1;
    }
    if (s.materials)
      memcpy(grown, s.materials, sizeof(MATERIAL) * size_t(s.materialCount));
    free(s.materials);
    s.materials = grown;
    found = s.materialCount;
    s.materialCount = count;
  }
  sysMutexUnlock(s.materialMutex);
  MATERIAL& m = s.materials[found];
  m.refCount++;
  m.index = found;
  if (desc) {
    memcpy(m.diffuse, desc->diffuse, sizeof m.diffuse);
    memcpy(m.ambient, desc->ambient, sizeof m.ambient);
    memcpy(m.specular, desc->specular, sizeof m.specular);
    memcpy(m.emissive, desc->emissive, sizeof m.emissive);
    m.power = desc->power;
  }
  return found;
}

int oglFindMaterial(const char* name)
{
  const OGLSTATE& s = oglState;
  if (!name)
    return -1;
  for (int i = 0; i < s.materialCount; i++)
    if (strcmp(s.materials[i].name, name) == 0)
      return i;
  return -1;
}

int piFindMaterial(const char* name) { return oglFindMaterial(name); }

bool piIsMaterialValid(int index)
{
  const OGLSTATE& s = oglState;
  return index >= 0 && index < s.materialCount && s.materials[index].refCount != 0;
}

namespace {
void applyMaterial(const MATERIAL& m)
{
  glMaterialfv(GL_FRONT, GL_AMBIENT, m.ambient);
  glMaterialfv(GL_FRONT, GL_DIFFUSE, m.diffuse);
  glMaterialfv(GL_FRONT, GL_EMISSION, m.emissive);
  glMaterialfv(GL_FRONT, GL_SPECULAR, m.specular);
  glMaterialf(GL_FRONT, GL_SHININESS, m.power);
}
}  // namespace

// Returns 1 also when nothing is sent, because the selection is locked or the index is already
// current; 0 means an invalid index.
int oglSetMaterial(int index)
{
  OGLSTATE& s = oglState;
  if (s.materialLock || index == s.currentMaterial)
    return 1;
  if (!piIsMaterialValid(index))
    return 0;
  s.currentMaterial = index;
  MATERIAL& m = s.materials[index];
  // The foliage material bypasses the display list, so its present values are read each time it is
  // made current.
  if (index == s.foliageMaterial) {
    applyMaterial(m);
    return 1;
  }
  // The list holds the colours as they were when it was recorded; later edits to the slot do not
  // show while the list exists.
  if (m.displayList) {
    glCallList(m.displayList);
    return 1;
  }
  m.displayList = glGenLists(1);
  // Compile-and-execute records and applies in one pass. If no list name was available, the
  // colours are still sent directly and recording is tried again next time.
  if (m.displayList)
    glNewList(m.displayList, GL_COMPILE_AND_EXECUTE);
  applyMaterial(m);
  if (m.displayList)
    glEndList();
  return 1;
}

int piSetMaterial(int index) { return oglSetMaterial(index); }
int piSetDefaultMaterial() { return oglSetMaterial(oglState.defaultMaterial); }
int piGetCurrentMaterial() { return oglState.currentMaterial; }
void piSetDefaultMaterialIndex(int index) { oglState.defaultMaterial = index; }
void piSetFoliageMaterialIndex(int index) { oglState.foliageMaterial = index; }
int piFoliageMaterialIndex() { return oglState.foliageMaterial; }

int piGetMaterials(MATERIAL** out)
{
  if (out)
    *out = oglState.materials;
  return oglState.materialCount;
}

int piGetMaterialTexture(int index)
{
  return piIsMaterialValid(index) ? oglState.materials[index].texture : -1;
}

// The whole textureName field is copied, so the buffer must be at least that large however short
// the name is.
int piGetMaterialTextureName(int index, char* buffer)
{
  if (!buffer || !piIsMaterialValid(index))
    return 0;
  const MATERIAL& m = oglState.materials[index];
  memcpy(buffer, m.textureName, sizeof m.textureName);
  buffer[sizeof m.textureName - 1] = '\0';
  return 1;
}

// Longer names are cut to fit the field and stay terminated.
int piSetMaterialName(int index, const char* name)
{
  if (!name || !piIsMaterialValid(index))
    return 0;
  MATERIAL& m = oglState.materials[index];
  strncpy(m.name, name, sizeof m.name - 1);
  m.name[sizeof m.name - 1] = '\0';
  return 1;
}

// Drops one reference. The last one deletes the display list, so that the slot's next owner
// records its own colours.
void piReleaseMaterial(int index)
{
  OGLSTATE& s = oglState;
  if (index < 0 || index >= s.materialCount || s.materials[index].refCount <= 0)
    return;
  MATERIAL& m = s.materials[index];
  if (--m.refCount == 0 && m.displayList && glIsList(m.displayList)) {
    glDeleteLists(m.displayList, 1);
    m.displayList = 0;
  }
  // A freed slot may be reused by another material; it must be applied afresh.
  if (m.refCount == 0 && s.currentMaterial == index)
    s.currentMaterial = -1;
}

// An exponent of 1 or less counts as no highlight, even with a specular colour set.
bool piMaterialHasSpecular(int index)
{
  if (!piIsMaterialValid(index))
    return false;
  const MATERIAL& m = oglState.materials[index];
  return m.power > 1.0f && (m.specular[0] != 0 || m.specular[1] != 0 || m.specular[2] != 0 ||
                            m.specular[3] != 0);
}

void piLockMaterial(int flag) { oglState.materialLock = flag != 0; }

bool piIsInteriorMaterial(int index)
{
  // The names are looked up once, on the first call, so the interior materials must be created and
  // named before it. A name not found is kept as -1, which the test below skips together with slot
  // 0.
  static bool built = false;
  static int interior[7];
  if (!built) {
    const char* names[7] = {"interior", "int_metal",  "int_wood",   "int_glass",
                            "int_fabric", "int_dirt", "int_concret"};
    for (int i = 0; i < 7; i++)
      interior[i] = oglFindMaterial(names[i]);
    built = true;
  }
  if (index < 0)
    return false;
  for (int v : interior)
    if (v > 0 && v == index)
      return true;
  return false;
}

int piCreateLight(const piLIGHTDESC* desc)
{
  OGLSTATE& s = oglState;
  if (!desc || s.lightCount >= s.lightCapacity)
    return -1;
  int n = s.lightCount;
  piLIGHT& slot = s.lights[n];
  memset(&slot, 0, sizeof slot);
  slot.light = *desc;
  slot.flags |= 1;
  // The count is raised before piSetLight, which ignores an index at or above it.
  s.lightCount = n + 1;
  piSetLight(n, &slot);
  GLenum light = GLenum(GL_LIGHT0 + n);
  // Coming after piSetLight, these replace whatever falloff it set, so a new light starts without
  // distance attenuation.
  glLightf(light, GL_CONSTANT_ATTENUATION, 1.0f);
  glLightf(light, GL_LINEAR_ATTENUATION, 0.0f);
  glLightf(light, GL_QUADRATIC_ATTENUATION, 0.0f);
  return n;
}

// GL transforms a light position by the model-view in force at this call, so the intended view
// must be loaded first. A locked lighting state or bad argument still returns 1 and stores
// nothing.
int piSetLight(int index, const piLIGHT* record)
{
  OGLSTATE& s = oglState;
  if (s.renderLock[PI_RS_LIGHTING] || index < 0 || index >= s.lightCount || !record)
    return 1;
  piLIGHT& slot = s.lights[index];
  if (&slot != record)
    slot = *record;
  const piLIGHTDESC& l = slot.light;
  GLenum light = GLenum(GL_LIGHT0 + index);
  // GL expects the vector towards the light, hence the negation; w = 0 marks it as a direction, w
  // = 1 below as a place.
  float direction[4] = {-l.direction[0], -l.direction[1], -l.direction[2], 0.0f};
  if (!(slot.flags & 1)) {
    glLightfv(light, GL_POSITION, direction);
    glDisable(light);
    return 1;
  }
  float position[4] = {l.position[0], l.position[1], l.position[2], 1.0f};
  glEnable(light);
  glLightfv(light, GL_AMBIENT, l.ambient);
  glLightfv(light, GL_DIFFUSE, l.diffuse);
  glLightfv(light, GL_POSITION, l.type == PI_LIGHT_DIRECTIONAL ? direction : position);
  glLightfv(light, GL_SPECULAR, l.specular);
  glLightModeli(GL_LIGHT_MODEL_LOCAL_VIEWER, 1);
  if (l.type != PI_LIGHT_POINT)
    return 1;
  // With range 50 and no linear term given, the linear factor is 1 / 50 = 0.02, so at distance 50
  // the light is divided by 1 + 0.02 x 50 = 2, before any quadratic term. The constant factor
  // never drops below 1. A point light of range 1 or less is switched off.
  if (l.range > 1.0f) {
    glLightf(light, GL_CONSTANT_ATTENUATION, l.attenuation0 > 1.0f ? l.attenuation0 : 1.0f);
    glLightf(light, GL_LINEAR_ATTENUATION, l.attenuation1 != 0.0f ? l.attenuation1 : 1.0f / l.range);
    glLightf(light, GL_QUADRATIC_ATTENUATION, l.attenuation2);
  } else {
    glDisable(light);
  }
  return 1;
}

// Switches only the GL light; the slot's enable flag is unchanged and decides again at the next
// piSetLight.
int piEnableLight(int index, int on)
{
  OGLSTATE& s = oglState;
  if (s.renderLock[PI_RS_LIGHTING])
    return 1;
  if (index < 0 || index >= s.lightCount)
    return 0;
  if (on)
    glEnable(GLenum(GL_LIGHT0 + index));
  else
    glDisable(GLenum(GL_LIGHT0 + index));
  return 1;
}

int piGetLights(piLIGHT** out)
{
  if (out)
    *out = oglState.lights;
  return oglState.lightCount;
}
