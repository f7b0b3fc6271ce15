#!/usr/bin/env bash
# Installs the dependencies, builds the program and starts it. Extra arguments go to the program.
# "--build-only" as the first argument builds without starting (CI builds the program this way).
# Warnings stop the build only when QX3_WERROR=ON (CI sets it): a newer compiler's new warning
# must not keep a user from the program.
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD_ONLY=0
if [ "${1:-}" = "--build-only" ]; then BUILD_ONLY=1; shift; fi
bash scripts/install-deps.sh
source scripts/env.sh
# Configured once, and again only when the warnings setting changes: the build re-runs CMake
# itself when a CMakeLists changes, so a run after an up-to-date build builds nothing.
# The modules' sources compile in batches of eight (each batch reads the headers once).
WERROR="${QX3_WERROR:-OFF}"
if [ ! -f build/build.ninja ] || ! grep -q "^QX3_WERROR:[A-Z]*=$WERROR\$" build/CMakeCache.txt 2>/dev/null; then
  cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release -DCMAKE_CXX_FLAGS_RELEASE="-O2 -DNDEBUG" \
    -DCMAKE_C_FLAGS_RELEASE="-O2 -DNDEBUG" -DQX3_TESTS=OFF -DQX3_BENCH=OFF -DQX3_UNITY=8 \
    -DQX3_WERROR="$WERROR" >/dev/null
fi
cmake --build build --parallel "$(nproc)"
[ "$BUILD_ONLY" = 1 ] && exit 0
# The demo data the build packed (build/AppData, the program's own data folder) unless another
# data folder is given.
export QX3_DATA_DIR="${QX3_DATA_DIR:-$PWD/build/AppData}"
exec build/qx3ol "$@"
