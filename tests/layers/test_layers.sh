#!/usr/bin/env bash
# The layer check on small trees: a dependency on a module listed later inside an ordered layer
# fails like one on a higher layer, and passes once the table lists the target first or leaves
# the layer unordered; --inside names the ordered layers whose inside fails, while a dependency
# on a higher layer fails always.
set -uo pipefail
CHECK="$(cd "$(dirname "$0")/../.." && pwd)/scripts/layers.sh"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failed=0

# Runs the check on the tree $root with the given options; a failure names the case ($1) when the
# exit is not $want or the output lacks $text.
expect() {
  local what=$1
  shift
  local out got
  out=$(bash "$CHECK" --root "$root" "$@" 2>&1)
  got=$?
  if [ "$got" != "$want" ] || ! grep -qF -- "$text" <<<"$out"; then
    echo "FAIL: $what: exit $got (want $want), expected \"$text\" in:"
    echo "$out"
    failed=1
  fi
}

# case: order of the layer "mid", ordered layers, how low's source reaches high, expected exit,
# expected text, the check's options, the modules of the layer "base"
cases=(
  "low high|mid|include|1|src/low/low.cpp:1: low (mid) includes high/high.h of high (mid, above low)"
  "low high|mid|deps|1|module low (mid) declares high (mid, above low)"
  "high low|mid|include|0|every module depends downward only"
  "high low|mid|deps|0|every module depends downward only"
  "low high||include|0|every module depends downward only"
  "low high|mid|none|0|every module depends downward only"
  "low high|mid|include|0|1 dependencies or circles inside layers not enforced|--inside base"
  "low high|mid|deps|1|module low (mid) declares high (mid, above low)|--inside base,mid"
  "high|mid|include|1|low (base) includes high/high.h of high (mid)|--inside base|low"
)
for c in "${cases[@]}"; do
  IFS='|' read -r order ordered how want text opts base <<<"$c"
  root="$work/t"
  rm -rf "$root"
  mkdir -p "$root/cmake" "$root/src/low" "$root/src/high"
  {
    echo "set(QX3_LAYERS base mid)"
    echo "set(QX3_LAYER_base $base)"
    echo "set(QX3_LAYER_mid $order)"
    [ -n "$ordered" ] && echo "set(QX3_ORDERED_LAYERS $ordered)"
  } >"$root/cmake/layers.cmake"
  deps=""
  [ "$how" = deps ] && deps=" DEPS high"
  echo "qx3_module(NAME low$deps)" >"$root/src/low/CMakeLists.txt"
  echo "qx3_module(NAME high)" >"$root/src/high/CMakeLists.txt"
  echo "int high();" >"$root/src/high/high.h"
  echo "int high() { return 1; }" >"$root/src/high/high.cpp"
  if [ "$how" = include ]; then
    printf '#include "high/high.h"\nint low() { return high(); }\n' >"$root/src/low/low.cpp"
  else
    echo "int low() { return 0; }" >"$root/src/low/low.cpp"
  fi
  # shellcheck disable=SC2086
  expect "order '$order', ordered '$ordered', $how, options '$opts'" $opts
done

