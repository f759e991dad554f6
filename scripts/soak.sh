#!/usr/bin/env bash
# Soak: the program played headless through random sessions (fuzz/random_session), one
# per seed, in parallel. Each must end as a session of a player can end: normally (0),
# by Ctrl-Break (255), or with its script run out while the program waits (3), and that
# only once its last line has been played. Any other end (a sanitizer's report, a
# lost screenshot or recording, exit code 4, among them) fails the soak, naming the
# seed to replay. The machine time played is the program's own, from its recording
# of the session; the soak prints it against the time the sessions planned.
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

# The machine time, in ms, at which a script's last command line is due.
last_due() { awk '/^wait /{due += $2; next} /^[a-z]/{last = due} END{print last + 0}' "$1"; }
hours() { awk -v ms="$1" 'BEGIN{printf "%.1f", ms / 3600000}'; }

session() {
  local seed=$1 dir="$work/$1"
  mkdir -p "$dir"
  "$build/fuzz/random_session" "$seed" "$minutes" >"$dir/session.zws"
  local code=0
  (cd "$dir" && /usr/bin/time -f '%M %e' -o time "$build/zwirbel" --headless --clock "2026-03-16 12:00:00" \
    --script session.zws --record played.zws >out.txt 2>err.txt) || code=$?
  read -r kilobytes seconds < <(tail -n 1 "$dir/time") || true
  local planned played
  planned=$(last_due "$dir/session.zws")
  played=$(last_due "$dir/played.zws")
  echo "$played $planned" >"$dir/times"
  local figures="played $(hours "$played") h of $(hours "$planned") h, $((kilobytes / 1024)) MB peak, $seconds s"
  if [[ $code == 3 && $played -lt $planned ]]; then
    echo "seed $seed: exit 3 FAILED: the script ended before its last line, $figures"
    return 1
  fi
  case $code in
    0 | 3 | 255) echo "seed $seed: exit $code, $figures" ;;
    *) echo "seed $seed: exit $code FAILED: $(tail -n 20 "$dir/err.txt")"; return 1 ;;
  esac
}
export -f session last_due hours
export build minutes work
status=0
seq "$first" $((first + sessions - 1)) | xargs -P "$(nproc)" -I{} bash -c 'session {}' | sort -n -k2 \
  | tee "$work/results" || status=$?
cat "$work"/*/times | awk '{played += $1; planned += $2}
  END{printf "played %.1f h of machine time of the %.1f h planned\n", played / 3600000, planned / 3600000}'
! grep -q FAILED "$work/results" && [[ $status == 0 ]]
