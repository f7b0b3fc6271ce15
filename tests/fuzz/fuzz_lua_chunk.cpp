// Fuzzes the Lua host with any chunk: text or bytes (precompiled chunks must be refused), run in
// a fresh state with the host's libraries, for at most a million instructions.
#include <cstddef>
#include <cstdint>

extern "C" {
#include <lauxlib.h>
#include <lua.h>
}

#include "lua/lua.h"

namespace {

// Ends a run that takes too long: an error raised from the count hook.
void stop(lua_State* L, lua_Debug*) { luaL_error(L, "instruction limit"); }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > (1u << 16))
        return 0;
    lua_State* L = luaGetState(false);
    if (!L)
        return 0;
    lua_sethook(L, stop, LUA_MASKCOUNT, 1000000);
    luaRunBuffer("fuzz", reinterpret_cast<const char*>(data), size, L);
    luaCloseState(L);
    return 0;
}
