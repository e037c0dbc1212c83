#!/usr/bin/env bash
# The two Debian packages on this machine, end to end, under a real systemd: build and lint them;
# install the headless package alone where systemd does not run and purge it; install the single
# package of version 1.0 (its layout rebuilt from the first commit of that release: programs and
# history log in /opt/corvane), upgrade it once as it was shipped and once with an edited autostart
# entry, and let its service write the history; boot a private systemd (PID 1 of its own PID and
# mount namespace) and upgrade to both packages through it; follow
# changes of the public address from a lookup page to the email and SMS alerts, the journal,
# the history log in /var/lib/corvane and the desktop window; rotate the log; check the sandbox,
# the restart after a crash, that an administrator's disable and mask survive a reinstall, and
# that SIGHUP and systemctl reload keep the service and re-read the settings; then remove and
# purge both and check that only what the README lists is left.
#
# Usage: package_end_to_end_test.sh BUILD_FOLDER   (as root; skipped otherwise)
set -euo pipefail

if [ "$(id -u)" -ne 0 ]; then
    echo "SKIPPED: installing a package needs root"
    exit 0
fi
# The package is installed machine-wide: one run at a time, also across build folders.
exec 9>/var/lock/corvane-package-test.lock
flock -w 600 9 || { echo "FAIL: another package test held the lock for 10 minutes" >&2; exit 1; }

build=$(cd "${1:?usage: $0 BUILD_FOLDER}" && pwd)
source_dir=$(cd "$(dirname "$0")/../.." && pwd)
python=/usr/bin/python3   # Debian's, which has aiosmtpd
control="$python $source_dir/tests/system/package_control.py"
app=/usr/lib/corvane
state=/var/lib/corvane
history="$state/corvane.log"
old_app=/opt/corvane                     # where version 1.0 put its programs and the log
old_release=a8478ec                      # the first commit of that release's layout
release_1_1=e6ab915                      # the last commit of 1.1, whose packages CPack made
unit=CorvaneSvc.service
marker=/var/tmp/corvane-end-to-end-test.installed   # "the test installed it", for cleanup
started=$SECONDS
shots="$build/package_end_to_end"
# Outside /tmp: the private systemd has a /tmp of its own and reads its units from here.
work="$shots/work"
address_before=203.0.113.10
address_after=198.51.100.77
address_third=192.0.2.33
readonly owner=owner@example.com phone=5550100

