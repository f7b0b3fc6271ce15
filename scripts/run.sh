#!/usr/bin/env bash
# Installs the dependencies, builds the program and starts it. Extra arguments go to the program.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQX3_TESTS=OFF
cmake --build build --parallel "$(nproc)"
# The demo data unless another data folder is given.
export QX3_DATA_DIR="${QX3_DATA_DIR:-$PWD/data/demo}"
exec build/qx3ol "$@"
