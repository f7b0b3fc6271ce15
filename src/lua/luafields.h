// Read-only fields of usertypes whose records the bindings cannot see (their subsystem keeps
// them private): each getter asks the owner's accessor for a snapshot of the record and pushes
// one member. A getter is called by the tolua run time with the object and the field's name.
#pragma once

extern "C" {
#include <lua.h>
}
#include <tolua++.h>

#include <string>
#include <type_traits>

inline void luaPushField(lua_State* L, bool v) { lua_pushboolean(L, v); }
inline void luaPushField(lua_State* L, const char* v) {
  if (v)
    lua_pushstring(L, v);
  else
    lua_pushnil(L);
}
template <class N, std::enable_if_t<std::is_arithmetic_v<N>, int> = 0>
void luaPushField(lua_State* L, N v) {
  lua_pushnumber(L, lua_Number(v));
}

// The getter of member `Member` of the snapshot `Fields` that `Get` fills for a `T`; nil when the
// owner no longer knows the record.
template <class T, class Fields, bool (*Get)(T*, Fields*), auto Member>
int luaFieldGetter(lua_State* L) {
  T* self = static_cast<T*>(tolua_tousertype(L, 1, nullptr));
  if (!self) {
    const std::string message =
        std::string("invalid 'self' in accessing variable '") +
        (lua_isstring(L, 2) ? lua_tostring(L, 2) : "?") + "'";
    tolua_error(L, message.c_str(), nullptr);
    return 0;
  }
  Fields fields;
  if (!Get(self, &fields)) {
    lua_pushnil(L);
    return 1;
  }
  luaPushField(L, fields.*Member);
  return 1;
}

struct LuaField {
  const char* name;
  lua_CFunction get;
};

// Registers read-only fields into the class `cls` of the package table `package` (inside the
// open function's module nesting: global table, package, class).
inline void luaAddFields(lua_State* L, const char* package, const char* cls,
                         std::initializer_list<LuaField> fields) {
  tolua_beginmodule(L, nullptr);
  tolua_beginmodule(L, package);
  tolua_beginmodule(L, cls);
  for (const LuaField& f : fields)
    tolua_variable(L, f.name, f.get, nullptr);
  tolua_endmodule(L);
  tolua_endmodule(L);
  tolua_endmodule(L);
}
