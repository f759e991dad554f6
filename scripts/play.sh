#!/usr/bin/env bash
# Builds Zwirbel and starts it in a window. Options are passed on to the game, and
# taken where they were typed: the program starts in the caller's directory, so
# relative paths (--script mine.zws, --record, --clip) mean what they mean there.
set -euo pipefail
clone="$(cd "$(dirname "$0")/.." && pwd)"
"$clone/scripts/install-deps.sh"
cmake -S "$clone" -B "$clone/build" -G Ninja -DZWIRBEL_TESTS=OFF -DZWIRBEL_BENCHMARKS=OFF >/dev/null
cmake --build "$clone/build" --target zwirbel
exec "$clone/build/zwirbel" "$@"
