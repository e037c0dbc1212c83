#!/usr/bin/env bash
# The README's alerting rules for a fleet, run by promtool over simulated machines
# (fleet_rules_test.yml): changes of either family, across a restart and after downtime, two
# changes in one run, a service that stops checking, failing lookups and alerts, a machine that
# is down. The rules are taken from the README itself, so what users copy is what is tested.
#
# Usage: fleet_rules_test.sh [BUILD_FOLDER]   (the folder is not used)
set -euo pipefail
source_dir=$(cd "$(dirname "$0")/../.." && pwd)
if ! command -v promtool >/dev/null; then
    echo "SKIPPED: promtool is missing (Debian package prometheus; ./scripts/deps installs it)"
    exit 0
fi
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

source "$source_dir/tests/support/fleet_rules.sh"
fleet_rules_from_readme "$source_dir/README.md" "$work/rules.yml"
cp "$source_dir/tests/system/fleet_rules_test.yml" "$work/"

promtool check rules "$work/rules.yml"
(cd "$work" && promtool test rules fleet_rules_test.yml)
