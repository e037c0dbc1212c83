#!/usr/bin/env bash
# What a user feels of a change of uplink. Two network namespaces of the bench's own: the
# machine's, with two uplinks (veth pairs 10.1.0.2 and 10.2.0.2), CorvaneService in console mode
# with its real 30-minute timer and a real SMTP server; and the Internet's, with the lookup page
# on 198.51.100.80 answering the caller's source address, so that moving the default route from
# one uplink to the other really changes the public address. SWITCHES times (default 20), 11 s
# apart, the route moves; each time the bench takes the time from the move to the alert email's
# arrival and to the history line. Then it leaves the network alone for IDLE seconds (default
# 60) and counts the checks (the page's requests) meanwhile. Goals: p50 under 1 s, max under
# 3 s, one check per switch and none while idle. Needs root.
# Usage: bench/detection/run.sh BUILD_DIR [SWITCHES] [IDLE]
set -euo pipefail
build=$(cd "${1:?usage: run.sh BUILD_DIR [SWITCHES] [IDLE]}" && pwd)
switches=${2:-20}
idle=${3:-60}
src=$(cd "$(dirname "$0")/../.." && pwd)
work=$(mktemp -d)
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  wait 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

# Each namespace lives as long as the process that holds it.
unshare --net sleep infinity & home=$!; pids+=("$home")
unshare --net sleep infinity & inet=$!; pids+=("$inet")
for _ in $(seq 100); do
  [ "$(readlink /proc/$home/ns/net)" != "$(readlink /proc/self/ns/net)" ] &&
    [ "$(readlink /proc/$inet/ns/net)" != "$(readlink /proc/self/ns/net)" ] && break
  sleep 0.05
done
# Functions for commands run to their end; a process left running is started with nsenter
# itself, so that $! is its own pid (nsenter execs it) and the cleanup ends it.
in_home() { nsenter --net=/proc/$home/ns/net "$@"; }
in_inet() { nsenter --net=/proc/$inet/ns/net "$@"; }

in_home ip link set lo up
in_inet ip link set lo up
for n in 1 2; do
  in_home ip link add "up$n" type veth peer name "up${n}p"
  in_home ip link set "up${n}p" netns "$inet"
  in_home ip addr add "10.$n.0.2/24" dev "up$n"
  in_home ip link set "up$n" up
  in_inet ip addr add "10.$n.0.1/24" dev "up${n}p"
  in_inet ip link set "up${n}p" up
done
in_inet ip addr add 198.51.100.80/32 dev lo
in_home ip route add default via 10.1.0.1 dev up1

mkdir "$work/page" "$work/mail" "$work/program"
echo '{"generation": 1, "replies": [{"client_address": true}]}' > "$work/page/script"
nsenter --net=/proc/$inet/ns/net /usr/bin/python3 "$src/tests/support/lookup_page.py" "$work/page" 0.0.0.0 & pids+=($!)
for _ in $(seq 100); do [ -s "$work/page/port" ] && break; sleep 0.1; done
page_port=$(cat "$work/page/port")

nsenter --net=/proc/$home/ns/net /usr/bin/python3 "$src/tests/support/smtp_server.py" --outdir "$work/mail" \
  > "$work/smtp.out" & pids+=($!)
for _ in $(seq 100); do grep -q PORT "$work/smtp.out" 2>/dev/null && break; sleep 0.1; done
smtp_port=$(awk '/PORT/ {print $2}' "$work/smtp.out")

cp "$build/bin/CorvaneService" "$work/program/"
export CORVANE_REGISTRY="$work/registry.db"
export CORVANE_EVENT_LOG="$work/events"
export CORVANE_CONTROL_PORT=9522
unset CORVANE_CHECK_INTERVAL_MS NOTIFY_SOCKET
reg() { "$build/bin/corvane-reg" set 'SOFTWARE\Corvane' "$1" REG_SZ "$2" >/dev/null; }
reg PublicIPLookupURL "http://198.51.100.80:$page_port/getIP3.php"
reg EmailEnabled -1
reg EmailAddress owner@example.test
reg SMTPServer 127.0.0.1
reg SMTPPort "$smtp_port"
reg SMTPUseSSL 0
reg SMTPAuthenticate 0
nsenter --net=/proc/$home/ns/net "$work/program/CorvaneService" /console 2>"$work/stderr" & pids+=($!)

for _ in $(seq 300); do [ -s "$work/program/corvane.log" ] && break; sleep 0.1; done
[ -s "$work/program/corvane.log" ] || { echo "the first check did not finish"; cat "$work/stderr"; exit 1; }

/usr/bin/python3 "$(dirname "$0")/measure.py" "$home" "$work" "$switches" "$idle"
