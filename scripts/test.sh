#!/usr/bin/env bash
# Builds Zwirbel in build/ and runs every test twice: in that normal build, and in a
# build under AddressSanitizer and UndefinedBehaviorSanitizer (build-sanitize/), where
# any report fails. Between the two, the Debian package is built from a copy of the
# tree in build-deb/, checked by lintian and played. After the sanitizer build's tests, a
# short soak of random sessions in it, and a minute of each libFuzzer target (clang,
# build-fuzz/; scripts/fuzz.sh), where any finding fails. Then builds the web page and tests
# it in a real browser, with a mouse and keyboard and as a phone by touch. The build
# folders are reused when an earlier run left them (on a fresh clone, as in CI, the
# builds start from nothing).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh test
jobs=$(nproc)

cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DZWIRBEL_TESTS=ON -DZWIRBEL_BENCHMARKS=ON
cmake --build build -j "$jobs"
ctest --test-dir build --output-on-failure --no-tests=error -j "$jobs"
scripts/test-package.sh "$jobs"

# A sanitizer report ends the run with an exit code no test expects.
export ASAN_OPTIONS="exitcode=86:detect_leaks=1:abort_on_error=0"
export UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1:exitcode=87"
export LSAN_OPTIONS="suppressions=$PWD/tests/lsan.supp:print_suppressions=0"
cmake -S . -B build-sanitize -G Ninja -DCMAKE_BUILD_TYPE=Debug -DZWIRBEL_SANITIZE=ON \
  -DZWIRBEL_TESTS=ON -DZWIRBEL_BENCHMARKS=OFF
cmake --build build-sanitize -j "$jobs"
ctest --test-dir build-sanitize --output-on-failure --no-tests=error -j "$jobs"
# A short soak of random sessions under the sanitizers, then each fuzz target for a minute.
scripts/soak.sh build-sanitize 32 600
scripts/fuzz.sh 60

# The web page in Debian's chromium, driven by puppeteer-core from npm (never a
# downloaded browser), against the headless pictures of the normal build.
scripts/web.sh --no-serve
PUPPETEER_SKIP_DOWNLOAD=1 npm install --prefix build-web/node --no-audit --no-fund --silent \
  puppeteer-core@24.43.1
node tests/web/browser_test.mjs build-web/site build/zwirbel build-web/browser-test build-web/node
node tests/web/touch_test.mjs build-web/site build/zwirbel build-web/touch-test build-web/node
node tests/web/tools_test.mjs build-web/site build/zwirbel build-web/tools-test build-web/node
node tests/web/play_true_test.mjs build-web/site build/zwirbel build-web/play-true-test build-web/node
node tests/web/typematic_test.mjs build-web/site build/zwirbel build-web/typematic-test build-web/node
