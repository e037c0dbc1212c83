#!/usr/bin/python3
"""Talks to a running CorvaneService over its control port, for the package test.

Usage: package_control.py PORT get-settings            prints the 22 lines as JSON
       package_control.py PORT status                  prints the 4 lines as JSON
       package_control.py PORT providers               prints the provider list as JSON
       package_control.py PORT save NAME=VALUE ...     GetSettings, replaces the named
                                                       values, sends SaveSettings

One command per connection: a CR LF line, then for SaveSettings a counted list (4-byte
big-endian line count, then CR LF lines); replies are counted lists, the connection is
closed by the service after each command.
"""
import json
import socket
import struct
import sys

# Lines 1..18 of a SaveSettings request are lines 4..21 of a GetSettings reply.
CONFIG_NAMES = [
    "EmailEnabled", "SMSTextEnabled", "RunProgramEnabled", "FTPEnabled", "EmailAddress",
    "SMTPServer", "SMTPPort", "SMTPUseSSL", "SMTPAuthenticate", "SMTPUsername",
    "SMTPPassword", "SMSTextPhoneNumber", "SMSTextProvider", "RunProgramPath", "FTPHost",
    "FTPUsername", "FTPPassword", "HideSysTrayIcon",
]


def connect(port):
    sock = socket.create_connection(("127.0.0.1", port), timeout=30)
    return sock


def read_exact(sock, n):
    data = b""
    while len(data) < n:
        try:
            chunk = sock.recv(n - len(data))
        except ConnectionResetError:
            # A peer closed before its request was read (a refused user) gets a reset, not an end.
            chunk = b""
        if not chunk:
            raise SystemExit("the service closed the connection before the reply was whole")
        data += chunk
    return data


def read_line(sock):
    data = b""
    while not data.endswith(b"\n"):
        data += read_exact(sock, 1)
    data = data[:-1]
    if data.endswith(b"\r"):
        data = data[:-1]
    return data.decode("utf-8", "surrogateescape")


def counted_list(lines):
    body = b"".join(line.encode("utf-8", "surrogateescape") + b"\r\n" for line in lines)
    return struct.pack(">i", len(lines)) + body


def ask(port, command):
    with connect(port) as sock:
        sock.sendall(command.encode() + b"\r\n")
        (count,) = struct.unpack(">i", read_exact(sock, 4))
        return [read_line(sock) for _ in range(max(count, 0))]


def save(port, assignments):
    current = ask(port, "GetSettings")
    if len(current) != 22:
        raise SystemExit("GetSettings gave %d lines, not 22" % len(current))
    values = dict(zip(CONFIG_NAMES, current[4:]))
    for item in assignments:
        name, sep, value = item.partition("=")
        if not sep or name not in values:
            raise SystemExit("not a setting: %r" % item)
        values[name] = value
    request = ["18"] + [values[name] for name in CONFIG_NAMES]
    with connect(port) as sock:
        sock.sendall(b"SaveSettings\r\n" + counted_list(request))
        sock.shutdown(socket.SHUT_WR)
        # The service closes once the list is applied; wait for that before returning.
        while sock.recv(4096):
            pass


def main():
    if len(sys.argv) < 3:
        raise SystemExit(__doc__)
    port, command, args = int(sys.argv[1]), sys.argv[2], sys.argv[3:]
    if command == "get-settings":
        print(json.dumps(ask(port, "GetSettings")))
    elif command == "status":
        print(json.dumps(ask(port, "UpdateStatus")))
    elif command == "providers":
        print(json.dumps(ask(port, "GetCellularProviders")))
    elif command == "save":
        save(port, args)
    else:
        raise SystemExit("unknown command %r" % command)


if __name__ == "__main__":
    main()
