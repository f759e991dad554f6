#!/usr/bin/env bash
# Builds the Debian package from a copy of the tree in build-deb/ (the work tree stays
# clean), checks it with lintian, and plays its program from the package's own files:
# unpacked into a fresh root and started from another directory, it must play the tour
# (demos/tour.zws) to the same screenshots and output as the build in build/.
# Usage: scripts/test-package.sh [JOBS]
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=${1:-$(nproc)}
root=$PWD

rm -rf build-deb
mkdir -p build-deb/zwirbel
git ls-files -z --cached --others --exclude-standard |
  tar -c --null -T - | tar -x -C build-deb/zwirbel
cd build-deb/zwirbel
if ! dpkg-checkbuilddeps 2>/dev/null; then
  as_root=()
  [ "$(id -u)" -eq 0 ] || as_root=(sudo)
  "${as_root[@]}" mk-build-deps --install --remove \
    --tool "apt-get -y -qq --no-install-recommends" debian/control
fi
echo "Building the package (log: build-deb/build.log)"
# Without a desktop, as on a build daemon: the tests it runs need none.
if ! env -u DISPLAY -u WAYLAND_DISPLAY dpkg-buildpackage -us -uc -b -j"$jobs" >../build.log 2>&1; then
  tail -n 40 ../build.log
  exit 1
fi
cd ..
# dh_auto_test ran the tests that need no display, and none of the real window's.
grep -q '100% tests passed, 0 tests failed out of' build.log ||
  { echo "the package build ran no tests"; exit 1; }
! grep -Eq 'Test +#[0-9]+: (Window|WindowManager|InProcessWindow)Test\.' build.log ||
  { echo "the package build ran tests of the real window"; exit 1; }
deb=$(ls zwirbel_*_*.deb)
lintian --fail-on error,warning "$deb"

# The package's program, from its own files only, run from a directory of its own.
unpacked=$(mktemp -d)
elsewhere=$(mktemp -d)
trap 'rm -rf "$unpacked" "$elsewhere"' EXIT
dpkg-deb -x "$deb" "$unpacked"
play() {  # PROGRAM NAME: plays the tour with PROGRAM in the folder NAME
  mkdir "$elsewhere/$2"
  local status=0
  (cd "$elsewhere/$2" && "$1" --headless --script "$root/demos/tour.zws" >out.txt 2>err.txt) ||
    status=$?
  [ "$status" -eq 0 ] || { echo "$1: exit code $status"; cat "$elsewhere/$2/err.txt"; exit 1; }
}
play "$unpacked/usr/games/zwirbel" package
play "$root/build/zwirbel" build
# The same screens, drawn with the same fonts, and no word about a missing one.
diff -r "$elsewhere/build" "$elsewhere/package"
[ ! -s "$elsewhere/package/err.txt" ] || { cat "$elsewhere/package/err.txt"; exit 1; }
echo "The package $deb builds, passes lintian and plays from its own files."
