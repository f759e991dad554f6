#!/usr/bin/env bash
# Builds the Debian package from a copy of the tree in build-deb/ (the work tree stays
# clean) and checks it with lintian; builds it a second time from another folder, in
# another time zone, language and umask, without its tests (the nocheck profile), and
# compares the two packages byte for byte; then runs its autopkgtests
# (debian/tests/) on this machine, which play the installed program as a user would.
# The package is installed for them and removed again after, unless it was installed
# before.
# Usage: scripts/test-package.sh [JOBS]
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=${1:-$(nproc)}

as_root=()
[ "$(id -u)" -eq 0 ] || as_root=(sudo)
rm -rf build-deb
copy_tree() {  # FOLDER: the tree as git has it, without build files
  mkdir -p "$1"
  git ls-files -z --cached --others --exclude-standard |
    tar -c --null -T - | tar -x -C "$1"
}
copy_tree build-deb/zwirbel
copy_tree build-deb/again/elsewhere/zwirbel-source
cd build-deb/zwirbel
if ! dpkg-checkbuilddeps 2>/dev/null; then
  "${as_root[@]}" mk-build-deps --install --remove \
    --tool "apt-get -o DPkg::Lock::Timeout=600 -y -qq --no-install-recommends" debian/control
fi
cd ..

# Without a desktop, as on a build daemon: the tests it runs need none. Run in a
# subshell, the build becomes a process group of its own, ended with the script.
build() {  # FOLDER UMASK [NAME=VALUE...]: dpkg-buildpackage in FOLDER
  cd "$1" && umask "$2" && exec setsid env -u DISPLAY -u WAYLAND_DISPLAY "${@:3}" \
    dpkg-buildpackage -us -uc -b -j"$jobs"
}
echo "Building the package (log: build-deb/build.log)"
(build zwirbel 0022 TZ=UTC LANG=C.UTF-8 LC_ALL=C.UTF-8) >build.log 2>&1 ||
  { tail -n 40 build.log; echo "The package build failed (log: build-deb/build.log)"; exit 1; }
# The second build goes on while the first package is checked and tested; with the
# nocheck profile, dpkg-buildpackage sets the nocheck option too.
echo "Building it again elsewhere, without its tests (log: build-deb/again/build.log)"
(build again/elsewhere/zwirbel-source 0002 TZ=Pacific/Kiritimati LANG=de_DE.UTF-8 LC_ALL=de_DE.UTF-8 \
  DEB_BUILD_PROFILES=nocheck) >again/build.log 2>&1 &
again=$!
trap 'kill -- -"$again" 2>/dev/null || true' EXIT

# dh_auto_test ran the tests that need no display, and none of the real window's; the
# log is UTF-8 through and through, test names and all.
grep -q '100% tests passed, 0 tests failed out of' build.log ||
  { echo "the package build ran no tests"; exit 1; }
! grep -Eq 'Test +#[0-9]+: (Window|WindowManager|InProcessWindow)Test\.' build.log ||
  { echo "the package build ran tests of the real window"; exit 1; }
iconv -f UTF-8 -t UTF-8 build.log >/dev/null || { echo "the package build's log is not UTF-8"; exit 1; }
debs=(zwirbel_*_*.deb zwirbel-dbgsym_*_*.deb)
lintian --fail-on error,warning "${debs[0]}"
# The man page's date is the release's, from debian/changelog, not the build's day.
release_day=$(date -u -d "@$(dpkg-parsechangelog -l zwirbel/debian/changelog -S Timestamp)" +%F)
# (grep reads it all, so that the pipe's writers never meet a closed pipe.)
dpkg-deb --fsys-tarfile "${debs[0]}" | tar -xO ./usr/share/man/man6/zwirbel.6.gz | gzip -d |
  grep "^\.TH \"zwirbel\" \"6\" \"$release_day\"" >/dev/null ||
  { echo "the man page is not dated $release_day, the day of the release"; exit 1; }

# The autopkgtests, against the package just built, with this machine as their test bed.
installed_before=$(dpkg-query -W -f '${Status}' zwirbel 2>/dev/null || true)
status=0
# Its apt waits for the lock while others use apt on the same machine.
echo 'DPkg::Lock::Timeout "600";' >apt-waits.conf
"${as_root[@]}" env APT_CONFIG="$PWD/apt-waits.conf" \
  autopkgtest --output-dir autopkgtest "${debs[0]}" ./zwirbel/ -- null >autopkgtest.log 2>&1 || status=$?
if [ "$installed_before" != "install ok installed" ]; then
  "${as_root[@]}" apt-get -o DPkg::Lock::Timeout=600 purge -y -qq zwirbel >/dev/null
fi
cat autopkgtest/summary
[ "$status" -eq 0 ] || { echo "the autopkgtests failed (exit code $status; log: build-deb/autopkgtest.log)"; exit 1; }

wait "$again" ||
  { tail -n 40 again/build.log; echo "The second package build failed (log: build-deb/again/build.log)"; exit 1; }
! grep -q 'tests passed' again/build.log || { echo "the package build without its tests ran them"; exit 1; }
for deb in "${debs[@]}"; do
  if ! cmp -s "$deb" "again/elsewhere/$deb"; then
    diffoscope --text - "$deb" "again/elsewhere/$deb" | head -n 60 || true
    echo "$deb differs when built elsewhere (diffoscope above)"
    exit 1
  fi
done
echo "The package ${debs[0]} builds the same from another folder, time zone, language and umask, passes lintian and its autopkgtests."
