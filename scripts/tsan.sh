#!/usr/bin/env bash
# Builds the strategic map's tests with ThreadSanitizer in a build folder of their own and runs
# them: the map's load thread hands supercells between threads, and this is where a data race
# in that hand-over shows. Too slow for every CI run; run it after changing the load thread, the
# layers' Load or the supercell reader. TSAN_FILTER narrows the GoogleTest cases (default: all).
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/env.sh
BUILD=${QX3_TSAN_BUILD:-build-tsan}
JOBS=${JOBS:-$(nproc)}
cmake -S . -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQX3_SANITIZE=OFF -DQX3_TESTS=ON \
  -DQX3_BENCH=OFF -DQX3_WERROR=OFF \
  -DCMAKE_CXX_FLAGS="-fsanitize=thread -fno-omit-frame-pointer" \
  -DCMAKE_C_FLAGS="-fsanitize=thread -fno-omit-frame-pointer" \
  -DCMAKE_EXE_LINKER_FLAGS="-fsanitize=thread" -DCMAKE_SHARED_LINKER_FLAGS="-fsanitize=thread" \
  -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O2 -g1 -DNDEBUG" -DCMAKE_C_FLAGS_RELWITHDEBINFO="-O2 -g1 -DNDEBUG" \
  >/dev/null
cmake --build "$BUILD" --target map_tests --parallel "$JOBS"
# halt_on_error: the first race fails the run; second_deadlock_stack: both stacks of a lock
# order inversion.
export TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1 ${TSAN_OPTIONS:-}"
export ALSOFT_DRIVERS=null
"$BUILD/tests/map/map_tests" --gtest_brief=1 --gtest_filter="${TSAN_FILTER:-*}"
