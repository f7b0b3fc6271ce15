#!/usr/bin/env bash
# Installs the dependencies, builds everything with AddressSanitizer and UndefinedBehaviorSanitizer
# (the test files' own code with AddressSanitizer only: tests/CMakeLists.txt),
# and runs every test (each fuzz target replays its corpus as one of them). Tests that draw need an
# X display: run under .ci/run (which starts Xvfb) or in a desktop session. Long fuzzing runs are
# scripts/fuzz.sh's job.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
source scripts/env.sh
# The modules depend downward only: no dependency or include on a higher layer, none inside an
# ordered layer on a module listed later, and no circle.
bash scripts/layers.sh
JOBS=$(nproc)
BUILD=${QX3_TEST_BUILD:-build-test}
# Line tables only and light optimisation: the sanitizers' reports keep file and line, and the
# build costs far less than one with complete debug information and full optimisation. The modules'
# sources and the test files compile in batches of eight (each batch reads the headers once).
# The data generators are left out: no test runs them, and the program's build compiles them.
# The modules and the tools reuse one compile of the common standard headers (QX3_PCH).
cmake -S . -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQX3_SANITIZE=ON -DQX3_TESTS=ON \
  -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O1 -g1 -DNDEBUG" -DCMAKE_C_FLAGS_RELWITHDEBINFO="-O1 -g1 -DNDEBUG" \
  -DQX3_UNITY=8 -DQX3_TEST_UNITY=8 -DQX3_GENERATORS=OFF -DQX3_PCH=ON -DQX3_WERROR="${QX3_WERROR:-ON}" >/dev/null
cmake --build "$BUILD" --parallel "$JOBS"
# QX3_TEST_JOBS runs more tests side by side than there are cores. A program test spends much of
# its time on the program's clock (keys held while a vehicle drives, a shell's flight) with its core
# idle: four of the longest program tests on two cores took 248 s in fours against 324 s in twos.
# Not the default yet: on a cold two-core run in fours, the relayed grenade went off 2.6 m up (20
# to 58 m expected) and the launch filled 0.3 of its outside view's middle (over 0.4 expected).
# The program tests start the sanitized program (an optimised one took 300 s in twos).
TEST_JOBS=${QX3_TEST_JOBS:-$JOBS}
ctest --test-dir "$BUILD" --output-on-failure --parallel "$TEST_JOBS" --timeout 600
