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
# beside qx3_module, dependencies named through a variable, a class of high's declared ahead or
# named in a declaration and held by pointer, or a weak symbol (in any attribute form) that high's
# definition would replace; and the same reaches made downward pass.
# case: what low's CMakeLists holds, what low's source holds, expected exit, expected text
form_cases=(
  "qx3_module(NAME low)|#include <high/high.h>@int low() { return 0; }|1|src/low/low.cpp:1: low (base) includes high/high.h of high (mid)"
  "qx3_module(NAME low)|#include <vector>@int low() { return 0; }|0|every module depends downward only"
  "qx3_module(NAME low)@target_link_libraries(low PRIVATE high)|int low() { return 0; }|1|module low (base) declares high (mid)"
  "set(LOW_DEPS high)@qx3_module(NAME low DEPS \${LOW_DEPS})|int low() { return 0; }|1|module low (base) declares high (mid)"
  "qx3_module(NAME low DEPS \${ELSEWHERE})|int low() { return 0; }|1|dependency \${ELSEWHERE} is a variable this check cannot read"
  "qx3_module(NAME low)|namespace hi {@class Widget;@}@struct Keeper { hi::Widget* held; };|1|src/low/low.cpp:2: low (base) declares class Widget ahead, defined only by high (mid)"
  "qx3_module(NAME low)|__attribute__((weak)) int shown() { return 0; }|1|src/low/low.cpp:1: low (base) makes a weak definition"
  "qx3_module(NAME low)|// a comment about __attribute__((weak)) is no definition@int low() { return 0; }|0|every module depends downward only"
  "qx3_module(NAME low)|[[gnu::weak]] int shown() { return 0; }|1|src/low/low.cpp:1: low (base) makes a weak definition"
  "qx3_module(NAME low)|__attribute__((used, weak)) int shown() { return 0; }|1|src/low/low.cpp:1: low (base) makes a weak definition"
  "qx3_module(NAME low)|int shown() __attribute__((@  visibility(\"default\"), __weak__));@int shown() { return 0; }|1|src/low/low.cpp:1: low (base) makes a weak definition"
  "qx3_module(NAME low)|static int seen() __attribute__((weakref(\"high\")));|1|src/low/low.cpp:1: low (base) makes a weak definition"
  "qx3_module(NAME low)|const char* said = \"a string before on its own line\";@asm(\".weak shown\");@int shown() { return 0; }|1|src/low/low.cpp:2: low (base) makes a weak definition"
  "qx3_module(NAME low)|[[nodiscard]] int weakest() { return 0; }@const char* said = \"__attribute__((weak))\";|0|every module depends downward only"
  "qx3_module(NAME low)|void show(class Widget* w);|1|src/low/low.cpp:1: low (base) declares class Widget ahead, defined only by high (mid)"
  "qx3_module(NAME low)|struct Keeper {@  struct hi::Widget* held;@};|1|src/low/low.cpp:2: low (base) declares class Widget ahead, defined only by high (mid)"
  "qx3_module(NAME low)|template <class Widget, typename U = int> struct Box { Widget* w; };|0|every module depends downward only"
)
# Makes the tree $root of the cases below: low (base), high (mid, defining hi::Widget) and app (top,
# in the table only); then writes each "path=text" given over it ("@" a new line).
plant() {
  rm -rf "$root"
  mkdir -p "$root/cmake" "$root/src/low" "$root/src/high"
  printf 'set(QX3_LAYERS base mid top)\nset(QX3_LAYER_base low)\nset(QX3_LAYER_mid high)\nset(QX3_LAYER_top app)\n' \
    >"$root/cmake/layers.cmake"
  echo "qx3_module(NAME low)" >"$root/src/low/CMakeLists.txt"
  echo "int low() { return 0; }" >"$root/src/low/low.cpp"
  echo "qx3_module(NAME high DEPS low)" >"$root/src/high/CMakeLists.txt"
  echo "int high();" >"$root/src/high/high.h"
  printf 'namespace hi {\nclass Widget { public: int n; };\n}\nint high() { return 1; }\n' >"$root/src/high/high.cpp"
  local f
  for f in "$@"; do
    mkdir -p "$(dirname "$root/${f%%=*}")"
    tr '@' '\n' <<<"${f#*=}" >"$root/${f%%=*}"
  done
}
for c in "${form_cases[@]}"; do
  IFS='|' read -r lowcmake lowsrc want text <<<"$c"
  root="$work/f"
  plant "src/low/CMakeLists.txt=$lowcmake" "src/low/low.cpp=$lowsrc"
  expect "low's CMakeLists '$lowcmake', source '$lowsrc'" --no-symbols
