#!/bin/sh
# The newest release is the same version on the same day in NEWS.md, debian/changelog
# and the AppStream metainfo, and it is the version the build gives the program; the
# metainfo and NEWS.md name the same releases, newest first.
# Usage: releases_in_step.sh SOURCE_DIR PROJECT_VERSION
set -eu
cd "$1"
# "## 1.0.0 (2026-12-22)"; a heading without a date is what is not yet released.
news=$(sed -n 's/^## \([0-9][0-9.]*\) (\([0-9-]*\))$/\1 \2/p' NEWS.md)
metainfo=$(sed -n 's/.*<release version="\([^"]*\)" date="\([^"]*\)".*/\1 \2/p' dist/*.metainfo.xml)
changelog_version=$(sed -n '1s/^zwirbel (\([^)-]*\).*/\1/p' debian/changelog)
changelog_day=$(date -u -d "$(sed -n 's/^ -- .*>  //p' debian/changelog | head -n 1)" +%F)
status=0
[ -n "$news" ] || { echo "NEWS.md names no release"; status=1; }
[ "$news" = "$metainfo" ] || { printf 'NEWS.md:\n%s\nmetainfo:\n%s\n' "$news" "$metainfo"; status=1; }
newest=$(printf '%s\n' "$news" | head -n 1)
[ "$newest" = "$changelog_version $changelog_day" ] ||
  { echo "NEWS.md's newest release is $newest, debian/changelog's $changelog_version $changelog_day"; status=1; }
[ "${newest%% *}" = "$2" ] || { echo "NEWS.md's newest release is ${newest%% *}, the build's version $2"; status=1; }
exit $status
