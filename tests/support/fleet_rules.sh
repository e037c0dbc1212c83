# Sourced by the fleet rules test and benchmark: the README's alerting rules, the yaml block after
# its fleet-rules marker, so that what users copy is what is tested.
# fleet_rules_from_readme README OUT: writes the rules to OUT; fails when there are none.
fleet_rules_from_readme() {
    awk '/<!-- fleet-rules/ { marked = 1; next }
         marked && /^```yaml/ { inside = 1; next }
         inside && /^```/ { exit }
         inside { print }' "$1" >"$2"
    [ -s "$2" ] || { echo "FAIL: no fleet rules in $1" >&2; return 1; }
}