children=()
systemd_pid=""
own_metrics_dir=""
log() { printf '[%3ds] %s\n' $((SECONDS - started)) "$*"; }
fail() {
    echo "FAIL: $*" >&2
    for f in "$work"/*.out; do
        [ -s "$f" ] && { echo "--- $f" >&2; tail -n 30 "$f" >&2; }
    done
    if [ -n "$systemd_pid" ] && [ -d "/proc/$systemd_pid" ]; then
        echo "--- journal of $unit" >&2
        inside journalctl -u "$unit" --no-pager 2>&1 | tail -n 30 >&2 || true
    fi
    exit 1
}

package_state() { dpkg-query -W -f='${Status}' "${1:-corvane}" 2>/dev/null || true; }
purge_all() { dpkg -P corvane-desktop corvane; }

# The ids the package makes and purge leaves: removed again when this test made them.
made_user=no
made_opt=no
[ -d /opt ] || made_opt=yes
opt_before=$(ls -A /opt 2>/dev/null || true)
made_groups=()
getent passwd _corvane >/dev/null || made_user=yes
for g in corvane _corvane; do getent group "$g" >/dev/null || made_groups+=("$g"); done

cleanup() {
    local status=$? pid
    if [ -n "$systemd_pid" ]; then
        kill -KILL "$systemd_pid" 2>/dev/null || true   # ends every process of the namespace
    fi
    for pid in "${children[@]}"; do
        kill "$pid" 2>/dev/null || true
    done
    wait 2>/dev/null || true
    [ -z "$own_metrics_dir" ] || rm -rf "$own_metrics_dir"
    # What INSTALL without the package wrote, should the test have failed before UNINSTALL.
    if [ -e "$work/installed-by-hand" ]; then
        rm -f /etc/systemd/system/"$unit" /etc/systemd/system/corvane.service \
            /etc/systemd/system/multi-user.target.wants/"$unit"
        rm -rf "$state"
    fi
    if [ -e "$marker" ]; then
        purge_all >/dev/null 2>&1 || true
        rm -f "$marker"
        # The old layout's folder, had the test failed between its install and the upgrade.
        rm -rf "$old_app"
    fi
    # /opt only when this test made it (through the package of 1.0), and only when empty.
    if [ "$made_opt" = yes ]; then rmdir /opt 2>/dev/null || true; fi
    # An administrator's mask made by this test, should it have failed before undoing it.
    if [ "$(readlink /etc/systemd/system/$unit 2>/dev/null)" = /dev/null ] && [ -z "$(package_state)" ]; then
        rm -f "/etc/systemd/system/$unit"
    fi
    if [ "$made_user" = yes ] && getent passwd _corvane >/dev/null; then
        userdel _corvane 2>/dev/null || true
    fi
    for g in "${made_groups[@]}"; do
        getent group "$g" >/dev/null && { groupdel "$g" 2>/dev/null || true; }
    done
    if [ "$status" -eq 0 ]; then
        rm -rf "$work"
    else
        echo "kept for inspection: $work" >&2
    fi
}
trap cleanup EXIT
trap 'exit 143' TERM INT

# until TIMEOUT_SECONDS COMMAND...: polls COMMAND until it succeeds.
until_ok() {
    local timeout=$1; shift
    local deadline=$((SECONDS + timeout))
    until "$@"; do
        [ "$SECONDS" -lt "$deadline" ] || return 1
        sleep 0.3
    done
}

# inside COMMAND...: runs COMMAND in the private systemd's namespaces, bounded in time.
inside() { timeout 120 nsenter -t "$systemd_pid" -m -p -- "$@"; }
unit_property() { inside systemctl show -P "$1" "$unit"; }
unit_state() { echo "$(unit_property ActiveState)/$(unit_property SubState)"; }
unit_running() { [ "$(unit_state)" = active/running ]; }

# ended PID: the child has exited (it may wait to be reaped).
ended() { [ ! -e "/proc/$1" ] || grep -q '^State:[[:space:]]*Z' "/proc/$1/status" 2>/dev/null; }

# Processes running a program of the installed package, as "pid:program" words.
package_processes() {
    local exe target
    for exe in /proc/[0-9]*/exe; do
        target=$(readlink "$exe" 2>/dev/null) || continue
        case "$target" in "$app"/* | "$old_app"/*) exe=${exe#/proc/}; echo "${exe%/exe}:$target" ;; esac
    done
}

rm -rf "$work"
mkdir -p "$work/page" "$work/mail" "$work/xdg" "$work/shots" "$work/units/$unit.d"
chmod 700 "$work/xdg"

# ---------------------------------------------------------------------------------------
log "building the packages with dpkg-buildpackage"
bash "$source_dir/tests/system/build_debian_packages.sh" "$source_dir" "$work/dpkg" >"$work/package.out" 2>&1 ||
    fail "building the packages"
version=$(dpkg-parsechangelog -l "$source_dir/debian/changelog" -S Version)
deb=$(ls -t "$work/dpkg"/corvane_"$version"_*.deb 2>/dev/null | head -n 1)
desktop_deb=$(ls -t "$work/dpkg"/corvane-desktop_"$version"_*.deb 2>/dev/null | head -n 1)
[ -n "$deb" ] && [ -n "$desktop_deb" ] || fail "no corvane_$version and corvane-desktop_$version packages in $work/dpkg"
log "packages: $(basename "$deb") $(basename "$desktop_deb")"

for field in Package:corvane Section:net Priority:optional; do
    [ "$(dpkg-deb -f "$deb" "${field%%:*}")" = "${field#*:}" ] || fail "control field $field of corvane"
done
for field in Package:corvane-desktop Section:net Priority:optional \
    "Breaks:corvane (<< 1.1.0.0)" "Replaces:corvane (<< 1.1.0.0)"; do
    [ "$(dpkg-deb -f "$desktop_deb" "${field%%:*}")" = "${field#*:}" ] || fail "control field $field of corvane-desktop"
done
depends=$(dpkg-deb -f "$deb" Depends)
for dep in ca-certificates libc6 libcurl4 libsqlite3-0 libsodium23 systemd-sysusers; do
    [[ ",$depends," == *[\ ,]${dep}[\ ,\(]* ]] || fail "corvane's Depends lacks $dep: $depends"
done
[[ "$depends" != *qt* && "$depends" != *wayland* ]] || fail "the headless package depends on the GUI: $depends"
desktop_depends=$(dpkg-deb -f "$desktop_deb" Depends)
for dep in "corvane (= $version)" libqt6svg6 libqt6widgets6 qt6-wayland; do
    [[ ", $desktop_depends," == *", $dep"[\ ,\(]* ]] || fail "corvane-desktop's Depends lacks $dep: $desktop_depends"
done

if command -v lintian >/dev/null; then
    log "lintian"
    lintian --pedantic -I --fail-on error,warning --tag-display-limit 0 "$work/dpkg"/corvane_"$version".dsc \
        "$deb" "$desktop_deb" >"$work/lintian.out" 2>&1 ||
        fail "lintian reports errors or warnings: $(grep -E '^[EW]:' "$work/lintian.out" | head -n 10)"
    grep -E '^[IPX]:' "$work/lintian.out" | sed 's/^/  lintian: /' || true
fi

dpkg-deb -x "$deb" "$work/unpacked"
dpkg-deb -x "$desktop_deb" "$work/unpacked-desktop"
exposure=$(systemd-analyze security --offline=true --no-pager "$work/unpacked/lib/systemd/system/$unit" 2>&1 |
    sed -n 's/.*Overall exposure level for [^:]*: \([0-9.]*\).*/\1/p')
[ -n "$exposure" ] || fail "systemd-analyze security gave no exposure level"
awk -v e="$exposure" 'BEGIN { exit !(e <= 2.0) }' || fail "the unit's exposure is $exposure, above 2.0"
log "unit exposure $exposure"
# Neither package ships /opt or anything under /var; no file is in both.
shipped=$( (dpkg-deb -c "$deb"; dpkg-deb -c "$desktop_deb") | awk '{print $6}')
! grep -qE '^\./(opt|var)(/|$)' <<<"$shipped" || fail "a package ships /opt or /var: $(grep -E '^\./(opt|var)' <<<"$shipped")"
both=$(comm -12 <(dpkg-deb -c "$deb" | awk '$1 !~ /^d/ {print $6}' | sort) \
                <(dpkg-deb -c "$desktop_deb" | awk '$1 !~ /^d/ {print $6}' | sort))
[ -z "$both" ] || fail "files in both packages: $both"
# The README compressed in the headless package, no picture in it; the user guide in the
# desktop package with every picture it shows, and no two pictures alike.
doc="$work/unpacked/usr/share/doc/corvane"
desktop_doc="$work/unpacked-desktop/usr/share/doc/corvane-desktop"
for file in README.md.gz operations.md.gz; do [ -f "$doc/$file" ] || fail "corvane lacks $file"; done
! find "$work/unpacked" -name '*.png' | grep -q . || fail "the headless package carries pictures"
[ -f "$desktop_doc/user-guide.md" ] || fail "corvane-desktop lacks the user guide"
for target in $(grep -oE 'screenshots/[A-Za-z0-9.@-]+\.png' "$desktop_doc/user-guide.md" | sort -u); do
    [ -e "$desktop_doc/$target" ] || fail "the guide shows $target, which corvane-desktop lacks"
done
duplicates=$(find "$work/unpacked-desktop" -name '*.png' -exec sha256sum {} + | sort | uniq -w64 -D)
[ -z "$duplicates" ] || fail "identical pictures: $duplicates"
# No conffile in md5sums.
! dpkg-deb -I "$deb" md5sums | grep -q ' etc/' || fail "corvane's md5sums list a conffile"
grep -q '^License: GPL-3.0-or-later$' "$doc/copyright" || fail "the copyright file names no licence"
cmp -s "$doc/copyright" "$work/unpacked-desktop/usr/share/doc/corvane-desktop/copyright" ||
    fail "the two packages' copyright files differ"

for package in corvane corvane-desktop; do
    case "$(package_state "$package")" in
        "" | *not-installed) ;;
        *)
            [ -e "$marker" ] || fail "$package is already installed on this machine; purge it first (dpkg -P corvane-desktop corvane)"
            log "purging what an interrupted run left behind"
            purge_all >"$work/leftover.out" 2>&1 || fail "purging the leftover packages"
            ;;
    esac
done

# ---------------------------------------------------------------------------------------
log "the headless package alone, where systemd does not run"
touch "$marker"
dpkg -i "$deb" >"$work/install.out" 2>&1 || fail "dpkg -i corvane: $(cat "$work/install.out")"
[ "$(package_state)" = "install ok installed" ] || fail "package state: $(package_state)"
hint=$(grep -c 'systemd is not running' "$work/install.out" || true)
[ "$hint" -eq 1 ] || fail "dpkg -i without systemd should say once that the service is not running: $(cat "$work/install.out")"
grep 'systemd is not running' "$work/install.out" |
    grep -qF "runuser -u _corvane -- env CORVANE_HISTORY_LOG=$history $app/CorvaneService -CONSOLE" ||
    fail "the hint lacks the command that starts the service: $(cat "$work/install.out")"
[ ! -e "$app/Corvane" ] && [ ! -e /usr/bin/Corvane ] && [ ! -e /etc/xdg/autostart/corvane-tray.desktop ] ||
    fail "the headless package installed the desktop program"
corvane-reg keys 'SOFTWARE\Corvane' | grep -qx 'Mobile Providers' || fail "carrier table not seeded"
dpkg -P corvane >"$work/purge-headless.out" 2>&1 || fail "dpkg -P corvane: $(cat "$work/purge-headless.out")"
[ ! -e "$state" ] && [ ! -e "$app" ] || fail "the purge of the headless package left $state or $app"

