#!/bin/sh
# Peak memory of a headless run through a long script, against a short one: the
# script is read as a stream, so its size must not show. Needs GNU time.
# Usage: bench/script_memory.sh BUILD_DIR [MEGABYTES]
set -eu
build=${1:?usage: script_memory.sh BUILD_DIR [MEGABYTES]}
megabytes=${2:-100}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# Past the logo and the name into the main menu; then pointer moves; then "Ende".
script() {
  printf 'wait 2000\nkey Enter\ntype Tester\nkey Enter\nwait 500\n'
  awk -v bytes=$(($1 * 1024 * 1024)) 'BEGIN {
    line = "move 100 200 # the pointer wanders in the main menu, while time passes\nwait 1\n"
    for (n = 0; n < bytes; n += length(line)) printf "%s", line }'
  printf 'click 320 455\nwait 300\nkey Enter\n'
}

for size in 0 "$megabytes"; do
  script "$size" >"$work/session.zws"
  /usr/bin/time -f '%M %e' -o "$work/time" \
    "$build/zwirbel" --headless --script "$work/session.zws" >/dev/null
  read -r kilobytes seconds <"$work/time"
  echo "script of $(($(wc -c <"$work/session.zws") / 1024)) KiB: peak memory $((kilobytes / 1024)) MB, $seconds s"
done
