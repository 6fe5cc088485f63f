#!/usr/bin/env python3
"""The far side of a secure call on a raw TCP line, for the key-file tests.

  secure_far_side.py MODE PORT-FILE

Listens on a port the kernel chooses, writes it to PORT-FILE, takes one
connection from the terminal and then, by MODE:

  caller-mute    says nothing at all (the terminal waits for a rate offer)
  caller-silent  answers the terminal's voice request with a rate offer of
                 8000 and says nothing after its secure request (no "GO")
  caller-go      the same, then "GO" once the secure request has come
  called         sends a secure request: ESC [ 4 V and a 64-byte block

A voice request from the terminal is noted by the file PORT-FILE.request.
It keeps reading what the terminal sends until the terminal goes.
"""
import os
import re
import socket
import sys

VOICE_REQUEST = re.compile(rb"\x1b\[0V \x1b\[1;\d+V")
RATE_OFFER = b"\x1b[1;80V"
SECURE_REQUEST = b"\x1b[4VP"


def main():
    mode, port_file = sys.argv[1], sys.argv[2]
    server = socket.socket()
    server.bind(("127.0.0.1", 0))
    server.listen(1)
    with open(port_file + ".new", "w") as f:
        f.write(str(server.getsockname()[1]))
    os.rename(port_file + ".new", port_file)
    conn, _ = server.accept()
    if mode == "called":
        conn.sendall(b"\x1b[4V" + bytes([64]) + bytes(range(64)))
    seen = b""
    offered = went = False
    while True:
        data = conn.recv(4096)
        if not data:
            return
        seen += data
        if not offered and VOICE_REQUEST.search(seen):
            with open(port_file + ".request", "w") as f:
                f.write("voice request\n")
            if mode in ("caller-silent", "caller-go"):
                conn.sendall(RATE_OFFER)
            offered = True
        if mode == "caller-go" and not went and SECURE_REQUEST in seen:
            conn.sendall(b"GO")
            went = True


main()
