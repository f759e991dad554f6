#!/bin/sh
# CPU used by the program left alone in a window for 10 s: at the frame's wait
# for Enter under the maker logo, and in the main menu. Needs Xvfb and xdotool.
# Usage: bench/idle_cpu.sh BUILD_DIR
set -eu
build=${1:?usage: idle_cpu.sh BUILD_DIR}
seconds=10
work=$(mktemp -d)
trap 'kill "$program" "$server" 2>/dev/null || true; rm -rf "$work"' EXIT

Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp -noreset 3>"$work/display" >/dev/null 2>&1 &
server=$!
while [ ! -s "$work/display" ]; do sleep 0.1; done
DISPLAY=:$(head -n 1 "$work/display")
export DISPLAY

"$build/zwirbel" --scale 1 >"$work/out" 2>"$work/err" &
program=$!

cpu_ticks() { awk '{ print $14 + $15 }' "/proc/$program/stat"; }

# Percent of one core used over $seconds seconds of being left alone.
idle_percent() {
  before=$(cpu_ticks)
  sleep "$seconds"
  after=$(cpu_ticks)
  awk -v used=$((after - before)) -v hz="$(getconf CLK_TCK)" -v s="$seconds" \
    'BEGIN { printf "%.2f", 100 * used / hz / s }'
}

until xdotool search --onlyvisible --name '^Zwirbel$' >/dev/null 2>&1; do sleep 0.1; done
sleep 3  # past the logo's second: the frame waits for Enter
echo "waiting for Enter under the logo: $(idle_percent)% of one core"

xdotool key Return
sleep 1
xdotool type Tester
xdotool key Return
sleep 2  # the main menu polls
echo "main menu left alone: $(idle_percent)% of one core"
