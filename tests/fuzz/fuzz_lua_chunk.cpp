// Fuzzes the Lua host with any chunk: text or bytes (precompiled chunks must be refused), run in
// a fresh state with the host's libraries and the demo data's common script, as the game makes
// its states, for at most a million instructions.
//
// Each input's state lives on an arena that is emptied after the input: building a state takes
// hundreds of small blocks, and the process allocator's checking of each cost most of an input.
// Blocks up to kSmallBlock bytes are cut from the arena, each followed by a poisoned gap; a freed
// block stays poisoned until the arena is emptied, and the whole arena is poisoned between inputs,
// so the address checker still reports an overflow or a use after free of them. Larger blocks,
// and every block once an input has used the whole arena, come from malloc, checked as usual.
// A state holds at most kStateLimit bytes: past that an allocation fails and the chunk gets the
// interpreter's "not enough memory" (a loop of a few instructions would otherwise grow until the
// fuzzer's own memory limit stops the process). The game's states start in about a megabyte; a
// bound far above that keeps the error reached at once, where one of hundreds of megabytes let
// the inputs that double a string take most of a long campaign's time.
#include <sys/mman.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <algorithm>
#include <cstring>
#include <string>

#include <sanitizer/asan_interface.h>

extern "C" {
#include <lauxlib.h>
#include <lua.h>
}

#include "app/core/file.h"
#include "lua/lua.h"

// The target's own names: the replay program compiles several targets in one source.
namespace luachunk {

// The arena's own branches are not the host's: the fuzzer neither counts nor traces them.
#if defined(__clang__)
#define LUACHUNK_UNTRACED __attribute__((no_sanitize("coverage")))
#else
#define LUACHUNK_UNTRACED
#endif

// Ends a run that takes too long: an error raised from the count hook.
void stop(lua_State* L, lua_Debug*) { luaL_error(L, "instruction limit"); }

constexpr size_t kStateLimit = size_t(32) << 20;   // bytes a fuzzed state may hold
constexpr size_t kArenaSize = size_t(512) << 20;   // address space kept for the arena
constexpr size_t kSmallBlock = 4096;               // larger blocks come from malloc
constexpr size_t kGap = 16;                        // poisoned bytes after each arena block
constexpr size_t kKeptResident = size_t(64) << 20; // arena bytes kept in memory between inputs

struct Arena {
  char* base = nullptr;
  size_t top = 0;          // the next block's offset
  char* last = nullptr;    // the most recent block, which may grow in place
  size_t held = 0;         // bytes the state holds, as the interpreter counts them
  bool failed = false;     // the arena's address space could not be had
};
Arena arena;

LUACHUNK_UNTRACED size_t rounded(size_t n) { return (n + 15) & ~size_t(15); }

LUACHUNK_UNTRACED bool inArena(const void* p) {
  const char* c = static_cast<const char*>(p);
  return arena.base && c >= arena.base && c < arena.base + kArenaSize;
}

LUACHUNK_UNTRACED void* cut(size_t n) {
  if (!arena.base && !arena.failed) {
    void* made = mmap(nullptr, kArenaSize, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    if (made == MAP_FAILED)
      arena.failed = true;
    else
      arena.base = static_cast<char*>(made);
  }
  if (!arena.base)
    return std::malloc(n);
  const size_t size = rounded(n);
  if (arena.top + size + kGap > kArenaSize)
    return std::malloc(n);
  char* p = arena.base + arena.top;
  arena.top += size + kGap;
  ASAN_UNPOISON_MEMORY_REGION(p, n);
  ASAN_POISON_MEMORY_REGION(p + n, size + kGap - n);
  arena.last = p;
  return p;
}

LUACHUNK_UNTRACED void release(void* p, size_t n) {
  if (!p)
    return;
  if (inArena(p))
    ASAN_POISON_MEMORY_REGION(p, n);
  else
    std::free(p);
}

// The state's allocator (lua_Alloc): frees for a size of 0, else allocates or resizes.
LUACHUNK_UNTRACED void* allocate(void*, void* p, size_t oldSize, size_t newSize) {
  if (newSize == 0) {
    release(p, oldSize);
    arena.held -= p ? std::min(oldSize, arena.held) : 0;
    return nullptr;
  }
  const size_t before = p ? oldSize : 0;
  if (newSize > before && arena.held - std::min(before, arena.held) + newSize > kStateLimit)
    return nullptr;
  void* out = nullptr;
  if (!p) {
    out = newSize <= kSmallBlock ? cut(newSize) : std::malloc(newSize);
  } else if (!inArena(p)) {
    out = std::realloc(p, newSize);
  } else if (newSize <= oldSize) {
    ASAN_POISON_MEMORY_REGION(static_cast<char*>(p) + newSize, oldSize - newSize);
    out = p;
  } else if (p == arena.last && newSize <= kSmallBlock &&
             static_cast<size_t>(static_cast<char*>(p) - arena.base) + rounded(newSize) + kGap <= kArenaSize) {
    // The newest block grows where it lies.
    const size_t at = size_t(static_cast<char*>(p) - arena.base);
    const size_t size = rounded(newSize);
    arena.top = at + size + kGap;
    ASAN_UNPOISON_MEMORY_REGION(p, newSize);
    ASAN_POISON_MEMORY_REGION(static_cast<char*>(p) + newSize, size + kGap - newSize);
    out = p;
  } else {
    out = newSize <= kSmallBlock ? cut(newSize) : std::malloc(newSize);
    if (out) {
      std::memcpy(out, p, oldSize);
      release(p, oldSize);
    }
  }
  if (out)
    arena.held = arena.held - std::min(before, arena.held) + newSize;
  return out;
}

// After an input: every block is poisoned again and the arena starts over; what a large input
// made the arena touch beyond kKeptResident goes back to the system.
LUACHUNK_UNTRACED void emptyArena() {
  if (!arena.base)
    return;
  ASAN_POISON_MEMORY_REGION(arena.base, arena.top);
  if (arena.top > kKeptResident)
    madvise(arena.base + kKeptResident, arena.top - kKeptResident, MADV_DONTNEED);
  arena.top = 0;
  arena.last = nullptr;
  arena.held = 0;
}

// The file layer reads the demo data, so every state runs the game's common script.
void useDemoData() {
  const char* demo = std::getenv("QX3_DATA_DIR");
#ifdef QX3_DEMO_DATA_DIR
  if (!demo || !*demo)
    demo = QX3_DEMO_DATA_DIR;
#endif
  if (!demo || !*demo)
    return;
  fileSetSourceMode(FILE_SOURCE_LOOSE);
  fileSetDataPrefix((std::string(demo) + "/Data/").c_str());
}

}  // namespace luachunk

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
  static const bool ready = (luachunk::useDemoData(), true);
  (void)ready;
  if (size > (1u << 16))
    return 0;
  lua_State* L = luaGetStateWith(luachunk::allocate, nullptr);
  if (L) {
    lua_sethook(L, luachunk::stop, LUA_MASKCOUNT, 1000000);
    luaRunBuffer("fuzz", reinterpret_cast<const char*>(data), size, L);
    luaCloseState(L);
  }
  luachunk::emptyArena();
  return 0;
}
