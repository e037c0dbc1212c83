#!/usr/bin/env python3
"""A change behind the router, as a user feels it. Three network namespaces of the bench's own:
the LAN machine (CorvaneService in console mode with its real 30-minute timer, a real SMTP
server), the router (miniupnpd, NAT-PMP and UPnP on, masquerading the LAN), and the Internet
(Knot answering the asker's address). The address sources are the DNS question and the router,
quorum 2. CHANGES times, 11 s apart, the router's outside address moves between 11.22.33.44 and
.45; with announcements on, miniupnpd announces it (it sees the change itself; SIGUSR1 tells it
too); with them off (dropped on the router's way out), only the router poll (RouterPollSeconds)
can see it. The time from the move to the alert email is taken.
Goals with announcements: p50 under 1 s, max under 3 s. Needs root.

Usage: router_change.py BUILD_DIR [CHANGES] [announce|poll] [POLL_SECONDS]
"""
import glob
import random
import os
import shutil
import signal
import statistics
import struct
import subprocess
import sys
import tempfile
import time

build = os.path.abspath(sys.argv[1])
changes = int(sys.argv[2]) if len(sys.argv) > 2 else 20
announce = (sys.argv[3] if len(sys.argv) > 3 else "announce") == "announce"
poll_seconds = int(sys.argv[4]) if len(sys.argv) > 4 else 60
src = os.path.abspath(os.path.join(os.path.dirname(__file__), "..", ".."))
work = tempfile.mkdtemp()
prefix = "cvbench%d-" % os.getpid()
made, procs = [], []
SPACING = 11  # the network's checks come at most once per 10 s
TIMEOUT = max(60, 3 * poll_seconds)


def run(*args):
    subprocess.run(list(args), check=True)


def ns(where):
    return prefix + where


def ip(where, *args):
    run("ip", "-n", ns(where), *args)


def start(where, args, log):
    out = open(os.path.join(work, log), "wb")
    procs.append(subprocess.Popen(["ip", "netns", "exec", ns(where)] + args, stdout=out, stderr=subprocess.STDOUT))
    return procs[-1]


def cleanup():
    for p in procs:
        p.kill()
        p.wait()
    for name in made:
        subprocess.run(["ip", "netns", "del", name])
    shutil.rmtree(work, ignore_errors=True)


def wait_for(condition, what):
    deadline = time.monotonic() + TIMEOUT
    while not condition():
        if time.monotonic() > deadline:
            sys.exit("%s: not within %d s; see %s" % (what, TIMEOUT, work))
        time.sleep(0.002)


def mails():
    return sorted(glob.glob(os.path.join(work, "mail", "msg-*.json")), key=os.path.getmtime)