done

# Links and marks read across the tree: a link is a dependency of the module whose target it names,
# in whatever CMake file it stands (the top level, another module's folder, tests/), directly, by a
# part's target, through a library of modules or an alias, or by link_libraries() over a module's
# folder; a variable the check cannot read (never set in the file, or changed otherwise than by
# set() and list(APPEND/PREPEND/INSERT)) is refused as a dependency and as a link's target (outside
# tests/, tools/ and cmake/). A pointer marked "// handle" passes only where docs/architecture.md
# lists it, and a listed handle no source marks fails.
# case: files to write ("path=text", "+" between files, "@" a new line), expected exit, expected text
tree_cases=(
  "CMakeLists.txt=target_link_libraries(low PRIVATE high)|1|CMakeLists.txt:1: module low (base) declares high (mid)"
  "src/app/CMakeLists.txt=qx3_module(NAME app DEPS high low)@target_link_libraries(low PRIVATE high)|1|src/app/CMakeLists.txt:2: module low (base) declares high (mid)"
  "src/app/CMakeLists.txt=qx3_module(NAME app DEPS low)@target_link_libraries(app PRIVATE high)|0|every module depends downward only"
  "tests/CMakeLists.txt=target_link_libraries(low PRIVATE high)|1|tests/CMakeLists.txt:1: module low (base) declares high (mid)"
  "src/lowpart/CMakeLists.txt=qx3_module(NAME low PART two)+CMakeLists.txt=target_link_libraries(low_two PRIVATE high)|1|module low (base) declares high (mid)"
  "CMakeLists.txt=add_library(every INTERFACE)@target_link_libraries(every INTERFACE high)@target_link_libraries(low PRIVATE every)|1|CMakeLists.txt:3: module low (base) declares high (mid)"
  "CMakeLists.txt=add_library(hi::lib ALIAS high)@target_link_libraries(low PRIVATE hi::lib)|1|module low (base) declares high (mid)"
  "CMakeLists.txt=add_library(every INTERFACE)@target_link_libraries(every INTERFACE \${ALL})@target_link_libraries(low PRIVATE every)|1|module low links every, which links \${ALL} (CMakeLists.txt:2), a variable this check cannot read"
  "CMakeLists.txt=set(T low)@target_link_libraries(\${T} PRIVATE high)|1|module low (base) declares high (mid)"
  "CMakeLists.txt=target_link_libraries(\${SOME} PRIVATE high)|1|CMakeLists.txt:1: a link names its target by \${SOME}, which this check cannot read"
  "tools/t/CMakeLists.txt=target_link_libraries(\${SOME} PRIVATE high)|0|every module depends downward only"
  "src/low/CMakeLists.txt=qx3_module(NAME low)@TARGET_LINK_LIBRARIES(low PRIVATE high)|1|src/low/CMakeLists.txt:2: module low (base) declares high (mid)"
  "src/low/CMakeLists.txt=qx3_module(NAME low)@# target_link_libraries(low PRIVATE high) once|0|every module depends downward only"
  "src/low/CMakeLists.txt=qx3_module(NAME low)@link_libraries(high)|1|src/low/CMakeLists.txt:2: module low (base) declares high (mid)"
  "CMakeLists.txt=link_libraries(high)|1|CMakeLists.txt:1: module low (base) declares high (mid)"
  "CMakeLists.txt=set_property(TARGET low APPEND PROPERTY LINK_LIBRARIES high)|1|CMakeLists.txt:1: module low (base) declares high (mid)"
  "CMakeLists.txt=set_target_properties(low PROPERTIES POSITION_INDEPENDENT_CODE ON INTERFACE_LINK_LIBRARIES high)|1|CMakeLists.txt:1: module low (base) declares high (mid)"
  "CMakeLists.txt=target_sources(low PRIVATE \$<TARGET_OBJECTS:high>)|1|CMakeLists.txt:1: module low (base) declares high (mid)"
  "src/low/CMakeLists.txt=qx3_module(NAME low)@target_link_libraries(low PRIVATE \${UI_LIB})|1|src/low/CMakeLists.txt:2: module dependency \${UI_LIB} is a variable this check cannot read"
  "src/low/CMakeLists.txt=qx3_module(NAME low)@target_link_libraries(low PRIVATE \$<BUILD_INTERFACE:high>)|1|module dependency \$<BUILD_INTERFACE:high> is a variable this check cannot read"
  "src/low/CMakeLists.txt=set(TD low)@list(APPEND TD high)@qx3_module(NAME low DEPS \${TD})|1|src/low/CMakeLists.txt:3: module low (base) declares high (mid)"
  "src/low/CMakeLists.txt=set(TD low)@list(INSERT TD 0 high)@qx3_module(NAME low)@target_link_libraries(low PRIVATE \${TD})|1|src/low/CMakeLists.txt:4: module low (base) declares high (mid)"
  "src/low/CMakeLists.txt=set(TD low)@string(APPEND TD \";high\")@qx3_module(NAME low DEPS \${TD})|1|module dependency \${TD} is a variable this check cannot read"
  "src/low/CMakeLists.txt=set(TD low high)@list(REMOVE_ITEM TD high)@qx3_module(NAME low DEPS \${TD})|1|module dependency \${TD} is a variable this check cannot read"
  "src/low/low.cpp=namespace hi {@class Widget;  // handle: high gives it meaning@}@struct Keeper { hi::Widget* held; };+docs/architecture.md=\`\`\`handles@src/low/low.cpp: Widget@\`\`\`|0|every module depends downward only"
  "src/low/low.cpp=void keep(class Widget* w);  // handle: high gives it meaning+docs/architecture.md=\`\`\`handles@src/low/low.cpp: Widget@\`\`\`|0|every module depends downward only"
  "src/low/low.cpp=namespace hi {@class Widget;  // handle: high gives it meaning@}|1|src/low/low.cpp:2: low (base) marks Widget of high a handle that docs/architecture.md does not list"
  "src/low/low.cpp=class Widget;  // handle+docs/architecture.md=\`\`\`handles@src/low/other.cpp: Widget@\`\`\`|1|src/low/low.cpp:1: low (base) marks Widget of high a handle that docs/architecture.md does not list"
  "docs/architecture.md=Pointers:@@\`\`\`handles@src/low/low.cpp: Widget@\`\`\`|1|docs/architecture.md:4: the handle \"src/low/low.cpp: Widget\" is marked nowhere"
)
for c in "${tree_cases[@]}"; do
  IFS='|' read -r files want text <<<"$c"
  root="$work/l"
  IFS='+' read -ra parts <<<"$files"
  plant "${parts[@]}"
  expect "files '$files'" --no-symbols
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
[ "$failed" = 0 ] && echo "layers check: $((${#cases[@]} + ${#symbol_cases[@]} + ${#part_cases[@]} + ${#form_cases[@]} + ${#tree_cases[@]} + ${#built_cases[@]})) cases pass"
exit "$failed"
