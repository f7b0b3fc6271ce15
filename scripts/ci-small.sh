#!/usr/bin/env bash
# The CI check as a small machine runs it: a fresh clone of a commit, `bash .ci/run` pinned to two
# cores, optionally with other processes loading the machine beside it, warm (the shared compiler
# cache) or cold (no cache). Prints the time of each run, its result, its test time and its
# slowest tests; each run's whole output stays in the log folder.
#
#   scripts/ci-small.sh [--ref REF] [--cores 0,1] [--load N] [--cold] [--runs N] [--logs DIR] [--keep]
#
#   --ref REF    the commit to check (default HEAD of this checkout)
#   --cores L    the CPU list the check may use (taskset; default 0,1)
#   --load N     N stress-ng CPU workers run beside the check, on any core (default 0: none)
#   --cold       no compiler cache (CCACHE_DISABLE=1)
#   --runs N     runs one after the other (default 1); the script fails when any run fails
#   --logs DIR   where the runs' output goes (default a new folder under /tmp)
#   --keep       keep each run's clone (default: removed after the run)
set -uo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)

ref=HEAD cores=0,1 load=0 cold=0 runs=1 logs="" keep=0
while [ $# -gt 0 ]; do
  case "$1" in
    --ref) ref=$2; shift 2 ;;
    --cores) cores=$2; shift 2 ;;
    --load) load=$2; shift 2 ;;
    --cold) cold=1; shift ;;
    --runs) runs=$2; shift 2 ;;
    --logs) logs=$2; shift 2 ;;
    --keep) keep=1; shift ;;
    -h|--help) sed -n '2,17p' "$0"; exit 0 ;;
    *) echo "ci-small: unknown option $1 (see --help)" >&2; exit 2 ;;
  esac
done
case "$load$runs" in *[!0-9]*) echo "ci-small: --load and --runs take a number" >&2; exit 2 ;; esac
commit=$(git -C "$here" rev-parse --verify "$ref^{commit}") || { echo "ci-small: no commit $ref" >&2; exit 2; }
[ -n "$logs" ] || logs=$(mktemp -d /tmp/ci-small.XXXXXX)
mkdir -p "$logs"

# The load generator is this check's own need, not the build's: installed here only.
if [ "$load" -gt 0 ] && ! command -v stress-ng >/dev/null 2>&1; then
  echo "ci-small: installing stress-ng"
  for _ in $(seq 30); do
    if sudo -n true 2>/dev/null; then as=(sudo -n); else as=(); fi
    "${as[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -q stress-ng >/dev/null && break
    echo "ci-small: apt is busy; trying again" >&2
    sleep 10  # apt's lock is held by another install: nothing to wait on but time
  done
  command -v stress-ng >/dev/null 2>&1 || { echo "ci-small: stress-ng did not install" >&2; exit 2; }
fi

stress=""
stop_load() { if [ -n "$stress" ]; then kill "$stress" 2>/dev/null; wait "$stress" 2>/dev/null; stress=""; fi; }
trap stop_load EXIT

echo "ci-small: commit $commit, cores $cores, load ${load} CPU workers, $([ "$cold" = 1 ] && echo cold || echo warm)" \
  "compiler cache, $runs run(s); logs in $logs"
failed=0
for run in $(seq "$runs"); do
  clone=$(mktemp -d /tmp/ci-small-clone.XXXXXX)
  log="$logs/run-$run.log"
  git clone -q --no-checkout "$here" "$clone" && git -C "$clone" checkout -q "$commit" || {
    echo "ci-small: the clone failed" >&2; exit 2; }
  if [ "$load" -gt 0 ]; then
    stress-ng --cpu "$load" --timeout 0 --quiet &
    stress=$!
  fi
  start=$(date +%s)
  if [ "$cold" = 1 ]; then
    (cd "$clone" && CCACHE_DISABLE=1 taskset -c "$cores" bash .ci/run) >"$log" 2>&1
  else
    (cd "$clone" && taskset -c "$cores" bash .ci/run) >"$log" 2>&1
  fi
  status=$?
  end=$(date +%s)
  stop_load
  total=$((end - start))
  result=$([ "$status" = 0 ] && echo passed || echo "FAILED (status $status)")
  [ "$status" = 0 ] || failed=1
  printf 'ci-small: run %d %s in %dm%02ds (%s)\n' "$run" "$result" $((total / 60)) $((total % 60)) "$log"
  # CTest's own summary, the time before the tests (packages, configure, builds) and the slowest tests.
  grep -E "tests passed|Total Test time" "$log" | sed 's/^/  /'
  tests=$(sed -n 's/^Total Test time (real) = *\([0-9]*\).*/\1/p' "$log" | tail -n 1)
  if [ -n "$tests" ]; then
    printf '  %dm%02ds before the tests (packages, configure, builds), %dm%02ds of tests\n' \
      $(((total - tests) / 60)) $(((total - tests) % 60)) $((tests / 60)) $((tests % 60))
  fi
  grep -E "^ *[0-9]+/[0-9]+ Test +#[0-9]+: " "$log" | sed -E 's/.*Test +#[0-9]+: ([^ ]+) .*[ ]([0-9.]+) sec$/\2 \1/' |
    sort -rn | head -n 8 | awk '{ printf "  %7.1f s  %s\n", $1, $2 }'
  grep -E "^ *[0-9]+ - .*\((Failed|Timeout|Not Run|SEGFAULT|Subprocess aborted)\)" "$log" | sed 's/^/  /'
  if [ "$keep" = 1 ]; then echo "  clone kept in $clone"; else rm -rf "$clone"; fi
done
exit "$failed"
