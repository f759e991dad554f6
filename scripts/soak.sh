#!/usr/bin/env bash
# Soak: the program played headless through random sessions (fuzz/random_session), one
# per seed, in parallel. Each must end as a session of a player can end: normally (0),
# with its script run out while the program waits (3), or by Ctrl-Break (255); any other
# code (a sanitizer's report among them) fails the soak, naming the seed to replay.
# Usage: scripts/soak.sh BUILD_DIR [SESSIONS [MINUTES [FIRST_SEED]]]
#   scripts/soak.sh build-sanitize 32 600      (the test command's short soak)
#   scripts/soak.sh build 64 6000 1000         (a long one, by hand)
set -euo pipefail
build=$(cd "${1:?usage: soak.sh BUILD_DIR [SESSIONS [MINUTES [FIRST_SEED]]]}" && pwd)
sessions=${2:-8}
minutes=${3:-30}
first=${4:-1}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

session() {
  local seed=$1 dir="$work/$1"
  mkdir -p "$dir"
  "$build/fuzz/random_session" "$seed" "$minutes" >"$dir/session.zws"
  local code=0
  (cd "$dir" && /usr/bin/time -f '%M %e' -o time "$build/zwirbel" --headless --clock "2026-03-16 12:00:00" \
    --script session.zws >out.txt 2>err.txt) || code=$?
  read -r kilobytes seconds < <(tail -n 1 "$dir/time") || true
  case $code in
    0 | 3 | 255) echo "seed $seed: exit $code, $((kilobytes / 1024)) MB peak, $seconds s" ;;
    *) echo "seed $seed: exit $code FAILED: $(tail -n 20 "$dir/err.txt")"; return 1 ;;
  esac
}
export -f session
export build minutes work
seq "$first" $((first + sessions - 1)) | xargs -P "$(nproc)" -I{} bash -c 'session {}' | sort -n -k2 \
  | tee "$work/results"
! grep -q FAILED "$work/results"
