// The world list's commands: the rows of "trelkWor.csv" that are not strategic rows register
// models and sounds, adjust objects, set the lights and name the terrain and its origin; the
// world loader parses the list and then starts the terrain.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

#include "app/core/cfg.h"
#include "app/core/options.h"
#include "ob/ob.h"
#include "rn/rn.h"
#include "trn/trn.h"
#include "trn/worldservice.h"
#include "trn/trnint.h"

namespace {

char gWorldTerrain[64];
float gWorldOrigin[2] = {0, 0};
int gDynamicLights = 1;

// Objects of "placeobjectonterrain" rows not placed yet: the rows are read before the terrain
// starts, so the placement waits for the ground under the object (world position x, y).
struct PendingPlacement {
  OBJECT* root;
  float x, y;
};
std::vector<PendingPlacement> gPendingPlacements;
// Every object those rows made: they belong to the world and go when it unloads.
std::vector<OBJECT*> gPlacedObjects;

const char* text(PARSE_FIELD* f, int count, int i) { return i < count && f[i].text ? f[i].text : ""; }
float number(PARSE_FIELD* f, int count, int i) { return i < count ? f[i].fval : 0.0f; }

int loadModel(int count, PARSE_FIELD* f)
{
  rnlogoSetStatus("loading.vehicles");
  obMgrLoadModel(text(f, count, 0), 1);
  return 1;
}

int loadCockpitModel(int count, PARSE_FIELD* f)
{
  rnlogoSetStatus("loading.vehicles");
  obMgrLoadModel(text(f, count, 0), optBuild ? 1 : 0);
  return 1;
}

int loadUiModel(int count, PARSE_FIELD* f)
{
  rnlogoSetStatus("loading.ui");
  obMgrLoadModel(text(f, count, 0), 1);
  return 1;
}

int movePlayer(int count, PARSE_FIELD* f)
{
  gWorldOrigin[0] = number(f, count, 0);
  gWorldOrigin[1] = number(f, count, 1);
  return 1;
}

int setTerrainOrigin(int count, PARSE_FIELD* f)
{
  float scale = trnWorldScale();
  gWorldOrigin[0] = number(f, count, 0) * scale;
  gWorldOrigin[1] = number(f, count, 1) * scale;
  return 1;
}

int loadTerrain(int count, PARSE_FIELD* f)
{
  snprintf(gWorldTerrain, sizeof gWorldTerrain, "%s", text(f, count, 0));
  return 1;
}

int dynamicLights(int count, PARSE_FIELD* f)
{
  gDynamicLights = count > 0 && f[0].ival != 0 ? 1 : 0;
  obLightSetDynamic(gDynamicLights);
  return 1;
}

int loadSound(int count, PARSE_FIELD* f)
{
  rnlogoSetStatus("loading.sounds");
  if (!cfgGetBoolDefault("app.bsoundenable", true))
    return 1;
  const WORLD_SERVICE& hooks = worldService();
  return hooks.loadSoundCache(text(f, count, 0)) ? 1 : 0;
}

int multiTexture(int count, PARSE_FIELD* f)
{
  rnlogoSetStatus("loading.multitextures");
  if (count <= 4)
    return 0;
  if (!obAddMultiTexture(text(f, count, 0), text(f, count, 1), count > 2 ? f[2].ival : 0, number(f, count, 3),
                         number(f, count, 4), number(f, count, 5))) {
    std::fprintf(stderr, "[world] the layer %s over %s does not load\n", text(f, count, 1), text(f, count, 0));
    return 0;
  }
  std::printf("[world] layer %s over %s, type %d\n", text(f, count, 1), text(f, count, 0), count > 2 ? f[2].ival : 0);
  return 1;
}

int backdrop(int count, PARSE_FIELD* f) { return obCreateBackdrop(text(f, count, 0), number(f, count, 1)) ? 1 : 0; }

// The most segments a world-list sphere may have, as many as the sky's domes: 128 columns by 64
// rings, 16,384 triangles with facets under three degrees wide. The mesh costs the square of the
// count in triangles and time (64,516 faces at the 127 a mesh's 16-bit indices can hold), so a
// count past it is refused rather than built.
constexpr int kMaxSphereSegments = 64;

int sphere(int count, PARSE_FIELD* f)
{
  const float centre[3] = {number(f, count, 3), number(f, count, 4), number(f, count, 5)};
  // The count is taken whole (a negative one is 0); one that is no number, below 2 or past the
  // most refuses the row, and the parser names the file and line after this message.
  const float segments = number(f, count, 2);
  const int n = segments < float(kMaxSphereSegments + 1) ? (segments > 0 ? int(segments) : 0) : -1;
  if (n < 2) {
    std::printf("[world] sphere %s: \"%s\" segments; a sphere has 2 to %d, the row is refused\n", text(f, count, 0),
                text(f, count, 2), kMaxSphereSegments);
    return 0;
  }
  OBJECT* o = obCreateSphere(text(f, count, 0), text(f, count, 1), n, centre, number(f, count, 6),
                             count > 7 ? piRGBA(f[7].ival) : 0);
  return o ? 1 : 0;
}

// The voxel sphere's generator makes nothing: the row is noted and the world list goes on.
int sphereVoxel(int count, PARSE_FIELD* f)
{
  float parameters[8];
  for (int i = 0; i < 8; ++i)
    parameters[i] = number(f, count, i + 2);
  if (!obCreateVoxelSphere(text(f, count, 1), parameters))
    printf("[world] spherevoxel %s: voxel spheres make no object; the row is skipped\n", text(f, count, 0));
  return 1;
}

// A flag name's value; 0 (refused) for unknown names and for the node-kind bits, which a row
// must not change.
uint32_t objectFlag(const char* name)
{
  uint32_t value = 0;
  if (!obLookupFlagName(name, &value) || (value & OBJECT_NOTOBJECT))
    return 0;
  return value;
}

int changeFlags(int count, PARSE_FIELD* f)
{
  OBJECT* o = obFindObject(text(f, count, 0));
  uint32_t bits = objectFlag(text(f, count, 1));
  if (!o || !bits)
    return 0;
  return (count > 2 && f[2].ival) ? obSetFlagsBelow(o, bits) : obClearFlagsBelow(o, bits);
}

int changeFlag2(int count, PARSE_FIELD* f)
{
  OBJECT* o = obGetCellObject(text(f, count, 0));
  uint32_t bits = 0;
  if (!o || !obLookupFlagName(text(f, count, 1), &bits) || !bits)
    return 0;
  return (count > 2 && f[2].ival) ? obSetFlags2Below(o, bits) : obClearFlags2Below(o, bits);
}

int changeLayer(int count, PARSE_FIELD* f)
{
  OBJECT* o = obFindObject(text(f, count, 0));
  const int layer = count > 1 ? f[1].ival : 0;
  if (!o || layer < INT16_MIN || layer > INT16_MAX)
    return 0;
  for (OBJECT* l = o; l; l = l->lodNext)
    l->layer = int16_t(layer);
  return 1;
}

int changeName(int count, PARSE_FIELD* f)
{
  const char* to = text(f, count, 1);
  OBJECT* o = obFindObject(text(f, count, 0));
  if (!o || !to[0] || strlen(to) > 31 || obFindObject(to))
    return 0;
  snprintf(o->name, sizeof o->name, "%s", to);
  return 1;
}

int offset(int count, PARSE_FIELD* f) { return obFindObject(text(f, count, 0)) ? 1 : 0; }
int offsetGroup(int count, PARSE_FIELD* f) { return obFindGroup(text(f, count, 0)) ? 1 : 0; }

// True when `inner` is `root` or lies below it.
bool within(const OBJECT* root, const OBJECT* inner, int depth = 0)
{
  if (!root || depth > 4096)
    return false;
  for (const OBJECT* l = root; l; l = l->lodNext) {
    if (l == inner)
      return true;
    for (const OBJECT* c = l->child; c; c = c->sibling)
      if (within(c, inner, depth + 1))
        return true;
  }
  return false;
}

int placeOnSphere(int count, PARSE_FIELD* f)
{
  OBJECT* o = obFindObject(text(f, count, 0));
  OBJECT* sphereObject = obFindObject(text(f, count, 1));
  // The object must not hold the sphere (a cycle), nor lead siblings that the move would lose, nor
  // hang under a parent already (the sphere's own child chain would loop, another's would run on
  // into the sphere's children).
  if (!o || !sphereObject || within(o, sphereObject) || o->sibling || obFindParent(o) ||
      !obAddChild(sphereObject, o))
    return 0;
  piMATRIX identity;
  obMatrixIdentity(&identity);
  for (OBJECT* l = o; l; l = l->lodNext) {
    memcpy(l->lodCentre, sphereObject->lodCentre, sizeof l->lodCentre);
    l->matrix = identity;
  }
  return 1;
}

int resetPlayer(int, PARSE_FIELD*)
{
  rnCameraReset();
  return 1;
}

int addDynamicLight(int count, PARSE_FIELD* f)
{
  uint32_t type = 0;
  if (!obLookupFlagName(text(f, count, 1), &type) || type < 1 || type > 5)
    return 0;
  const float scale = trnWorldScale();
  piLIGHT light{};
  snprintf(reinterpret_cast<char*>(light.header), sizeof light.header, "%s", text(f, count, 0));
  light.flags = LITE_ON;
  light.light.type = int(type);
  light.light.diffuse[0] = number(f, count, 2);
  light.light.diffuse[1] = number(f, count, 3);
  light.light.diffuse[2] = number(f, count, 4);
  light.light.diffuse[3] = 1.0f;
  float p[3] = {number(f, count, 5) * scale, number(f, count, 6) * scale, number(f, count, 7) * scale};
  memcpy(light.light.position, p, sizeof p);
  float length = std::sqrt(p[0] * p[0] + p[1] * p[1] + p[2] * p[2]);
  for (int k = 0; k < 3; ++k)
    light.light.direction[k] = length > 0 ? p[k] / length : p[k];
  light.light.range = number(f, count, 8) * scale;
  light.light.falloff = 1.0f;
  light.light.attenuation2 = 1.0f;
  light.light.theta = 3.14159265f / 8;
  light.light.phi = 3.14159265f / 16;
  if (!obLightAdd(&light, nullptr))
    return 0;
  printf("[world] light %s added in slot %d\n", text(f, count, 0), obLightSlot(&light));
  return 1;
}

int addShadow(int count, PARSE_FIELD* f)
{
  OBJECT* model = obGetCellObject(text(f, count, 0));
  OBJECT* node = model ? obFindInTree(model, "shadow") : nullptr;
  return node && obMakeShadowObject(model, node) ? 1 : 0;
}

int changeLightFlag(int count, PARSE_FIELD* f)
{
  piLIGHT* light = obLightFind(text(f, count, 0));
  const char* name = text(f, count, 1);
  uint32_t bits = 0;
  // Only the light flags (LITE_ names) change a light.
  if (!light || strncmp(name, "LITE_", 5) != 0 || !obLookupFlagName(name, &bits))
    return 0;
  if (count > 2 && f[2].ival)
    light->flags |= int(bits);
  else
    light->flags &= ~int(bits);
  return 1;
}

int reverseNormals(int count, PARSE_FIELD* f)
{
  OBJECT* o = obFindObject(text(f, count, 0));
  return o && obReverseNormalsChain(o) ? 1 : 0;
}

int reduceObject(int count, PARSE_FIELD* f)
{
  OBJECT* o = obFindObject(text(f, count, 0));
  // Pieces whose arrays belong to a pool copy are not merged.
  if (o && (o->flags2 & OBJECT_POOL)) {
    printf("[world] reduceobject %s: a pool copy is not merged\n", o->name);
    return 1;
  }
  if (o)
    fltMergePieces(o);
  return 1;
}

int placeObjectOnTerrain(int count, PARSE_FIELD* f)
{
  const char* model = text(f, count, 0);
  if (!obMgrNewInstance(model))
    return 0;
  OBJECT* root = obGetCellObject(model);
  if (!root)
    return 0;
  const float scale = trnWorldScale();
  root->angles[0] = root->angles[1] = 0;
  root->angles[2] = number(f, count, 3) * scale;
  root->flags2 |= 0x40000000u;
  gPendingPlacements.push_back({root, number(f, count, 1) * scale, number(f, count, 2) * scale});
  gPlacedObjects.push_back(root);
  return 1;
}

int acceptRow(int, PARSE_FIELD*) { return 1; }

// Places the waiting objects whose ground has loaded: on the ground under their position (the
// world origin and the ground exist only once the terrain has started). Objects freed meanwhile
// are dropped.
void placePendingObjects()
{
  FLOAT64VECTOR origin{};
  trnGetWorldOrigin(&origin);
  const float scale = trnWorldScale();
  for (size_t i = 0; i < gPendingPlacements.size();) {
    const PendingPlacement p = gPendingPlacements[i];
    float ground = 0;
    const bool live = obIsObject(p.root);
    if (live && !trnGetGroundHeight(float(double(p.x) - origin.x), float(double(p.y) - origin.y), &ground)) {
      ++i;
      continue;
    }
    if (live) {
      const float at[3] = {p.x, p.y, float(origin.z - double(ground) * scale)};
      trnPlaceObject(p.root, at, 0);
      printf("[world] %s placed on the ground at %.1f, %.1f, height %.1f\n", p.root->name, double(p.x), double(p.y),
             double(ground));
    }
    gPendingPlacements.erase(gPendingPlacements.begin() + long(i));
  }
}

// Moves a node, its LOD chain and everything below it by the shift.
void shiftTree(OBJECT* node, const float* shift, int depth = 0)
{
  if (depth > 4096)
    return;
  for (OBJECT* l = node; l; l = l->lodNext)
    for (int k = 0; k < 3; ++k)
      l->matrix.m[3][k] += shift[k];
  for (OBJECT* c = node->child; c; c = c->sibling)
    shiftTree(c, shift, depth + 1);
}

}  // namespace