# ---------------------------------------------------------------------------------------
# Version 1.1: the two packages as CPack made them, built from that release's tree.
upgrade_from_1_1() {
    git -C "$source_dir" cat-file -e "$release_1_1^{commit}" 2>/dev/null ||
        fail "commit $release_1_1 is not in this clone; fetch the whole history"
    local tree="$work/release-1.1"
    mkdir -p "$tree/src"
    git -C "$source_dir" archive "$release_1_1" | tar -C "$tree/src" -xf -
    log "building the packages of version 1.1 (from $release_1_1)"
    (export CCACHE_BASEDIR="$tree/src"
     cmake -S "$tree/src" -B "$tree/build" -DCORVANE_BUILD_TESTS=OFF -DCORVANE_BUILD_BENCH=OFF &&
        cmake --build "$tree/build" -j"$(nproc)" --target package) >"$work/release-1.1.out" 2>&1 ||
        fail "building 1.1: $(tail -n 20 "$work/release-1.1.out")"
    local old=("$tree"/build/corvane_1.1.0.0_*.deb "$tree"/build/corvane-desktop_1.1.0.0_*.deb)
    dpkg -i "${old[@]}" >"$work/install-1.1.out" 2>&1 || fail "dpkg -i of 1.1: $(cat "$work/install-1.1.out")"
    # An administrator's edit of 1.1's autostart entry (corvane-desktop's conffile then).
    sed -i 's/^X-GNOME-Autostart-enabled=true$/X-GNOME-Autostart-Delay=20\n&/' "$autostart"
    cp "$autostart" "$work/autostart-edited-1.1"
    log "upgrade from 1.1 to both packages, where systemd does not run"
    dpkg -i "$deb" "$desktop_deb" </dev/null >"$work/upgrade-from-1.1.out" 2>&1 ||
        fail "dpkg -i of both over 1.1: $(cat "$work/upgrade-from-1.1.out")"
    [ ! -e "$autostart" ] && cmp -s "$work/autostart-edited-1.1" "$autostart.dpkg-bak" ||
        fail "1.1's edited autostart entry was not set aside as $autostart.dpkg-bak"
    cmp -s "$tray_entry" "$work/unpacked-desktop$tray_entry" || fail "the new autostart entry is not the shipped one"
    # The alias comes with the upgrade, as enabling the unit again makes it.
    [ "$(readlink /etc/systemd/system/corvane.service)" = "/lib/systemd/system/$unit" ] ||
        fail "the upgrade from 1.1 made no corvane.service: $(ls -l /etc/systemd/system/ | grep -i corvane)"
    [ "$(stat -c %U:%G:%a "$history" 2>/dev/null || echo none)" = none ] ||
        [ "$(stat -c %U:%G:%a "$history")" = _corvane:corvane:640 ] || fail "1.1's history log: $(stat -c %U:%G:%a "$history")"
    purge_all >"$work/purge-1.1.out" 2>&1 || fail "dpkg -P after the upgrade from 1.1: $(cat "$work/purge-1.1.out")"
    [ ! -e "$autostart.dpkg-bak" ] && [ ! -e /etc/systemd/system/corvane.service ] ||
        fail "the purge left the set-aside entry or the alias"
}

# ---------------------------------------------------------------------------------------
# Version 1.0: one package "corvane" with everything in /opt/corvane, rebuilt from that release's
# unit, entries and maintainer scripts around this build's programs.
log "building the single package of version 1.0 (layout of $old_release)"
git -C "$source_dir" cat-file -e "$old_release^{commit}" 2>/dev/null ||
    fail "commit $old_release is not in this clone; fetch the whole history"
old_root="$work/old-package"
old_file() { git -C "$source_dir" show "$old_release:$1"; }
mkdir -p "$old_root/DEBIAN" "$old_root$old_app" "$old_root/usr/bin" "$old_root/lib/systemd/system" \
    "$old_root/etc/xdg/autostart" "$old_root/usr/share/applications" "$old_root/usr/share/icons/hicolor/scalable/apps" \
    "$old_root/usr/share/man/man1" "$old_root/usr/share/doc/corvane"
for program in CorvaneService Corvane corvane-reg corvanectl; do
    install -m 0755 "$build/bin/$program" "$old_root$old_app/$program"
done
for program in Corvane corvane-reg corvanectl; do ln -s "$old_app/$program" "$old_root/usr/bin/$program"; done
for data in carriers.tsv corvane.html; do old_file "packaging/$data" >"$old_root$old_app/$data"; done
old_file packaging/CorvaneSvc.service >"$old_root/lib/systemd/system/$unit"
old_file packaging/corvane.desktop >"$old_root/usr/share/applications/corvane.desktop"
old_file packaging/corvane-autostart.desktop >"$old_root/etc/xdg/autostart/corvane-autostart.desktop"
old_file packaging/corvane.svg >"$old_root/usr/share/icons/hicolor/scalable/apps/corvane.svg"
old_file packaging/debian/Corvane.1.in | gzip -9n >"$old_root/usr/share/man/man1/Corvane.1.gz"
old_file packaging/debian/copyright >"$old_root/usr/share/doc/corvane/copyright"
for script in postinst prerm postrm; do
    old_file "packaging/debian/$script" >"$old_root/DEBIAN/$script"
    chmod 0755 "$old_root/DEBIAN/$script"
done
echo /etc/xdg/autostart/corvane-autostart.desktop >"$old_root/DEBIAN/conffiles"
cat >"$old_root/DEBIAN/control" <<CONTROL
Package: corvane
Version: 1.0.0.1
Architecture: $(dpkg --print-architecture)
Maintainer: Corvane Maintainers <maintainers@corvane.example>
Depends: $depends, $(sed -E 's/(^|, )corvane \(= [^)]*\)//; s/^, //' <<<"$desktop_depends")
Section: net
Priority: optional
Description: watches the public IP address and alerts on changes
 The single package of version 1.0.
CONTROL
old_deb="$work/corvane_1.0.0.1.deb"
dpkg-deb --root-owner-group -Zgzip -z1 -b "$old_root" "$old_deb" >"$work/old-package.out" 2>&1 ||
    fail "building the 1.0 package: $(cat "$work/old-package.out")"

autostart=/etc/xdg/autostart/corvane-autostart.desktop
tray_entry=/etc/xdg/autostart/corvane-tray.desktop
upgrade_from_1_1
log "an autostart entry of 1.0 as shipped gives way to the new one on the upgrade, without a question"
dpkg -i "$old_deb" >"$work/install-old-plain.out" 2>&1 || fail "dpkg -i of 1.0: $(cat "$work/install-old-plain.out")"
# No terminal and no --force-conf*: a question about the entry would fail the upgrade.
dpkg -i "$deb" "$desktop_deb" </dev/null >"$work/upgrade-plain.out" 2>&1 ||
    fail "dpkg -i of both over an unedited 1.0: $(cat "$work/upgrade-plain.out")"
[ ! -e "$autostart" ] && [ ! -e "$autostart.dpkg-bak" ] || fail "the upgrade kept 1.0's unedited autostart entry"
cmp -s "$tray_entry" "$work/unpacked-desktop$tray_entry" || fail "the new autostart entry is not the shipped one"
purge_all >"$work/purge-plain.out" 2>&1 || fail "dpkg -P after the plain upgrade: $(cat "$work/purge-plain.out")"

log "dpkg -i of version 1.0 where systemd does not run"
dpkg -i "$old_deb" >"$work/install-old.out" 2>&1 || fail "dpkg -i of 1.0: $(cat "$work/install-old.out")"
[ -f "$old_app/corvane.log" ] || fail "version 1.0 made no history log in $old_app"
# An administrator's edit of 1.0's autostart entry, a conffile: the upgrade sets it aside, where
# no session starts it, and no maintainer script edits it.
grep -qx "Path=$old_app" "$autostart" || fail "1.0's autostart entry lacks Path=$old_app: $(cat "$autostart")"
sed -i 's/^X-GNOME-Autostart-enabled=true$/X-GNOME-Autostart-Delay=20\n&/' "$autostart"
cp "$autostart" "$work/autostart-edited"

