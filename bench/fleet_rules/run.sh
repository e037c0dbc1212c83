#!/usr/bin/env bash
# The README's fleet rules and its table query over MACHINES simulated machines (default 1,000),
# through promtool: every machine checks each minute (its interval series says so) for two hours;
# one in ten changes its IPv4 address at minute 10 and one in twenty its IPv6 address, one in fifty
# stops checking, one in a hundred is down from minute 30. Checks that exactly those fire, and that
# the table has one row per address, then prints the time promtool took. Goal: under 120 s on the
# 2-core machine.
# Usage: bench/fleet_rules/run.sh [MACHINES]
set -euo pipefail
machines=${1:-1000}
src=$(cd "$(dirname "$0")/../.." && pwd)
command -v promtool >/dev/null || { echo "promtool is missing (Debian package prometheus)" >&2; exit 1; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

source "$src/tests/support/fleet_rules.sh"
fleet_rules_from_readme "$src/README.md" "$work/rules.yml"

/usr/bin/python3 - "$machines" >"$work/fleet.yml" <<'PY'
import sys
n = int(sys.argv[1])
minutes = 120
out = ["rule_files: [rules.yml]", "evaluation_interval: 1m", "tests:", "  - interval: 1m", "    input_series:"]
def series(name, labels, values):
    out.append("      - series: '%s{%s}'" % (name, ",".join('%s="%s"' % kv for kv in labels.items())))
    out.append("        values: '%s'" % values)
changed4, changed6, stopped, down, rows = [], [], [], [], []
for k in range(n):
    m = {"job": "node", "instance": "m%04d" % k}
    is_down = k % 100 == 99
    live = minutes if not is_down else 29
    tail = "" if not is_down else " stale"
    series("up", m, "1x29 0x%d" % (minutes - 30) if is_down else "1x%d" % minutes)
    stops = k % 50 == 49 and not is_down
    check = "0+60x9 540x%d" % (minutes - 10) if stops else "0+60x%d%s" % (live, tail)
    series("corvane_last_check_timestamp_seconds", m, check)
    series("corvane_check_interval_seconds", m, "60x%d%s" % (live, tail))
    series("corvane_lookup_failures_total", m, "0x%d%s" % (live, tail))
    for family, step, first, second in (("ipv4", 10, "203.0.%d.%d" % (k // 250, k % 250), "198.51.%d.%d" % (k // 250, k % 250)),
                                        ("ipv6", 20, "2001:db8::%x" % k, "2001:db8:1::%x" % k)):
        changes = k % step == 0 and not is_down
        info = dict(m, family=family)
        if changes:
            series("corvane_public_ip_info", dict(info, address=first), "1x9 stale")
            series("corvane_public_ip_info", dict(info, address=second), "_x10 1x%d" % (minutes - 10))
            series("corvane_last_change_timestamp_seconds", info, "-86400x9 600x%d" % (minutes - 10))
            (changed4 if family == "ipv4" else changed6).append((m["instance"], second))
            rows.append((m["instance"], family, second))
        else:
            series("corvane_public_ip_info", dict(info, address=first), "1x%d%s" % (live, tail))
            series("corvane_last_change_timestamp_seconds", info, "-86400x%d%s" % (live, tail))
            rows.append((m["instance"], family, first))
    if stops: stopped.append(m["instance"])
    if is_down: down.append(m["instance"])
out.append("    alert_rule_test:")
def alerts(at, name, expected):
    out.append("      - eval_time: %s" % at)
    out.append("        alertname: %s" % name)
    out.append("        exp_alerts:" + ("" if expected else " []"))
    for labels, summary in expected:
        out.append("          - exp_labels: {%s}" % ", ".join('%s: "%s"' % kv for kv in labels.items()))
        out.append('            exp_annotations: {summary: "%s"}' % summary)
changes = [({"job": "node", "instance": i, "family": "ipv4", "address": a}, "%s has a new public ipv4 address: %s" % (i, a)) for i, a in changed4]
changes += [({"job": "node", "instance": i, "family": "ipv6", "address": a}, "%s has a new public ipv6 address: %s" % (i, a)) for i, a in changed6]
alerts("12m", "PublicAddressChanged", changes)
alerts("40m", "CorvaneMachineDown", [({"job": "node", "instance": i}, "%s runs Corvane and cannot be scraped" % i) for i in down])
alerts("110m", "CorvaneNotChecking", [({"job": "node", "instance": i}, "%s has not checked its public address for three check intervals" % i) for i in stopped])
alerts("110m", "PublicAddressChanged", [])
out.append("    promql_expr_test:")
out.append("      - expr: max by (instance, family, address) (corvane_public_ip_info)")
out.append("        eval_time: 20m")
out.append("        exp_samples:")
for i, f, a in rows:
    out.append("          - labels: '{instance=\"%s\",family=\"%s\",address=\"%s\"}'" % (i, f, a))
    out.append("            value: 1")
print("\n".join(out))
PY

start=$(date +%s.%N)
(cd "$work" && promtool test rules fleet.yml) >"$work/out" 2>&1 || { cut -c 1-2000 "$work/out" | head -n 40 >&2; exit 1; }
end=$(date +%s.%N)
awk -v n="$machines" -v s="$start" -v e="$end" 'BEGIN { printf "fleet rules over %d machines: %.1f s (promtool test rules, 2 h of samples each)\n", n, e - s }'
