#!/usr/bin/env bash
# Builds Zwirbel and starts it in a window. Options are passed on to the game.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
cmake -S . -B build -G Ninja -DZWIRBEL_TESTS=OFF -DZWIRBEL_BENCHMARKS=OFF >/dev/null
cmake --build build --target zwirbel
exec build/zwirbel "$@"
