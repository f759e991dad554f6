#!/bin/sh
# Plays the tour headless (or with --window into a window on $DISPLAY, in real time),
# from a folder of its own, and checks what it gives against what tests/tour.sha256 keeps:
# exit code 0, nothing on stderr (a font not found would say so there), and the SHA-256
# of its standard output and of each screenshot's pixels. Both start from the same
# clock, so that the farewell tells the same time played. A picture's pixels are hashed
# as pngtopnm decodes them, so that a change of one pixel shows and a change of the PNG
# library's encoding does not.
# Usage: tour_outputs.sh [--window] PROGRAM TOUR            checks them
#        tour_outputs.sh [--window] PROGRAM TOUR --print    prints them as tests/tour.sha256 keeps them
set -eu
window=0
if [ "$1" = --window ]; then
  window=1
  shift
fi
absolute() {  # a path with a folder in it, from the caller's directory
  case $1 in
    */*) echo "$(cd "$(dirname "$1")" && pwd)/$(basename "$1")" ;;
    *) echo "$1" ;;
  esac
}
program=$(absolute "$1")
tour=$(absolute "$2")
kept="$(cd "$(dirname "$0")/.." && pwd)/tour.sha256"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
status=0
if [ "$window" -eq 1 ]; then host=--scale=1; else host=--headless; fi
"$program" "$host" --clock "2026-03-16 12:00:00" --script "$tour" >stdout 2>stderr || status=$?
if [ "$status" -ne 0 ] || [ -s stderr ]; then
  echo "tour_outputs.sh: $program ended with exit code $status; its stderr:"
  cat stderr
  exit 1
fi
{
  printf '%s  stdout\n' "$(sha256sum <stdout | cut -d ' ' -f 1)"
  for picture in tour/*.png; do
    printf '%s  %s\n' "$(pngtopnm "$picture" | sha256sum | cut -d ' ' -f 1)" "$picture"
  done
} >outputs
if [ "${3:-}" = --print ]; then
  cat outputs
  exit 0
fi
if ! diff -u "$kept" outputs; then
  echo "tour_outputs.sh: the tour's outputs differ from those in $kept (- kept, + now); its stdout now:"
  cat stdout
  echo "If the change is meant, keep the new ones: $0 $1 $2 --print >$kept"
  exit 1
fi
echo "The tour's stdout and its $(grep -c 'tour/' outputs) pictures are those kept."
