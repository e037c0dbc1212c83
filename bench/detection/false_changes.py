#!/usr/bin/env python3
"""Sources that lie, as a user would meet them: for each liar, the machine (CorvaneService with
an email alert) asks three address sources, two honest ones of different operators (Knot's
whoami and a page answering the caller's address) and the liar, quorum 2, and runs CHECKS
checks (Check Now). Liars: a captive portal's page, a DNS source that sees a private address,
and a second operator's page answering another address. Goal: no alert and no history line
after the first check's, and the liar named in the event log. Needs root.

Usage: false_changes.py BUILD_DIR [CHECKS]
"""
import glob
import json
import os
import shutil
import subprocess
import sys
import tempfile
import time

build = os.path.abspath(sys.argv[1])
checks = int(sys.argv[2]) if len(sys.argv) > 2 else 100
src = os.path.abspath(os.path.join(os.path.dirname(__file__), "..", ".."))
prefix = "cvfalse%d-" % os.getpid()


def run(*args, **kw):
    return subprocess.run(list(args), check=True, **kw)


def one_liar(name, liar_source, liar_page_body):
    work = tempfile.mkdtemp()
    made, procs = [], []

    def ns(where):
        return prefix + where

    def ip(where, *args):
        run("ip", "-n", ns(where), *args)

    def start(where, args, log):
        procs.append(subprocess.Popen(["ip", "netns", "exec", ns(where)] + args,
                                      stdout=open(os.path.join(work, log), "wb"), stderr=subprocess.STDOUT))

    def wait_for(condition, what, timeout=60):
        deadline = time.monotonic() + timeout
        while not condition():
            if time.monotonic() > deadline:
                sys.exit("%s: not within %d s; see %s" % (what, timeout, work))
            time.sleep(0.01)

    try:
        for where in ("lan", "inet"):
            run("ip", "netns", "add", ns(where))
            made.append(ns(where))
            ip(where, "link", "set", "lo", "up")
        ip("lan", "link", "add", "lan-i", "type", "veth", "peer", "name", "inet-l")
        ip("lan", "link", "set", "inet-l", "netns", ns("inet"))
        for address in ("11.22.33.44/24", "10.9.0.2/24"):
            ip("lan", "addr", "add", address, "dev", "lan-i")
        ip("lan", "link", "set", "lan-i", "up")
        for address in ("11.22.33.1/24", "11.22.33.2/24", "11.22.33.3/24", "10.9.0.1/24"):
            ip("inet", "addr", "add", address, "dev", "inet-l")
        ip("inet", "link", "set", "inet-l", "up")

        knot = os.path.join(work, "knot")
        os.makedirs(os.path.join(knot, "db"))
        with open(os.path.join(knot, "myip.test.zone"), "w") as f:
            f.write("$TTL 0\n@ SOA ns hostmaster 1 3600 900 86400 0\n@ NS ns\nns A 11.22.33.1\n")
        with open(os.path.join(work, "knot.conf"), "w") as f:
            f.write('server:\n    rundir: "%s"\n    listen: [ 11.22.33.1@53, 10.9.0.1@53 ]\ndatabase:\n'
                    '    storage: "%s/db"\ntemplate:\n  - id: default\n    storage: "%s"\n    file: "%%s.zone"\n'
                    'zone:\n  - domain: myip.test\n    module: mod-whoami\n' % (knot, knot, knot))
        start("inet", ["knotd", "-c", os.path.join(work, "knot.conf")], "knot.log")
        ports = {}
        for host, reply in (("11.22.33.2", {"client_address": True}), ("11.22.33.3", {"status": 200, "body": liar_page_body or ""})):
            folder = os.path.join(work, "page-" + host)
            os.makedirs(folder)
            with open(os.path.join(folder, "script"), "w") as f:
                json.dump({"generation": 1, "replies": [reply]}, f)
            start("inet", ["/usr/bin/python3", os.path.join(src, "tests/support/lookup_page.py"), folder, host],
                  "page-%s.log" % host)
            wait_for(lambda: os.path.exists(os.path.join(folder, "port")), "the page on " + host)
            ports[host] = open(os.path.join(folder, "port")).read().strip()

        os.makedirs(os.path.join(work, "mail"))
        os.makedirs(os.path.join(work, "program"))
        start("lan", ["/usr/bin/python3", os.path.join(src, "tests/support/smtp_server.py"), "--outdir",
                      os.path.join(work, "mail")], "smtp.out")
        wait_for(lambda: "PORT" in open(os.path.join(work, "smtp.out")).read(), "the SMTP server")
        smtp_port = open(os.path.join(work, "smtp.out")).read().split("PORT")[1].split()[0]

        shutil.copy(os.path.join(build, "bin", "CorvaneService"), os.path.join(work, "program"))
        env = dict(os.environ, CORVANE_REGISTRY=os.path.join(work, "registry.db"),
                   CORVANE_EVENT_LOG=os.path.join(work, "events"), CORVANE_CONTROL_PORT="9522")
        env.pop("CORVANE_CHECK_INTERVAL_MS", None)
        env.pop("NOTIFY_SOCKET", None)

        def reg(value_name, kind, value):
            run(os.path.join(build, "bin", "corvane-reg"), "set", "SOFTWARE\\Corvane", value_name, kind, value, env=env,
                stdout=subprocess.DEVNULL)

        liar = liar_source or "http://11.22.33.3:%s/ip" % ports["11.22.33.3"]
        reg("PublicIPSources", "REG_SZ", "dns://11.22.33.1/myip.test?type=A http://11.22.33.2:%s/ip %s"
            % (ports["11.22.33.2"], liar))
        for value_name, value in (("EmailEnabled", "-1"), ("EmailAddress", "owner@example.test"),
                                  ("SMTPServer", "127.0.0.1"), ("SMTPPort", smtp_port), ("SMTPUseSSL", "0"),
                                  ("SMTPAuthenticate", "0")):
            reg(value_name, "REG_SZ", value)
        procs.append(subprocess.Popen(["ip", "netns", "exec", ns("lan"),
                                       os.path.join(work, "program", "CorvaneService"), "/console"], env=env,
                                      stdout=subprocess.DEVNULL, stderr=open(os.path.join(work, "stderr"), "wb")))
        mails = lambda: glob.glob(os.path.join(work, "mail", "msg-*.json"))
        wait_for(lambda: len(mails()) >= 1, "the first check's alert")
        history = os.path.join(work, "program", "corvane.log")
        first_mails, first_lines = len(mails()), open(history).read().count("\n")
        for _ in range(checks):
            run("ip", "netns", "exec", ns("lan"), os.path.join(build, "bin", "corvanectl"), "check", env=env,
                stdout=subprocess.DEVNULL)
        alerts = len(mails()) - first_mails
        lines = open(history).read().count("\n") - first_lines
        events = open(os.path.join(work, "events")).read()
        named = [line.split("\t")[-1] for line in events.splitlines() if "address source" in line]
        print("%s: %d checks, %d alerts, %d history lines after the first check; warnings:" % (name, checks, alerts, lines))
        for line in named:
            print("    " + line)
    finally:
        for p in procs:
            p.kill()
            p.wait()
        for n in made:
            subprocess.run(["ip", "netns", "del", n])
        shutil.rmtree(work, ignore_errors=True)


one_liar("a captive portal's page", None, "<html><head><title>Hotel Wi-Fi</title></head><body>Log in</body></html>")
one_liar("a private address", "dns://10.9.0.1/myip.test?type=A", None)
one_liar("a second operator answering another address", None, "198.51.100.99")
