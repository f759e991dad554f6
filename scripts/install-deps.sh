#!/usr/bin/env bash
# Installs the Debian packages that Zwirbel's build (with "web", the web page's; with
# "test", its tests') needs,
# when they are missing. Runs apt-get as root, or through sudo.
set -euo pipefail

packages=(g++ cmake ninja-build pkg-config libsdl2-dev libx11-dev libpng-dev libgif-dev zlib1g-dev
          hershey-fonts-data console-setup-linux scdoc)
web=(emscripten node-acorn python3 dpkg-dev)
if [ "${1:-}" = web ]; then
  packages+=("${web[@]}")
fi
if [ "${1:-}" = test ]; then
  packages+=(libgtest-dev libbenchmark-dev libxdamage-dev libxtst-dev xvfb xdotool x11-apps x11-utils openbox
             time clang-14 libclang-rt-14-dev
             desktop-file-utils appstream groff-base cmark-gfm
             dpkg-dev debhelper devscripts equivs lintian)
  # The browser tests: the page built with Emscripten, puppeteer-core and axe-core from npm,
  # and Debian's browsers of three engines: chromium, firefox-esr, WebKitGTK's MiniBrowser
  # with its WebDriver.
  packages+=("${web[@]}" chromium firefox-esr webkit2gtk-driver)
  # Some node.js packages bring npm along.
  command -v npm >/dev/null || packages+=(npm)
fi

missing=()
for package in "${packages[@]}"; do
  status=$(dpkg-query -W -f='${Status}' "$package" 2>/dev/null || true)
  [ "$status" = "install ok installed" ] || missing+=("$package")
done
[ ${#missing[@]} -eq 0 ] && exit 0

as_root=()
if [ "$(id -u)" -ne 0 ]; then
  # A fresh Debian has no sudo: then root installs them.
  if ! command -v sudo >/dev/null; then
    echo "Missing: ${missing[*]}" >&2
    echo "Install them as root: apt-get install ${missing[*]}" >&2
    exit 1
  fi
  as_root=(sudo)
fi
echo "Installing: ${missing[*]}"
"${as_root[@]}" apt-get update -qq
DEBIAN_FRONTEND=noninteractive "${as_root[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
