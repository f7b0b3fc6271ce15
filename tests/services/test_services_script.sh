#!/usr/bin/env bash
# The services count on a small tree with every form a way up can take: a service table in a
# namespace, indented, with typedef'd, std::function and plain function-pointer members; a setter
# of one callback, a setter of a struct of callbacks and a setter of an interface that the higher
# module implements, each called from the higher module; and what is not a way up: the same
# setter called by the module itself, a callback the lower module provides, a setter with a
# non-callback parameter.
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
int lowOwnHook();
T
cat >"$root/src/low/low.cpp" <<'T'
#include "low/low.h"
void lowStart() { lowSetHook(lowOwnHook); }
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
}
T
out=$(bash "$SCRIPT" --root "$root" 2>&1)
failed=0
for want in "DEMO_SERVICE                 3" "Services: 1 (1 tables, 0 sinks); entries: 3" \
  "lowSetHook                   1" "set in src/high/high.cpp:13 (high)" "lowSetTable                  2" \
  "lowRegisterListener          2" "Other seams up: 3; entries: 5" "Every way up: 4 seams, 8 entries"; do
  if ! grep -qF -- "$want" <<<"$out"; then
    echo "FAIL: expected \"$want\""
    failed=1
  fi
done
for unwanted in "lowSetHandler" "src/high/high.cpp:17" "src/low/low.cpp"; do
  if grep -qF -- "set in $unwanted" <<<"$out" || grep -qE -- "^  $unwanted " <<<"$out"; then
    echo "FAIL: not a way up: \"$unwanted\""
    failed=1
  fi
done
[ "$failed" = 0 ] || echo "$out"
exit "$failed"
