#!/usr/bin/env bash
# The rate mode of scripts/fuzz.sh (which builds the targets first): runs each target of one or more
# fuzz build folders for SECONDS from a copy of its corpus, one process a core on CORES, and prints
# a table slowest first (by the first folder's rate): target, then for each folder its coverage
# counters, executions and executions a second, and with two folders or more the ratio of each
# later folder's rate to the first's. A target's runs in the different folders start together on
# neighbouring cores, the folders taking the cores in turn from one target to the next, so that a
# comparison on a loaded machine sees the same load. Nothing is merged into the corpus; no leak
# checks. Exits non-zero when a target stopped on a fault (its log is kept and named).
#   bash scripts/fuzz_rate.sh SECONDS CORES BUILD [BUILD...] -- TARGET...
#   bash scripts/fuzz_rate.sh 10 6,7 $PWD/build-fuzz /work/main/build-fuzz -- fuzz_ogl_dds
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=$1 core_list=$2
shift 2
builds=()
while [ $# -gt 0 ] && [ "$1" != -- ]; do
  builds+=("$1")
  shift
done
[ $# -gt 0 ] && shift
targets=("$@")
if [ ${#builds[@]} -eq 0 ] || [ ${#targets[@]} -eq 0 ]; then
  echo "usage: $0 SECONDS CORES BUILD [BUILD...] -- TARGET..." >&2
  exit 2
fi
export TMPDIR=${TMPDIR:-/dev/shm} QX3_DATA_DIR=${QX3_DATA_DIR:-$PWD/data/demo}

# The cores: "2-7", "2,3,6" or a mix of both.
cores=()
IFS=, read -r -a parts <<<"$core_list"
for part in "${parts[@]}"; do
  if [[ $part == *-* ]]; then
    for ((c = ${part%-*}; c <= ${part#*-}; c++)); do cores+=("$c"); done
  else
    cores+=("$part")
  fi
done

results=$(mktemp -d)
trap 'rm -rf "$results"' EXIT

# One run: target $1 of build folder number $2 on core $3; writes "counters executions rate" (or
# the word fault) to the results folder.
run_one() {
  local name=$1 b=$2 core=$3 build=${builds[$2]}
  local work cwd log=$results/$name.$b.log
  work=$(mktemp -d)
  cwd=$(mktemp -d)
  cp -r "tests/fuzz/corpus/$name/." "$work/" 2>/dev/null || true
  local status=0
  (cd "$cwd" && exec taskset -c "$core" "$build/tests/fuzz/$name" -max_total_time="$seconds" -detect_leaks=0 \
    -print_final_stats=1 -print_funcs=0 -artifact_prefix="$cwd/" "$work" >"$log" 2>&1) || status=$?
  local counters runs rate
  counters=$(sed -n 's/.*Loaded [0-9]* modules *(\([0-9]*\) inline 8-bit counters).*/\1/p' "$log" | head -n 1)
  runs=$(awk '/stat::number_of_executed_units:/ { print $2 }' "$log")
  rate=$(awk '/stat::average_exec_per_sec:/ { print $2 }' "$log")
  if [ "$status" != 0 ]; then
    cp "$log" "$TMPDIR/$name.$b.fault.log"
    echo "fault" >"$results/$name.$b"
    echo "$name" >>"$results/faults"
    echo "$name (${build}) stopped with status $status: log in $TMPDIR/$name.$b.fault.log" >&2
  else
    echo "${counters:-?} ${runs:-?} ${rate:-?}" >"$results/$name.$b"
  fi
  rm -rf "$work" "$cwd"
}

# The runs in order, a target's builds side by side, their order turned round every other target;
# run k goes to core k modulo the number of cores, and each core works through its runs in turn.
jobs=()
for i in "${!targets[@]}"; do
  order=("${!builds[@]}")
  if [ $((i % 2)) = 1 ]; then
    order=()
    for ((b = ${#builds[@]} - 1; b >= 0; b--)); do order+=("$b"); done
  fi
  for b in "${order[@]}"; do jobs+=("${targets[$i]} $b"); done
done
pids=()
for c in "${!cores[@]}"; do
  (
    for ((k = c; k < ${#jobs[@]}; k += ${#cores[@]})); do
      # shellcheck disable=SC2086
      run_one ${jobs[$k]} "${cores[$c]}"
    done
  ) &
  pids+=($!)
done
for pid in "${pids[@]}"; do wait "$pid"; done

# The table, slowest first by the first folder's rate.
printf '%-28s' target
for b in "${!builds[@]}"; do
  printf ' | %9s %11s %8s' "counters" "executions" "a second"
  if [ "$b" -gt 0 ]; then printf ' %6s' ratio; fi
done
printf '\n'
for name in "${targets[@]}"; do
  first=0
  [ -e "$results/$name.0" ] && read -r _ _ first <"$results/$name.0"
  printf '%s %-28s' "${first:-0}" "$name"
  for b in "${!builds[@]}"; do
    counters="" runs="" rate=""
    [ -e "$results/$name.$b" ] && read -r counters runs rate <"$results/$name.$b"
    printf ' | %9s %11s %8s' "$counters" "$runs" "$rate"
    if [ "$b" -gt 0 ]; then
      awk -v a="${first:-0}" -v r="${rate:-0}" 'BEGIN { if (a + 0 > 0 && r + 0 > 0) printf " %6.2f", r / a; else printf " %6s", "-" }'
    fi
  done
  printf '\n'
done | sort -g -k1,1 | cut -d' ' -f2-
for b in "${!builds[@]}"; do echo "folder $b: ${builds[$b]}"; done
[ ! -e "$results/faults" ]
