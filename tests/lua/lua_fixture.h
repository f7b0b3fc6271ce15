// What the Lua tests share: the real host over a fixture data folder, its reported lines, and
// running chunks that leave their answer in the global `result`.
#pragma once

#include <gtest/gtest.h>

extern "C" {
#include <lauxlib.h>
#include <lua.h>
}

#include <string>
#include <vector>

#include "lua/lua.h"
#include "support/data_dir.h"

namespace luatest {

// The host set-up every Lua test shares: the host's reported lines captured, a fixture data
// folder with an empty common script, and chunks run on `L` (when a test has made it) that leave
// their answer in the global `result`. `L` is closed after the test.
class LuaHostFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    reports().clear();
    luaSetReportSink([](const char* line) { reports().push_back(line); });
    data.write("lua/include/common.lua", "-- common\n");
  }
  void TearDown() override {
    if (L)
      luaCloseState(L);
    L = nullptr;
    luaSetReportSink(nullptr);
  }
  static std::vector<std::string>& reports() {
    static std::vector<std::string> lines;
    return lines;
  }
  // Runs a chunk and returns the global `result` as a string ("nil" when unset).
  std::string eval(const std::string& code) {
    EXPECT_TRUE(luaRunText(L, code, "test")) << (reports().empty() ? "" : reports().back());
    return global();
  }
  // The global `result` as a string: "nil", "true", "false", its text, or its type's name.
  std::string global() { return valueOf(L, "result"); }
  // A global of a state as a string, as above.
  static std::string valueOf(lua_State* state, const char* name) {
    lua_getglobal(state, name);
    std::string out = lua_isnil(state, -1)       ? "nil"
                      : lua_isboolean(state, -1) ? (lua_toboolean(state, -1) ? "true" : "false")
                      : lua_isstring(state, -1)  ? lua_tostring(state, -1)
                                                 : luaL_typename(state, -1);
    lua_pop(state, 1);
    return out;
  }
  // The error message a chunk raises in protected mode ("" when it runs).
  std::string error(const std::string& code) {
    eval("ok, result = pcall(function() " + code + " end)");
    lua_getglobal(L, "ok");
    bool ok = lua_toboolean(L, -1);
    lua_pop(L, 1);
    return ok ? "" : eval("result = result");
  }

  qx3test::DataDir data;
  lua_State* L = nullptr;
};

// The same with a private state made at set-up.
class LuaFixture : public LuaHostFixture {
 protected:
  void SetUp() override {
    LuaHostFixture::SetUp();
    L = luaGetState(false);
    ASSERT_NE(L, nullptr);
  }
};

}  // namespace luatest
