#!/usr/bin/env bash
# Runs a command (the test command by default) again and again while the machine is
# busy as a shared CI machine is: other X servers starting and stopping (by
# -displayfd and by xvfb-run -a) and CPU-bound jobs on every core. Stops at the
# first failure; says how many runs in a row passed.
# Usage: scripts/test-under-load.sh [RUNS [COMMAND...]]   (default: 20 scripts/test.sh)
set -uo pipefail
cd "$(dirname "$0")/.."
runs=${1:-20}
shift || true
[ $# -gt 0 ] || set -- scripts/test.sh
logs=$(mktemp -d)
load=()
trap 'kill "${load[@]}" 2>/dev/null; wait 2>/dev/null' EXIT

# X servers that come and go.
(
  server=
  trap 'kill $server 2>/dev/null; exit 0' TERM
  while :; do
    Xvfb -displayfd 3 -screen 0 640x480x24 -nolisten tcp 3>/dev/null >/dev/null 2>&1 &
    server=$!
    xvfb-run -a -s "-screen 0 640x480x24" sleep 0.3 >/dev/null 2>&1
    sleep "0.$((RANDOM % 5))"
    kill "$server" 2>/dev/null
    wait "$server" 2>/dev/null
  done
) &
load+=($!)
# A busy loop for every other core.
for _ in $(seq 1 $(( $(nproc) / 2 ))); do
  nice -n 5 sh -c 'while :; do :; done' &
  load+=($!)
done

for run in $(seq 1 "$runs"); do
  start=$(date +%s)
  if "$@" >"$logs/run-$run.log" 2>&1; then
    echo "run $run of $runs: passed in $(( $(date +%s) - start )) s"
  else
    echo "run $run of $runs: FAILED after $(( $(date +%s) - start )) s; its output: $logs/run-$run.log"
    echo "$((run - 1)) runs in a row passed under load"
    trap - EXIT
    kill "${load[@]}" 2>/dev/null
    exit 1
  fi
done
echo "$runs runs in a row passed under load"
