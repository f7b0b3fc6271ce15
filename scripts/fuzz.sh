#!/usr/bin/env bash
# Builds the libFuzzer targets with clang and runs each for a short time on its seed corpus
# (tests/fuzz/corpus/<target>/ when present). FUZZ_SECONDS sets the time per target.
set -euo pipefail
cd "$(dirname "$0")/.."
ls tests/fuzz/fuzz_*.cpp >/dev/null 2>&1 || exit 0
source scripts/env.sh
BUILD=${QX3_FUZZ_BUILD:-build-fuzz}
SECONDS_EACH=${FUZZ_SECONDS:-15}
# Targets that need fixture data (the world list's weapon tables) read the demo data.
export QX3_DATA_DIR="${QX3_DATA_DIR:-$PWD/data/demo}"
# FUZZ_TARGETS names the targets to run (all by default).
TARGETS=${FUZZ_TARGETS:-}
CC=clang CXX=clang++ cmake -S . -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DQX3_SANITIZE=ON -DQX3_FUZZ=ON -DQX3_BENCH=OFF >/dev/null
if [ -n "$TARGETS" ]; then
  # shellcheck disable=SC2086
  cmake --build "$BUILD" --target $TARGETS --parallel "$(nproc)"
else
  cmake --build "$BUILD" --target qx3_fuzz_all --parallel "$(nproc)"
fi
for src in tests/fuzz/fuzz_*.cpp; do
  name=$(basename "$src" .cpp)
  if [ -n "$TARGETS" ] && ! [[ " $TARGETS " == *" $name "* ]]; then continue; fi
  corpus=$(mktemp -d)
  [ -d "tests/fuzz/corpus/$name" ] && cp -r "tests/fuzz/corpus/$name/." "$corpus/"
  echo "fuzzing $name for ${SECONDS_EACH}s"
  "$BUILD/tests/fuzz/$name" -max_total_time="$SECONDS_EACH" -print_final_stats=0 "$corpus" 2>"$BUILD/$name.log" \
    || { tail -n 60 "$BUILD/$name.log"; echo "$name found a fault" >&2; exit 1; }
  rm -rf "$corpus"
done
