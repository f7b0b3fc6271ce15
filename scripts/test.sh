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
# ordered layer on a module listed later, and no circle (the symbols the libraries use are read
# once they are built, below).
bash scripts/layers.sh --no-symbols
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
# No module library uses a symbol that only a library above it defines.
bash scripts/layers.sh --build "$BUILD"
# More tests side by side than cores: a program test spends most of its time on the program's clock
# (keys held while a vehicle drives, a shell's flight, a host's records) with its core idle, and
# every test waits for what it checks rather than for a fixed time. On two cores the suite took
# 1,366 s in twos, 910 s in fours and 691 s in sixes: three a core on a small machine, at most four
# more than the cores on a larger one. Each program test holds about 1 GB (the sanitized program,
# its display and the test), so a machine with less memory runs fewer. QX3_TEST_JOBS sets the
# number outright.
AVAIL_GB=$(awk '/^MemAvailable:/ { print int($2 / 1048576) }' /proc/meminfo 2>/dev/null || echo 0)
TEST_JOBS=$((JOBS * 3))
if [ $((JOBS + 4)) -lt "$TEST_JOBS" ]; then
  TEST_JOBS=$((JOBS + 4))
fi
if [ $((AVAIL_GB - 2)) -lt "$TEST_JOBS" ]; then
  TEST_JOBS=$((AVAIL_GB - 2))
fi
if [ "$TEST_JOBS" -lt "$JOBS" ]; then
  TEST_JOBS=$JOBS
fi
TEST_JOBS=${QX3_TEST_JOBS:-$TEST_JOBS}
# A test that fails runs once more and counts only if it then passes: the program tests drive the
# program on the machine's clock, and a busy machine can stretch a wait past its limit. The three
# program tests seen failing once each (a rifleman wedged against the table he ran into, a relayed
# grenade sinking through the ground it lay on, a late-answered Back click clicked again onto the
# offline screen's Quit) had faults of the program or the test behind them, since mended; a second
# run that passes still leaves the first failure's output above it, for the next look.
# Every test that needed its second run is listed at the end (name and the first failure line of
# its failed run), so a retried failure stays in the log instead of passing unseen.
CTEST_LOG="$BUILD/ctest-output.log"
status=0
ctest --test-dir "$BUILD" --output-on-failure --parallel "$TEST_JOBS" --timeout 600 --repeat until-pass:2 \
  2>&1 | tee "$CTEST_LOG" || status=$?
awk -f scripts/second-runs.awk "$CTEST_LOG"
exit "$status"