log "peers on 127.0.0.1: lookup page and SMTP server"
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
free_port() { $python "$source_dir/tests/support/test_ports.py" "$build/test-ports"; }
control_port=$(free_port)
dead_port=$(free_port)

# Settings of version 1.0 that the upgrade must keep, and a metrics file in a folder of the
# test's own, which the purge must remove.
# The service sees the machine's /tmp and /var/tmp as its private ones: a build tree there gets a
# metrics folder outside them.
metrics_dir="$work/metrics"
case "$work" in
    /tmp/*|/var/tmp/*) own_metrics_dir=$(mktemp -d /var/lib/corvane-package-test.XXXXXX); metrics_dir=$own_metrics_dir ;;
esac
metrics="$metrics_dir/corvane.prom"
mkdir -p "$metrics_dir"
chown _corvane "$metrics_dir"
corvane-reg set 'SOFTWARE\Corvane' PublicIPLookupURL REG_SZ "http://127.0.0.1:$page_port/getIP3.php" &&
    corvane-reg set 'SOFTWARE\Corvane' SMTPUsername REG_SZ kept-from-1.0 &&
    corvane-reg set 'SOFTWARE\Corvane' MetricsFile REG_SZ "$metrics" || fail "corvane-reg set"

# The test's own port, a one-second check interval and the metrics folder, for this systemd alone.
cat >"$work/units/$unit.d/test.conf" <<EOF
[Service]
Environment=CORVANE_CONTROL_PORT=$control_port CORVANE_CHECK_INTERVAL_MS=1000
ReadWritePaths=$metrics_dir
EOF
mkdir -p "$work/units/CorvaneSvc.socket.d"
cat >"$work/units/CorvaneSvc.socket.d/test.conf" <<EOF
[Socket]
ListenStream=
ListenStream=127.0.0.1:$control_port
EOF

log "booting a private systemd"
setsid unshare --pid --fork --mount --mount-proc --uts \
    bash "$source_dir/tests/system/private_systemd.sh" "$work/units" "$build" >"$work/systemd.out" 2>&1 </dev/null &
unshare_pid=$!
children+=("$unshare_pid")
namespace_init() { systemd_pid=$(cat "/proc/$unshare_pid/task/$unshare_pid/children" 2>/dev/null | awk '{print $1}'); [ -n "$systemd_pid" ]; }
until_ok 30 namespace_init || fail "no PID 1 in the namespace"
booted() { [ "$(inside systemctl is-system-running 2>/dev/null)" = running ]; }
until_ok 60 booted || fail "the private systemd is not running: $(inside systemctl is-system-running 2>&1)"
log "systemd runs as $systemd_pid"
export CORVANE_CONTROL_PORT=$control_port

# ---------------------------------------------------------------------------------------
log "version 1.0's service writes the history beside its programs"
inside systemctl start "$unit" || fail "systemctl start of version 1.0's unit"
until_ok 60 unit_running || fail "version 1.0's $unit is $(unit_state), not active/running"
old_pid=$(unit_property MainPID)
until_ok 60 grep -q ",$address_before," "$old_app/corvane.log" || fail "version 1.0 did not log the first address"

# ---------------------------------------------------------------------------------------
log "upgrade to both packages, where systemd runs: settings and history kept, history moved"
inside dpkg -i --force-confold "$deb" "$desktop_deb" </dev/null >"$work/upgrade-from-1.0.out" 2>&1 ||
    fail "dpkg -i of both packages over 1.0: $(cat "$work/upgrade-from-1.0.out")"
! grep -q 'systemd is not running' "$work/upgrade-from-1.0.out" || fail "the hint shows although systemd runs"
for package in corvane corvane-desktop; do
    [ "$(package_state "$package")" = "install ok installed" ] || fail "$package: $(package_state "$package")"
done
until_ok 60 unit_running || fail "$unit is $(unit_state) after the upgrade"
main_pid=$(unit_property MainPID)
[ "$main_pid" != "$old_pid" ] || fail "the upgrade did not restart the service"
[ "$(inside readlink "/proc/$main_pid/exe")" = "$app/CorvaneService" ] ||
    fail "the service runs $(inside readlink "/proc/$main_pid/exe"), not $app/CorvaneService"
[ "$(inside stat -c %U "/proc/$main_pid")" = _corvane ] || fail "the service runs as $(inside stat -c %U "/proc/$main_pid")"
[ ! -e "$old_app" ] || fail "$old_app is left after the upgrade: $(ls -A "$old_app")"
if [ "$made_opt" = no ]; then
    [ "$(ls -A /opt)" = "$opt_before" ] || fail "the upgrade changed /opt: $(ls -A /opt)"
fi
[ "$(wc -l <"$history")" -eq 1 ] && grep -q ",$address_before," "$history" ||
    fail "the history of 1.0 did not move to $history: $(cat -A "$history" 2>&1)"
[ "$(corvane-reg query 'SOFTWARE\Corvane' SMTPUsername | cut -f3)" = kept-from-1.0 ] ||
    fail "the upgrade lost a setting of 1.0"
corvane-reg keys 'SOFTWARE\Corvane' | grep -qx 'Mobile Providers' || fail "the upgrade lost the carrier table"
# What moved from corvane 1.0 to corvane-desktop belongs to corvane-desktop now.
for path in /usr/share/applications/corvane.desktop "$tray_entry" \
    /usr/share/man/man1/Corvane.1.gz /usr/bin/Corvane; do
    [ "$(dpkg -S "$path" 2>/dev/null | cut -d: -f1)" = corvane-desktop ] || fail "$path belongs to $(dpkg -S "$path" 2>&1)"
done
dpkg-query -W -f='${Conffiles}\n' corvane-desktop | grep -q "^ $tray_entry [0-9a-f]*\$" ||
    fail "corvane-desktop does not hold the autostart entry: $(dpkg-query -W -f='${Conffiles}' corvane-desktop)"
# The edited entry is kept byte for byte beside, under a name no session starts.
[ ! -e "$autostart" ] || fail "the old autostart entry is still started at login"
cmp -s "$work/autostart-edited" "$autostart.dpkg-bak" || fail "the edited autostart entry was not kept as $autostart.dpkg-bak"
status_text() { unit_property StatusText; }
status_tells() { [[ "$(status_text)" == "Public IP address $1; last check "*": $2" ]]; }
until_ok 60 status_tells "$address_before" "address unchanged" || fail "STATUS= after the first check: $(status_text)"
log "active (running) as _corvane: $(status_text)"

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
$app root:root 755 dir
$app/CorvaneService root:root 755 exe
$app/CorvaneHelper root:root 755 exe
$app/Corvane root:root 755 exe
$app/corvane-reg root:root 755 exe
$app/corvanectl root:root 755 exe
$app/carriers.tsv root:root 644 file
$app/corvane.html root:root 644 file
$state _corvane:_corvane 700 dir
$state/registry.db _corvane:_corvane 600 file
$history _corvane:corvane 640 file
/lib/systemd/system/$unit root:root 644 file
/lib/systemd/system/CorvaneSvc.socket root:root 644 file
/etc/systemd/system/multi-user.target.wants/$unit /lib/systemd/system/$unit - link
/etc/logrotate.d/corvane root:root 644 file
/usr/bin/Corvane ../lib/corvane/Corvane - link
/usr/bin/corvane-reg ../lib/corvane/corvane-reg - link
/usr/bin/corvanectl ../lib/corvane/corvanectl - link
/usr/share/applications/corvane.desktop root:root 644 file
/etc/xdg/autostart/corvane-tray.desktop root:root 644 file
/usr/share/icons/hicolor/scalable/apps/corvane.svg root:root 644 file
/usr/share/doc/corvane/README.md.gz root:root 644 file
/usr/share/doc/corvane-desktop/user-guide.md root:root 644 file
/usr/share/doc/corvane-desktop/screenshots/status.png root:root 644 file
/usr/share/metainfo/example.corvane.Corvane.metainfo.xml root:root 644 file
/usr/lib/sysusers.d/corvane.conf root:root 644 file
/etc/systemd/system/corvane.service /lib/systemd/system/$unit - link
/usr/share/doc/corvane/copyright root:root 644 file
/usr/share/doc/corvane-desktop/copyright root:root 644 file
/usr/share/man/man8/CorvaneService.8.gz root:root 644 file
/usr/share/man/man1/corvanectl.1.gz root:root 644 file
/usr/share/man/man1/Corvane.1.gz root:root 644 file
/usr/share/bash-completion/completions/corvanectl root:root 644 file
EOF
writable=$(find "$app" -perm /022)
[ -z "$writable" ] || fail "writable by others than root: $writable"
[ ! -e "/etc/systemd/system/$unit" ] || fail "the package should not write /etc/systemd/system/$unit"
getent group corvane >/dev/null || fail "no group corvane"
[ "$(getent passwd _corvane | cut -d: -f7)" = /usr/sbin/nologin ] || fail "_corvane: $(getent passwd _corvane)"
grep -q '^Exec=Corvane$' /usr/share/applications/corvane.desktop || fail "desktop entry Exec"
grep -q '^Exec=Corvane systray$' "$tray_entry" || fail "autostart Exec"
id -nG _corvane | grep -qw corvane || fail "_corvane is not a member of corvane: $(id -nG _corvane)"
# The unit answers to corvane too, and the package's unit is not to be shadowed by INSTALL.
[ "$(inside systemctl show -P Id corvane.service)" = "$unit" ] || fail "systemctl does not know corvane.service"
"$app/CorvaneService" -INSTALL >"$work/install-refused.out" 2>&1 && fail "INSTALL on the packaged system succeeded"
grep -qF "provides this service as /lib/systemd/system/$unit" "$work/install-refused.out" ||
    fail "INSTALL's refusal does not name the package's unit: $(cat "$work/install-refused.out")"
"$app/CorvaneService" -UNINSTALL >"$work/uninstall-refused.out" 2>&1 && fail "UNINSTALL on the packaged system succeeded"
[ ! -e "/etc/systemd/system/$unit" ] && [ -f "/lib/systemd/system/$unit" ] || fail "INSTALL or UNINSTALL touched the units"
journal_start="CorvaneService $version started: lookup pages http://127.0.0.1:$page_port; checks every 1 second; network checks on"
until_ok 30 grep -qxF "$journal_start" <(inside journalctl -u "$unit" --no-pager -o cat -p info) ||
    fail "the journal lacks the start entry \"$journal_start\""
systemd-analyze verify "/lib/systemd/system/$unit" >"$work/verify.out" 2>&1 ||
    fail "systemd-analyze verify: $(cat "$work/verify.out")"
[ ! -s "$work/verify.out" ] || fail "systemd-analyze verify is not clean: $(cat "$work/verify.out")"
until_ok 30 test -s "$metrics" || fail "no metrics file $metrics"
# The interval in force: the drop-in's CORVANE_CHECK_INTERVAL_MS.
grep -qx 'corvane_check_interval_seconds 1' "$metrics" || fail "the metrics file lacks the interval: $(cat "$metrics")"
[ "$(cat "$state/metrics-file")" = "$metrics" ] || fail "the service did not record its metrics file: $(cat "$state/metrics-file" 2>&1)"

port_open() { (exec 3<>"/dev/tcp/127.0.0.1/$control_port") 2>/dev/null; }
until_ok 60 port_open || fail "the service does not listen on $control_port"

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

# The machine is renamed while the service runs (in the private systemd's own host name): the
# status and the alert carry the new name without a restart.
renamed=cvpkg-renamed
timeout 60 nsenter -t "$systemd_pid" -u hostname "$renamed" || fail "cannot rename the private systemd's host"
status=$($control "$control_port" status) || fail "UpdateStatus"
[ "$($python -c 'import json, sys; print(json.loads(sys.argv[1])[1])' "$status")" = "$renamed" ] ||
    fail "the status does not show the new host name: $status"

log "the public address changes to $address_after"
set_address "$address_after" 2
until_ok 90 grep -q ",$address_after," "$history" || fail "the change was not logged"
two_messages() { local m=("$work"/mail/msg-*.json); [ -e "${m[0]}" ] && [ "${#m[@]}" -ge 2 ]; }
until_ok 60 two_messages || fail "fewer than two alerts arrived"
$python - "$work/mail" "$owner" "$phone@$gateway" "$address_after" "$renamed" <<'PY' || fail "alert contents"
import base64, email, email.policy, glob, json, sys
folder, owner, sms_address, address, computer = sys.argv[1:]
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
        "new host name in body": "Computer Name: " + computer in body,
    }
    problems += ["%s: %s wrong (From %s, body %r)" % (rcpt, k, message["From"], body)
                 for k, ok in checks.items() if not ok]
sys.exit("\n".join(problems) if problems else 0)
PY
line=$(grep ",$address_after," "$history")
[[ "$line" == *$'\r' ]] || fail "log line does not end with CR LF"
[ "$(wc -l <"$history")" -eq 2 ] || fail "expected two log lines: $(cat -A "$history")"

# The journal tells the change and each alert's outcome, at the information level, and the
# unit's status the new address; the password never shows.
journal() { inside journalctl -u "$unit" --no-pager -o cat "$@"; }
for entry in "Public IP address changed from $address_before to $address_after" "Email alert sent" "SMS text alert sent"; do
    until_ok 30 grep -qxF "$entry" <(journal -p info) || fail "journalctl -u $unit lacks \"$entry\""
done
status_shows() { [[ "$(status_text)" == "Public IP address $1; last check "* ]]; }
until_ok 30 status_shows "$address_after" || fail "STATUS= after the change: $(status_text)"

# ---------------------------------------------------------------------------------------
log "desktop program under Xvfb"
Xvfb -displayfd 3 -screen 0 1280x900x24 -nolisten tcp -noreset 3>"$work/display" >"$work/xvfb.out" 2>&1 &
children+=($!)
until_ok 30 test -s "$work/display" || fail "Xvfb did not start"
DISPLAY=":$(cat "$work/display")"
export DISPLAY
# The window tells its state on a test-only socket: the checks read it there, exactly; the
# screenshots are for people.
window_state_socket="$work/window-state"
(cd "$app" && exec env XDG_RUNTIME_DIR="$work/xdg" CORVANE_WINDOW_STATE_SOCKET="$window_state_socket" /usr/bin/Corvane) \
    >"$work/desktop.out" 2>&1 &
desktop_pid=$!
children+=("$desktop_pid")
window=""
find_window() { window=$(xdotool search --onlyvisible --pid "$desktop_pid" 2>/dev/null | head -n 1); [ -n "$window" ]; }
until_ok 60 find_window || fail "no window of the desktop program"
shown() { $python "$source_dir/tests/system/window_state.py" "$window_state_socket" "$@"; }
screenshot() { import -window root "$work/shots/$1.png"; }

status_shows_address() { [ "$(shown label lblPublicIP 2>/dev/null)" = "Public IP Address: $address_after" ]; }
until_ok 60 status_shows_address || fail "the Status tab does not show $address_after: $(shown label lblPublicIP 2>&1)"
screenshot status
log "Status tab shows $address_after"

# A real click on the History Log caption, where the window says it is on the screen; clicked
# again while another page shows (a click during a relayout under load can miss).
history_on_screen() {
    [ "$(shown page AdvOfficePager1 2>/dev/null)" = "History Log" ] && return 0
    read -r tab_x tab_y < <(shown caption AdvOfficePager1 "History Log" 2>/dev/null) &&
        xdotool mousemove "$tab_x" "$tab_y" click 1
    return 1
}
until_ok 60 history_on_screen ||
    fail "clicks on the History Log caption did not open it: $(shown page AdvOfficePager1 2>&1), $(shown caption AdvOfficePager1 "History Log" 2>&1)"
# Both rows, the earlier address first, under the Public IP and Local IP columns.
history_rows_shown() {
    local addresses
    addresses=$(shown rows lvLog 2>/dev/null | cut -f2 | grep -xF -e "$address_before" -e "$address_after" | tr '\n' ' ')
    [ "$addresses" = "$address_before $address_after " ]
}
until_ok 60 history_rows_shown || fail "the History Log tab does not show both rows in order: $(shown rows lvLog 2>&1)"
headers=$(shown headers lvLog | tr '\n' ',')
[[ "$headers" == *"Public IP,Local IP,"* ]] || fail "the History Log columns: $headers"
screenshot history
log "History Log tab shows both rows in order"

# ---------------------------------------------------------------------------------------
log "a failed alert reaches the journal of the unit"
$control "$control_port" save "SMTPPort=$dead_port" SMSTextEnabled=0 || fail "SaveSettings with a closed SMTP port"
set_address "$address_third" 3
until_ok 90 grep -q ",$address_third," "$history" || fail "the third address was not logged"
alert_in_journal() { inside journalctl -u "$unit" --no-pager -o cat | grep -q 'Email alert could not be sent'; }
until_ok 30 alert_in_journal || fail "journalctl -u $unit lacks the failed alert's entry"

# ---------------------------------------------------------------------------------------
log "permissions: the group reads the history through the service, which writes only its own files"
as_member() { setpriv --reuid=nobody --regid=nogroup --groups=corvane -- "$@"; }
as_stranger() { setpriv --reuid=nobody --regid=nogroup --clear-groups -- "$@"; }
as_service() { setpriv --reuid=_corvane --regid=_corvane --clear-groups -- "$@"; }
as_root() { "$@"; }
# what, expected outcome (ok or denied), runner, command
while read -r what expected runner command; do
    outcome=ok
    "$runner" sh -c "$command" >/dev/null 2>&1 || outcome=denied
    [ "$outcome" = "$expected" ] || fail "$what: $outcome, expected $expected"
done <<EOF
stranger-empties-log denied as_stranger : >$history
member-reads-log-itself denied as_member cat $history
member-empties-log-itself denied as_member : >$history
member-replaces-program denied as_member : >$app/CorvaneService
member-adds-file denied as_member : >$app/planted
member-reads-hive denied as_member cat $state/registry.db
administrator-reads-history ok as_root corvanectl history | grep -q $address_third
stranger-reads-history denied as_stranger corvanectl history
service-replaces-program denied as_service : >$app/Corvane
service-moves-program denied as_service mv $app/Corvane $app/Corvane.old
service-adds-file denied as_service : >$app/planted
service-reads-hive ok as_service cat $state/registry.db
service-appends-log ok as_service : >>$history
EOF
as_member corvane-reg query 'SOFTWARE\Corvane' >"$work/reg-member.out" 2>&1 && fail "corvane-reg read the hive as a member"
grep -q "cannot read\|Cannot read" "$work/reg-member.out" && grep -q 'Permission denied' "$work/reg-member.out" ||
    fail "corvane-reg run by a member should say it cannot read the hive, and why: $(cat "$work/reg-member.out")"
[ -z "$(find "$state" ! -user _corvane)" ] || fail "files in $state not the service's: $(find "$state" ! -user _corvane)"
# The control port serves root and the members the group database lists; nobody is not one.
refused=$(as_stranger "$python" - "$control_port" status <"$source_dir/tests/system/package_control.py" 2>&1) &&
    fail "the service answered a user outside the group corvane: $refused"
grep -q 'closed the connection' <<<"$refused" || fail "unexpected failure of the refused client: $refused"

# ---------------------------------------------------------------------------------------
log "SIGKILL of the service: systemd starts it again"
inside kill -KILL "$main_pid"
restarted() { unit_running && [ "$(unit_property MainPID)" != "$main_pid" ] && [ "$(unit_property NRestarts)" -ge 1 ]; }
until_ok 60 restarted || fail "no restart after SIGKILL: $(unit_state), restarts $(unit_property NRestarts)"
until_ok 60 port_open || fail "the restarted service does not listen"

log "socket activation: systemd holds the port while the service is stopped; a client starts it"
inside systemctl stop "$unit" || fail "systemctl stop $unit"
stopped() { [ "$(unit_property ActiveState)" = inactive ]; }
until_ok 30 stopped || fail "the service did not stop: $(unit_state)"
[ "$(inside systemctl show -P ActiveState CorvaneSvc.socket)" = active ] || fail "CorvaneSvc.socket is not active"
as_stranger "$python" -c 'import socket, sys; socket.socket().bind(("127.0.0.1", int(sys.argv[1])))' "$control_port" \
    2>/dev/null && fail "a stranger could bind the control port while the service was stopped"
corvanectl status >"$work/activated.out" 2>&1 || fail "corvanectl status did not start the service: $(cat "$work/activated.out")"
unit_running || fail "the connection did not start the service: $(unit_state)"
main_pid=$(unit_property MainPID)

# The maintainer scripts run inside the namespace and see only its processes: the desktop
# program they should leave running on upgrade and end on removal runs there too, off screen.
kill -TERM "$desktop_pid"
until_ok 30 ended "$desktop_pid" || fail "the desktop program does not quit on SIGTERM"
wait "$desktop_pid" || true
mkdir -p "$work/xdg-inside"
chmod 700 "$work/xdg-inside"
nsenter -t "$systemd_pid" -m -p -- env QT_QPA_PLATFORM=offscreen XDG_RUNTIME_DIR="$work/xdg-inside" \
    "$app/Corvane" systray >"$work/desktop-inside.out" 2>&1 &
desktop_pid=$!
children+=("$desktop_pid")
desktop_inside() { inside pgrep -x Corvane >/dev/null; }
until_ok 30 desktop_inside || fail "the desktop program does not run in the namespace"

log "dpkg -i over a running desktop program leaves it running"
inside dpkg -i "$deb" "$desktop_deb" >"$work/upgrade.out" 2>&1 || fail "dpkg -i (reinstall of both)"
until_ok 60 unit_running || fail "$unit is $(unit_state) after the upgrade"
desktop_inside || fail "the upgrade ended the desktop program"

log "an administrator's disable and mask survive a reinstall"
inside systemctl disable --now "$unit" >/dev/null 2>&1 || fail "systemctl disable --now"
inside dpkg -i "$deb" >"$work/disabled.out" 2>&1 || fail "dpkg -i over a disabled unit"
[ "$(inside systemctl is-enabled "$unit" 2>&1)" = disabled ] || fail "the reinstall enabled the unit again"
[ "$(unit_property ActiveState)" = inactive ] || fail "the reinstall started a disabled unit: $(unit_state)"
inside systemctl mask "$unit" >/dev/null 2>&1 || fail "systemctl mask"
inside dpkg -i "$deb" >"$work/masked.out" 2>&1 || fail "dpkg -i over a masked unit"
[ "$(inside systemctl is-enabled "$unit" 2>&1)" = masked ] || fail "the reinstall unmasked the unit"
[ "$(unit_property ActiveState)" = inactive ] || fail "the reinstall started a masked unit: $(unit_state)"
inside systemctl unmask "$unit" >/dev/null 2>&1 || fail "systemctl unmask"
inside systemctl enable --now "$unit" >/dev/null 2>&1 || fail "systemctl enable --now"
until_ok 60 unit_running || fail "$unit is $(unit_state) after enable --now"

# ---------------------------------------------------------------------------------------
log "logrotate while the address changes every second: no line lost"
# Twelve changes, one per check; logrotate renames the log five times meanwhile (fewer than the
# twelve copies it keeps, so none is deleted). Every address must be in the logs exactly once,
# in order, and the journal must tell as many changes as the logs hold lines.
rotation_addresses=()
for k in $(seq 10 21); do rotation_addresses+=("192.0.2.$k"); done
replies=$(printf '{"status": 200, "body": "%s"},' "${rotation_addresses[@]}")
changes_before=$(journal | grep -c '^Public IP address changed from ' || true)
lines_before=$(tr -d '\r' <"$history" | wc -l)
printf '{"generation": 5, "replies": [%s]}' "${replies%,}" >"$work/page/script.tmp"
mv "$work/page/script.tmp" "$work/page/script"
for rotation in 1 2 3 4 5; do
    sleep 1.7
    inside logrotate -f -s "$work/logrotate.state" /etc/logrotate.d/corvane >>"$work/logrotate.out" 2>&1 ||
        fail "logrotate: $(cat "$work/logrotate.out")"
done
all_logs() { (ls "$history".*.gz 2>/dev/null | sort -t. -k3 -nr | xargs -r zcat || true; cat "$history.1" "$history" 2>/dev/null || true) | tr -d '\r'; }
last_logged() { all_logs | grep -q ",${rotation_addresses[-1]},"; }
until_ok 90 last_logged || fail "the last address of the run was not logged"
[ -f "$history.1" ] && ls "$history".*.gz >/dev/null 2>&1 || fail "logrotate made no copies: $(ls "$state")"
# Oldest copy first: .5.gz ... .2.gz, .1, then the log itself.
all_lines=$(all_logs)
got=$(cut -d, -f2 <<<"$all_lines" | grep -E '^192\.0\.2\.(1[0-9]|2[01])$' | tr '\n' ' ')
[ "$got" = "${rotation_addresses[*]} " ] || fail "the rotated logs hold [$got], not [${rotation_addresses[*]} ]"
new_lines=$(($(wc -l <<<"$all_lines") - lines_before))
told_changes() { echo $(($(journal | grep -c '^Public IP address changed from ' || true) - changes_before)); }
until_ok 30 test "$(told_changes)" -eq "$new_lines" ||
    fail "the journal tells $(told_changes) changes, the logs hold $new_lines new lines"
find "$state" -name 'corvane.log*' ! -user _corvane | grep -q . && fail "rotated logs not the service's: $(ls -l "$state")"
# The history served holds the rotated copies' lines too, oldest first.
served=$(corvanectl history | awk '{print $(NF-1)}' | grep -E '^192\.0\.2\.(1[0-9]|2[01])$' | tr '\n' ' ')
[ "$served" = "${rotation_addresses[*]} " ] || fail "corvanectl history shows [$served], not [${rotation_addresses[*]} ]"

# ---------------------------------------------------------------------------------------
log "SIGHUP and systemctl reload: the service goes on and re-reads what corvane-reg wrote"
# The record's settings (the mail address and server among them) are read at the start and on a
# reload only: until the reload the service would still mail the address it had.
main_pid=$(unit_property MainPID)
restarts=$(unit_property NRestarts)
same_service() { unit_running && [ "$(unit_property MainPID)" = "$main_pid" ] && [ "$(unit_property NRestarts)" = "$restarts" ]; }
reloads_told() { journal | grep -cE '^Reloading the settings \((SIGHUP|asked on the control port)\)$' || true; }
mailed_to() { grep -lF "\"$1\"" "$work"/mail/msg-*.json 2>/dev/null | grep -q .; }
previous=${rotation_addresses[-1]}
generation=6
for how in hup reload; do
    recipient="after-$how@example.com"
    address="192.0.2.$((40 + generation))"
    corvane-reg set 'SOFTWARE\Corvane' EmailAddress REG_SZ "$recipient" &&
        corvane-reg set 'SOFTWARE\Corvane' SMTPPort REG_SZ "$smtp_port" || fail "corvane-reg set before the $how"
    told=$(reloads_told)
    case "$how" in
        hup) inside systemctl kill -s HUP "$unit" ;;
        reload)
            inside systemctl reload "$unit" || fail "systemctl reload failed"
            # Returned once the new settings are in force: no waiting here.
            [ "$($control "$control_port" get-settings | $python -c 'import json, sys; print(json.load(sys.stdin)[8])')" = "$recipient" ] ||
                fail "systemctl reload returned before the new EmailAddress was in force"
            ;;
    esac || fail "systemctl: the $how failed"
    # Asked afresh on every try: the service coalesces reloads, so the line may come a moment later.
    reloaded() { [ "$(reloads_told)" -gt "$told" ]; }
    until_ok 30 reloaded || fail "the journal does not tell the $how"
    same_service || fail "after the $how: $(unit_state), MainPID $(unit_property MainPID) (was $main_pid), restarts $(unit_property NRestarts)"
    set_address "$address" "$generation"
    until_ok 60 mailed_to "$recipient" || fail "no alert to $recipient, the address written before the $how"
    until_ok 30 grep -qxF "Public IP address changed from $previous to $address" <(journal -p info) ||
        fail "journalctl -u $unit lacks the change to $address"
    previous=$address
    generation=$((generation + 1))
done
sleep 2
same_service || fail "the service did not go on after the reloads: $(unit_state), MainPID $(unit_property MainPID)"
[ -z "$(find "$state" ! -user _corvane)" ] || fail "corvane-reg left files in $state not the service's: $(find "$state" ! -user _corvane)"

# ---------------------------------------------------------------------------------------
log "dpkg -r of both"
inside dpkg -r corvane-desktop corvane >"$work/remove.out" 2>&1 || fail "dpkg -r: $(cat "$work/remove.out")"
for package in corvane corvane-desktop; do
    [ "$(package_state "$package")" = "deinstall ok config-files" ] || fail "$package after remove: $(package_state "$package")"
done
[ "$(unit_property ActiveState)" = inactive ] || fail "$unit is $(unit_state) after dpkg -r"
grep -qxF "CorvaneService $version stopped" <(journal -p info | tail -n 5) || fail "the journal lacks the stop entry"
until_ok 30 ended "$desktop_pid" || fail "dpkg -r did not end the desktop program"
desktop_status=0
wait "$desktop_pid" || desktop_status=$?
[ "$desktop_status" -eq 0 ] || fail "the desktop program ended with $desktop_status, not 0"
until_ok 10 test -z "$(package_processes)" || fail "still running: $(package_processes)"
# What the README says a removal keeps: the settings and the history (all of $state), the
# configuration files, the metrics file, and the unit's enablement (as with debhelper).
for path in "$app" /usr/bin/Corvane /usr/bin/corvane-reg /usr/bin/corvanectl "/lib/systemd/system/$unit"     /usr/share/applications/corvane.desktop /usr/share/icons/hicolor/scalable/apps/corvane.svg     /usr/share/doc/corvane /usr/share/doc/corvane-desktop /usr/share/man/man8/CorvaneService.8.gz; do
    [ ! -e "$path" ] && [ ! -L "$path" ] || fail "$path is left after dpkg -r"
done
for path in "$state/registry.db" "$history" "$history.1" "$state/metrics-file" "$metrics"     /etc/logrotate.d/corvane "$tray_entry"     "/etc/systemd/system/multi-user.target.wants/$unit"; do
    [ -e "$path" ] || [ -L "$path" ] || fail "dpkg -r removed $path; only a purge should"
done

log "dpkg -P of both"
inside dpkg -P corvane-desktop corvane >"$work/purge.out" 2>&1 || fail "dpkg -P: $(cat "$work/purge.out")"
rm -f "$marker"
for package in corvane corvane-desktop; do
    [ -z "$(package_state "$package")" ] || [[ "$(package_state "$package")" == *not-installed ]] ||
        fail "$package after purge: $(package_state "$package")"
done
for path in "$app" "$state" "$metrics" "$old_app" "$tray_entry" "$autostart.dpkg-bak" /etc/logrotate.d/corvane     "/etc/systemd/system/$unit" "/etc/systemd/system/multi-user.target.wants/$unit"     /var/lib/systemd/deb-systemd-helper-enabled/"$unit".dsh-also     /var/lib/systemd/deb-systemd-helper-masked/"$unit"; do
    [ ! -e "$path" ] && [ ! -L "$path" ] || fail "$path is left after dpkg -P"
done
[ -d "$metrics_dir" ] || fail "the purge removed the metrics folder, which is not its own"
# Nothing else of Corvane anywhere a package puts files; the group and the user stay (README).
# man-db's cache of formatted pages is its own (its daily job drops pages whose source went).
leftovers=$(find /etc /usr /lib /var/lib /var/log /var/cache /opt -path /var/cache/man -prune -o -iname '*corvane*' -print \
    2>/dev/null | grep -v -e "^$source_dir" -e "^$build" -e "^$metrics_dir" || true)
[ -z "$leftovers" ] || fail "left after dpkg -P: $leftovers"
if [ "$made_opt" = no ]; then
    [ "$(ls -A /opt)" = "$opt_before" ] || fail "the purge changed /opt: $(ls -A /opt)"
fi
getent group corvane >/dev/null || fail "the purge deleted the group corvane"
getent passwd _corvane >/dev/null || fail "the purge deleted the user _corvane"
[ -z "$(package_processes)" ] || fail "still running after purge: $(package_processes)"

# ---------------------------------------------------------------------------------------
log "INSTALL without the package: the same hardened unit, the service as _corvane"
by_hand="$work/by-hand"
mkdir -p "$by_hand"
chmod 755 "$by_hand"
for program in CorvaneService corvanectl corvane-reg; do install -m 0755 "$build/bin/$program" "$by_hand/$program"; done
install -m 0644 "$source_dir/packaging/carriers.tsv" "$by_hand/carriers.tsv"
touch "$work/installed-by-hand"
inside "$by_hand/CorvaneService" -INSTALL -SILENT >"$work/install-by-hand.out" 2>&1 ||
    fail "INSTALL without the package: $(cat "$work/install-by-hand.out")"
hand_unit=/etc/systemd/system/$unit
[ -f "$hand_unit" ] || fail "INSTALL wrote no $hand_unit"
# The same but for the program's path and the socket unit, which INSTALL does not write.
diff <(grep -vE '^Exec(Start|Reload)=|CorvaneSvc\.socket' "$source_dir/packaging/$unit") <(grep -vE '^Exec(Start|Reload)=' "$hand_unit") \
    >"$work/hand-unit.diff" || fail "INSTALL's unit is not the package's: $(cat "$work/hand-unit.diff")"
grep -qxF "ExecStart=\"$by_hand/CorvaneService\"" "$hand_unit" || fail "INSTALL's ExecStart: $(grep ExecStart "$hand_unit")"
hand_exposure=$(systemd-analyze security --offline=true --no-pager "$hand_unit" 2>&1 |
    sed -n 's/.*Overall exposure level for [^:]*: \([0-9.]*\).*/\1/p')
