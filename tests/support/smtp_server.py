#!/usr/bin/python3
"""A real SMTP server for tests, on 127.0.0.1 only.

Usage: smtp_server.py --outdir DIR [--mode plain|starttls|tls] [--cert F --key F]
                      [--user U --password P] [--mechanisms PLAIN,LOGIN]
                      [--stall data|quit]

Binds a free port itself and prints "PORT <n>" on stdout when it accepts connections.
Every accepted message becomes DIR/msg-<seq>.json with the envelope, the raw data
(base64), whether the session ran over TLS, who logged in and the client's port
(the same port for two messages means one reused connection). Recipients whose local
part starts with "refuse" are refused with 550, so tests can see a refused recipient.
Every AUTH attempt, whatever its outcome, adds a line to DIR/auth-attempts.log.
--stall data records the message and then never answers the end of the data (nor anything
after it); --stall quit never answers QUIT.
"""
import argparse
import asyncio
import base64
import itertools
import json
import os
import signal
import ssl
import sys

from aiosmtpd.smtp import SMTP, AuthResult, LoginPassword


STALL_SECONDS = 3600


class SavingHandler:
    def __init__(self, outdir, stall):
        self.outdir = outdir
        self.stall = stall
        self.counter = itertools.count(1)

    async def handle_RCPT(self, server, session, envelope, address, rcpt_options):
        local = address.split("@", 1)[0].lower()
        if local.startswith("refuse"):
            return "550 5.1.1 Mailbox unavailable"
        envelope.rcpt_tos.append(address)
        return "250 OK"

    async def handle_DATA(self, server, session, envelope):
        seq = next(self.counter)
        login = None
        if session.authenticated and isinstance(session.auth_data, LoginPassword):
            login = session.auth_data.login.decode("utf-8", "replace")
        record = {
            "mail_from": envelope.mail_from,
            "rcpt_tos": list(envelope.rcpt_tos),
            "data_base64": base64.b64encode(envelope.original_content).decode("ascii"),
            "tls": server.transport.get_extra_info("ssl_object") is not None,
            "login": login,
            "peer_port": session.peer[1] if session.peer else 0,
        }
        # Write then rename, so a reader never sees half a file.
        final = os.path.join(self.outdir, "msg-%06d.json" % seq)
        tmp = final + ".tmp"
        with open(tmp, "w", encoding="utf-8") as f:
            json.dump(record, f)
        os.replace(tmp, final)
        if self.stall == "data":
            await asyncio.sleep(STALL_SECONDS)
        return "250 2.0.0 Message accepted"

    async def handle_QUIT(self, server, session, envelope):
        if self.stall == "quit":
            await asyncio.sleep(STALL_SECONDS)
        return "221 Bye"


def make_authenticator(user, password, outdir):
    def authenticate(server, session, envelope, mechanism, auth_data):
        with open(os.path.join(outdir, "auth-attempts.log"), "a", encoding="utf-8") as f:
            f.write("%s tls=%s\n" % (mechanism, server.transport.get_extra_info("ssl_object") is not None))
        if not isinstance(auth_data, LoginPassword):
            return AuthResult(success=False, handled=False)
        ok = auth_data.login == user.encode() and auth_data.password == password.encode()
        # handled=False makes aiosmtpd answer a refusal with 535 itself.
        return AuthResult(success=ok, handled=False, auth_data=auth_data if ok else None)
    return authenticate


async def serve(args):
    loop = asyncio.get_running_loop()
    tls_context = None
    if args.mode in ("starttls", "tls"):
        tls_context = ssl.create_default_context(ssl.Purpose.CLIENT_AUTH)
        tls_context.load_cert_chain(args.cert, args.key)
    handler = SavingHandler(args.outdir, args.stall)
    authenticator = make_authenticator(args.user, args.password, args.outdir) if args.user else None
    offered = [m.strip().upper() for m in args.mechanisms.split(",") if m.strip()]
    excluded = [m for m in ("PLAIN", "LOGIN") if m not in offered]

    def factory():
        return SMTP(
            handler,
            hostname="corvane-test-smtp",
            tls_context=tls_context if args.mode == "starttls" else None,
            require_starttls=False,
            # Tests log in over plain connections too; the client decides whether to.
            auth_require_tls=False,
            authenticator=authenticator,
            auth_exclude_mechanism=excluded,
            loop=loop,
        )

    server = await loop.create_server(
        factory, host="127.0.0.1", port=0,
        ssl=tls_context if args.mode == "tls" else None)
    port = server.sockets[0].getsockname()[1]
    print("PORT %d" % port, flush=True)

    stop = loop.create_future()
    for sig in (signal.SIGTERM, signal.SIGINT):
        loop.add_signal_handler(sig, lambda: stop.done() or stop.set_result(None))
    await stop
    server.close()
    await server.wait_closed()


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--outdir", required=True)
    parser.add_argument("--mode", choices=["plain", "starttls", "tls"], default="plain")
    parser.add_argument("--cert")
    parser.add_argument("--key")
    parser.add_argument("--user")
    parser.add_argument("--password", default="")
    parser.add_argument("--mechanisms", default="PLAIN,LOGIN",
                        help="AUTH mechanisms to offer, comma-separated")
    parser.add_argument("--stall", choices=["data", "quit"],
                        help="never answer the end of the data, or QUIT")
    args = parser.parse_args()
    if args.mode != "plain" and not (args.cert and args.key):
        parser.error("--cert and --key are needed for TLS modes")
    os.makedirs(args.outdir, exist_ok=True)
    asyncio.run(serve(args))
    return 0


if __name__ == "__main__":
    sys.exit(main())
