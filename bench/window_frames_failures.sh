#!/bin/sh
# bench/window_frames when things go wrong: without a display, with a program
# that ends at once, stopped by SIGTERM, and with its X server gone, it says why
# and exits non-zero, and leaves no program of its own running.
# Usage: window_frames_failures.sh ZWIRBEL_WINDOW_FRAMES ZWIRBEL
set -u
bench=${1:?usage: window_frames_failures.sh ZWIRBEL_WINDOW_FRAMES ZWIRBEL}
zwirbel=${2:?usage: window_frames_failures.sh ZWIRBEL_WINDOW_FRAMES ZWIRBEL}
work=$(mktemp -d)
server=
trap 'kill $server 2>/dev/null; rm -rf "$work"' EXIT
failed=0

fail() {
  echo "FAIL: $*"
  sed 's/^/  stderr: /' "$work/err"
  failed=1
}

start_server() {
  rm -f "$work/display"
  Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$work/display" >/dev/null 2>&1 &
  server=$!
  while [ ! -s "$work/display" ]; do sleep 0.1; done
  DISPLAY=:$(head -n 1 "$work/display")
  export DISPLAY
}

# Runs the benchmark in the background; waits until the program it starts runs.
start_bench() {
  "$bench" "$zwirbel" 1 >/dev/null 2>"$work/err" &
  bench_pid=$!
  program=
  while [ -z "$program" ] && kill -0 "$bench_pid" 2>/dev/null; do
    program=$(pgrep -P "$bench_pid")
    sleep 0.05
  done
}

# expect CODE TEXT: the benchmark just waited for ended with CODE and said TEXT
# on stderr; the program it started no longer runs.
expect() {
  [ "$code" = "$1" ] || fail "exit code $code, not $1"
  grep -qF "$2" "$work/err" || fail "no '$2' on stderr"
  if [ -n "${program:-}" ] && kill -0 "$program" 2>/dev/null; then
    fail "the program it started ($program) still runs"
    kill -KILL "$program"
  fi
}

env -u DISPLAY "$bench" "$zwirbel" 2>"$work/err"
code=$? program=
expect 1 "DISPLAY is not set"

start_server
"$bench" "$zwirbel" 1 -- --no-such-option 2>"$work/err" >/dev/null
code=$? program=
expect 1 "the program ended early, with exit code 2"

start_bench
kill -TERM "$bench_pid"
wait "$bench_pid"
code=$?
expect 143 "stopped by a signal"

start_bench
kill "$server"
wait "$server"
wait "$bench_pid"
code=$?
expect 1 "lost the connection to the X server"

exit $failed