[ -n "$hand_exposure" ] || fail "systemd-analyze security gave no exposure level for INSTALL's unit"
awk -v e="$hand_exposure" 'BEGIN { exit !(e <= 2.0) }' || fail "INSTALL's unit has exposure $hand_exposure"
# The test's page, not the default one on the Internet.
"$by_hand/corvane-reg" set 'SOFTWARE\Corvane' PublicIPLookupURL REG_SZ "http://127.0.0.1:$page_port/getIP3.php" ||
    fail "corvane-reg set on INSTALL's hive"
inside systemctl start "$unit" || fail "systemctl start of INSTALL's unit"
until_ok 60 unit_running || fail "INSTALL's $unit is $(unit_state): $(inside journalctl -u "$unit" --no-pager | tail -n 5)"
hand_pid=$(unit_property MainPID)
[ "$(inside stat -c %U "/proc/$hand_pid")" = _corvane ] || fail "INSTALL's service runs as $(inside stat -c %U "/proc/$hand_pid")"
until_ok 60 port_open || fail "INSTALL's service does not listen"
"$by_hand/corvane-reg" set 'SOFTWARE\Corvane' EmailAddress REG_SZ by-hand@example.com || fail "corvane-reg set"
inside systemctl reload "$unit" || fail "systemctl reload of INSTALL's unit"
[ "$($control "$control_port" get-settings | $python -c 'import json, sys; print(json.load(sys.stdin)[8])')" = by-hand@example.com ] ||
    fail "the reload of INSTALL's unit returned before the new settings were in force"
log "INSTALL's unit: exposure $hand_exposure, the service $hand_pid as _corvane, reload in force"
inside systemctl stop "$unit" || fail "systemctl stop of INSTALL's unit"
inside "$by_hand/CorvaneService" -UNINSTALL -SILENT >"$work/uninstall-by-hand.out" 2>&1 ||
    fail "UNINSTALL without the package: $(cat "$work/uninstall-by-hand.out")"
for path in "$hand_unit" /etc/systemd/system/corvane.service "/etc/systemd/system/multi-user.target.wants/$unit"; do
    [ ! -e "$path" ] && [ ! -L "$path" ] || fail "UNINSTALL left $path"
done
rm -rf "$state"
rm -f "$work/installed-by-hand"

kill -KILL "$systemd_pid"
systemd_pid=""
cp "$work/shots/status.png" "$work/shots/history.png" "$shots/"
log "PASSED in $((SECONDS - started)) s; screenshots in $shots"
