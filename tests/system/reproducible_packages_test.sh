#!/usr/bin/env bash
# Two builds of one tree, in two folders and at two times, give byte-identical packages: every
# file's time stamp is the date of debian/changelog's latest entry, and no path of the build
# folder ends up inside. Also lints the source and binary packages.
#
# Usage: reproducible_packages_test.sh BUILD_FOLDER   (the builds go to its reproducible_packages)
set -euo pipefail
source_dir=$(cd "$(dirname "$0")/../.." && pwd)
scratch=${1:?usage: $0 BUILD_FOLDER}/reproducible_packages
mkdir -p "$scratch"
fail() { echo "FAIL: $*" >&2; exit 1; }

# Without the compiler cache, which could hand one build the other's objects (or objects made
# with other paths).
export CCACHE_DISABLE=1
# The second build copies the first one's copy of the tree, which its build leaves as it found it
# (cleaned after that build), so an edit meanwhile does not count.
"$source_dir/tests/system/build_debian_packages.sh" "$source_dir" "$scratch/first" >"$scratch/first.out" 2>&1 ||
    { tail -n 30 "$scratch/first.out" >&2; fail "the first build"; }
sleep 2   # a later second: a time stamp taken from the clock would differ
"$source_dir/tests/system/build_debian_packages.sh" "$scratch/first/corvane" "$scratch/second-folder" >"$scratch/second.out" 2>&1 ||
    { tail -n 30 "$scratch/second.out" >&2; fail "the second build"; }
for deb in "$scratch"/first/*.deb; do
    name=$(basename "$deb")
    [ -f "$scratch/second-folder/$name" ] || fail "the second build made no $name"
    a=$(sha256sum <"$deb"); b=$(sha256sum <"$scratch/second-folder/$name")
    [ "$a" = "$b" ] || fail "$name differs between the builds"
    echo "same: $name ${a%% *}"
done
[ "$(ls "$scratch"/first/*.deb | wc -l)" -ge 2 ] || fail "fewer than two packages"

lintian --pedantic -I --fail-on error,warning --tag-display-limit 0 "$scratch"/first/*.dsc \
    "$scratch"/first/corvane_*.deb "$scratch"/first/corvane-desktop_*.deb >"$scratch/lintian.out" 2>&1 ||
    { cat "$scratch/lintian.out" >&2; fail "lintian reports errors or warnings"; }
sed 's/^/lintian: /' "$scratch/lintian.out"
echo "PASSED"
