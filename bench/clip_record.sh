#!/bin/sh
# The cost of --record and --clip headless, on the tour and on 20 games (median of 9
# runs each, and the ratio to the same run without them), the clips' sizes, and the
# peak memory of a clip of a long session against a short one: frames are written as
# they come. Given several builds (an older one beside the current), every run goes
# through them in turns, so that each is measured under the same load. Needs GNU time.
# Usage: bench/clip_record.sh BUILD_DIR [BUILD_DIR...]
set -eu
[ $# -gt 0 ] || { echo "usage: clip_record.sh BUILD_DIR [BUILD_DIR...]" >&2; exit 2; }
tour=$(cd "$(dirname "$0")/.." && pwd)/demos/tour.zws
builds=""
for build in "$@"; do builds="$builds $(cd "$build" && pwd)"; done
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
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

# The main menu with the pointer going to and fro, every move a new picture.
session() {
  printf 'wait 2000\nkey Enter\ntype Tester\nkey Enter\nwait 500\n'
  awk -v moves="$1" 'BEGIN { for (n = 0; n < moves; n++) printf "move %d 200\nwait 20\n", 100 + n % 2 * 100 }'
  printf 'click 320 455\nwait 300\nkey Enter\n'
}
session 100 >short.zws    # "short" and "long" below
session 100000 >long.zws

# Seconds (to the millisecond) and peak MB of one headless run of build $1 with the
# options after it, from the same time of day (the farewell's time played).
run() {
  program=$1/zwirbel
  shift
  start=$(date +%s%N)
  /usr/bin/time -f %M -o memory "$program" --headless --clock "2026-03-16 12:00:00" "$@" >/dev/null
  end=$(date +%s%N)
  awk -v ns="$((end - start))" -v kb="$(cat memory)" 'BEGIN { printf "%.3f %d\n", ns / 1e9, kb / 1024 }'
}

# The measured runs, each build in turn: build, what, seconds, MB.
for _ in 1 2 3 4 5 6 7 8 9; do
  n=0
  for build in $builds; do
    n=$((n + 1))
    {
      echo "$n tour $(run "$build" --script "$tour")"
      echo "$n tour-record $(run "$build" --script "$tour" --record "tour$n.zws")"
      echo "$n tour-clip $(run "$build" --script "$tour" --clip "tour$n.gif")"
      echo "$n games $(run "$build" --script games.zws)"
      echo "$n games-clip $(run "$build" --script games.zws --clip "games$n.gif")"
    } >>runs.txt
  done
done
for moves in short long; do
  n=0
  for build in $builds; do
    n=$((n + 1))
    echo "$n $moves $(run "$build" --script $moves.zws --clip "$moves$n.gif")" >>runs.txt
  done
done

# The median run of build $1 at $2: its seconds and MB.
median() { awk -v n="$1" -v what="$2" '$1 == n && $2 == what { print $3, $4 }' runs.txt | sort -n | awk '{ run[NR] = $0 } END { print run[int((NR + 1) / 2)] }'; }
kib() { echo "$(($(wc -c <"$1") / 1024)) KiB ($(wc -c <"$1") bytes)"; }
n=0
for build in $builds; do
  n=$((n + 1))
  echo "$build:"
  for what in tour tour-record tour-clip games games-clip short long; do
    # shellcheck disable=SC2046
    set -- $(median $n $what)
    case $what in
      tour | games) plain=$1; echo "  $what: $1 s, $2 MB peak" ;;
      short | long) echo "  clip of $what pointer moves: $2 MB peak, $1 s, $(kib $what$n.gif)" ;;
      *) echo "  $what: $1 s ($(awk -v a="$1" -v b="$plain" 'BEGIN { printf "%.2f", a / b }') x), $2 MB peak" ;;
    esac
  done
  echo "  the tour's clip: $(kib tour$n.gif), $(wc -c <tour$n.zws) bytes of recording"
  echo "  the 20 games' clip: $(kib games$n.gif)"
done
