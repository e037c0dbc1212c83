#!/usr/bin/env bash
# The desktop entries and the AppStream metadata as software centres and menus read them.
#
# Usage: packaging_metadata_test.sh BUILD_FOLDER   (not used)
set -euo pipefail
source_dir=$(cd "$(dirname "$0")/../.." && pwd)
fail() { echo "FAIL: $*" >&2; exit 1; }
desktop-file-validate "$source_dir/packaging/corvane.desktop" "$source_dir/packaging/corvane-tray.desktop" ||
    fail "desktop-file-validate"
metainfo="$source_dir/packaging/example.corvane.Corvane.metainfo.xml"
appstreamcli validate --no-net "$metainfo" || fail "appstreamcli validate"
# It names the menu entry it describes and shows screenshots the guide has.
grep -qF '<launchable type="desktop-id">corvane.desktop</launchable>' "$metainfo" || fail "no launchable"
for shot in $(grep -oE 'screenshots/[a-z0-9-]+\.png' "$metainfo"); do
    [ -f "$source_dir/docs/$shot" ] || fail "the metadata shows $shot, which docs/ lacks"
done
echo PASSED
