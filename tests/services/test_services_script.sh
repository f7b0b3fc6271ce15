#!/usr/bin/env bash
# The services count on a small tree with every form a way up can take: a service table in a
# namespace, indented, with typedef'd, std::function and plain function-pointer members; a table
# made from a list of entries; a setter of one callback, a setter of a struct of callbacks and a
# setter of an interface that the higher module implements, each called from the higher module; a
# registry (callbacks under a key), one entry per call; one setter's name in two scopes, two seams;
# and what is not a way up: the same setter called by the module itself, a callback the lower
# module provides, a setter with a parameter that is neither a callback nor a key. A seam's struct
# is not listed again among the other structs.
set -uo pipefail
SCRIPT="$(cd "$(dirname "$0")/../.." && pwd)/scripts/services.sh"
root=$(mktemp -d)
trap 'rm -rf "$root"' EXIT
mkdir -p "$root/cmake" "$root/src/low" "$root/src/high"
cat >"$root/cmake/layers.cmake" <<'T'
set(QX3_LAYERS base mid)
set(QX3_LAYER_base low)
set(QX3_LAYER_mid high)
T
echo "qx3_module(NAME low)" >"$root/src/low/CMakeLists.txt"
echo "qx3_module(NAME high DEPS low)" >"$root/src/high/CMakeLists.txt"
cat >"$root/src/low/low.h" <<'T'
#include <functional>
typedef void (*LowFn)(int value);
namespace low {
  struct DEMO_SERVICE {
    LowFn first;
    std::function<int()> second;
    void (*third)(const char* text);
  };
}
#define LIST_SERVICE_ENTRIES(ENTRY) \
  /* the first */ ENTRY(int, first, (int a, int b)) \
  ENTRY(void, second, ())
struct LIST_SERVICE {
  LIST_SERVICE_ENTRIES(SERVICE_MEMBER)
};
#define PART_A_ENTRIES(ENTRY) ENTRY(void, a1, ()) ENTRY(void, a2, ())
#define PART_B_ENTRIES(ENTRY) ENTRY(int, b1, (int x))
#define PARTED_PARTS(PART) PART(A, a, PART_A_ENTRIES, "part a") PART(B, b, PART_B_ENTRIES, "part b")
#define PARTED_STRUCT(Part, member, entries, name) struct Part { entries(SERVICE_MEMBER) } member;
struct PARTED_SERVICE {
  PARTED_PARTS(PARTED_STRUCT)
};
typedef int (*LowHook)();
void lowSetHook(LowHook hook);
struct LowTable {
  void (*open)();
  void (*close)();
};
void lowSetTable(const LowTable* table);
class LowListener {
 public:
  virtual ~LowListener() = default;
  virtual void heard(int what) = 0;
  virtual void gone() = 0;
};
void lowRegisterListener(LowListener* listener);
void lowSetHandler(int code, LowHook hook);
void lowSetData(int* data, LowHook hook);
namespace low { void SetLoader(LowHook hook); }
namespace low::dom { void SetLoader(LowHook hook); }
int lowOwnHook();
T
cat >"$root/src/low/low.cpp" <<'T'
#include "low/low.h"
#define PARTED_RECORD(Part, member, entries, name) Service("parted: " name, {}),
Service gParts[] = {PARTED_PARTS(PARTED_RECORD)};
Service gList("the list (LIST_SERVICE)");
void lowStart()
{
  lowSetHook(lowOwnHook);
  lowSetHandler(9, lowOwnHook);
}
T
cat >"$root/src/high/high.cpp" <<'T'
#include "low/low.h"
static int highHook() { return 1; }
static void highOpen() {}
static void highClose() {}
static const LowTable kTable = {highOpen, highClose};
class HighListener : public LowListener {
  void heard(int) override {}
  void gone() override {}
};
void highStart()
{
  static HighListener listener;
  lowSetHook(highHook);
  lowSetTable(&kTable);
  lowRegisterListener(&listener);
  lowSetHook(lowOwnHook);
  lowSetHandler(3, highHook);
  lowSetHandler(4, highHook);
  static int data = 0;
  lowSetData(&data, highHook);
  low::SetLoader(highHook);
  low::dom::SetLoader(highHook);
}
T
out=$(bash "$SCRIPT" --root "$root" 2>&1)
failed=0
for want in "DEMO_SERVICE                 3" "LIST_SERVICE                 2" "PARTED_SERVICE               3" \
  "Services: 3 (3 tables, 0 sinks); entries: 8" "Installation records the start-up check reads: 3" \
  "  parted: part a  (src/low/low.cpp)" "  parted: part b  (src/low/low.cpp)" "  the list (LIST_SERVICE)  (src/low/low.cpp)" \
  "lowSetHook                   1" "set in src/high/high.cpp:13 (high)" "lowSetTable                  2" \
  "lowRegisterListener          2" "lowSetHandler                2  src/low/low.h (low), a registry" \
  "set in src/high/high.cpp:17 (high)" "set in src/high/high.cpp:18 (high)" \
  "low::SetLoader               1" "low::dom::SetLoader          1" \
  "Other seams up: 6; entries: 9" "Every way up: 9 seams, 17 entries"; do
  if ! grep -qF -- "$want" <<<"$out"; then
    echo "FAIL: expected \"$want\""
    failed=1
  fi
done
for unwanted in "lowSetData" "src/high/high.cpp:20" "src/low/low.cpp"; do
  if grep -qF -- "set in $unwanted" <<<"$out" || grep -qE -- "^  $unwanted " <<<"$out"; then
    echo "FAIL: not a way up: \"$unwanted\""
    failed=1
  fi
done
if grep -qE -- "^  LowTable " <<<"$out"; then
  echo "FAIL: a seam's struct listed again among the other structs"
  failed=1
fi
# The entries by name, on request.
entries=$(bash "$SCRIPT" --root "$root" --entries 2>&1)
if ! grep -qF -- "      first, second" <<<"$entries" || ! grep -qF -- "      a1, a2, b1" <<<"$entries"; then
  echo "FAIL: expected the list's entries by name"
  failed=1
fi
[ "$failed" = 0 ] || echo "$out"
exit "$failed"
