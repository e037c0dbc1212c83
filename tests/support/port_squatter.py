"""Listens on 127.0.0.1:PORT as whoever runs it, the way another local user could take the
control port while the service is down, and counts the bytes clients send it.

Usage: port_squatter.py PORT MODE, MODE one of
  accept   accepts every connection and reads from it
  queue    never accepts: connections wait in the listener's queue
  close    accepts every connection and closes it at once
  defer    holds every handshake open until data comes (TCP_DEFER_ACCEPT)
Prints "ready" once listening; on SIGTERM takes what is still queued, reads what is there,
prints "bytes N" (all it received) and ends.
"""
import select
import signal
import socket
import sys

port, mode = int(sys.argv[1]), sys.argv[2]
listener = socket.socket()
listener.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
if mode == "defer":
    listener.setsockopt(socket.IPPROTO_TCP, socket.TCP_DEFER_ACCEPT, 30)
listener.bind(("127.0.0.1", port))
listener.listen(16)
print("ready", flush=True)

received = 0
held = []
stopping = False


def stop(*_):
    global stopping
    stopping = True


signal.signal(signal.SIGTERM, stop)


def drain(connection):
    global received
    connection.setblocking(False)
    try:
        while True:
            chunk = connection.recv(65536)
            if not chunk:
                return
            received += len(chunk)
    except (BlockingIOError, ConnectionError):
        return


while not stopping:
    watched = [] if mode == "queue" else [listener]
    try:
        readable, _, _ = select.select(watched + held, [], [], 0.1)
    except InterruptedError:
        continue
    for ready in readable:
        if ready is listener:
            connection, _ = listener.accept()
            if mode == "close":
                connection.close()
            else:
                held.append(connection)
        else:
            drain(ready)

listener.setblocking(False)
while True:
    try:
        connection, _ = listener.accept()
    except (BlockingIOError, ConnectionError):
        break
    held.append(connection)
for connection in held:
    drain(connection)
print("bytes", received, flush=True)
