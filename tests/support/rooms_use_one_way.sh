#!/bin/sh
# The rooms of src/ use one another one way only: each room includes only itself and
# the rooms named after it below. Prints every include that points the wrong way.
# Usage: rooms_use_one_way.sh SRC_DIR
rooms='shell menus game widgets input state hosts platform session
menus game widgets input state platform
game widgets input state platform
widgets state platform
input state platform
state platform
hosts platform
session platform
platform'
cd "$1" || exit 2
status=0
for room in */; do
  room=${room%/}
  allowed=$(printf '%s\n' "$rooms" | sed -n "s/^$room\( \|$\)//p")
  printf '%s\n' "$rooms" | grep -qE "^$room( |$)" || { echo "$room/ is a room with no line here"; status=1; }
  for used in $(sed -n 's|^#include "\([a-z_]*\)/.*|\1|p' "$room"/* | sort -u); do
    case " $room $allowed " in
      *" $used "*) ;;
      *) grep -l "^#include \"$used/" "$room"/* | sed "s|\$| includes $used/, which $room/ may not use|"
         status=1 ;;
    esac
  done
done
exit $status
