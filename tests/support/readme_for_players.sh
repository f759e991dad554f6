#!/bin/sh
# The README's players' part (everything before "## For testers and developers") is
# for players: none of the developers' words below, and the game's texts that hold a
# backtick render with it, as the game writes them (unescaped, two backticks pair up
# into a code span and vanish).
# Usage: readme_for_players.sh README.md CMARK_GFM
readme=$1
cmark=$2
players=$(sed '/^## For testers and developers$/,$d' "$readme")
if [ "$players" = "$(cat "$readme")" ]; then
  echo "$readme: no \"## For testers and developers\" heading" >&2
  exit 1
fi

status=0
for term in 'src/' 'machine time' 'stderr' 'stdout' 'exit code' 'StartupWMClass' \
            'application id' 'app id' 'window class' 'temporary file' 'XDG_' \
            'benchmark' 'µs' 'sanitizer' 'CTest' 'dh_auto_test' 'libpng' 'giflib' \
            'service worker' 'headless'; do
  found=$(printf '%s\n' "$players" | grep -n -i -F -e "$term")
  if [ -n "$found" ]; then
    printf 'players'"'"' part holds the developers'"'"' term "%s":\n%s\n' "$term" "$found" >&2
    status=1
  fi
done

html=$(printf '%s\n' "$players" | "$cmark" --extension table) || exit 1
for text in 'Das war`s wohl, NAME!' 'Das war`s wohl endgültig, NAME!' \
            'DAS GIBT`S WOHL NOCH NICHT!' 'DIE GIBT`S WOHL NOCH'; do
  if ! printf '%s\n' "$html" | grep -q -F -e "$text"; then
    printf 'the players'"'"' part does not render "%s" as the game writes it\n' "$text" >&2
    status=1
  fi
done
exit $status