# The symbol pass: a library that calls a higher module's function through a prototype of its own
# (no include shows it) fails once the libraries are built; a call downward passes; without a
# build, or with --no-symbols, the pass is left out and says so.
# case: the module that calls the other (through a local prototype), built or not, the check's
# options, expected exit, expected text
symbol_cases=(
  "low|built||1|build/src/low/liblow.a: low (base) uses high(), defined only by high (mid)"
  "high|built||0|layers: symbols of 2 module libraries in build/ read"
  "low|none||0|the symbol pass is skipped"
  "low|built|--no-symbols|0|every module depends downward only"
)
for c in "${symbol_cases[@]}"; do
  IFS='|' read -r caller built opts want text <<<"$c"
  root="$work/s"
  rm -rf "$root"
  mkdir -p "$root/cmake" "$root/src/low" "$root/src/high"
  printf 'set(QX3_LAYERS base mid)\nset(QX3_LAYER_base low)\nset(QX3_LAYER_mid high)\n' >"$root/cmake/layers.cmake"
  echo "qx3_module(NAME low)" >"$root/src/low/CMakeLists.txt"
  echo "qx3_module(NAME high DEPS low)" >"$root/src/high/CMakeLists.txt"
  callee=high
  [ "$caller" = high ] && callee=low
  for m in low high; do
    if [ "$m" = "$caller" ]; then
      printf 'int %s();\nint %s_calls() { return %s(); }\n' "$callee" "$m" "$callee" >"$root/src/$m/$m.cpp"
    fi
    echo "int $m() { return 1; }" >>"$root/src/$m/$m.cpp"
    if [ "$built" = built ]; then
      mkdir -p "$root/build/src/$m"
      "${CXX:-c++}" -c "$root/src/$m/$m.cpp" -o "$root/build/src/$m/$m.o" &&
        ar rcs "$root/build/src/$m/lib$m.a" "$root/build/src/$m/$m.o"
    fi
  done
  # shellcheck disable=SC2086
  expect "symbols, $caller calls, $built, options '$opts'" $opts
done
# A module in two folders (qx3_module PART): a part may include its other part's headers, and
# each part's include of a higher module fails, named by its own folder's file.
# case: what the second part's source includes, expected exit, expected text
part_cases=(
  "low/low.h|0|every module depends downward only"
  "high/high.h|1|src/lowpart/part.cpp:1: low (base) includes high/high.h of high (mid)"
)
for c in "${part_cases[@]}"; do
  IFS='|' read -r inc want text <<<"$c"
  root="$work/p"
  rm -rf "$root"
  mkdir -p "$root/cmake" "$root/src/low" "$root/src/lowpart" "$root/src/high"
  printf 'set(QX3_LAYERS base mid)\nset(QX3_LAYER_base low)\nset(QX3_LAYER_mid high)\n' >"$root/cmake/layers.cmake"
  echo "qx3_module(NAME low PART one)" >"$root/src/low/CMakeLists.txt"
  echo "qx3_module(NAME low PART two)" >"$root/src/lowpart/CMakeLists.txt"
  echo "qx3_module(NAME high DEPS low)" >"$root/src/high/CMakeLists.txt"
  echo "int low();" >"$root/src/low/low.h"
  echo "int high();" >"$root/src/high/high.h"
  printf '#include "%s"\nint part() { return 0; }\n' "$inc" >"$root/src/lowpart/part.cpp"
  expect "a part including $inc" --no-symbols
done

# Every other way up: low (base) reaches high (mid) by an include in angle brackets, a link made
# beside qx3_module, dependencies named through a variable, a class of high's declared ahead and
# held by pointer (unless its line names it a handle), or a weak default that high's definition
# would replace; and the same reaches made downward pass.
# case: what low's CMakeLists holds, what low's source holds, expected exit, expected text
form_cases=(
  "qx3_module(NAME low)|#include <high/high.h>@int low() { return 0; }|1|src/low/low.cpp:1: low (base) includes high/high.h of high (mid)"
  "qx3_module(NAME low)|#include <vector>@int low() { return 0; }|0|every module depends downward only"
  "qx3_module(NAME low)@target_link_libraries(low PRIVATE high)|int low() { return 0; }|1|module low (base) declares high (mid)"
  "set(LOW_DEPS high)@qx3_module(NAME low DEPS \${LOW_DEPS})|int low() { return 0; }|1|module low (base) declares high (mid)"
  "qx3_module(NAME low DEPS \${ELSEWHERE})|int low() { return 0; }|1|dependency \${ELSEWHERE} is a variable this check cannot read"
  "qx3_module(NAME low)|namespace hi {@class Widget;@}@struct Keeper { hi::Widget* held; };|1|src/low/low.cpp:2: low (base) declares class Widget ahead, defined only by high (mid)"
  "qx3_module(NAME low)|namespace hi {@class Widget;  // handle: high gives it meaning@}@struct Keeper { hi::Widget* held; };|0|every module depends downward only"
  "qx3_module(NAME low)|__attribute__((weak)) int shown() { return 0; }|1|src/low/low.cpp:1: low (base) makes a weak definition"
  "qx3_module(NAME low)|// a comment about __attribute__((weak)) is no definition@int low() { return 0; }|0|every module depends downward only"
)
for c in "${form_cases[@]}"; do
  IFS='|' read -r lowcmake lowsrc want text <<<"$c"
  root="$work/f"
  rm -rf "$root"
  mkdir -p "$root/cmake" "$root/src/low" "$root/src/high"
  printf 'set(QX3_LAYERS base mid)\nset(QX3_LAYER_base low)\nset(QX3_LAYER_mid high)\n' >"$root/cmake/layers.cmake"
  tr '@' '\n' <<<"$lowcmake" >"$root/src/low/CMakeLists.txt"
  tr '@' '\n' <<<"$lowsrc" >"$root/src/low/low.cpp"
  echo "qx3_module(NAME high DEPS low)" >"$root/src/high/CMakeLists.txt"
  echo "int high();" >"$root/src/high/high.h"
  printf 'namespace hi {\nclass Widget { public: int n; };\n}\nint high() { return 1; }\n' >"$root/src/high/high.cpp"
  expect "low's CMakeLists '$lowcmake', source '$lowsrc'" --no-symbols
