#!/usr/bin/env bash
# The Debian package on this machine, end to end: build and lint it, install it, follow one
# change of the public address from a lookup page to the email and SMS alerts, the history
# log and the desktop window, then remove and purge it and check that nothing is left.
#
# Usage: package_end_to_end_test.sh BUILD_FOLDER   (as root; skipped otherwise)
set -euo pipefail

if [ "$(id -u)" -ne 0 ]; then
    echo "SKIPPED: installing a package needs root"
    exit 0
fi

build=$(cd "${1:?usage: $0 BUILD_FOLDER}" && pwd)
source_dir=$(cd "$(dirname "$0")/../.." && pwd)
python=/usr/bin/python3   # Debian's, which has aiosmtpd
control="$python $source_dir/tests/system/package_control.py"
app=/opt/corvane
marker=/var/tmp/corvane-end-to-end-test.installed   # "the test installed it", for cleanup
started=$SECONDS
work=$(mktemp -d /tmp/corvane-package-test.XXXXXX)
shots="$build/package_end_to_end"
address_before=203.0.113.10
address_after=198.51.100.77
readonly owner=owner@example.com phone=5550100

children=()
log() { printf '[%3ds] %s\n' $((SECONDS - started)) "$*"; }
fail() {
    echo "FAIL: $*" >&2
    for f in "$work"/*.out; do
        [ -s "$f" ] && { echo "--- $f" >&2; tail -n 30 "$f" >&2; }
    done
    exit 1
}

package_state() { dpkg-query -W -f='${Status}' corvane 2>/dev/null || true; }

cleanup() {
    local status=$? pid
    for pid in "${children[@]}"; do
        kill "$pid" 2>/dev/null || true
    done
    wait 2>/dev/null || true
    if [ -e "$marker" ]; then
        dpkg -P corvane >/dev/null 2>&1 || true
        rm -f "$marker"
    fi
    if [ "$status" -eq 0 ]; then
        rm -rf "$work"
    else
        echo "kept for inspection: $work" >&2
    fi
}
trap cleanup EXIT

# until TIMEOUT_SECONDS COMMAND...: polls COMMAND until it succeeds.
until_ok() {
    local timeout=$1; shift
    local deadline=$((SECONDS + timeout))
    until "$@"; do
        [ "$SECONDS" -lt "$deadline" ] || return 1
        sleep 0.3
    done
}

# Processes running a program of the installed package, as "pid:program" words.
package_processes() {
    local exe target
    for exe in /proc/[0-9]*/exe; do
        target=$(readlink "$exe" 2>/dev/null) || continue
        case "$target" in "$app"/*) exe=${exe#/proc/}; echo "${exe%/exe}:$target" ;; esac
    done
}

# ---------------------------------------------------------------------------------------
log "building the package"
cmake --build "$build" --target package >"$work/package.out" 2>&1 || fail "building the package"
deb=$(ls -t "$build"/corvane_*.deb 2>/dev/null | head -n 1)
[ -n "$deb" ] || fail "no corvane_*.deb in $build"
log "package: $(basename "$deb")"

for field in Package:corvane Section:net Priority:optional; do
    [ "$(dpkg-deb -f "$deb" "${field%%:*}")" = "${field#*:}" ] || fail "control field $field"
done
depends=$(dpkg-deb -f "$deb" Depends)
for dep in adduser ca-certificates libqt6svg6 libc6 libcurl4 libsqlite3-0 libsodium23 libqt6widgets6; do
    [[ ",$depends," == *[\ ,]${dep}[\ ,\(]* ]] || fail "Depends lacks $dep: $depends"
done

if command -v lintian >/dev/null; then
    log "lintian"
    lintian --fail-on error --tag-display-limit 0 "$deb" >"$work/lintian.out" 2>&1 ||
        fail "lintian reports errors: $(grep '^E:' "$work/lintian.out" | head -n 10)"
    grep -E '^[EW]:' "$work/lintian.out" | sed 's/^/  lintian: /' || true
fi

case "$(package_state)" in
    "" | *not-installed) ;;
    *)
        [ -e "$marker" ] || fail "corvane is already installed on this machine; purge it first (dpkg -P corvane)"
        log "purging what an interrupted run left behind"
        dpkg -P corvane >"$work/leftover.out" 2>&1 || fail "purging the leftover package"
        ;;
esac

# ---------------------------------------------------------------------------------------
log "dpkg -i"
touch "$marker"
dpkg -i "$deb" >"$work/install.out" 2>&1 || fail "dpkg -i"
[ "$(package_state)" = "install ok installed" ] || fail "package state: $(package_state)"

# path, owner:group, mode ("-" when the mode does not matter), kind
while read -r path expected_owner mode kind; do
    case "$kind" in
        dir)  [ -d "$path" ] || fail "missing folder $path" ;;
        file) [ -f "$path" ] || fail "missing file $path" ;;
        exe)  [ -f "$path" ] && [ -x "$path" ] || fail "missing program $path" ;;
        link) [ "$(readlink "$path")" = "$expected_owner" ] || fail "$path should point to $expected_owner"; continue ;;
    esac
    [ "$(stat -c %U:%G "$path")" = "$expected_owner" ] || fail "$path is owned by $(stat -c %U:%G "$path"), not $expected_owner"
    [ "$mode" = - ] || [ "$(stat -c %a "$path")" = "$mode" ] || fail "$path has mode $(stat -c %a "$path"), not $mode"
done <<EOF
$app root:corvane 2755 dir
$app/CorvaneService root:root 755 exe
$app/Corvane root:root 755 exe
$app/corvane-reg root:root 755 exe
$app/carriers.tsv root:root 644 file
$app/corvane.html root:root 644 file
$app/corvane.log root:corvane 664 file
/var/lib/corvane root:root 700 dir
/usr/bin/Corvane $app/Corvane - link
/usr/bin/corvane-reg $app/corvane-reg - link
/usr/share/applications/corvane.desktop root:root 644 file
/etc/xdg/autostart/corvane-autostart.desktop root:root 644 file
/usr/share/icons/hicolor/scalable/apps/corvane.svg root:root 644 file
/etc/systemd/system/CorvaneSvc.service root:root - file
EOF
writable=$(find "$app" -perm /022 ! -path "$app/corvane.log")
[ -z "$writable" ] || fail "writable by others than root: $writable"
grep -q "^ExecStart=\"$app/CorvaneService\"" /etc/systemd/system/CorvaneSvc.service ||
    fail "unit ExecStart: $(grep ExecStart /etc/systemd/system/CorvaneSvc.service)"
[ "$(systemctl is-enabled CorvaneSvc.service 2>/dev/null)" = enabled ] || fail "the unit is not enabled"
getent group corvane >/dev/null || fail "no group corvane"
grep -q '^Exec=Corvane$' /usr/share/applications/corvane.desktop || fail "desktop entry Exec"
grep -q '^Exec=Corvane systray$' /etc/xdg/autostart/corvane-autostart.desktop || fail "autostart Exec"
corvane-reg keys 'SOFTWARE\Corvane' | grep -qx 'Mobile Providers' || fail "carrier table not seeded"

# ---------------------------------------------------------------------------------------
log "peers on 127.0.0.1: lookup page and SMTP server"
mkdir -p "$work/page" "$work/mail" "$work/xdg" "$work/shots"
chmod 700 "$work/xdg"
set_address() {
    printf '{"generation": %d, "replies": [{"status": 200, "body": "%s"}]}' "$2" "$1" >"$work/page/script.tmp"
    mv "$work/page/script.tmp" "$work/page/script"
}
set_address "$address_before" 1
$python "$source_dir/tests/support/lookup_page.py" "$work/page" >"$work/page.out" 2>&1 &
children+=($!)
$python "$source_dir/tests/support/smtp_server.py" --outdir "$work/mail" >"$work/smtp.out" 2>&1 &
children+=($!)
until_ok 30 test -s "$work/page/port" || fail "the lookup page did not start"
until_ok 30 grep -q '^PORT ' "$work/smtp.out" || fail "the SMTP server did not start"
page_port=$(cat "$work/page/port")
smtp_port=$(awk '/^PORT /{print $2; exit}' "$work/smtp.out")
control_port=$($python -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')

corvane-reg set 'SOFTWARE\Corvane' PublicIPLookupURL REG_SZ "http://127.0.0.1:$page_port/getIP3.php" ||
    fail "corvane-reg set"

log "service in CONSOLE mode on control port $control_port"
export CORVANE_CONTROL_PORT=$control_port
CORVANE_CHECK_INTERVAL_MS=1000 "$app/CorvaneService" -CONSOLE >"$work/service.out" 2>&1 &
service_pid=$!
children+=("$service_pid")
port_open() { (exec 3<>"/dev/tcp/127.0.0.1/$control_port") 2>/dev/null; }
until_ok 60 port_open || fail "the service does not listen on $control_port"
# The first check stores the first address and logs it; no alert is switched on yet.
until_ok 60 grep -q ",$address_before," "$app/corvane.log" || fail "first address not logged"

providers=$($control "$control_port" providers) || fail "GetCellularProviders"
read -r provider_index gateway < <($python -c '
import json, sys
lines = json.loads(sys.argv[1])
for k, line in enumerate(lines[1:]):
    if "|" in line:
        print(k, line.split("|")[1]); break
' "$providers")
[ -n "${gateway:-}" ] || fail "no carrier with a gateway: $providers"

log "saving settings over the control protocol (carrier $provider_index, $gateway)"
$control "$control_port" save EmailEnabled=-1 SMSTextEnabled=-1 "EmailAddress=$owner" \
    SMTPServer=127.0.0.1 "SMTPPort=$smtp_port" SMTPUseSSL=0 SMTPAuthenticate=0 \
    "SMSTextPhoneNumber=$phone" "SMSTextProvider=$provider_index" || fail "SaveSettings"
settings=$($control "$control_port" get-settings) || fail "GetSettings"
$python -c '
import json, sys
s = json.loads(sys.argv[1])
want = {4: "-1", 5: "-1", 8: sys.argv[2], 9: "127.0.0.1", 10: sys.argv[3], 15: sys.argv[4], 16: sys.argv[5]}
bad = {k: (s[k], v) for k, v in want.items() if s[k] != v}
sys.exit("settings not stored (line: got, wanted): %r" % bad if bad else 0)
' "$settings" "$owner" "$smtp_port" "$phone" "$provider_index" || fail "GetSettings after SaveSettings"
[ "$(corvane-reg query 'SOFTWARE\Corvane' EmailAddress | cut -f3)" = "$owner" ] ||
    fail "the hive lacks the saved EmailAddress"

log "the public address changes to $address_after"
set_address "$address_after" 2
until_ok 90 grep -q ",$address_after," "$app/corvane.log" || fail "the change was not logged"
two_messages() { local m=("$work"/mail/msg-*.json); [ -e "${m[0]}" ] && [ "${#m[@]}" -ge 2 ]; }
until_ok 60 two_messages || fail "fewer than two alerts arrived"
$python - "$work/mail" "$owner" "$phone@$gateway" "$address_after" <<'PY' || fail "alert contents"
import base64, email, email.policy, glob, json, sys
folder, owner, sms_address, address = sys.argv[1:]
messages = []
for name in sorted(glob.glob(folder + "/msg-*.json")):
    record = json.load(open(name))
    message = email.message_from_bytes(base64.b64decode(record["data_base64"]), policy=email.policy.default)
    messages.append((record, message))
by_rcpt = {tuple(r["rcpt_tos"]): (r, m) for r, m in messages}
problems = []
for rcpt, sender in (((owner,), owner), ((sms_address,), "Corvane <%s>" % owner)):
    if rcpt not in by_rcpt:
        problems.append("no message to %s (got %s)" % (rcpt, list(by_rcpt)))
        continue
    record, message = by_rcpt[rcpt]
    body = message.get_body(("plain",)).get_content()
    checks = {
        "subject": message["Subject"] == "Corvane Alert",
        "sender": str(message["From"]) == sender,
        "address in body": "Public IP Address: " + address in body,
    }
    problems += ["%s: %s wrong (From %s, body %r)" % (rcpt, k, message["From"], body)
                 for k, ok in checks.items() if not ok]
sys.exit("\n".join(problems) if problems else 0)
PY
line=$(grep ",$address_after," "$app/corvane.log")
[[ "$line" == *$'\r' ]] || fail "log line does not end with CR LF"
[ "$(wc -l <"$app/corvane.log")" -eq 2 ] || fail "expected two log lines: $(cat -A "$app/corvane.log")"

# ---------------------------------------------------------------------------------------
log "desktop program under Xvfb"
Xvfb -displayfd 3 -screen 0 1280x900x24 -nolisten tcp 3>"$work/display" >"$work/xvfb.out" 2>&1 &
children+=($!)
until_ok 30 test -s "$work/display" || fail "Xvfb did not start"
DISPLAY=":$(cat "$work/display")"
export DISPLAY
(cd "$app" && exec env XDG_RUNTIME_DIR="$work/xdg" /usr/bin/Corvane) >"$work/desktop.out" 2>&1 &
desktop_pid=$!
children+=("$desktop_pid")
window=""
find_window() { window=$(xdotool search --onlyvisible --pid "$desktop_pid" 2>/dev/null | head -n 1); [ -n "$window" ]; }
until_ok 60 find_window || fail "no window of the desktop program"

# screen_text NAME: screenshot into the shots folder, and its text as OCR reads it.
screen_text() {
    import -window root "$work/shots/$1.png"
    convert "$work/shots/$1.png" -resize 300% -colorspace Gray "$work/ocr.png"
    tesseract "$work/ocr.png" stdout 2>/dev/null | tr -d ' '
}
status_shows_address() { screen_text status | grep -qF "$address_after"; }
until_ok 30 status_shows_address || fail "the Status tab does not show $address_after: $(screen_text status | tr '\n' ' ')"
log "Status tab shows $address_after"

# The tab captions are plain text on the left: find "History" on the screen and click it.
history_tab_position() {
    convert "$work/shots/status.png" -resize 300% -colorspace Gray -threshold 75% "$work/ocr.png"
    tesseract "$work/ocr.png" stdout tsv 2>/dev/null |
        awk -F'\t' '$12 == "History" { print int(($7 + $9 / 2) / 3), int(($8 + $10 / 2) / 3); exit }'
}
read -r tab_x tab_y < <(history_tab_position) || fail "no History Log tab on the screen"
history_shown=""
for step in 1 2 3 4 5; do
    xdotool mousemove "$tab_x" "$tab_y" click 1
    sleep 0.5
    text=$(screen_text "tab-$step")
    if grep -q 'PublicIPLocalIP' <<<"$text" && grep -qF "$address_after" <<<"$text"; then
        history_shown=$step
        cp "$work/shots/tab-$step.png" "$work/shots/history.png"
        break
    fi
done
[ -n "$history_shown" ] || fail "the History Log tab does not show the new row"
first=$(grep -nF "$address_before" <<<"$text" | head -n 1 | cut -d: -f1)
second=$(grep -nF "$address_after" <<<"$text" | head -n 1 | cut -d: -f1)
[ -n "$first" ] && [ "$first" -lt "$second" ] || fail "History Log rows out of order: $text"
log "History Log tab shows both rows in order"

# ---------------------------------------------------------------------------------------
log "permissions: the group may clear the log, nobody else may change anything"
as_member() { setpriv --reuid=nobody --regid=nogroup --groups=corvane -- "$@"; }
as_stranger() { setpriv --reuid=nobody --regid=nogroup --clear-groups -- "$@"; }
# what, expected outcome (ok or denied), runner, command
while read -r what expected runner command; do
    outcome=ok
    "$runner" sh -c "$command" 2>/dev/null || outcome=denied
    [ "$outcome" = "$expected" ] || fail "$what: $outcome, expected $expected"
done <<EOF
stranger-empties-log denied as_stranger : >$app/corvane.log
member-replaces-program denied as_member : >$app/CorvaneService
member-adds-file denied as_member : >$app/planted
member-deletes-log denied as_member rm $app/corvane.log
member-reads-hive denied as_member cat /var/lib/corvane/registry.db
member-empties-log ok as_member : >$app/corvane.log
EOF
[ ! -s "$app/corvane.log" ] || fail "the log is not empty after a member emptied it"
# The control port serves root and the members the group database lists; nobody is not one.
refused=$(as_stranger "$python" - "$control_port" status <"$source_dir/tests/system/package_control.py" 2>&1) &&
    fail "the service answered a user outside the group corvane: $refused"
grep -q 'closed the connection' <<<"$refused" || fail "unexpected failure of the refused client: $refused"

# ---------------------------------------------------------------------------------------
# Removing ends every running desktop program of that name on this machine; when another
# test runs one just now, let it finish first.
foreign_desktops() { pgrep -x Corvane | grep -vx "$desktop_pid" || true; }
until_ok 120 test -z "$(foreign_desktops)" || log "another Corvane still runs: $(foreign_desktops)"

log "dpkg -r"
dpkg -r corvane >"$work/remove.out" 2>&1 || fail "dpkg -r"
[ "$(package_state)" = "deinstall ok config-files" ] || fail "package state after remove: $(package_state)"
desktop_status=0
wait "$desktop_pid" || desktop_status=$?
[ "$desktop_status" -eq 0 ] || fail "the desktop program ended with $desktop_status, not 0"
service_status=0
wait "$service_pid" || service_status=$?
log "the service ended with status $service_status"
until_ok 10 test -z "$(package_processes)" || fail "still running: $(package_processes)"
for path in "$app/CorvaneService" "$app/Corvane" "$app/corvane-reg" "$app/carriers.tsv" \
    /usr/bin/Corvane /usr/bin/corvane-reg /etc/systemd/system/CorvaneSvc.service \
    /etc/systemd/system/multi-user.target.wants/CorvaneSvc.service \
    /usr/share/applications/corvane.desktop /usr/share/icons/hicolor/scalable/apps/corvane.svg; do
    [ ! -e "$path" ] && [ ! -L "$path" ] || fail "$path is left after dpkg -r"
done
[ -d /var/lib/corvane ] || fail "dpkg -r removed the settings; only a purge should"

log "dpkg -P"
dpkg -P corvane >"$work/purge.out" 2>&1 || fail "dpkg -P"
rm -f "$marker"
[ -z "$(package_state)" ] || [[ "$(package_state)" == *not-installed ]] || fail "package state after purge: $(package_state)"
for path in "$app" /var/lib/corvane /etc/xdg/autostart/corvane-autostart.desktop /usr/share/doc/corvane; do
    [ ! -e "$path" ] || fail "$path is left after dpkg -P"
done
! getent group corvane >/dev/null || fail "the group corvane is left after dpkg -P"
[ -z "$(package_processes)" ] || fail "still running after purge: $(package_processes)"

rm -rf "$shots"
mkdir -p "$shots"
cp "$work/shots/status.png" "$work/shots/history.png" "$shots/"
log "PASSED in $((SECONDS - started)) s; screenshots in $shots"
