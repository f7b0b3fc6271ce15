// Registering constant tables into package tables.
#include "lua/luaconstants.h"

#include <cstring>

extern "C" {
#include <lua.h>
}

void luaAddConstantGroup(std::vector<LuaConstant>& out, const char* prefix, double first,
                         const char* names) {
  double value = first;
  for (const char* p = names; *p;) {
    p += std::strspn(p, " ");
    const size_t length = std::strcspn(p, " ");
    // Trailing spaces leave an empty name here; stopping avoids adding a constant named by the
    // prefix alone.
    if (length == 0)
      break;
    out.push_back({std::string(prefix) + std::string(p, length), value});
    value += 1;
    p += length;
  }
}

void luaSetConstants(lua_State* L, const char* package, const std::vector<LuaConstant>& constants) {
  lua_getglobal(L, package);
  // If the package was never opened, nothing is registered and the stack is left balanced.
  if (!lua_istable(L, -1)) {
    lua_pop(L, 1);
    return;
  }
  for (const LuaConstant& c : constants) {
    lua_pushstring(L, c.name.c_str());
    lua_pushnumber(L, c.value);
    // The raw set bypasses the package table's metamethods; a repeated name keeps its last value.
    lua_rawset(L, -3);
  }
  lua_pop(L, 1);
}
