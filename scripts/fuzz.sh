#!/usr/bin/env bash
# Builds the libFuzzer targets with clang and runs each for a short time on its seed corpus
# (tests/fuzz/corpus/<target>/ when present). FUZZ_SECONDS sets the time per target.
set -euo pipefail
cd "$(dirname "$0")/.."
ls tests/fuzz/fuzz_*.cpp >/dev/null 2>&1 || exit 0
source scripts/env.sh
BUILD=${QX3_FUZZ_BUILD:-build-fuzz}
SECONDS_EACH=${FUZZ_SECONDS:-15}
CC=clang CXX=clang++ cmake -S . -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DQX3_SANITIZE=ON -DQX3_FUZZ=ON -DQX3_BENCH=OFF >/dev/null
cmake --build "$BUILD" --target qx3_fuzz_all --parallel "$(nproc)"
for src in tests/fuzz/fuzz_*.cpp; do
  name=$(basename "$src" .cpp)
  corpus=$(mktemp -d)
  [ -d "tests/fuzz/corpus/$name" ] && cp -r "tests/fuzz/corpus/$name/." "$corpus/"
  echo "fuzzing $name for ${SECONDS_EACH}s"
  "$BUILD/tests/fuzz/$name" -max_total_time="$SECONDS_EACH" -print_final_stats=0 "$corpus" 2>"$BUILD/$name.log" \
    || { tail -n 60 "$BUILD/$name.log"; echo "$name found a fault" >&2; exit 1; }
  rm -rf "$corpus"
done
