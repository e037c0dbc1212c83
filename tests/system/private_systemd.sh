#!/bin/bash
# PID 1 of a private PID + mount namespace: a real systemd that touches nothing of the
# machine's state. Start it with
#   setsid unshare --pid --fork --mount --mount-proc --uts bash private_systemd.sh [UNITS_FOLDER [KEEP]]
# UNITS_FOLDER holds extra units and drop-ins for this systemd alone; they are copied into its
# private /run/systemd/system. The namespace has its own empty /tmp and /var/tmp; KEEP, a folder
# of the test's own (its build tree, say), stays visible at its path even when it lies in them.
set -e
keep="${2:-}"
mount -t tmpfs tmpfs /run
if [ -n "$keep" ]; then
  mkdir -p /run/keep
  mount --bind "$keep" /run/keep
fi
mount -t tmpfs tmpfs /tmp
mount -t tmpfs tmpfs /var/tmp
case "$keep" in
  /tmp/*|/var/tmp/*) mkdir -p "$keep" && mount --bind /run/keep "$keep" ;;
esac
[ -d /var/log/journal ] && mount -t tmpfs tmpfs /var/log/journal
mkdir -p /run/lock /run/systemd/system
# Mask every early-boot unit except journald: they would clean /tmp, apply sysctls, set the clock, remount /.
for u in $(find /lib/systemd/system/sysinit.target.wants/ /etc/systemd/system/sysinit.target.wants/ \
                -mindepth 1 -printf "%f\n" 2>/dev/null) \
         systemd-remount-fs.service systemd-fsck-root.service tmp.mount systemd-tmpfiles-clean.timer \
         systemd-timesyncd.service getty.target console-getty.service; do
  [ "$u" = systemd-journald.service ] && continue
  ln -sf /dev/null "/run/systemd/system/$u"
done
cat > /run/systemd/system/corvane-test.target <<'UNIT'
[Unit]
Description=Corvane test target
Requires=sysinit.target
After=sysinit.target
Wants=systemd-journald.socket systemd-journald-dev-log.socket
UNIT
if [ -n "${1:-}" ]; then
  cp -r "$1"/. /run/systemd/system/
fi
# A container image's policy-rc.d forbids maintainer scripts to start services; inside this
# namespace they may, as on a real machine. The machine's file stays as it is.
if [ -e /usr/sbin/policy-rc.d ]; then
  printf '#!/bin/sh\nexit 0\n' > /run/policy-rc.d
  chmod 755 /run/policy-rc.d
  mount --bind /run/policy-rc.d /usr/sbin/policy-rc.d
fi
export container=other
exec /lib/systemd/systemd --system --unit=corvane-test.target --log-target=console
