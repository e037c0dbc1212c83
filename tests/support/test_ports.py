"""Loopback ports for tests, each handed out once per build: the same counter and lock under the
build folder as test_ports.cpp, so the C++ tests, the Python peers and the shell tests never get
the same port while a run goes on. As a program it prints one port:

    test_ports.py STATE_FOLDER [COUNT]     (or with CORVANE_TEST_PORT_STATE set)
"""
import errno
import fcntl
import os
import random
import socket
import sys

LOWEST = 15000   # below: well-known services of the machine (the real control port among them)


def _range():
    low, high = 32768, 60999
    try:
        with open("/proc/sys/net/ipv4/ip_local_port_range") as f:
            low, high = (int(v) for v in f.read().split())
    except (OSError, ValueError):
        pass
    below = max(low - LOWEST, 0)
    above = max(65535 - high, 0)
    if below == 0 and above == 0:
        raise RuntimeError("no loopback ports outside the ephemeral range")
    return (LOWEST, below) if below >= above else (high + 1, above)


def _unused(port):
    with socket.socket(socket.AF_INET, socket.SOCK_STREAM) as s:
        try:
            s.bind(("127.0.0.1", port))
        except OSError as e:
            if e.errno in (errno.EADDRINUSE, errno.EACCES):
                return False
            raise
    return True


def state_folder(folder=None):
    folder = folder or os.environ.get("CORVANE_TEST_PORT_STATE")
    if not folder:
        raise RuntimeError("no state folder: pass the build's test-ports folder or set CORVANE_TEST_PORT_STATE")
    return folder


def allocate(folder=None):
    folder = state_folder(folder)
    os.makedirs(folder, exist_ok=True)
    first, count = _range()
    with open(os.path.join(folder, "lock"), "a") as lock:
        fcntl.flock(lock, fcntl.LOCK_EX)   # released when the file closes
        try:
            with open(os.path.join(folder, "next")) as f:
                following = int(f.read().split()[0])
        except (OSError, ValueError, IndexError):
            following = random.randrange(count)
        for _ in range(count):
            port = first + following % count
            following += 1
            if not _unused(port):
                continue
            written = os.path.join(folder, "next.new")
            with open(written, "w") as f:
                f.write("%d\n" % following)
            os.replace(written, os.path.join(folder, "next"))
            return port
    raise RuntimeError("no unused loopback port left for tests")


if __name__ == "__main__":
    where = sys.argv[1] if len(sys.argv) > 1 else None
    for _ in range(int(sys.argv[2]) if len(sys.argv) > 2 else 1):
        print(allocate(where))
