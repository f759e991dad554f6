#!/usr/bin/env bash
# Checks the Debian package as a sponsor would before an upload. From a copy of the tree
# in build-deb/ (the work tree stays clean) it makes the upstream tarball and the source
# package, and builds the binary packages from that source, unpacked, without network
# access; then lintian on the source and the binaries with the tags of every level
# shown, down to pedantic, and the experimental ones (any tag fails, unless debian/
# overrides it with its reason),
# blhc on the build log, hardening-check on the program, the validators on the desktop
# entry and the metainfo as packaged, and what the desktop looks up in them (the ids,
# the icon at each size). It builds the binaries a second time from another folder, in
# another time zone, language and umask, without their tests (the nocheck profile), and
# compares the packages byte for byte, and checks that `debian/rules clean` returns the
# first build's tree to the source package's. Last it runs the autopkgtests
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
version=$(dpkg-parsechangelog -S Version)
upstream=${version%-*}
source_tree=build-deb/source/zwirbel-$upstream
# The tree as git has it, without build files, as a release's tarball holds it.
mkdir -p "$source_tree"
git ls-files -z --cached --others --exclude-standard | tar -c --null -T - | tar -x -C "$source_tree"
cd build-deb/source
# The upstream tarball: the tree without debian/, its entries in a fixed order, owner
# and time, so that the source package is the same from one run to the next.
tar -c --sort=name --owner=0 --group=0 --numeric-owner --mode=go-w \
  --mtime="@$(dpkg-parsechangelog -l "zwirbel-$upstream/debian/changelog" -S Timestamp)" \
  --exclude="zwirbel-$upstream/debian" "zwirbel-$upstream" | xz -6 >"zwirbel_$upstream.orig.tar.xz"
dpkg-source -b "zwirbel-$upstream" >dpkg-source.log 2>&1 ||
  { cat dpkg-source.log; echo "dpkg-source could not make the source package"; exit 1; }
dsc=$PWD/zwirbel_$version.dsc
cd ../..
# Each build from the source package as it unpacks, as a build daemon has it.
mkdir -p build-deb/again/elsewhere
for tree in build-deb/zwirbel build-deb/again/elsewhere/zwirbel-source; do
  dpkg-source --no-check -x "$dsc" "$tree" >/dev/null
done
# The build's packages, from a folder of their own: mk-build-deps leaves files behind.
mkdir build-deb/build-deps
cd build-deb/build-deps
if ! (cd ../zwirbel && dpkg-checkbuilddeps 2>/dev/null); then
  "${as_root[@]}" mk-build-deps --install --remove \
    --tool "apt-get -o DPkg::Lock::Timeout=600 -y -qq --no-install-recommends" ../zwirbel/debian/control
fi
cd ..

# Without a desktop and without network access, as on a build daemon: the tests it runs
# need neither. Run in a subshell, the build becomes a process group of its own, ended
# with the script.
no_network=(unshare --net)
[ "$(id -u)" -eq 0 ] || no_network+=(--map-current-user)
build() {  # FOLDER UMASK [NAME=VALUE...]: dpkg-buildpackage in FOLDER
  cd "$1" && umask "$2" && exec setsid "${no_network[@]}" env -u DISPLAY -u WAYLAND_DISPLAY "${@:3}" \
    dpkg-buildpackage -us -uc -b -j"$jobs"
}
echo "Building the package (log: build-deb/build.log)"
(build zwirbel 0022 TZ=UTC LANG=C.UTF-8 LC_ALL=C.UTF-8) >build.log 2>&1 ||
  { tail -n 40 build.log; echo "The package build failed (log: build-deb/build.log)"; exit 1; }
# The second build goes on while the first package is checked and tested; with the
# nocheck profile, dpkg-buildpackage sets the nocheck option too. Its language is
# German, from a locale made for it, since the machine need not have one.
echo "Building it again elsewhere, without its tests (log: build-deb/again/build.log)"
mkdir locales && localedef --no-archive -i de_DE -f UTF-8 locales/de_DE.UTF-8
(build again/elsewhere/zwirbel-source 0002 TZ=Pacific/Kiritimati LOCPATH="$PWD/locales" \
  LANG=de_DE.UTF-8 LC_ALL=de_DE.UTF-8 DEB_BUILD_PROFILES=nocheck) >again/build.log 2>&1 &
again=$!
trap 'kill -- -"$again" 2>/dev/null || true' EXIT

# dh_auto_test ran the tests that need no display, and none of the real window's; the
# log is UTF-8 through and through, test names and all.
grep -q '100% tests passed, 0 tests failed out of' build.log ||
  { echo "the package build ran no tests"; exit 1; }
