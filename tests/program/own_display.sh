#!/usr/bin/env bash
# Runs a command on an X display of its own: a headless Xvfb on the first free display number,
# stopped when the command ends. Program tests drive windows with the keyboard, so shards that run
# side by side each need a display where no other test's window takes the focus. Without Xvfb the
# command runs on the display it was given.
set -u
if ! command -v Xvfb >/dev/null 2>&1; then
  exec "$@"
fi
file=$(mktemp)
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp -noreset 3>"$file" >/dev/null 2>&1 &
server=$!
stop() { kill "$server" 2>/dev/null; wait "$server" 2>/dev/null; rm -f "$file"; }
trap stop EXIT
for _ in $(seq 100); do [ -s "$file" ] && break; sleep 0.1; done
if [ -s "$file" ]; then
  export DISPLAY=":$(cat "$file")"
else
  echo "own_display: Xvfb did not start; using DISPLAY=${DISPLAY:-}" >&2
fi
"$@"