void worldShiftPlacedObjects(const float* shift)
{
  if (!shift)
    return;
  for (OBJECT* root : gPlacedObjects) {
    if (!obIsObject(root))
      continue;
    // One still waiting for its ground has no place yet: it is placed from the origin of then.
    bool waiting = false;
    for (const PendingPlacement& p : gPendingPlacements)
      waiting = waiting || p.root == root;
    if (waiting)
      continue;
    shiftTree(root, shift);
    trncdWriteInverseMatrices(root);
  }
}

PARSE_HANDLER trnWorldScriptCommands[] = {
    {"backdrop", backdrop},           {"sphere", sphere},
    {"spherevoxel", sphereVoxel},     {"changeflags", changeFlags},
    {"changeflag2", changeFlag2},     {"changelayer", changeLayer},
    {"changename", changeName},       {"loadmodel", loadModel},
    {"loadcockpitmodel", loadCockpitModel}, {"loaduimodel", loadUiModel},
    {"offset", offset},               {"offsetgroup", offsetGroup},
    {"placeonsphere", placeOnSphere}, {"rotateplayer", acceptRow},
    {"moveplayer", movePlayer},       {"resetplayer", resetPlayer},
    {"staticlights", acceptRow},      {"dynamiclights", dynamicLights},
    {"adddynamiclight", addDynamicLight}, {"addshadow", addShadow},
    {"changelightflag", changeLightFlag}, {"reversenormals", reverseNormals},
    {"loadterrain", loadTerrain},     {"reduceobject", reduceObject},
    {"setterrainorigin", setTerrainOrigin}, {"placeobjectonterrain", placeObjectOnTerrain},
    {"loadsound", loadSound},         {"multitexture", multiTexture},
    {"", nullptr},
};

