#!/usr/bin/python3
"""Reads what the Corvane window shows from its test-only state socket (the program started with
CORVANE_WINDOW_STATE_SOCKET=SOCKET), for the whole-program tests that run it under a display.

Usage: window_state.py SOCKET page PAGE_LIST           prints the caption of the page on screen
       window_state.py SOCKET caption PAGE_LIST TEXT   prints "x y", the caption's centre on the screen
       window_state.py SOCKET label NAME               prints the label's text as drawn
       window_state.py SOCKET headers LIST             prints the list's column headers, one a line
       window_state.py SOCKET rows LIST                prints the list's rows, cells split by tabs

Exits 1, saying why on stderr, when the window does not show the thing asked for (not running,
another page on screen, no such caption), so that callers can wait for the condition.
"""
import json
import socket
import sys


def state(path):
    with socket.socket(socket.AF_UNIX, socket.SOCK_STREAM) as s:
        s.settimeout(30)
        s.connect(path)
        reply = b""
        while chunk := s.recv(65536):
            reply += chunk
    return json.loads(reply)


def main(path, what, *args):
    try:
        shown = state(path)
    except (OSError, ValueError) as e:
        sys.exit("no window state from %s: %s" % (path, e))
    if what == "page":
        page_list = shown["pageLists"].get(args[0])
        if page_list is None:
            sys.exit("no page list %s on screen" % args[0])
        print(page_list["current"])
    elif what == "caption":
        page_list = shown["pageLists"].get(args[0], {"captions": []})
        found = [c for c in page_list["captions"] if c["text"] == args[1] and c["visible"]]
        if not found:
            sys.exit("no caption %r on screen" % args[1])
        print(found[0]["x"], found[0]["y"])
    elif what == "label":
        if args[0] not in shown["labels"]:
            sys.exit("no label %s on screen" % args[0])
        print(shown["labels"][args[0]])
    elif what in ("headers", "rows"):
        listed = shown["lists"].get(args[0])
        if listed is None:
            sys.exit("no list %s on screen" % args[0])
        lines = listed["headers"] if what == "headers" else ["\t".join(row) for row in listed["rows"]]
        for line in lines:
            print(line)
    else:
        sys.exit("unknown request %s" % what)


if __name__ == "__main__":
    if len(sys.argv) < 4:
        sys.exit(__doc__)
    main(*sys.argv[1:])
