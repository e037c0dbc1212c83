#!/usr/bin/env bash
# Builds the source package and both binary packages of a tree as a distribution would: the tree's
# files (tracked and not ignored; all of them when it is no git tree) copied into OUT/corvane,
# then dpkg-buildpackage there. The
# .dsc, .debs and the rest land in OUT.
#
# Usage: build_debian_packages.sh SOURCE_TREE OUT
set -euo pipefail
source_dir=$(cd "${1:?usage: $0 SOURCE_TREE OUT}" && pwd)
out=${2:?usage: $0 SOURCE_TREE OUT}
rm -rf "$out"
mkdir -p "$out/corvane"
out=$(cd "$out" && pwd)
# A tree of its own, not a folder inside another one's (a build tree's copy, say).
if [ "$(git -C "$source_dir" rev-parse --show-toplevel 2>/dev/null)" = "$source_dir" ]; then
    git -C "$source_dir" ls-files -z --cached --others --exclude-standard |
        (cd "$source_dir" && tar --null -T - -cf - 2>/dev/null) | tar -C "$out/corvane" -xf -
else
    cp -a "$source_dir/." "$out/corvane/"   # a copy made before, as it stands
fi
cd "$out/corvane"
# The compiler cache outside debhelper's own HOME, shared between folders.
export CCACHE_DIR="${CCACHE_DIR:-$HOME/.cache/ccache}" CCACHE_BASEDIR="$PWD"
export DEB_BUILD_OPTIONS="${DEB_BUILD_OPTIONS:-parallel=$(nproc)}"
# -tc: cleaned afterwards, so the copy is the tree as it was (and another build may start from it).
dpkg-buildpackage -us -uc -tc