try:
    for where in ("lan", "gw", "inet"):
        run("ip", "netns", "add", ns(where))
        made.append(ns(where))
        ip(where, "link", "set", "lo", "up")
    ip("lan", "link", "add", "lan-g", "type", "veth", "peer", "name", "gw-l")
    ip("lan", "link", "set", "gw-l", "netns", ns("gw"))
    ip("lan", "addr", "add", "10.200.0.2/24", "dev", "lan-g")
    ip("lan", "link", "set", "lan-g", "up")
    ip("lan", "route", "add", "default", "via", "10.200.0.1")
    ip("gw", "addr", "add", "10.200.0.1/24", "dev", "gw-l")
    ip("gw", "link", "set", "gw-l", "up")
    ip("gw", "link", "add", "gw-x", "type", "veth", "peer", "name", "inet-g")
    ip("gw", "link", "set", "inet-g", "netns", ns("inet"))
    ip("gw", "addr", "add", "11.22.33.44/24", "dev", "gw-x")
    ip("gw", "link", "set", "gw-x", "up")
    ip("gw", "route", "add", "default", "via", "11.22.33.1")
    ip("inet", "addr", "add", "11.22.33.1/24", "dev", "inet-g")
    ip("inet", "link", "set", "inet-g", "up")
    run("ip", "netns", "exec", ns("gw"), "sysctl", "-qw", "net.ipv4.ip_forward=1")
    with open(os.path.join(work, "nat.nft"), "w") as f:
        f.write('table ip nat {\n  chain post { type nat hook postrouting priority srcnat; policy accept; '
                'oifname "gw-x" masquerade; }\n}\n')
    run("ip", "netns", "exec", ns("gw"), "nft", "-f", os.path.join(work, "nat.nft"))
    if not announce:
        # miniupnpd also announces by itself when it sees its outside address change: the
        # router's announcements are dropped on their way out, so only the poll remains.
        with open(os.path.join(work, "quiet.nft"), "w") as f:
            f.write("table ip quiet {\n  chain out { type filter hook output priority 0; policy accept; "
                    "udp dport 5350 drop; }\n}\n")
        run("ip", "netns", "exec", ns("gw"), "nft", "-f", os.path.join(work, "quiet.nft"))

    knot = os.path.join(work, "knot")
    os.makedirs(os.path.join(knot, "db"))
    with open(os.path.join(knot, "myip.test.zone"), "w") as f:
        f.write("$TTL 0\n@ SOA ns hostmaster 1 3600 900 86400 0\n@ NS ns\nns A 11.22.33.1\n")
    with open(os.path.join(work, "knot.conf"), "w") as f:
        f.write('server:\n    rundir: "%s"\n    listen: [ 11.22.33.1@53 ]\ndatabase:\n    storage: "%s/db"\n'
                'template:\n  - id: default\n    storage: "%s"\n    file: "%%s.zone"\n'
                'zone:\n  - domain: myip.test\n    module: mod-whoami\n' % (knot, knot, knot))
    start("inet", ["knotd", "-c", os.path.join(work, "knot.conf")], "knot.log")
    with open(os.path.join(work, "mu.conf"), "w") as f:
        f.write("ext_ifname=gw-x\nlistening_ip=gw-l\nhttp_port=5000\nenable_upnp=yes\nenable_natpmp=yes\n"
                "secure_mode=yes\nsystem_uptime=yes\nuuid=3d3cec3a-8cf0-11e0-98ee-001a6bd2d07b\n"
                "allow 1024-65535 10.200.0.0/24 1024-65535\ndeny 0-65535 0.0.0.0/0 0-65535\n")
    router = start("gw", ["miniupnpd", "-d", "-f", os.path.join(work, "mu.conf"), "-P",
                          os.path.join(work, "mu.pid")], "miniupnpd.log")

    os.makedirs(os.path.join(work, "mail"))
    os.makedirs(os.path.join(work, "program"))
    smtp = start("lan", ["/usr/bin/python3", os.path.join(src, "tests/support/smtp_server.py"), "--outdir",
                         os.path.join(work, "mail")], "smtp.out")
    wait_for(lambda: "PORT" in open(os.path.join(work, "smtp.out")).read(), "the SMTP server")
    smtp_port = open(os.path.join(work, "smtp.out")).read().split("PORT")[1].split()[0]

    shutil.copy(os.path.join(build, "bin", "CorvaneService"), os.path.join(work, "program"))
    env = dict(os.environ, CORVANE_REGISTRY=os.path.join(work, "registry.db"),
               CORVANE_EVENT_LOG=os.path.join(work, "events"), CORVANE_CONTROL_PORT="9522")
    env.pop("CORVANE_CHECK_INTERVAL_MS", None)
    env.pop("NOTIFY_SOCKET", None)

    def reg(name, kind, value):
        subprocess.run([os.path.join(build, "bin", "corvane-reg"), "set", "SOFTWARE\\Corvane", name, kind, value],
                       check=True, env=env, stdout=subprocess.DEVNULL)

    reg("PublicIPSources", "REG_SZ", "dns://11.22.33.1/myip.test?type=A router://")
    reg("RouterPollSeconds", "REG_DWORD", str(poll_seconds if not announce else 0))
    for name, value in (("EmailEnabled", "-1"), ("EmailAddress", "owner@example.test"), ("SMTPServer", "127.0.0.1"),
                        ("SMTPPort", smtp_port), ("SMTPUseSSL", "0"), ("SMTPAuthenticate", "0")):
        reg(name, "REG_SZ", value)
    procs.append(subprocess.Popen(["ip", "netns", "exec", ns("lan"), os.path.join(work, "program", "CorvaneService"),
                                   "/console"], env=env, stdout=subprocess.DEVNULL,
                                  stderr=open(os.path.join(work, "stderr"), "wb")))
    wait_for(lambda: len(mails()) >= 1, "the first check's alert")

    delays = []
    current = "11.22.33.44"
    for i in range(changes):
        # Polled, a change's delay depends on where in the poll's round it falls: spread them.
        time.sleep(SPACING + (0 if announce else random.uniform(0, poll_seconds)))
        new = "11.22.33.45" if current == "11.22.33.44" else "11.22.33.44"
        count = len(mails())
        start_time = time.time()
        ip("gw", "addr", "del", current + "/24", "dev", "gw-x")
        ip("gw", "addr", "add", new + "/24", "dev", "gw-x")
        ip("gw", "route", "replace", "default", "via", "11.22.33.1")
        if announce:
            router.send_signal(signal.SIGUSR1)  # miniupnpd's cue to announce its new address
        wait_for(lambda: len(mails()) > count, "the alert of change %d" % (i + 1))
        delays.append(os.stat(mails()[-1]).st_mtime - start_time)
        current = new

    how = "announced" if announce else "polled every %d s" % poll_seconds
    print("router-side changes (%s): %d" % (how, changes))
    print("change -> alert email: p50 %.0f ms, max %.0f ms" % (statistics.median(delays) * 1000, max(delays) * 1000))
finally:
    cleanup()
