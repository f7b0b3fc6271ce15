#!/usr/bin/env bash
# Measures how the program's resident memory grows while it plays online against the loopback test
# host, with the host's hostile records and without them, side by side (each pair on an X display
# of its own): the test host with -players N (10 by default), the program logged in straight to its
# game host, the first persona chosen and the tank spawned; then VmRSS every 30 s for M minutes (10
# by default). Prints both series and, per run, the growth in MiB over the first five minutes, the
# rest and the whole, and per minute; then the hostile run's growth beyond the plain run's (goal:
# none, within the noise of a few hundred KiB a run shows).
#
# Usage: tools/memgrowth.sh [-minutes M] [-players N] [-gap MS] [-only hostile|plain] [build folder]
#   -gap: the hostile host's time between two bad records on a connection (250 ms by default); a
#   shorter one shows in a short run what a long one would grow.
#   QX3_MEM_WRAP, when set, is put before the program's command (a heap profiler, for one).
#   (build/ by default, as scripts/run.sh --build-only builds it: build/qx3ol and
#   build/tools/testhost/testhost). The logs of both runs stay in the folder it prints.
set -euo pipefail
cd "$(dirname "$0")/.."
MINUTES=10
PLAYERS=10
ONLY=""
GAP=250
BUILD=build
while [ $# -gt 0 ]; do
  case "$1" in
    -minutes) MINUTES=$2; shift 2 ;;
    -players) PLAYERS=$2; shift 2 ;;
    -only) ONLY=$2; shift 2 ;;
    -gap) GAP=$2; shift 2 ;;
    -*) echo "memgrowth: unknown option $1" >&2; exit 2 ;;
    *) BUILD=$1; shift ;;
  esac
done
case "$BUILD" in /*) ;; *) BUILD="$PWD/$BUILD" ;; esac
PROGRAM="$BUILD/qx3ol"
HOST="$BUILD/tools/testhost/testhost"
for f in "$PROGRAM" "$HOST"; do
  [ -x "$f" ] || { echo "memgrowth: $f is not built (bash scripts/run.sh --build-only)" >&2; exit 2; }
done
command -v xdotool >/dev/null || { echo "memgrowth: needs xdotool" >&2; exit 2; }
# The demo data the build packed, as scripts/run.sh starts the program on it.
export QX3_DATA_DIR="${QX3_DATA_DIR:-$BUILD/AppData}"
export ALSOFT_DRIVERS="${ALSOFT_DRIVERS:-null}" NO_AT_BRIDGE=1 LIBGL_ALWAYS_SOFTWARE=1
OUT=$(mktemp -d /tmp/memgrowth.XXXXXX)
echo "memgrowth: logs in $OUT" >&2
# The window's size and the design screen the clicks are given in.
W=1024
H=768

# One run, on the display in DISPLAY: `run_one NAME [host options...]`. Writes $OUT/NAME.rss
# ("seconds KiB" a line) and the logs $OUT/NAME.host.log and $OUT/NAME.client.log.
run_one() {
  local name=$1
  shift
  local dir="$OUT/$name"
  mkdir -p "$dir/home" "$dir/config" "$dir/state" "$dir/data"
  local hostlog="$OUT/$name.host.log" clientlog="$OUT/$name.client.log" rss="$OUT/$name.rss"
  : >"$rss"
  local seconds=$((MINUTES * 60 + 900))
  "$HOST" -authport 0 -gameport 0 -chatport 0 -seconds "$seconds" -players "$PLAYERS" -hitafter 0 -exitafter 0 "$@" \
    >"$hostlog" 2>&1 &
  local hostpid=$! clientpid=""
  # shellcheck disable=SC2317
  stop() {
    [ -n "$clientpid" ] && kill "$clientpid" 2>/dev/null
    kill "$hostpid" 2>/dev/null
    wait 2>/dev/null
  }
  trap stop RETURN
  local port=""
  for _ in $(seq 300); do
    port=$(sed -n 's/.*game host 127\.0\.0\.1:\([0-9]*\).*/\1/p' "$hostlog" | head -n 1)
    [ -n "$port" ] && break
    sleep 0.1
  done
  [ -n "$port" ] || { echo "memgrowth: $name: the test host did not start" >&2; return 1; }
  HOME="$dir/home" XDG_CONFIG_HOME="$dir/config" XDG_STATE_HOME="$dir/state" XDG_DATA_HOME="$dir/data" \
    XDG_DOCUMENTS_DIR="$dir/home/Documents" \
    ${QX3_MEM_WRAP:-} "$PROGRAM" -window 1 -width "$W" -height "$H" -serverip 127.0.0.1 -serverport "$port" -serverotp 1 \
    >"$clientlog" 2>&1 &
  clientpid=$!
  waitlog() {  # file pattern seconds
    local end=$((SECONDS + $3))
    until grep -qF -- "$2" "$1"; do
      [ $SECONDS -ge "$end" ] && return 1
      kill -0 "$clientpid" 2>/dev/null || return 1
      sleep 1
    done
  }
  waitlog "$hostlog" "chat login" 600 || { echo "memgrowth: $name: no chat login" >&2; return 1; }
  waitlog "$clientlog" "[loading] finished" 600 || { echo "memgrowth: $name: the world did not load" >&2; return 1; }
  local window=""
  for _ in $(seq 120); do
    # The display is this run's own: the one game window on it.
    window=$(xdotool search --onlyvisible --name '^QX3OL$' 2>/dev/null | head -n 1 || true)
    [ -n "$window" ] && break
    sleep 1
  done
  [ -n "$window" ] || { echo "memgrowth: $name: no game window" >&2; return 1; }
  click() {  # design x, design y from the top
    xdotool mousemove --window "$window" $(($1 * W / 1024)) $(($2 * H / 768)) sleep 0.3 click 1 2>/dev/null || true
  }
  for _ in $(seq 20); do
    grep -qF "persona 1001 chosen" "$hostlog" && break
    click 512 180
    sleep 3
  done
  # The tank's button, the first of the spawn choice.
  for _ in $(seq 20); do
    grep -qF "[spawn] reserved " "$clientlog" && break
    click 130 226
    sleep 3
  done
  grep -qF "[spawn] reserved " "$clientlog" || { echo "memgrowth: $name: the tank was not spawned" >&2; return 1; }
  # Under QX3_MEM_WRAP the process started is the wrapper: the program is the first process named
  # qx3ol below it.
  local program=$clientpid
  for _ in 1 2 3 4; do
    [ "$(cat "/proc/$program/comm" 2>/dev/null)" = qx3ol ] && break
    program=$(pgrep -P "$program" | head -n 1 || true)
    [ -n "$program" ] || { program=$clientpid; break; }
  done
  echo "memgrowth: $name: spawned; sampling process $program for $MINUTES minutes" >&2
  local start=$SECONDS
  while [ $((SECONDS - start)) -le $((MINUTES * 60)) ]; do
    kill -0 "$program" 2>/dev/null || { echo "memgrowth: $name: the program ended" >&2; return 1; }
    echo "$((SECONDS - start)) $(awk '/^VmRSS:/ { print $2 }' "/proc/$program/status")" >>"$rss"
    sleep 30
  done
}

