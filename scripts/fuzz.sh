#!/usr/bin/env bash
# Builds the libFuzzer targets with clang (AddressSanitizer and UndefinedBehaviorSanitizer) and runs
# a campaign: each target fuzzes for FUZZ_SECONDS (15 by default) on one core, starting from its
# corpus in tests/fuzz/corpus/<target>/, FUZZ_JOBS targets at a time (one per core by default).
# Afterwards every input the campaign found that adds coverage is merged into the target's corpus
# folder (libFuzzer's merge keeps the smallest input for each new feature), so the next campaign and
# the replay tests start from it; commit what it added. FUZZ_KEEP=0 leaves the corpus as it was.
# Prints each target's executions and executions a second; a target that finds a fault stops the
# script with its report and the input that caused it (kept in build-fuzz/<target>.artifacts/).
# Each target runs in an empty folder of its own: a file it leaves there is reported (a reader that
# writes where it is started would otherwise litter the source tree).
# Leaks: the campaign fuzzes with -detect_leaks=0 (a leak check after every input whose allocations
# and frees differ costs the targets that set up on their first input up to twenty times their
# rate); afterwards the target's whole corpus, with the campaign's additions, runs once with leak
# checks on, so a leak an input causes still stops the script.
#   FUZZ_TARGETS="fuzz_ogl_dds fuzz_ogl_bmp"   only these targets
# Rate mode measures instead of fuzzing: each target runs for FUZZ_SECONDS (30 by default) from a
# copy of its corpus, nothing merged back and no leak pass, one target a core on the cores of
# FUZZ_CORES (a list such as 2-7 or 2,3,6; every core by default), and the script prints a table
# slowest first: target, coverage counters, executions, executions a second. FUZZ_COMPARE names
# other fuzz build folders (built already, such as another clone's) whose targets run beside this
# build's in the same minute, each pair on two cores and swapping cores from one target to the
# next, with a column for each folder and the ratio of each to this build's rate.
#   bash scripts/fuzz.sh rate [target...]
#   FUZZ_CORES=6,7 FUZZ_COMPARE=../main/build-fuzz FUZZ_SECONDS=10 bash scripts/fuzz.sh rate
set -euo pipefail
CALLER_DIR=$PWD
cd "$(dirname "$0")/.."
ls tests/fuzz/fuzz_*.cpp >/dev/null 2>&1 || exit 0
source scripts/env.sh
BUILD=${QX3_FUZZ_BUILD:-build-fuzz}
SECONDS_EACH=${FUZZ_SECONDS:-15}
JOBS=${FUZZ_JOBS:-$(nproc)}
KEEP=${FUZZ_KEEP:-1}
# Targets that read their input as a file write it to a temporary folder for every input: on a
# disk shared with builds each write and truncation waits on the disk, so the folders go to memory
# when the machine has a memory-backed folder.
if [ -z "${TMPDIR:-}" ] && [ -d /dev/shm ] && [ -w /dev/shm ]; then
  export TMPDIR=/dev/shm
fi
# Targets that need fixture data (the world list's weapon tables) read the demo data.
export QX3_DATA_DIR="${QX3_DATA_DIR:-$PWD/data/demo}"
MODE=campaign
if [ "${1:-}" = rate ]; then
  MODE=rate
  shift
  SECONDS_EACH=${FUZZ_SECONDS:-30}
fi
TARGETS=${FUZZ_TARGETS:-}
if [ $# -gt 0 ]; then
  TARGETS="$*"
fi
if [ -z "$TARGETS" ]; then
  TARGETS=$(for src in tests/fuzz/fuzz_*.cpp; do basename "$src" .cpp; done)
fi
CC=clang CXX=clang++ cmake -S . -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DQX3_SANITIZE=ON -DQX3_FUZZ=ON -DQX3_BENCH=OFF >/dev/null
# shellcheck disable=SC2086
cmake --build "$BUILD" --target $TARGETS --parallel "$JOBS"

if [ "$MODE" = rate ]; then
  builds=("$(cd "$BUILD" && pwd)")
  for other in ${FUZZ_COMPARE:-}; do
    builds+=("$(cd "$CALLER_DIR" && cd "$other" && pwd)")
  done
  # shellcheck disable=SC2086
  exec bash scripts/fuzz_rate.sh "$SECONDS_EACH" "${FUZZ_CORES:-0-$(($(nproc) - 1))}" "${builds[@]}" -- $TARGETS
fi

# One target's campaign: fuzz from a copy of its corpus, then merge what adds coverage back.
campaign() {
  local name=$1 build=$2 seconds=$3 keep=$4
  local seeds="tests/fuzz/corpus/$name" work artifacts="$build/$name.artifacts" log="$build/$name.log"
  local top=$PWD cwd
  work=$(mktemp -d)
  cwd=$(mktemp -d)
  mkdir -p "$artifacts" "$seeds"
  cp -r "$seeds/." "$work/"
  seeds="$top/$seeds" artifacts="$top/$artifacts" log="$top/$log" build="$top/$build"
  cd "$cwd"
  # -print_funcs=0: naming each newly covered function starts the symbolizer on the target's
  # debug information, which costs a short campaign more time than its inputs.
  if ! "$build/tests/fuzz/$name" -max_total_time="$seconds" -detect_leaks=0 -print_final_stats=1 -print_funcs=0 \
      -artifact_prefix="$artifacts/" "$work" >"$log" 2>&1; then
    tail -n 60 "$log"
    echo "$name found a fault (input in $artifacts/)" >&2
    rm -rf "$work" "$cwd"
    return 1
  fi
  local runs rate
  runs=$(awk '/stat::number_of_executed_units:/ { print $2 }' "$log")
  rate=$(awk '/stat::average_exec_per_sec:/ { print $2 }' "$log")
  if [ "$keep" = 1 ]; then
    "$build/tests/fuzz/$name" -merge=1 "$seeds" "$work" >"$build/$name.merge.log" 2>&1 ||
      echo "$name: the merge into $seeds failed (see $build/$name.merge.log)" >&2
  fi
  # The leak pass: every input of the corpus once (with the merged additions), the leak check on.
  local pass=$work
  [ "$keep" = 1 ] && pass=$seeds
  if ! "$build/tests/fuzz/$name" -runs=0 -detect_leaks=1 -print_funcs=0 -artifact_prefix="$artifacts/" \
      "$pass" >"$build/$name.leaks.log" 2>&1; then
    tail -n 60 "$build/$name.leaks.log"
    echo "$name leaks (input in $artifacts/)" >&2
    rm -rf "$work" "$cwd"
    return 1
  fi
  if [ -n "$(ls -A "$cwd")" ]; then
    echo "$name wrote into the folder it ran in: $(ls -A "$cwd" | head -n 5 | tr '\n' ' ')" >&2
  fi
  rm -rf "$work" "$cwd"
  cd "$top"
  printf '%-32s %12s executions %8s a second\n' "$name" "${runs:-?}" "${rate:-?}"
}
export -f campaign
# shellcheck disable=SC2086
printf '%s\n' $TARGETS | xargs -P "$JOBS" -I{} bash -c 'campaign "$@"' _ {} "$BUILD" "$SECONDS_EACH" "$KEEP"
