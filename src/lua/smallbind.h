// The functions of the small packages "vorn", "cfg", "weapon", "terrain" and "ob", in the form
// their declaration files bind. The fields of weapon types and objects are registered by hand
// (smallbind.cpp).
#pragma once

#include "lua/gamehooks.h"
#include "trn/trn.h"

#ifndef tolua_outside
#define tolua_outside
#endif

// Country and side numbers of the package "vorn".
enum {
  VORN_NO_COUNTRY = 0,
  VORN_ENGLAND = 1,
  VORN_USA = 2,
  VORN_FRANCE = 3,
  VORN_GERMANY = 4,
  VORN_ITALY = 5,
  VORN_JAPAN = 6,
  VORN_COMMONWEALTH = 7,
  VORN_CHINA = 8,
  VORN_RUSSIA = 9,
  MAX_COUNTRIES = 10,
  VORN_NO_SIDE = 0,
  ALLIED = 1,
  AXIS = 2,
  NEUTRAL = 3,
  MAX_SIDES = 4,
};

// The side of a country: 0 for none; England, USA, France, Commonwealth and Russia allied;
// Germany, Italy and Japan axis; China and every unknown country neutral. The script's number is
// converted as an unsigned parameter (negative gives 0).
double vornLuaSide(double country);
// The opposing side: 0 for none, 1 and 2 swap, anything else neutral.
double vornLuaOtherSide(double side);
// Writes the settings store.
void cfgLuaPrefsSave();

// The methods of a terrain collision record (package "terrain").
StratDB::StratObject* terrainLuaStratObj(trnCDTerrainObject* self);
// The placed model's name, "" for an object without a model.
const char* terrainLuaObjName(trnCDTerrainObject* self);
// The low 8 bits of the flags word of the terrain object's OBJECT.
double terrainLuaObjFlags(trnCDTerrainObject* self);
double terrainLuaSupercellX(trnCDTerrainObject* self);
double terrainLuaSupercellY(trnCDTerrainObject* self);