# Growth of one series in MiB: first five minutes, the rest, the whole, and per minute.
report() {
  awk -v name="$1" '
    { t[NR] = $1; k[NR] = $2 }
    END {
      if (NR < 2) { printf "%-8s no samples\n", name; exit }
      five = 1
      for (i = 1; i <= NR; i++) if (t[i] <= 300) five = i
      first = (k[five] - k[1]) / 1024; rest = (k[NR] - k[five]) / 1024; whole = (k[NR] - k[1]) / 1024
      mins = (t[NR] - t[1]) / 60; m5 = (t[five] - t[1]) / 60; mr = mins - m5
      printf "%-8s %7.1f -> %7.1f MiB  first 5 min %+6.2f (%+.2f/min)  rest %+6.2f (%+.2f/min)  whole %+6.2f (%+.2f/min)\n",
        name, k[1] / 1024, k[NR] / 1024, first, (m5 > 0 ? first / m5 : 0), rest, (mr > 0 ? rest / mr : 0),
        whole, (mins > 0 ? whole / mins : 0)
    }' "$2"
}

export -f run_one
export OUT MINUTES PLAYERS PROGRAM HOST W H GAP
pids=()
if [ "$ONLY" != plain ]; then
  bash tests/program/own_display.sh bash -c 'run_one hostile -hostile -hostilegap "$GAP"' &
  pids+=($!)
fi
if [ "$ONLY" != hostile ]; then
  bash tests/program/own_display.sh bash -c 'run_one plain' &
  pids+=($!)
fi
status=0
for p in "${pids[@]}"; do wait "$p" || status=1; done

echo "resident memory (KiB) every 30 s from the spawn:"
for name in hostile plain; do
  [ -s "$OUT/$name.rss" ] && echo "$name: $(awk '{ printf "%s%d", (NR > 1 ? ", " : ""), $2 }' "$OUT/$name.rss")"
done
for name in hostile plain; do
  [ -s "$OUT/$name.rss" ] && report "$name" "$OUT/$name.rss"
done
if [ -s "$OUT/hostile.rss" ] && [ -s "$OUT/plain.rss" ]; then
  paste "$OUT/hostile.rss" "$OUT/plain.rss" | awk '
    { h[NR] = $2; p[NR] = $4 }
    END { printf "hostile beyond plain: %+.2f MiB over the run (goal: none)\n", ((h[NR] - h[1]) - (p[NR] - p[1])) / 1024 }'
  grep -c "hostile:" "$OUT/hostile.host.log" | awk '{ print "bad records sent: " $1 }'
fi
exit $status
