// The world list's commands: the rows of "trelkWor.csv" that are not strategic rows register
// models and sounds, adjust objects, set the lights and name the terrain and its origin; the
// world loader parses the list and then starts the terrain.
#include <cstdio>
#include <cstring>

#include "app/cfg.h"
#include "app/options.h"
#include "app/worldlist.h"
#include "ob/ob.h"
#include "rn/rn.h"
#include "trn/trn.h"
#include "trn/trnint.h"

namespace {

char gWorldTerrain[64];
float gWorldOrigin[2] = {0, 0};
int gDynamicLights = 1;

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
  return 1;
}

int loadSound(int, PARSE_FIELD*)
{
  rnlogoSetStatus("loading.sounds");
  return 1;
}

int multiTexture(int count, PARSE_FIELD*)
{
  rnlogoSetStatus("loading.multitextures");
  return count > 4 ? 1 : 0;
}

// Rows that adjust objects of the object store; accepted as they are until it offers the
// operations they need.
int acceptRow(int, PARSE_FIELD*) { return 1; }

}  // namespace

PARSE_HANDLER trnWorldScriptCommands[] = {
    {"backdrop", acceptRow},          {"sphere", acceptRow},
    {"spherevoxel", acceptRow},       {"changeflags", acceptRow},
    {"changeflag2", acceptRow},       {"changelayer", acceptRow},
    {"changename", acceptRow},        {"loadmodel", loadModel},
    {"loadcockpitmodel", loadCockpitModel}, {"loaduimodel", loadUiModel},
    {"offset", acceptRow},            {"offsetgroup", acceptRow},
    {"placeonsphere", acceptRow},     {"rotateplayer", acceptRow},
    {"moveplayer", movePlayer},       {"resetplayer", acceptRow},
    {"staticlights", acceptRow},      {"dynamiclights", dynamicLights},
    {"adddynamiclight", acceptRow},   {"addshadow", acceptRow},
    {"changelightflag", acceptRow},   {"reversenormals", acceptRow},
    {"loadterrain", loadTerrain},     {"reduceobject", acceptRow},
    {"setterrainorigin", setTerrainOrigin}, {"placeobjectonterrain", acceptRow},
    {"loadsound", loadSound},         {"multitexture", multiTexture},
    {"", nullptr},
};

int worldLoad(const char* file)
{
  gWorldTerrain[0] = 0;
  if (!parseWorldFile(file, trnWorldScriptCommands)) {
    fprintf(stderr, "world: the world list %s did not load\n", file ? file : "");
    return 0;
  }
  rnlogoSetStatus("loading.infantry");
  rnlogoSetStatus("loading.objects");
  return trnInit(gWorldTerrain, gWorldOrigin[0], gWorldOrigin[1]);
}

void worldUnload() { trnShutdown(); }

int worldUpdate() { return 1; }

int worldHook() { return 1; }

int worldDynamicLights() { return gDynamicLights; }

void worldGetOrigin(float* x, float* y, char* terrain, int size)
{
  *x = gWorldOrigin[0];
  *y = gWorldOrigin[1];
  if (terrain && size > 0)
    snprintf(terrain, size_t(size), "%s", gWorldTerrain);
}
