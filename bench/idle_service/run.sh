#!/usr/bin/env bash
# Resident memory and CPU time of the idle service: CorvaneService runs in console mode with
# its real 30-minute timer against a lookup page on 127.0.0.1; once its first check is done,
# it is watched for SECONDS (default 60). Goal: VmRSS under 8 MB, no CPU between ticks.
# Usage: bench/idle_service/run.sh BUILD_DIR [SECONDS]
set -euo pipefail
build=$(cd "${1:?usage: run.sh BUILD_DIR [SECONDS]}" && pwd)
seconds=${2:-60}
src=$(cd "$(dirname "$0")/../.." && pwd)
work=$(mktemp -d)
page_pid=""
svc_pid=""
cleanup() {
  [ -n "$svc_pid" ] && kill "$svc_pid" 2>/dev/null || true
  [ -n "$page_pid" ] && kill "$page_pid" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

mkdir "$work/page" "$work/program"
echo '{"generation": 1, "replies": [{"status": 200, "body": "203.0.113.5"}]}' > "$work/page/script"
/usr/bin/python3 "$src/tests/support/lookup_page.py" "$work/page" & page_pid=$!
for _ in $(seq 100); do [ -s "$work/page/port" ] && break; sleep 0.1; done
port=$(cat "$work/page/port")

cp "$build/bin/CorvaneService" "$work/program/"
export CORVANE_REGISTRY="$work/registry.db"
export CORVANE_EVENT_LOG="$work/events"
export CORVANE_CONTROL_PORT=$(/usr/bin/python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1])')
"$build/bin/corvane-reg" set 'SOFTWARE\Corvane' PublicIPLookupURL REG_SZ "http://127.0.0.1:$port/getIP3.php" >/dev/null
"$work/program/CorvaneService" /console 2>"$work/stderr" & svc_pid=$!

for _ in $(seq 300); do [ -s "$work/program/corvane.log" ] && break; sleep 0.1; done
[ -s "$work/program/corvane.log" ] || { echo "the first check did not finish"; cat "$work/stderr"; exit 1; }
sleep 2

tick=$(getconf CLK_TCK)
cpu() { awk '{print $14 + $15}' "/proc/$svc_pid/stat"; }
switches() { cat /proc/"$svc_pid"/task/*/status | awk '/^(non)?voluntary_ctxt_switches/ {n += $2} END {print n}'; }
field() { awk -v k="$1:" '$1 == k {print $2}' "/proc/$svc_pid/status"; }

per_thread() {
  for t in /proc/"$svc_pid"/task/*; do
    echo "$(basename "$t") $(cat "$t/comm") $(awk '/^(non)?voluntary_ctxt_switches/ {n += $2} END {print n}' "$t/status")"
  done
}
cpu0=$(cpu); sw0=$(switches); per_thread | sort > "$work/threads0"
sleep "$seconds"
cpu1=$(cpu); sw1=$(switches); per_thread | sort > "$work/threads1"

rss=$(field VmRSS); hwm=$(field VmHWM); threads=$(field Threads)
rollup() { awk -v k="$1:" '$1 == k {print $2}' "/proc/$svc_pid/smaps_rollup"; }
pss=$(rollup Pss); private=$(( $(rollup Private_Clean) + $(rollup Private_Dirty) ))
shared=$(( $(rollup Shared_Clean) + $(rollup Shared_Dirty) ))
cpu_s=$(awk -v a="$cpu0" -v b="$cpu1" -v t="$tick" 'BEGIN {printf "%.2f", (b - a) / t}')
echo "idle seconds:           $seconds"
echo "threads:                $threads"
echo "VmRSS:                  $rss kB ($(awk -v r="$rss" 'BEGIN {printf "%.1f", r / 1024}') MB)"
echo "VmHWM (peak):           $hwm kB"
echo "  shared library pages: $shared kB (counted in VmRSS, shared with other processes)"
echo "  private to process:   $private kB"
echo "  Pss:                  $pss kB"
echo "CPU seconds while idle: $cpu_s"
echo "context switches idle:  $((sw1 - sw0))"
join "$work/threads0" "$work/threads1" | awk '{printf "  thread %-8s %-16s %d wake-ups\n", $1, $2, $5 - $3}'
[ "$rss" -lt 8192 ] && echo "memory goal (< 8 MB):   met" || echo "memory goal (< 8 MB):   MISSED"
[ "$cpu1" -eq "$cpu0" ] && echo "CPU goal (none idle):   met" || echo "CPU goal (none idle):   MISSED"
