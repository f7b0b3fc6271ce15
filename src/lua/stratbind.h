// The package "strat": the client's strategic database for scripts, with the strategic
// enumerations and the CP status bits (generated bindings in strat.pkg; the constants are
// registered from the table in stratbind.cpp). The setters change only the client's own copy.
#pragma once

#include <cstdint>
#include <vector>

#include "lua/luaconstants.h"
#include "trn/trn.h"

#ifndef tolua_outside
#define tolua_outside
#endif

// The record counts of a supercell's strategic data.
struct STRT_DTL_HEADER {
  uint16_t numCPs;
  uint16_t numFacilities;
  uint16_t numBuildings;
  uint16_t numLinks;
  uint16_t numWaypoints;
  uint16_t reserved1;
  uint16_t reserved2;
  uint16_t reserved3;
};

// The package's constants in registration order.
const std::vector<LuaConstant>& stratLuaConstants();

void stratLuaSetCountry(StratDB::StratObject* self, double country);
void stratLuaSetUpdateTime(StratDB::StratObject* self, double time);
void stratLuaSetStratFlags(StratDB::StratObject* self, double flags);
void stratLuaSetVisLevel(StratDB::StratObject* self, double level);
void stratLuaAddStratFlags(StratDB::StratObject* self, double flags);
void stratLuaClearStratFlags(StratDB::StratObject* self, double flags);
// Unit ids are 16-bit brigade ids: a number above 65535 names no unit, so it adds, removes and
// finds nothing.
void stratLuaAddUnit(StratDB::StratObject* self, double unit);
void stratLuaRemoveUnit(StratDB::StratObject* self, double unit);
bool stratLuaIsUnitHere(const StratDB::StratObject* self, double unit);

namespace StratDB {
// FindStratObject of the package: by world object id, or by name (and linked name).
StratObject* stratLuaFindById(const FULL_OBJ_ID* id);
StratObject* stratLuaFindByName(const char* name, const char* linkedName);
}  // namespace StratDB
