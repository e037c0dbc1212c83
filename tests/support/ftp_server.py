#!/usr/bin/python3
"""A small FTP server for the tests, bound to 127.0.0.1.

Usage: ftp_server.py PORT HOME USER PASSWORD
Serves HOME to one user with full rights. Passive mode is refused, so a client that gets a
file through must have used an active data connection.
Prints "ready" on stdout once it listens. Ends on SIGTERM or SIGKILL.
"""
import logging
import sys

from pyftpdlib.authorizers import DummyAuthorizer
from pyftpdlib.handlers import FTPHandler
from pyftpdlib.servers import FTPServer


def main():
    if len(sys.argv) != 5:
        sys.stderr.write(__doc__)
        return 2
    port, home, user, password = int(sys.argv[1]), sys.argv[2], sys.argv[3], sys.argv[4]
    logging.basicConfig(level=logging.WARNING)
    authorizer = DummyAuthorizer()
    authorizer.add_user(user, password, home, perm="elradfmw")

    class Handler(FTPHandler):
        def ftp_PASV(self, line):
            self.respond("502 Passive mode refused by this server.")

        def ftp_EPSV(self, line):
            self.respond("502 Passive mode refused by this server.")

    Handler.authorizer = authorizer
    Handler.banner = "Corvane test FTP server ready."
    server = FTPServer(("127.0.0.1", port), Handler)
    print("ready", flush=True)
    server.serve_forever()
    return 0


if __name__ == "__main__":
    sys.exit(main())
