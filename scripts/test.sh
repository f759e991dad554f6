#!/usr/bin/env bash
# Builds Zwirbel in build/ and runs every test twice: in that normal build, and in a
# build under AddressSanitizer and UndefinedBehaviorSanitizer (build-sanitize/), where
# any report fails. Between the two, the Debian package is built from a copy of the
# tree in build-deb/, checked by lintian, built again elsewhere to the same bytes and
# tested as installed (scripts/test-package.sh), and the README's way in and out of it
# is taken in a fresh Debian 12 (scripts/test-clean-removal.sh). After the sanitizer build's tests, a
# short soak of random sessions in it, and a minute of each libFuzzer target (clang,
# build-fuzz/; scripts/fuzz.sh), where any finding fails. Then builds the web page and tests
# it in real browsers of three engines (Chromium, Firefox, WebKit), with a mouse and
# keyboard and as a phone by touch. The build
# folders are reused when an earlier run left them (on a fresh clone, as in CI, the
# builds start from nothing).
#
# With --quick: only the native build in build/ and its tests that need no display,
# with nothing installed beyond the build's own packages (those of debian/control).
set -euo pipefail
cd "$(dirname "$0")/.."
quick=0
case "${1:-}" in
  --quick) quick=1 ;;
  "") ;;
  *) echo "Usage: scripts/test.sh [--quick]" >&2; exit 2 ;;
esac
if [ "$quick" -eq 1 ]; then
  scripts/install-deps.sh check
else
  scripts/install-deps.sh test
fi
jobs=$(nproc)

cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DZWIRBEL_TESTS=ON -DZWIRBEL_BENCHMARKS=ON
cmake --build build -j "$jobs"
if [ "$quick" -eq 1 ]; then
  exec ctest --test-dir build --output-on-failure --no-tests=error -j "$jobs" --label-exclude display
fi
ctest --test-dir build --output-on-failure --no-tests=error -j "$jobs"
# The way in and out of the package, mostly apt's waiting, beside the package's builds.
scripts/test-clean-removal.sh &
removal=$!
scripts/test-package.sh "$jobs"
wait "$removal"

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

# The web page in Debian's browsers of three engines, against the headless pictures of the
# normal build: chromium and firefox-esr driven by puppeteer-core from npm (never a
# downloaded browser), WebKitGTK's MiniBrowser by its WebDriver on an Xvfb of its own.
# The engines run side by side, each its suites in turn, each engine's output shown
# whole as it ends.
scripts/web.sh --no-serve
PUPPETEER_SKIP_DOWNLOAD=1 npm install --prefix build-web/node --no-audit --no-fund --silent \
  puppeteer-core@24.43.1 axe-core@4.14.1
web_tests() {
  local engine=$1 suite failed=0
  for suite in browser touch tools play_true typematic conventions share page_files layout; do
    node "tests/web/${suite}_test.mjs" --engine="$engine" build-web/site build/zwirbel \
      "build-web/$suite-test-$engine" build-web/node || failed=1
  done
  return $failed
}
pids=()
for engine in chromium firefox webkit; do
  web_tests "$engine" >"build-web/test-$engine.log" 2>&1 &
  pids+=($!)
done
failed=0
for index in 0 1 2; do
  wait "${pids[$index]}" || failed=1
done
cat build-web/test-{chromium,firefox,webkit}.log
[ "$failed" -eq 0 ]
