"""Fake Cloudflare API v4, dyndns2 and DuckDNS update services for tests, on 127.0.0.1.

Usage: dns_update_service.py FOLDER

The port goes to FOLDER/port once the server listens. The services' data is FOLDER/state.json,
taken afresh whenever the test rewrites it with other contents, and written back to FOLDER/current.json after every
request:
  {"dyndns2": {"users": {"user": "password"}, "hosts": {"home.example.org": {"owner": "user", "ip": ""}}},
   "duckdns": {"token": "...", "domains": {"myhome": {"ip": "", "ipv6": ""}}},
   "cloudflare": {"token": "...", "zones": [{"id": "...", "name": "example.org"}],
                  "records": [{"id": "...", "zone_id": "...", "type": "A", "name": "...", "content": "...",
                               "ttl": 1, "proxied": false}]},
   "forced": [{"status": 429, "headers": {"Retry-After": "900"}, "body": "..."}]}
"forced" answers are given, in order, to the next requests instead of the service's own.
Every request is appended to FOLDER/requests as one JSON line, as lookup_page.py logs them.
"""
import base64
import json
import os
import sys
import threading
import uuid
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer
from urllib.parse import parse_qs, urlsplit

folder = sys.argv[1]
lock = threading.Lock()
loaded = {"text": None, "state": {}}


def state():
    with open(os.path.join(folder, "state.json")) as f:
        text = f.read()
    if text != loaded["text"]:
        loaded["text"] = text
        loaded["state"] = json.loads(text)
    return loaded["state"]


def save():
    tmp = os.path.join(folder, "current.json.tmp")
    with open(tmp, "w") as f:
        json.dump(loaded["state"], f)
    os.replace(tmp, os.path.join(folder, "current.json"))


def envelope(result=None, success=True, errors=None):
    return {"success": success, "errors": errors or [], "messages": [], "result": result}


def cf_error(status, code, message):
    return status, {}, json.dumps(envelope(None, False, [{"code": code, "message": message}]))


def dyndns2(s, handler, query):
    data = s.get("dyndns2", {})
    auth = handler.headers.get("Authorization", "")
    user = None
    if auth.startswith("Basic "):
        try:
            name, _, password = base64.b64decode(auth[6:]).decode().partition(":")
            if data.get("users", {}).get(name) == password:
                user = name
        except ValueError:
            pass
    if user is None:
        return 401, {"WWW-Authenticate": 'Basic realm="update"'}, "badauth"
    if not handler.headers.get("User-Agent"):
        return 200, {}, "badagent"
    answers = []
    for host in query.get("hostname", [""])[0].split(","):
        entry = data.get("hosts", {}).get(host)
        if not host:
            answers.append("notfqdn")
        elif entry is None or entry.get("owner") != user:
            answers.append("nohost")
        else:
            ip = query.get("myip", [handler.client_address[0]])[0]
            answers.append(("nochg " if entry.get("ip") == ip else "good ") + ip)
            entry["ip"] = ip
    return 200, {}, "\n".join(answers)


def duckdns(s, query):
    data = s.get("duckdns", {})
    if query.get("token", [""])[0] != data.get("token"):
        return 200, {}, "KO"
    for name in query.get("domains", [""])[0].split(","):
        entry = data.get("domains", {}).get(name)
        if entry is None:
            return 200, {}, "KO"
        entry["ip"] = query.get("ip", [""])[0]
        entry["ipv6"] = query.get("ipv6", [""])[0]
    return 200, {}, "OK"


def cloudflare(s, handler, method, path, query, body):
    data = s.get("cloudflare", {})
    if handler.headers.get("Authorization") != "Bearer " + data.get("token", ""):
        return cf_error(403, 9109, "Invalid access token")
    parts = path.strip("/").split("/")  # client, v4, zones, ...
    parts = parts[2:]
    if parts == ["zones"] and method == "GET":
        name = query.get("name", [None])[0]
        zones = [z for z in data.get("zones", []) if name is None or z["name"] == name]
        return 200, {}, json.dumps(envelope([dict(z, status="active") for z in zones]))
    if len(parts) >= 3 and parts[0] == "zones" and parts[2] == "dns_records":
        zone_id = parts[1]
        if not any(z["id"] == zone_id for z in data.get("zones", [])):
            return cf_error(404, 7003, "Could not route to /zones/" + zone_id)
        records = data.setdefault("records", [])
        if len(parts) == 3 and method == "GET":
            found = [r for r in records if r["zone_id"] == zone_id
                     and r["type"] == query.get("type", [""])[0] and r["name"] == query.get("name", [""])[0]]
            return 200, {}, json.dumps(envelope(found))
        if len(parts) == 3 and method == "POST":
            record = json.loads(body)
            record.update(id=uuid.uuid4().hex, zone_id=zone_id)
            records.append(record)
            return 200, {}, json.dumps(envelope(record))
        if len(parts) == 4 and method == "PATCH":
            for record in records:
                if record["id"] == parts[3] and record["zone_id"] == zone_id:
                    record.update(json.loads(body))
                    return 200, {}, json.dumps(envelope(record))
            return cf_error(404, 81044, "Record does not exist.")
    return cf_error(404, 7000, "No route for that URI")


class Service(BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, *args):
        pass

    def answer(self):
        length = int(self.headers.get("Content-Length") or 0)
        body = self.rfile.read(length) if length > 0 else b""
        url = urlsplit(self.path)
        query = parse_qs(url.query, keep_blank_values=True)
        with lock:
            with open(os.path.join(folder, "requests"), "a") as log:
                log.write(json.dumps({"method": self.command, "path": self.path, "version": self.request_version,
                                      "headers": {k: v for k, v in self.headers.items()}, "body": body.hex()}) + "\n")
            s = state()
            if s.get("forced"):
                forced = s["forced"].pop(0)
                status, headers, text = forced.get("status", 200), forced.get("headers", {}), forced.get("body", "")
            elif url.path == "/nic/update":
                status, headers, text = dyndns2(s, self, query)
            elif url.path == "/update":
                status, headers, text = duckdns(s, query)
            elif url.path.startswith("/client/v4/"):
                status, headers, text = cloudflare(s, self, self.command, url.path, query, body.decode())
            else:
                status, headers, text = 404, {}, "Not Found"
            save()
        payload = text.encode()
        self.send_response(status)
        for name, value in headers.items():
            self.send_header(name, value)
        self.send_header("Content-Type", "application/json" if text.startswith("{") else "text/plain")
        self.send_header("Content-Length", str(len(payload)))
        self.end_headers()
        self.wfile.write(payload)

    do_GET = do_POST = do_PATCH = do_PUT = do_DELETE = answer


server = ThreadingHTTPServer(("127.0.0.1", 0), Service)
with open(os.path.join(folder, "port.tmp"), "w") as f:
    f.write(str(server.server_address[1]))
os.replace(os.path.join(folder, "port.tmp"), os.path.join(folder, "port"))
server.serve_forever()
