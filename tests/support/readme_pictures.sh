#!/bin/sh
# The README's pictures are the program's own: its three screenshots are the tour's
# (pixel for pixel, as tests/tour.sha256 keeps them) and its clip is the one
# demos/clip.zws makes, byte for byte. With --update, makes them anew from PROGRAM.
# Usage: readme_pictures.sh PROGRAM SOURCE_DIR [--update]
set -eu
program=$1
source=$(cd "$2" && pwd)
case $program in */*) program="$(cd "$(dirname "$program")" && pwd)/$(basename "$program")" ;; esac
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
"$program" --headless --clock "2026-03-16 12:00:00" --script "$source/demos/tour.zws" >/dev/null
"$program" --headless --script "$source/demos/clip.zws" --clip game.gif >/dev/null
status=0
for pair in main-menu:03-main-menu play-screen:11-level-1 life-lost:13-life-lost; do
  picture=docs/${pair%%:*}.png
  shot=tour/${pair#*:}.png
  if [ "${3:-}" = --update ]; then
    cp "$shot" "$source/$picture"
  elif [ "$(pngtopnm "$source/$picture" | sha256sum | cut -d ' ' -f 1)" != \
         "$(sed -n "s|  $shot\$||p" "$source/tests/tour.sha256")" ]; then
    echo "$picture is not the tour's $shot as tests/tour.sha256 keeps it"
    status=1
  fi
done
if [ "${3:-}" = --update ]; then
  cp game.gif "$source/docs/game.gif"
elif ! cmp -s game.gif "$source/docs/game.gif"; then
  echo "docs/game.gif is not the clip that demos/clip.zws makes"
  status=1
fi
[ "$status" -eq 0 ] || echo "To make them anew: $0 $1 $2 --update"
exit $status
