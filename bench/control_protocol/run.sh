#!/usr/bin/env bash
# Starts the real CorvaneService on a free port with a temporary hive, then measures it and the
# benchmark's own baseline server. Usage: bench/control_protocol/run.sh [BUILD_DIR] [bench options]
set -euo pipefail
cd "$(dirname "$0")/../.."
build="${1:-build}"; shift || true
bin="$build/bin"
for p in CorvaneService corvane-reg control_protocol_bench; do
  [ -x "$bin/$p" ] || { echo "missing $bin/$p; build first (./scripts/build $build)" >&2; exit 1; }
done

state="$(mktemp -d)"
{ read -r port; read -r closed; } < <(python3 tests/support/test_ports.py "$build/test-ports" 2)
export CORVANE_REGISTRY="$state/registry.db"
export CORVANE_EVENT_LOG="$state/events.log"
export CORVANE_CONTROL_PORT="$port"
export CORVANE_CHECK_INTERVAL_MS=86400000
# The address check goes nowhere but a closed local port.
"$bin/corvane-reg" set 'SOFTWARE\Corvane' PublicIPLookupURL REG_SZ "http://127.0.0.1:$closed/getIP3.php" >/dev/null

"$bin/CorvaneService" -CONSOLE >"$state/service.out" 2>&1 &
service=$!
cleanup() { kill "$service" 2>/dev/null; wait "$service" 2>/dev/null || true; rm -rf "$state"; }
trap cleanup EXIT
for _ in $(seq 1 200); do
  python3 -c "import socket; socket.create_connection(('127.0.0.1', $port), 0.2).close()" 2>/dev/null && break
  sleep 0.05
done

echo "CorvaneService pid $service on 127.0.0.1:$port; $(nproc) cores"
"$bin/control_protocol_bench" --port "$port" "$@"