! grep -Eq 'Test +#[0-9]+: (Window|WindowManager|InProcessWindow)Test\.' build.log ||
  { echo "the package build ran tests of the real window"; exit 1; }
iconv -f UTF-8 -t UTF-8 build.log >/dev/null || { echo "the package build's log is not UTF-8"; exit 1; }
# The clean target leaves the tree as the source package unpacked it (and dpkg-source
# its record of the patches applied, .pc/), so that it builds twice in a row.
(cd zwirbel && debian/rules clean >/dev/null)
diff -r --exclude=.pc "source/zwirbel-$upstream" zwirbel ||
  { echo "debian/rules clean leaves the tree different from the source package (above)"; exit 1; }

debs=("zwirbel_${version}_"*.deb "zwirbel-dbgsym_${version}_"*.deb)
echo "lintian, its tags of every level down to pedantic and the experimental ones, on the source, the binaries and the build's record"
lintian --display-level '>=pedantic' --display-experimental --info \
  --fail-on error,warning,info,pedantic,experimental \
  "$dsc" "zwirbel_${version}_"*.changes
# Every compiler and linker line of the build has the hardening flags that
# debian/rules asks for (hardening=+all, BIND_NOW among them), and the program has
# them: hardening-check asks for control-flow protection only where dpkg-buildflags
# gives it (from Debian 13 on).
blhc --bindnow build.log
dpkg-deb -x "${debs[0]}" contents
cf_protection=(--nocfprotection)
dpkg-buildflags --query-features hardening | grep -qx 'Feature: branch' && cf_protection=()
hardening-check --quiet "${cf_protection[@]}" contents/usr/games/zwirbel

# What a desktop reads, as packaged: each file passes its validator with nothing to say,
# the metainfo launches the desktop entry of its own id, and the entry's icon is there at
# every size, as large as its folder says.
silent=zwirbel/tests/support/silent.sh
id=$(sed -n 's|^ *<id>\(.*\)</id>$|\1|p' contents/usr/share/metainfo/*.metainfo.xml)
metainfo=contents/usr/share/metainfo/$id.metainfo.xml
entry=contents/usr/share/applications/$id.desktop
[ -f "$metainfo" ] && [ -f "$entry" ] ||
  { echo "the package has no metainfo and desktop entry named for the id '$id'"; exit 1; }
"$silent" appstreamcli validate --pedantic --no-net --no-color "$metainfo"
"$silent" desktop-file-validate "$entry"
grep -qF "<launchable type=\"desktop-id\">$id.desktop</launchable>" "$metainfo" ||
  { echo "the metainfo does not launch $id.desktop"; exit 1; }
icon=$(sed -n 's/^Icon=//p' "$entry")
for size in 16 32 48 64 128 256; do
  png=contents/usr/share/icons/hicolor/${size}x$size/apps/$icon.png
  [ -f "$png" ] || { echo "the package has no ${size} x $size icon '$icon'"; exit 1; }
  # The PNG's width and height, 4 bytes each, follow its signature and IHDR's head.
  read -r width height < <(od -An -j16 -N8 --endian=big -tu4 "$png")
  [ "$width $height" = "$size $size" ] ||
    { echo "${png#contents/} is $width x $height"; exit 1; }
done
# The man page's date is the release's, from debian/changelog, not the build's day.
release_day=$(date -u -d "@$(dpkg-parsechangelog -l zwirbel/debian/changelog -S Timestamp)" +%F)
gzip -dc contents/usr/share/man/man6/zwirbel.6.gz | grep -q "^\.TH \"zwirbel\" \"6\" \"$release_day\"" ||
  { echo "the man page is not dated $release_day, the day of the release"; exit 1; }

# The autopkgtests, against the package just built, with this machine as their test bed.
installed_before=$(dpkg-query -W -f '${Status}' zwirbel 2>/dev/null || true)
status=0
# Its apt waits for the lock while others use apt on the same machine.
echo 'DPkg::Lock::Timeout "600";' >apt-waits.conf
"${as_root[@]}" env APT_CONFIG="$PWD/apt-waits.conf" \
  autopkgtest --output-dir autopkgtest "${debs[0]}" "$dsc" -- null >autopkgtest.log 2>&1 || status=$?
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
echo "The package ${debs[0]} builds from its source package without network, the same from another folder, time zone, language and umask; lintian (pedantic), blhc, hardening-check and the validators find nothing, and its autopkgtests pass."
