"""A public-address lookup page for tests, on 127.0.0.1 (or ::1) and a port it picks itself.

Usage: lookup_page.py FOLDER [HOST [CERT KEY]]

HOST is 127.0.0.1 unless given (::1 for a page reached over IPv6, 0.0.0.0 for every address). With CERT and KEY (PEM
files) the page speaks HTTPS. The port goes to
FOLDER/port once the page listens. Request n (counting from 0 since the script last changed)
is answered by entry min(n, last) of the list in FOLDER/script, read afresh for every request (the file is {"generation": N, "replies": [...]}; a new
generation starts the count again):
  {"status": 200, "body": "203.0.113.5"}             a reply (body as text, sent as UTF-8)
  {"status": 302, "location": "http://...", "body": ""}
  {"hang": true}                                       never answers (until the client leaves)
  {"close": true}                                      closes the connection without a reply
  {"status": 200, "body": "...", "announce": N}        says Content-Length N, sends the body and
                                                       then holds the connection (a reply that never ends)
  {"client_address": true}                             answers the caller's address as seen here
  "delay": seconds, in any entry                       waits that long first
  "headers": {"Retry-After": "90"}, in any reply        sent as they are
Any method is answered alike. Each request is appended to FOLDER/requests as one JSON line
(method, path, version, headers, body as hex),
and FOLDER/max_concurrent holds the most requests that were ever in flight at once.
"""
import json
import os
import socket
import sys
import threading
import time
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer

folder = sys.argv[1]
lock = threading.Lock()
state = {"count": 0, "in_flight": 0, "max": 0, "script": None, "base": 0}


def write_atomically(name, text):
    tmp = os.path.join(folder, name + ".tmp")
    with open(tmp, "w") as f:
        f.write(text)
    os.replace(tmp, os.path.join(folder, name))


class Page(BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, *args):
        pass

    def hold_until_client_leaves(self):
        # The connection stays open, for ten minutes at most, until the client closes it.
        deadline = time.monotonic() + 600
        self.connection.settimeout(0.2)
        while time.monotonic() < deadline:
            try:
                if self.connection.recv(1) == b"":
                    break
            except TimeoutError:
                continue
            except OSError:
                break
        self.close_connection = True

    def do_GET(self):
        length = int(self.headers.get("Content-Length") or 0)
        request_body = self.rfile.read(length) if length > 0 else b""
        try:
            with open(os.path.join(folder, "script")) as f:
                text = f.read()
        except OSError:
            text = ""
        with lock:
            if text != state["script"]:
                state["script"] = text
                state["base"] = state["count"]
            index = state["count"] - state["base"]
            state["count"] += 1
            state["in_flight"] += 1
            state["max"] = max(state["max"], state["in_flight"])
            write_atomically("max_concurrent", str(state["max"]))
            with open(os.path.join(folder, "requests"), "a") as log:
                log.write(json.dumps({
                    "method": self.command,
                    "path": self.path,
                    "version": self.request_version,
                    "headers": {k: v for k, v in self.headers.items()},
                    "body": request_body.hex(),
                }) + "\n")
        try:
            try:
                script = json.loads(text)["replies"]
            except (ValueError, KeyError, TypeError):
                script = [{"status": 500, "body": "no script"}]
            entry = script[min(index, len(script) - 1)] if script else {"status": 500}
            if entry.get("delay"):
                time.sleep(float(entry["delay"]))
            if entry.get("hang"):
                self.hold_until_client_leaves()
                return
            if entry.get("close"):
                self.close_connection = True
                return
            body = entry.get("body", "").encode("utf-8")
            if entry.get("client_address"):
                body = self.client_address[0].encode("ascii")
            if entry.get("announce"):
                self.send_response(entry.get("status", 200))
                self.send_header("Content-Length", str(entry["announce"]))
                self.end_headers()
                self.wfile.write(body)
                self.wfile.flush()
                self.hold_until_client_leaves()
                return
            self.send_response(entry.get("status", 200))
            if "location" in entry:
                self.send_header("Location", entry["location"])
            for name, value in entry.get("headers", {}).items():
                self.send_header(name, value)
            self.send_header("Content-Type", "text/plain")
            self.send_header("Content-Length", str(len(body)))
            self.send_header("Set-Cookie", "visit=%d; Path=/" % index)
            self.end_headers()
            self.wfile.write(body)
        finally:
            with lock:
                state["in_flight"] -= 1

    do_POST = do_GET
    do_PUT = do_GET
    do_PATCH = do_GET
    do_DELETE = do_GET


class Server(ThreadingHTTPServer):
    address_family = socket.AF_INET6 if ":" in (sys.argv[2:] or ["."])[0] else socket.AF_INET


server = Server((sys.argv[2] if len(sys.argv) > 2 else "127.0.0.1", 0), Page)
server.daemon_threads = True
if len(sys.argv) > 4:
    import ssl
    context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    context.load_cert_chain(sys.argv[3], sys.argv[4])
    server.socket = context.wrap_socket(server.socket, server_side=True)
write_atomically("port", str(server.server_address[1]))
server.serve_forever()
