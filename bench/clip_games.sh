#!/bin/sh
# The cost of --clip on 20 games played headless: the median of 9 runs without
# and with it, the ratio, and the clip's size. Given more builds (an older one
# beside the current), each run goes through all of them in turns, so that every
# build is measured under the same load.
# Usage: bench/clip_games.sh BUILD_DIR [BUILD_DIR...]
set -eu
[ $# -gt 0 ] || { echo "usage: clip_games.sh BUILD_DIR [BUILD_DIR...]" >&2; exit 2; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
builds=""
for build in "$@"; do builds="$builds $(cd "$build" && pwd)"; done
cd "$work"

# 20 games, the five difficulties in turn, each the same lap (30 steps to the right,
# 20 down, 30 to the left, 10 up: clear of walls and body, short of the level's
# target), then F10; at the end "Ende".
{
  printf 'wait 2500\nkey Enter\nwait 300\ntype Anna\nkey Enter\nwait 700\n'
  awk 'BEGIN {
    split("200 100 50 30 20", step)
    for (game = 0; game < 20; game++) {
      ms = step[game % 5 + 1]
      printf "click 320 135\nwait 500\nclick 320 %d\nwait 600\n", 135 + game % 5 * 40
      printf "key Right\nwait %d\nkey Down\nwait %d\nkey Left\nwait %d\nkey Up\nwait %d\n", 30 * ms, 20 * ms, 30 * ms, 10 * ms
      printf "key F10\nwait 800\n"
    }
  }'
  printf 'click 320 455\nwait 300\nkey Enter\n'
} >games.zws

# The wall-clock seconds of a command, to the millisecond.
seconds() {
  start=$(date +%s%N)
  "$@" >/dev/null
  echo "$start $(date +%s%N)" | awk '{ printf "%.3f", ($2 - $1) / 1e9 }'
}

# The builds in turns, run by run, so that each is measured under the same load.
for run in 1 2 3 4 5 6 7 8 9; do
  n=0
  for build in $builds; do
    n=$((n + 1))
    echo "$n plain $(seconds "$build/zwirbel" --headless --script games.zws)" >>times
    echo "$n clip $(seconds "$build/zwirbel" --headless --script games.zws --clip "games$n.gif")" >>times
  done
done
median() { awk -v n="$1" -v kind="$2" '$1 == n && $2 == kind { print $3 }' times | sort -n | awk 'NR == 5'; }
n=0
for build in $builds; do
  n=$((n + 1))
  plain=$(median "$n" plain)
  clip=$(median "$n" clip)
  echo "$build: 20 games $plain s; with --clip $clip s ($(awk -v a="$clip" -v b="$plain" 'BEGIN { printf "%.1f", a / b }') x), $(wc -c <"games$n.gif") bytes of clip"
done
