#!/usr/bin/env python3
"""A far side on a raw TCP line, as a hostile caller plays it against a
terminal whose serial line listens (--line 3F8=listen:...). Every mode
connects to 127.0.0.1:PORT and appends what it receives to LOG.

  raw_far_side.py flood PORT LOG
      sends the ZMODEM start pattern 200 times in one 800-byte burst; once
      a "Q" arrives (the test typed it on the terminal), sends FLOOD-OVER
      and goes on logging until the terminal ends the connection.
  raw_far_side.py send PORT LOG BYTES
      sends BYTES (a Python bytes literal, e.g. 'b"\\x1b[4VP"') and logs
      until SIGTERM, which hangs up (closes the connection).
  raw_far_side.py zmodem-hangup PORT LOG FILE CUT
      sends a ZMODEM receive-init request once a second until the
      terminal's driver answers (a terminal that holds starts off for a
      while shows the ones before as text), then runs lrzsz's sz on FILE
      with the line as its input and output; once CUT bytes of it have
      gone out, prints "cut" and sends nothing more, keeping the line up
      (the driver waits in the middle of the file) until SIGTERM; then
      hangs up, kills sz and prints "hung up". A SIGTERM before the cut
      hangs up too.
"""
import ast
import os
import select
import signal
import socket
import subprocess
import sys
import threading

START_PATTERN = b"\x18B00"
# ZRQINIT, the header a ZMODEM sender opens with, and the start of the
# receiver's ZRINIT answer.
ZRQINIT = b"rz\r**\x18B00000000000000\r\x8a\x11"
ZRINIT = b"\x18B01"


def connect(port):
    sock = socket.create_connection(("127.0.0.1", port), timeout=20)
    sock.settimeout(None)
    return sock


def log_into(path):
    out = open(path, "ab", buffering=0)
    return out.write


def flood(port, log):
    write = log_into(log)
    sock = connect(port)
    burst = START_PATTERN * 200
    assert len(burst) == 800
    sock.sendall(burst)
    seen = b""
    told = False
    while True:
        data = sock.recv(65536)
        if not data:
            return
        write(data)
        seen = (seen + data)[-4096:]
        if not told and b"Q" in seen:
            sock.sendall(b"\r\nFLOOD-OVER\r\n")
            told = True


def send(port, log, literal):
    write = log_into(log)
    sock = connect(port)

    def hang_up(*_):
        sock.shutdown(socket.SHUT_RDWR)
        sock.close()
        os._exit(0)

    signal.signal(signal.SIGTERM, hang_up)
    sock.sendall(ast.literal_eval(literal))
    while True:
        data = sock.recv(65536)
        if not data:
            return
        write(data)


def until_driver_answers(sock, write, hang_up):
    heard = b""
    for _ in range(60):
        if hang_up.is_set():
            return False
        sock.sendall(ZRQINIT)
        ready, _, _ = select.select([sock], [], [], 1.0)
        while ready:
            data = sock.recv(65536)
            if not data:
                sys.exit("the terminal hung up before its driver answered")
            write(data)
            heard = (heard + data)[-4096:]
            ready, _, _ = select.select([sock], [], [], 0)
        if ZRINIT in heard:
            return True
    sys.exit("no driver answered in 60 s")


def zmodem_hangup(port, log, path, cut):
    write = log_into(log)
    hang_up = threading.Event()
    signal.signal(signal.SIGTERM, lambda *_: hang_up.set())
    sock = connect(port)
    if not until_driver_answers(sock, write, hang_up):
        sys.exit("told to hang up before the driver answered")
    sz = subprocess.Popen(["sz", "-q", os.path.basename(path)], cwd=os.path.dirname(path),
                          stdin=subprocess.PIPE, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)

    def to_sz():
        try:
            while True:
                data = sock.recv(65536)
                if not data:
                    break
                write(data)
                sz.stdin.write(data)
                sz.stdin.flush()
        except (OSError, ValueError):
            pass

    threading.Thread(target=to_sz, daemon=True).start()
    sent = 0
    while sent < cut and not hang_up.is_set():
        data = os.read(sz.stdout.fileno(), min(4096, cut - sent))
        if not data:
            break
        sock.sendall(data)
        sent += len(data)
    if sent == cut:
        print("cut after %d bytes" % sent, flush=True)
        while not hang_up.wait(0.1):
            pass
    sock.shutdown(socket.SHUT_RDWR)
    sock.close()
    sz.kill()
    sz.wait()
    print("hung up after %d bytes" % sent, flush=True)
    if sent < cut:
        sys.exit("the line ended after %d bytes, before the cut" % sent)


def main():
    mode, port, log = sys.argv[1], int(sys.argv[2]), sys.argv[3]
    if mode == "flood":
        flood(port, log)
    elif mode == "send":
        send(port, log, sys.argv[4])
    elif mode == "zmodem-hangup":
        zmodem_hangup(port, log, sys.argv[4], int(sys.argv[5]))
    else:
        sys.exit("unknown mode " + mode)


if __name__ == "__main__":
    main()
