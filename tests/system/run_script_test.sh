#!/bin/bash
# ./scripts/run asks the lookup page it is given (--lookup or CORVANE_RUN_LOOKUP_URL) from its
# first check on, and its hints name the hive it runs on. Run on a copy of the script in a tree
# of the test's own, with the programs of BUILD_FOLDER and without installing or building, so
# the developer's build/run hive and everything else of the clone stay untouched.
# Usage: run_script_test.sh BUILD_FOLDER
set -euo pipefail

build=$(cd "${1:?usage: $0 BUILD_FOLDER}" && pwd)
source_dir=$(cd "$(dirname "$0")/../.." && pwd)
python=/usr/bin/python3
work=$(mktemp -d)
children=()
cleanup() {
    for pid in "${children[@]}"; do kill "$pid" 2>/dev/null || true; done
    wait 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT

fail() { echo "FAIL: $*" >&2; exit 1; }
until_ok() {
    local timeout=$1; shift
    local deadline=$((SECONDS + timeout))
    until "$@"; do
        [ "$SECONDS" -lt "$deadline" ] || return 1
        sleep 0.2
    done
}

# The tree: the real script, installation and build left out, the programs of the build.
tree="$work/tree"
mkdir -p "$tree/scripts" "$tree/packaging" "$tree/build"
cp "$source_dir/scripts/run" "$tree/scripts/run"
printf '#!/bin/sh\nexit 0\n' >"$tree/scripts/deps"
cp "$tree/scripts/deps" "$tree/scripts/build"
chmod +x "$tree/scripts/deps" "$tree/scripts/build"
cp "$source_dir/packaging/carriers.tsv" "$tree/packaging/"
ln -s "$build/bin" "$tree/build/bin"

help=$("$tree/scripts/run" --help)
grep -q -- '--lookup URL' <<<"$help" || fail "--help does not tell --lookup: $help"
grep -q 'CORVANE_RUN_LOOKUP_URL' <<<"$help" || fail "--help does not tell CORVANE_RUN_LOOKUP_URL: $help"

# The page answers nothing usable: no address, so no history line anywhere.
mkdir -p "$work/page"
printf '{"generation": 1, "replies": [{"status": 404, "body": ""}]}' >"$work/page/script"
$python "$source_dir/tests/support/lookup_page.py" "$work/page" >"$work/page.out" 2>&1 &
children+=($!)
until_ok 30 test -s "$work/page/port" || fail "the lookup page did not start"
page="http://127.0.0.1:$(cat "$work/page/port")/getIP3.php"
free_port() { $python -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])'; }
requests() { [ -f "$work/page/requests" ] && wc -l <"$work/page/requests" || echo 0; }

for how in option variable; do
    rm -rf "$tree/build/run"
    asked=$(requests)
    out="$work/run-$how.out"
    case "$how" in
        option) set -- --lookup "$page"; lookup_env="" ;;
        variable) set --; lookup_env=$page ;;
    esac
    env -u DISPLAY -u WAYLAND_DISPLAY CORVANE_RUN_LOOKUP_URL="$lookup_env" CORVANE_CONTROL_PORT="$(free_port)" \
        CORVANE_HISTORY_LOG="$work/corvane.log" "$tree/scripts/run" "$@" >"$out" 2>&1 &
    run=$!
    children+=($run)
    until_ok 60 grep -qs '^Service running' "$out" || fail "$how: the run did not start: $(cat "$out")"
    until_ok 60 test "$(requests)" -gt "$asked" || fail "$how: the page given was never asked: $(cat "$out")"
    grep -qF "lookup page    $page, asked at once" "$out" || fail "$how: the run does not name the page: $(cat "$out")"
    grep -qF "CORVANE_REGISTRY=$tree/build/run/registry.db " "$out" ||
        fail "$how: the hint does not name the run's hive: $(cat "$out")"
    grep 'corvane-reg set' "$out" | grep -vqF "CORVANE_REGISTRY=$tree/build/run/registry.db " &&
        fail "$how: a hint edits the system hive: $(cat "$out")"
    stored=$(CORVANE_REGISTRY="$tree/build/run/registry.db" "$build/bin/corvane-reg" query 'SOFTWARE\Corvane' PublicIPLookupURL)
    grep -qF "$page" <<<"$stored" || fail "$how: the run's hive holds $stored"
    kill -TERM "$run"
    until_ok 30 bash -c "! kill -0 $run 2>/dev/null" || fail "$how: the run did not end on SIGTERM"
done
[ ! -e "$work/corvane.log" ] || fail "a history line was written: $(cat "$work/corvane.log")"
echo "PASS"
