#!/usr/bin/env bash
# Installs the Debian packages that Zwirbel's build needs, when they are missing; with
# "check", also the tools of its unit tests (the package build's own, debian/control);
# with "web", the web page's; with "test", everything the whole test command needs.
# What it installs is marked as automatically installed, so that one
# `apt-get autoremove --purge` takes it away again, and named in .installed-packages
# at the clone's top: "remove" purges exactly those (autoremove keeps a package that
# another installed one suggests). Runs apt-get as root, or through sudo.
set -euo pipefail
list="$(cd "$(dirname "$0")/.." && pwd)/.installed-packages"
as_root=()
if [ "$(id -u)" -ne 0 ] && command -v sudo >/dev/null; then as_root=(sudo); fi
installed() { dpkg --get-selections | awk '$2 == "install" { print $1 }' | sort; }

if [ "${1:-}" = remove ]; then
  [ -s "$list" ] || { echo "install-deps.sh: it has installed nothing from this clone"; exit 0; }
  # Those still installed; apt-get asks before it removes anything else.
  mapfile -t ours < <(installed | comm -12 - <(sort -u "$list"))
  [ ${#ours[@]} -eq 0 ] || "${as_root[@]}" apt-get -o DPkg::Lock::Timeout=600 purge "${ours[@]}"
  rm "$list"
  exit 0
fi

packages=(g++ cmake ninja-build pkg-config libsdl2-dev libx11-dev libpng-dev libgif-dev zlib1g-dev
          hershey-fonts-data console-setup-linux scdoc)
check=(libgtest-dev desktop-file-utils appstream groff-base cmark-gfm netpbm)
web=(emscripten node-acorn python3 dpkg-dev)
case "${1:-}" in
  check) packages+=("${check[@]}") ;;
  web) packages+=("${web[@]}") ;;
  test)
    packages+=("${check[@]}" libbenchmark-dev libxdamage-dev libxtst-dev xvfb xauth xdotool x11-apps x11-utils
               openbox time clang-14 libclang-rt-14-dev)
    # The package: its build (the second in German, from the locales' sources), lintian and
    # blhc, its autopkgtests, and a fresh Debian for the way back out.
    packages+=(dpkg-dev debhelper devscripts equivs locales lintian blhc autopkgtest diffoscope-minimal
               debootstrap)
    # The browser tests: the page built with Emscripten, puppeteer-core and axe-core from npm,
    # and Debian's browsers of three engines: chromium, firefox-esr, WebKitGTK's MiniBrowser
    # with its WebDriver.
    packages+=("${web[@]}" chromium firefox-esr webkit2gtk-driver)
    # Some node.js packages bring npm along.
    command -v npm >/dev/null || packages+=(npm)
    ;;
esac

missing=()
for package in "${packages[@]}"; do
  status=$(dpkg-query -W -f='${Status}' "$package" 2>/dev/null || true)
  [ "$status" = "install ok installed" ] || missing+=("$package")
done
[ ${#missing[@]} -eq 0 ] && exit 0

# A fresh Debian has no sudo: then root installs them.
if [ "$(id -u)" -ne 0 ] && [ ${#as_root[@]} -eq 0 ]; then
  echo "Missing: ${missing[*]}" >&2
  echo "Install them as root: apt-get install --no-install-recommends --mark-auto ${missing[*]}" >&2
  exit 1
fi
echo "Installing: ${missing[*]} ('scripts/install-deps.sh remove' takes them away again)"
before=$(installed)
"${as_root[@]}" apt-get update -qq
DEBIAN_FRONTEND=noninteractive "${as_root[@]}" apt-get -o DPkg::Lock::Timeout=600 install -y -qq \
  --no-install-recommends --mark-auto "${missing[@]}"
installed | comm -13 <(printf '%s\n' "$before") - >>"$list"
