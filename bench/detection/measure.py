"""Moves the default route between the two uplinks and times the alert and the history line.

Usage: measure.py HOME_PID WORK SWITCHES IDLE_SECONDS (run by run.sh)
"""
import base64
import email
import glob
import json
import os
import statistics
import subprocess
import sys
import time

home, work, switches, idle = sys.argv[1], sys.argv[2], int(sys.argv[3]), int(sys.argv[4])
mail_dir = os.path.join(work, "mail")
history = os.path.join(work, "program", "corvane.log")
requests = os.path.join(work, "page", "requests")
# The service checks on the network's news at most once per 10 s; a switch sooner would only
# wait for that.
SPACING = 11
TIMEOUT = 60


def mails():
    return sorted(glob.glob(os.path.join(mail_dir, "msg-*.json")), key=os.path.getmtime)


def lines(path):
    try:
        with open(path, "rb") as f:
            return f.read().count(b"\n")
    except OSError:
        return 0


def move_route(uplink):
    subprocess.run(["nsenter", "--net=/proc/%s/ns/net" % home, "ip", "route", "replace", "default", "via",
                    "10.%d.0.1" % uplink, "dev", "up%d" % uplink], check=True)


def wait_for(condition):
    deadline = time.monotonic() + TIMEOUT
    while not condition():
        if time.monotonic() > deadline:
            sys.exit("no alert within %d s; see %s" % (TIMEOUT, work))
        time.sleep(0.002)
    return time.time()


mail_delays, history_delays = [], []
checks_before = lines(requests)
for i in range(switches):
    time.sleep(SPACING)
    uplink = 2 if i % 2 == 0 else 1
    mail_count, history_count = len(mails()), lines(history)
    start = time.time()
    move_route(uplink)
    history_seen = wait_for(lambda: lines(history) > history_count)
    wait_for(lambda: len(mails()) > mail_count)
    newest = mails()[-1]
    mail_delays.append(os.stat(newest).st_mtime - start)
    history_delays.append(history_seen - start)
    with open(newest) as f:
        message = email.message_from_bytes(base64.b64decode(json.load(f)["data_base64"]))
    body = " ".join((part.get_payload(decode=True) or b"").decode("utf-8", "replace")
                    for part in message.walk() if not part.is_multipart())
    if "10.%d.0.2" % uplink not in body:
        sys.exit("the alert of switch %d does not carry 10.%d.0.2" % (i + 1, uplink))
checks_during = lines(requests) - checks_before

time.sleep(2)
idle_before = lines(requests)
time.sleep(idle)
idle_checks = lines(requests) - idle_before


def ms(seconds):
    return "%.0f ms" % (seconds * 1000)


print("switches: %d, checks during them: %d" % (switches, checks_during))
print("route switch -> alert email:  p50 %s, max %s" % (ms(statistics.median(mail_delays)), ms(max(mail_delays))))
print("route switch -> history line: p50 %s, max %s" % (ms(statistics.median(history_delays)),
                                                         ms(max(history_delays))))
print("checks while nothing changed for %d s: %d" % (idle, idle_checks))
