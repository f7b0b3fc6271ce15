// What the Lua package tests share: a state made by the real host over a fixture data folder,
// its reported lines, and running chunks that leave their answer in the global `result`.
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

class LuaFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    reports().clear();
    luaSetReportSink([](const char* line) { reports().push_back(line); });
    data.write("lua/include/common.lua", "-- common\n");
    L = luaGetState(false);
    ASSERT_NE(L, nullptr);
  }
  void TearDown() override {
    luaCloseState(L);
    luaSetReportSink(nullptr);
  }
  static std::vector<std::string>& reports() {
    static std::vector<std::string> lines;
    return lines;
  }
  // Runs a chunk and returns the global `result` as a string ("nil" when unset).
  std::string eval(const std::string& code) {
    EXPECT_TRUE(luaRunText(L, code, "test")) << (reports().empty() ? "" : reports().back());
    lua_getglobal(L, "result");
    std::string out = lua_isnil(L, -1)       ? "nil"
                      : lua_isboolean(L, -1) ? (lua_toboolean(L, -1) ? "true" : "false")
                      : lua_isstring(L, -1)  ? lua_tostring(L, -1)
                                             : luaL_typename(L, -1);
    lua_pop(L, 1);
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

}  // namespace luatest
