#!/usr/bin/env bash
# The README's way in and out of the Debian package, in a fresh Debian 12 made by
# debootstrap in build-chroot/: its steps ("The Debian package"), run as written from a
# copy of the clone, build and install the package, whose program plays the tour, with
# nothing else left installed by hand and nothing left to autoremove; its way back out
# leaves the packages as they were before the first step (dpkg --get-selections); the
# same again without the tests (the README's nocheck), from the build's own packages
# alone; and so does `scripts/install-deps.sh remove` after what scripts/install-deps.sh installs
# for scripts/play.sh and scripts/test.sh --quick, all of it marked as automatic.
# Needs root (chroot, mount) and Debian's mirror.
# Usage: scripts/test-clean-removal.sh
set -euo pipefail
cd "$(dirname "$0")/.."
[ "$(id -u)" -eq 0 ] || { echo "test-clean-removal.sh: needs root, for debootstrap and chroot" >&2; exit 1; }
work=$PWD/build-chroot
root=$work/root
cleanup() {
  if mountpoint -q "$root/proc"; then umount "$root/proc"; fi
}
trap cleanup EXIT
cleanup
rm -rf "$work"
mkdir -p "$work"

# The README's steps: its first block of commands there is the way in, the second the
# way out; a comment after a command is the README's, not the shell's.
steps() {  # N: the Nth block of commands in the README's "The Debian package"
  awk -v block="$1" '
    /^### / { inside = ($0 == "### The Debian package") }
    inside && /^    / { if (!in_block) { n++; in_block = 1 } if (n == block) print substr($0, 5); next }
    { in_block = 0 }' README.md | sed 's/  *# .*$//'
}
way_in=$(steps 1)
way_out=$(steps 2)
[ -n "$way_in" ] && [ -n "$way_out" ] || { echo "test-clean-removal.sh: the README has no steps in and out"; exit 1; }

mirror=$(awk '/^URIs:/ { print $2; exit }' /etc/apt/sources.list.d/debian.sources 2>/dev/null || true)
echo "A fresh Debian 12 in build-chroot/ (log: build-chroot/debootstrap.log)"
debootstrap --variant=minbase bookworm "$root" "${mirror:-http://deb.debian.org/debian}" \
  >"$work/debootstrap.log" 2>&1 || { tail -n 20 "$work/debootstrap.log"; exit 1; }
cp /etc/resolv.conf "$root/etc/resolv.conf"
# apt-get answers its questions itself, as the reader of the README would.
echo 'APT::Get::Assume-Yes "true";' >"$root/etc/apt/apt.conf.d/90assume-yes"
mount -t proc proc "$root/proc"
mkdir -p "$root/root/zwirbel"
git ls-files -z --cached --others --exclude-standard | tar -c --null -T - | tar -x -C "$root/root/zwirbel"

in_chroot() {  # SCRIPT: runs it as root in the clone's copy, with a clean environment
  chroot "$root" env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin HOME=/root DEBIAN_FRONTEND=noninteractive \
    sh -euxc "cd /root/zwirbel && $1"
}
log=$work/steps.log
step() {  # WHAT SCRIPT: runs SCRIPT in the fresh system, its output into the log
  echo "$1 (log: build-chroot/steps.log)"
  in_chroot "$2" >>"$log" 2>&1 ||
    { tail -n 30 "$log"; echo "test-clean-removal.sh: $1 failed (log: build-chroot/steps.log)"; exit 1; }
}
step "The packages before" 'dpkg --get-selections >/root/before && apt-mark showmanual >/root/manual-before
  apt-get update'
step "The README's steps in, as root" "$way_in"
# The program plays the tour; only the package was added by hand, and nothing is left over.
step "The installed game" '/usr/games/zwirbel --headless --script /usr/share/doc/zwirbel/demos/tour.zws >/dev/null
  { echo zwirbel; cat /root/manual-before; } | sort >/root/manual-expected
  apt-mark showmanual | sort | diff /root/manual-expected -
  apt-get -s autoremove | grep -q "^0 upgraded, 0 newly installed, 0 to remove"'
step "The README's steps out" "$way_out"
step "The packages after, against those before" 'dpkg --get-selections | diff /root/before -'
# The same way in without the tests, as the README says: the nocheck profile before
# mk-build-deps, the profile and the option before dpkg-buildpackage. The build's own
# packages are enough, without the test tools, and the tests stay unbuilt.
way_in_nocheck=$(printf '%s\n' "$way_in" | awk \
  -v no_test_tools='test ! -e /usr/include/gtest/gtest.h' \
  -v no_tests='test -z "$(find . -maxdepth 2 -path "./obj-*/tests")"' '
  /^mk-build-deps / { print "DEB_BUILD_PROFILES=nocheck " $0; print no_test_tools; next }
  /^dpkg-buildpackage / { print "DEB_BUILD_PROFILES=nocheck DEB_BUILD_OPTIONS=nocheck " $0; print no_tests; next }
  { print }')
step "The README's steps in without the tests" "$way_in_nocheck"
step "The installed game, built without its tests" \
  '/usr/games/zwirbel --headless --script /usr/share/doc/zwirbel/demos/tour.zws >/dev/null'
step "The README's steps out again" "$way_out"
step "The packages after, against those before, again" 'dpkg --get-selections | diff /root/before -'
# What scripts/play.sh installs (here with the unit tests' tools, as scripts/test.sh
# --quick installs them) is all marked as automatically installed, and goes again,
# exactly, with scripts/install-deps.sh remove.
step "What the scripts install, then their removal" 'scripts/install-deps.sh check
  apt-mark showmanual | sort | diff /root/manual-before -
  scripts/install-deps.sh remove
  dpkg --get-selections | diff /root/before -'
echo "The README's way in builds, installs and plays the package; its way out, and scripts/install-deps.sh remove after what the scripts install, leave the packages as they were."
