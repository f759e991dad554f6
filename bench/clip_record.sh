#!/bin/sh
# The cost of --record and --clip on the headless tour (median of 9 runs each, and
# the ratio to the run without them), the tour's clip size, and the peak memory of
# a clip of a long session against a short one: frames are written as they come.
# Needs GNU time.
# Usage: bench/clip_record.sh BUILD_DIR
set -eu
build=$(cd "${1:?usage: clip_record.sh BUILD_DIR}" && pwd)
tour=$(cd "$(dirname "$0")/.." && pwd)/demos/tour.zws
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"

# Median seconds and peak memory (MB) of 9 headless tours with these options.
tour_run() {
  for run in 1 2 3 4 5 6 7 8 9; do
    /usr/bin/time -f '%e %M' -o time "$build/zwirbel" --headless --script "$tour" "$@" >/dev/null
    cat time
  done | sort -n | awk 'NR == 5 { printf "%s %d\n", $1, $2 / 1024 }'
}

read -r plain plain_mb <<EOF2
$(tour_run)
EOF2
echo "tour: $plain s, $plain_mb MB peak"
for output in "--record tour.zws" "--clip tour.gif"; do
  # shellcheck disable=SC2086
  read -r seconds mb <<EOF2
$(tour_run $output)
EOF2
  echo "tour $output: $seconds s ($(awk -v a="$seconds" -v b="$plain" 'BEGIN { printf "%.2f", a / b }') x), $mb MB peak"
done
echo "the tour's clip: $(($(wc -c <tour.gif) / 1024)) KiB, $(wc -c <tour.zws) bytes of recording"

# The main menu with the pointer going to and fro, every move a new picture.
session() {
  printf 'wait 2000\nkey Enter\ntype Tester\nkey Enter\nwait 500\n'
  awk -v moves="$1" 'BEGIN { for (n = 0; n < moves; n++) printf "move %d 200\nwait 20\n", 100 + n % 2 * 100 }'
  printf 'click 320 455\nwait 300\nkey Enter\n'
}
for moves in 100 100000; do
  session "$moves" >session.zws
  /usr/bin/time -f '%e %M' -o time "$build/zwirbel" --headless --script session.zws --clip long.gif >/dev/null
  read -r seconds kilobytes <time
  echo "clip of $moves pointer moves: $((kilobytes / 1024)) MB peak, $seconds s, $(($(wc -c <long.gif) / 1024)) KiB"
done
