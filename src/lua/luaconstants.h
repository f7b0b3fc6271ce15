// Constant tables of the binding packages: names with their numbers, registered into a package
// table in order. Long enumerations are written as groups of names counting up from a first
// value, so each table reads like the enumeration it mirrors.
#pragma once

#include <string>
#include <vector>

struct lua_State;

struct LuaConstant {
  std::string name;
  double value;
};

// Appends the space-separated names of `names`, each given `prefix`, numbered from `first` up.
void luaAddConstantGroup(std::vector<LuaConstant>& out, const char* prefix, double first,
                         const char* names);
// Sets every constant as a number field of the global package table `package` (which the
// package's open function made).
void luaSetConstants(lua_State* L, const char* package, const std::vector<LuaConstant>& constants);