done

# The built libraries: a weak default in low that high's definition replaces at the link fails
# (named by its symbol even where no source shows the attribute, as the weak symbols the compiler
# makes); symbols join the circle search, so two modules of one unordered layer that call each
# other through prototypes of their own are a circle.
# case: low's layer, low's source, high's source, expected exit, expected text
built_cases=(
  "base|int shown_weak();@int low() { return shown_weak(); }@#pragma weak shown_weak@int shown_weak() { return 0; }|int shown_weak() { return 1; }|1|low (base) defines shown_weak() weakly, and high (mid) replaces it at the link"
  "mid|int high();@int low() { return high(); }|int low();@int high() { return low(); }|1|circle between modules high, low"
  "mid|int low() { return 0; }|int low();@int high() { return low(); }|0|every module depends downward only"
)
for c in "${built_cases[@]}"; do
  IFS='|' read -r lowlayer lowsrc highsrc want text <<<"$c"
  root="$work/b"
  rm -rf "$root"
  mkdir -p "$root/cmake" "$root/src/low" "$root/src/high"
  if [ "$lowlayer" = base ]; then
    printf 'set(QX3_LAYERS base mid)\nset(QX3_LAYER_base low)\nset(QX3_LAYER_mid high)\n' >"$root/cmake/layers.cmake"
  else
    printf 'set(QX3_LAYERS base mid)\nset(QX3_LAYER_base)\nset(QX3_LAYER_mid low high)\n' >"$root/cmake/layers.cmake"
  fi
  echo "qx3_module(NAME low)" >"$root/src/low/CMakeLists.txt"
  echo "qx3_module(NAME high)" >"$root/src/high/CMakeLists.txt"
  tr '@' '\n' <<<"$lowsrc" >"$root/src/low/low.cpp"
  tr '@' '\n' <<<"$highsrc" >"$root/src/high/high.cpp"
  for m in low high; do
    mkdir -p "$root/build/src/$m"
    "${CXX:-c++}" -c "$root/src/$m/$m.cpp" -o "$root/build/src/$m/$m.o" &&
      ar rcs "$root/build/src/$m/lib$m.a" "$root/build/src/$m/$m.o"
  done
  # The source check would name the pragma first; the symbol pass must name it on its own.
  sed -i 's/^#pragma weak.*$//' "$root/src/low/low.cpp"
  expect "built: low in $lowlayer, '$lowsrc' and '$highsrc'"
done
[ "$failed" = 0 ] && echo "layers check: $((${#cases[@]} + ${#symbol_cases[@]} + ${#part_cases[@]} + ${#form_cases[@]} + ${#built_cases[@]})) cases pass"
exit "$failed"
