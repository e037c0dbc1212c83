#!/usr/bin/env bash
# Resident memory, CPU time and wake-ups of the idle service: CorvaneService runs in console
# mode with its real 30-minute timer against a lookup page on 127.0.0.1; once its first check
# is done, it is watched for SECONDS (default 60), then again for SECONDS after a burst of 1,000
# control connections (GetSettings and UpdateStatus from 8 clients). Goals: VmRSS under 8 MB,
# no CPU and 0 voluntary context switches of any thread between ticks, in both rounds.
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
export CORVANE_CONTROL_PORT=$(/usr/bin/python3 "$src/tests/support/test_ports.py" "$build/test-ports")
"$build/bin/corvane-reg" set 'SOFTWARE\Corvane' PublicIPLookupURL REG_SZ "http://127.0.0.1:$port/getIP3.php" >/dev/null
"$work/program/CorvaneService" /console 2>"$work/stderr" & svc_pid=$!

for _ in $(seq 300); do [ -s "$work/program/corvane.log" ] && break; sleep 0.1; done
[ -s "$work/program/corvane.log" ] || { echo "the first check did not finish"; cat "$work/stderr"; exit 1; }
sleep 2

tick=$(getconf CLK_TCK)
cpu() { awk '{print $14 + $15}' "/proc/$svc_pid/stat"; }
# Voluntary switches are the wake-ups of a sleeping thread; involuntary ones are preemptions.
switches() { cat /proc/"$svc_pid"/task/*/status | awk '/^voluntary_ctxt_switches/ {n += $2} END {print n}'; }
field() { awk -v k="$1:" '$1 == k {print $2}' "/proc/$svc_pid/status"; }

per_thread() {
  for t in /proc/"$svc_pid"/task/*; do
    echo "$(basename "$t") $(cat "$t/comm") $(awk '/^voluntary_ctxt_switches/ {print $2}' "$t/status")"
  done
}

burst() {
  /usr/bin/python3 - "$CORVANE_CONTROL_PORT" <<'PY'
import socket, sys, threading
port = int(sys.argv[1])
def client(n):
    for i in range(n):
        s = socket.create_connection(("127.0.0.1", port), 10)
        s.sendall(b"GetSettings\r\n" if i % 2 else b"UpdateStatus\r\n")
        while s.recv(65536):
            pass
        s.close()
threads = [threading.Thread(target=client, args=(125,)) for _ in range(8)]
for t in threads: t.start()
for t in threads: t.join()
PY
}

missed=0
watch() {  # $1: the round's name
  local cpu0 sw0 cpu1 sw1
  cpu0=$(cpu); sw0=$(switches); per_thread | sort > "$work/threads0"
  sleep "$seconds"
  cpu1=$(cpu); sw1=$(switches); per_thread | sort > "$work/threads1"
  local rss hwm threads pss private shared cpu_s
  rss=$(field VmRSS); hwm=$(field VmHWM); threads=$(field Threads)
  rollup() { awk -v k="$1:" '$1 == k {print $2}' "/proc/$svc_pid/smaps_rollup"; }
  pss=$(rollup Pss); private=$(( $(rollup Private_Clean) + $(rollup Private_Dirty) ))
  shared=$(( $(rollup Shared_Clean) + $(rollup Shared_Dirty) ))
  cpu_s=$(awk -v a="$cpu0" -v b="$cpu1" -v t="$tick" 'BEGIN {printf "%.2f", (b - a) / t}')
  echo "== $1"
  echo "idle seconds:           $seconds"
  echo "threads:                $threads"
  echo "VmRSS:                  $rss kB ($(awk -v r="$rss" 'BEGIN {printf "%.1f", r / 1024}') MB)"
  echo "VmHWM (peak):           $hwm kB"
  echo "  shared library pages: $shared kB (counted in VmRSS, shared with other processes)"
  echo "  private to process:   $private kB"
  echo "  Pss:                  $pss kB"
  echo "CPU seconds while idle: $cpu_s"
  echo "wake-ups while idle:    $((sw1 - sw0)) (voluntary context switches, all threads)"
  join -a 2 "$work/threads0" "$work/threads1" | awk 'NF == 5 {printf "  thread %-8s %-16s %d wake-ups\n", $1, $2, $5 - $3} NF == 3 {printf "  thread %-8s %-16s new\n", $1, $2}'
  if [ "$rss" -lt 8192 ]; then echo "memory goal (< 8 MB):   met"; else echo "memory goal (< 8 MB):   MISSED"; missed=1; fi
  if [ "$cpu1" -eq "$cpu0" ]; then echo "CPU goal (none idle):   met"; else echo "CPU goal (none idle):   MISSED"; missed=1; fi
  if [ "$sw1" -eq "$sw0" ]; then echo "wake-up goal (0):       met"; else echo "wake-up goal (0):       MISSED"; missed=1; fi
}

watch "after start-up"
burst
sleep 2
watch "after a burst of 1,000 connections"
exit "$missed"
