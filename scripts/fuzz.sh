#!/usr/bin/env bash
# Builds the libFuzzer targets with clang under AddressSanitizer and
# UndefinedBehaviorSanitizer (build-fuzz/) and runs each for a bounded time, all at
# once, from the seed corpora in fuzz/corpus/ (the fonts from the build's own). Any
# finding fails the run; the input that shows it is kept in build-fuzz/findings/.
# Usage: scripts/fuzz.sh [SECONDS]   (default 60 each)
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-60}
CC=clang-14 CXX=clang++-14 cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DZWIRBEL_FUZZ=ON -DZWIRBEL_TESTS=OFF -DZWIRBEL_BENCHMARKS=OFF >/dev/null
cmake --build build-fuzz -j "$(nproc)"

mkdir -p build-fuzz/findings
pids=()
for target in script font options program; do
  seeds=$PWD/fuzz/corpus/$target
  [ "$target" = font ] && seeds=$PWD/build-fuzz/data
  mkdir -p "build-fuzz/corpus/$target"
  # The first folder takes what the run finds; the seeds stay as they are.
  build-fuzz/fuzz/fuzz_$target "$PWD/build-fuzz/corpus/$target" "$seeds" -max_total_time="$seconds" \
    -timeout=20 -print_final_stats=1 -artifact_prefix="$PWD/build-fuzz/findings/$target-" \
    >"build-fuzz/$target.log" 2>&1 &
  pids+=($!)
done
failed=0
for i in "${!pids[@]}"; do
  target=$(echo script font options program | cut -d' ' -f$((i + 1)))
  if wait "${pids[$i]}"; then
    echo "fuzz $target: $(grep -m1 -o 'stat::number_of_executed_units: *[0-9]*' "build-fuzz/$target.log" | grep -o '[0-9]*$') runs, nothing found"
  else
    echo "fuzz $target: FOUND something; see build-fuzz/$target.log and build-fuzz/findings/" >&2
    tail -n 40 "build-fuzz/$target.log" >&2
    failed=1
  fi
done
exit "$failed"