int trnBuildingValue(const char* name) { return worldService().buildingValue(name); }

int worldLoad(const char* file)
{
  // The materials come first, so "materials.xml" rules over what the models name; then shadows.
  if (!obLoadMaterials() || !obShadowInit()) {
    fprintf(stderr, "world: the materials or the shadows did not start\n");
    return 0;
  }
  gWorldTerrain[0] = 0;
  gPendingPlacements.clear();
  if (!worldService().readWorldList(file, trnWorldScriptCommands)) {
    fprintf(stderr, "world: the world list %s did not load\n", file ? file : "");
    return 0;
  }
  rnlogoSetStatus("loading.objects");
  if (!trnInit(gWorldTerrain, gWorldOrigin[0], gWorldOrigin[1]))
    return 0;
  placePendingObjects();
  return 1;
}

void worldUnload()
{
  gPendingPlacements.clear();
  for (OBJECT* root : gPlacedObjects)
    if (obIsObject(root))
      obDeleteDeferred(root);
  gPlacedObjects.clear();
  trnShutdown();
  // The third-person soldiers' models, their tables and the corpses go with the world.
  worldService().animationsShutdown();
}

int worldUpdate()
{
  if (!gPendingPlacements.empty())
    placePendingObjects();
  return obShadowUpdate();
}

int worldHook() { return 1; }

int worldDynamicLights() { return gDynamicLights; }

void worldGetOrigin(float* x, float* y, char* terrain, int size)
{
  *x = gWorldOrigin[0];
  *y = gWorldOrigin[1];
  if (terrain && size > 0)
    snprintf(terrain, size_t(size), "%s", gWorldTerrain);
}
