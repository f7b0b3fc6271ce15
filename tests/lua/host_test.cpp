// The Lua host: states over a fixture data folder, the "lua/" rule, error reports, the safe
// standard libraries and the package table of LoadLib.
#include <gtest/gtest.h>

extern "C" {
#include <lauxlib.h>
#include <lua.h>
}

#include <cstdlib>
#include <string>
#include <vector>

#include "lua/lua.h"
#include "lua_fixture.h"

namespace {

class LuaHost : public luatest::LuaHostFixture {
 protected:
  void SetUp() override {
    LuaHostFixture::SetUp();
    data.write("lua/include/common.lua", "common_loaded = true\n");
    data.write("lua/empty.lua", "");
  }
};

TEST_F(LuaHost, NewStateRunsTheCommonScript) {
  L = luaGetState(false);
  ASSERT_NE(L, nullptr);
  EXPECT_EQ(eval("result = common_loaded"), "true");
  EXPECT_TRUE(luaGetErrorLines().empty());
}

TEST_F(LuaHost, LoadLibOpensTheTutorialPackageWhateverItsCase) {
  L = luaGetState(false);
  EXPECT_EQ(eval("result = game.LoadLib('TUTORIAL')"), "nil");
  EXPECT_EQ(eval("result = tutorial.TUT_EVENT_DIED"), "33554432");
  EXPECT_EQ(eval("result = tutorial.TUTORIAL_UI_EVENTS"), "1835008");
  EXPECT_EQ(eval("result = tutorial.THS_GARBAGE"), "-1");
  // A name that matches no package opens nothing and comes back.
  EXPECT_EQ(eval("result = game.LoadLib('nosuch')"), "nosuch");
  EXPECT_EQ(eval("result = game.LoadLib('')"), "");
}

TEST_F(LuaHost, EmptyScriptIsNotRun) {
  L = luaGetState(false);
  reports().clear();
  EXPECT_FALSE(luaRunScript("empty.lua", L));
  ASSERT_EQ(reports().size(), 1u);
  EXPECT_EQ(reports()[0], "LUA(?): Unable to run lua/empty.lua\n");
  EXPECT_EQ(luaGetScriptPath(), "lua/empty.lua");
}

TEST_F(LuaHost, ScriptPathRule) {
  data.write("lua/include/x.lua", "result = 'include'\n");
  data.write("luax/y.lua", "result = 'luax'\n");
  L = luaGetState(false);
  struct Case {
    const char* path;
    const char* expectedPath;
    const char* result;
  } cases[] = {
      {"include/x.lua", "lua/include/x.lua", "include"},
      {"lua/include/x.lua", "lua/include/x.lua", "include"},
      {"luax/y.lua", "luax/y.lua", "luax"},
  };
  for (const Case& c : cases) {
    EXPECT_TRUE(luaRunScript(c.path, L)) << c.path;
    EXPECT_EQ(luaGetScriptPath(), c.expectedPath);
    EXPECT_EQ(global(), c.result);
  }
}

// A script runs only from the data folder: a name that climbs out of it (or is absolute) is
// refused as loadfile refuses it, and nothing of the file is read.
TEST_F(LuaHost, RunScriptStaysInTheDataFolder) {
  data.write("outside.lua", "result = 'outside'\n");
  data.write("lua/inside.lua", "result = 'inside'\n");
  L = luaGetState(false);
  for (const char* path : {"../outside.lua", "include/../../outside.lua", "/etc/passwd", "c:\\x.lua"}) {
    eval("result = 'untouched'");
    EXPECT_FALSE(luaRunScript(path, L)) << path;
    EXPECT_EQ(global(), "untouched") << path;
  }
  EXPECT_TRUE(luaRunScript("inside.lua", L));
  EXPECT_EQ(global(), "inside");
}

TEST_F(LuaHost, ScriptErrorsAreReportedWithThePathAndTheStateStaysUsable) {
  data.write("lua/bad.lua", "x = = 1\n");
  data.write("lua/throws.lua", "error('boom')\n");
  L = luaGetState(false);
  reports().clear();
  EXPECT_FALSE(luaRunScript("bad.lua", L));
  ASSERT_EQ(reports().size(), 2u);
  EXPECT_EQ(reports()[0].rfind("LUA(lua/bad.lua): lua/bad.lua:1:", 0), 0u) << reports()[0];
  EXPECT_EQ(reports()[1], "LUA(?): Unable to run lua/bad.lua\n");
  EXPECT_FALSE(luaRunScript("throws.lua", L));
  EXPECT_NE(reports()[2].find("boom"), std::string::npos);
  EXPECT_EQ(lua_gettop(L), 0);
  EXPECT_EQ(eval("result = 1 + 1"), "2");
}

TEST_F(LuaHost, FailedCommonScriptStillGivesAState) {
  data.write("lua/include/common.lua", "error('broken')\n");
  L = luaGetState(false);
  ASSERT_NE(L, nullptr);
  ASSERT_GE(reports().size(), 3u);
  EXPECT_EQ(reports().back(), "LUA(?): startup script failed\n");
  EXPECT_TRUE(luaGetErrorLines().empty());
}

TEST_F(LuaHost, ScriptsGetNoFileSystemOrProcessAccess) {
  data.write("lua/include/lib.lua", "return 42\n");
  L = luaGetState(false);
  EXPECT_EQ(eval("result = tostring(io) .. tostring(os) .. tostring(package) .. tostring(debug)"),
            "nilnilnilnil");
  EXPECT_EQ(eval("result = dofile('lua/include/lib.lua')"), "42");
  EXPECT_EQ(eval("local f, e = loadfile('lua/include/lib.lua'); result = f()"), "42");
  const char* refused[] = {"/etc/passwd", "../outside.lua", "lua/../../x.lua", "c:/x.lua", ""};
  for (const char* name : refused) {
    std::string code = std::string("local f, e = loadfile('") + name + "'); result = f == nil";
    EXPECT_EQ(eval(code), "true") << name;
    code = std::string("result = pcall(dofile, '") + name + "')";
    EXPECT_EQ(eval(code), "false") << name;
  }
}

// A precompiled chunk of "result = 7", made by a plain interpreter.
std::string compiledChunk() {
  lua_State* raw = luaL_newstate();
  std::string out;
  if (luaL_loadstring(raw, "result = 7") == 0)
    lua_dump(raw, [](lua_State*, const void* p, size_t n, void* ud) {
      static_cast<std::string*>(ud)->append(static_cast<const char*>(p), n);
      return 0;
    }, &out);
  lua_close(raw);
  return out;
}

TEST_F(LuaHost, PrecompiledChunksAreRefusedOnEveryPath) {
  const std::string chunk = compiledChunk();
  ASSERT_GT(chunk.size(), 4u);
  ASSERT_EQ(chunk[0], '\x1b');
  data.write("lua/compiled.lua", chunk);
  L = luaGetState(false);
  EXPECT_EQ(eval("result = tostring(string.dump)"), "nil");
  // The host's own runs: a buffer and a script file.
  reports().clear();
  EXPECT_FALSE(luaRunBuffer("compiled", chunk.data(), chunk.size(), L));
  EXPECT_FALSE(luaRunScript("compiled.lua", L));
  EXPECT_NE(reports().at(0).find("precompiled"), std::string::npos) << reports()[0];
  EXPECT_EQ(eval("result = 0"), "0");
  // The scripts' loaders; the chunk reaches them as a string global.
  lua_pushlstring(L, chunk.data(), chunk.size());
  lua_setglobal(L, "chunk");
  const char* loads[] = {
      "result = loadstring(chunk) == nil",
      "local done = false; result = load(function() if done then return nil end; done = true; return chunk end) == nil",
      "result = loadfile('lua/compiled.lua') == nil",
      "result = not pcall(dofile, 'lua/compiled.lua')",
  };
  for (const char* code : loads) EXPECT_EQ(eval(code), "true") << code;
  EXPECT_EQ(eval("result = 0; local f = loadstring('result = 8'); f(); result = result"), "8");
  EXPECT_EQ(eval("local parts = {'result ', '= 9'}; local i = 0; "
                 "local f = load(function() i = i + 1; return parts[i] end); f(); result = result"),
            "9");
  EXPECT_EQ(eval("result = pcall(load, function() return {} end)"), "false");
}

TEST_F(LuaHost, GameTableFunctions) {
  L = luaGetState(false);
  EXPECT_EQ(eval("result = game.Despawn()"), "false");
  EXPECT_EQ(eval("result = game.Online()"), "false");
  EXPECT_EQ(eval("result = game.Ingame()"), "false");
  EXPECT_EQ(eval("result = type(game.Frametime())"), "number");
  // Offline chat sends nothing and hands the text back.
  EXPECT_EQ(eval("result = game.SendChat('hello')"), "hello");
  // A spawn without a vehicle type asks for nothing.
  EXPECT_EQ(eval("result = game.Spawn(nil)"), "false");
  EXPECT_EQ(eval("result = game.SpawnAt('x', 1, 2, 3)"), "false");
  EXPECT_EQ(eval("result = game.RunScript('missing.lua')"), "missing.lua");
}

TEST_F(LuaHost, SharedStateAndClosing) {
  lua_State* shared = luaGetState(true);
  EXPECT_EQ(luaGetState(true), shared);
  EXPECT_TRUE(luaRunBuffer("chunk", "shared_value = 5", 16, nullptr));
  EXPECT_FALSE(luaRunBuffer("chunk", "", 0, nullptr));
  EXPECT_EQ(luaCloseState(nullptr), 1);
  EXPECT_EQ(luaCloseState(nullptr), 0);
  EXPECT_FALSE(luaRunBuffer("chunk", "x = 1", 5, nullptr));
}

// A state on the caller's allocator is made as the standard one (common script, libraries, game
// table), takes every block from that allocator and gives every block back when closed; an
// allocator that refuses a block past a limit gives the chunk the interpreter's memory error.
TEST_F(LuaHost, StateOnTheCallersAllocator) {
  struct Counts {
    long blocks = 0;  // blocks held
    size_t bytes = 0;  // bytes held
    long calls = 0;
    size_t limit = ~size_t(0);
  } counts;
  const lua_Alloc counting = [](void* ud, void* p, size_t oldSize, size_t newSize) -> void* {
    Counts& c = *static_cast<Counts*>(ud);
    ++c.calls;
    const size_t before = p ? oldSize : 0;
    if (newSize == 0) {
      std::free(p);
      c.blocks -= p ? 1 : 0;
      c.bytes -= before;
      return nullptr;
    }
    if (newSize > before && c.bytes - before + newSize > c.limit)
      return nullptr;
    void* out = std::realloc(p, newSize);
    if (out) {
      c.blocks += p ? 0 : 1;
      c.bytes = c.bytes - before + newSize;
    }
    return out;
  };
  L = luaGetStateWith(counting, &counts);
  ASSERT_NE(L, nullptr);
  EXPECT_GT(counts.calls, 100);
  EXPECT_GT(counts.blocks, 0);
  EXPECT_EQ(eval("result = common_loaded"), "true");
  EXPECT_EQ(eval("result = type(game.RunScript) .. type(string.dump) .. type(io)"), "functionnilnil");
  counts.limit = counts.bytes + 65536;
  reports().clear();
  EXPECT_FALSE(luaRunText(L, "local t = {} for i = 1, 100000 do t[i] = i end", "grow"));
  ASSERT_EQ(reports().size(), 1u);
  EXPECT_EQ(reports()[0], "LUA(grow): not enough memory\n");
  counts.limit = ~size_t(0);
  EXPECT_EQ(eval("result = 1 + 1"), "2");
  EXPECT_EQ(luaCloseState(L), 1);
  L = nullptr;
  EXPECT_EQ(counts.blocks, 0);
  EXPECT_EQ(counts.bytes, 0u);
}

TEST_F(LuaHost, ReportPrefixes) {
  luaReport(0, "zero");
  luaReport(4, "four");
  luaReport(2, "two");
  luaReport(2, nullptr);
  ASSERT_EQ(reports().size(), 3u);
  EXPECT_EQ(reports()[0], "LUA(?): <!>: zero\n");
  EXPECT_EQ(reports()[1], "LUA(?): !: four\n");
  EXPECT_EQ(reports()[2], "LUA(?): two\n");
  luaPushCodeContext("tick");
  luaReport(2, "in code");
  luaPopContext();
  luaReport(2, "after");
  EXPECT_EQ(reports()[3], "LUA(tick): in code\n");
  EXPECT_EQ(reports()[4], "LUA(?): after\n");
  EXPECT_EQ(luaOpenPackages(13, nullptr), 1);
  EXPECT_EQ(luaOpenPackages(-1, nullptr), 1);
}

// Text from outside the script that contains format directives is shown as it is.
TEST_F(LuaHost, ReportedTextIsNeverAFormat) {
  luaReport(2, "%s%n%d");
  ASSERT_EQ(reports().size(), 1u);
  EXPECT_EQ(reports()[0], "LUA(?): %s%n%d\n");
}

}  // namespace
