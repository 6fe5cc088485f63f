#!/usr/bin/env python3
"""Latency of the terminal on a quiet raw TCP line, beside a plain pass-through.

Both programs run in the same tmux server, each wired to a TCP listener of
this script: korvex with `--line 3F8=tcp:127.0.0.1:PORT` in terminal mode, and
`socat STDIO,raw,echo=0 TCP:127.0.0.1:PORT`. A tmux control-mode client
reports the pane's output the moment tmux reads it, so

  line to screen: a byte sent on the line until the pane has written it;
  key to line:    a key given to tmux until its byte arrives on the line.

Each is measured many times with a quiet pause before every byte.

  bench/latency.py [build-dir] [samples]      (defaults: build, 60)
"""

import os
import queue
import random
import shlex
import shutil
import socket
import statistics
import subprocess
import sys
import tempfile
import threading
import time

HERE = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, os.path.join(HERE, "tests", "tools"))
import config_record  # noqa: E402  (the tests' one writer of KORVEX.DEF)

BUILD = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else os.path.join(HERE, "build"))
SAMPLES = int(sys.argv[2]) if len(sys.argv) > 2 else 60
KORVEX = os.path.join(BUILD, "korvex")
SOCKET = "korvex-latency-%d" % os.getpid()
ENV = dict(os.environ, TERM="xterm-256color", LC_ALL="C.UTF-8", SHELL="/bin/sh")


def tmux(*args, check=True):
    return subprocess.run(["tmux", "-L", SOCKET, "-f", "/dev/null", *args], env=ENV,
                          capture_output=True, text=True, timeout=10, check=check).stdout


def wait_for_screen(session, text, limit=15.0):
    end = time.monotonic() + limit
    while time.monotonic() < end:
        if text in tmux("capture-pane", "-p", "-t", session):
            return
        time.sleep(0.05)
    sys.exit("%s never showed %r:\n%s" % (session, text, tmux("capture-pane", "-p", "-t", session)))


class Control:
    """A tmux control-mode client: timestamps every %output notification."""

    def __init__(self, session):
        self.proc = subprocess.Popen(
            ["tmux", "-L", SOCKET, "-f", "/dev/null", "-C", "attach", "-t", session], env=ENV,
            stdin=subprocess.PIPE, stdout=subprocess.PIPE, bufsize=0)
        self.outputs = queue.Queue()
        threading.Thread(target=self._read, daemon=True).start()

    def _read(self):
        for line in self.proc.stdout:
            if line.startswith(b"%output "):
                self.outputs.put((time.monotonic(), line.split(b" ", 2)[2]))

    def command(self, text):
        self.proc.stdin.write(text.encode() + b"\n")

    def drain(self):
        while not self.outputs.empty():
            self.outputs.get_nowait()

    def wait_output(self, byte, limit=5.0):
        end = time.monotonic() + limit
        while True:
            left = end - time.monotonic()
            if left <= 0:
                return None
            try:
                at, data = self.outputs.get(timeout=left)
            except queue.Empty:
                return None
            if byte in data:
                return at

    def close(self):
        self.proc.terminate()
        self.proc.wait()


def measure(name, session, conn, control):
    down, up = [], []
    letters = b"abcdefghijklmnopqrstuvwxyz"
    for i in range(SAMPLES):
        ch = letters[i % 26:i % 26 + 1]
        time.sleep(random.uniform(0.08, 0.16))  # a quiet line
        control.drain()
        sent = time.monotonic()
        conn.sendall(ch)
        shown = control.wait_output(ch)
        if shown is not None:
            down.append((shown - sent) * 1000)
        time.sleep(random.uniform(0.08, 0.16))
        key = letters[(i + 13) % 26:(i + 13) % 26 + 1]
        sent = time.monotonic()
        control.command("send-keys -t %s -l %s" % (session, key.decode()))
        conn.settimeout(5)
        got = b""
        while key not in got:
            got += conn.recv(64)
        up.append((time.monotonic() - sent) * 1000)
    for label, values in (("line to screen", down), ("key to line", up)):
        print("%-8s %-15s median %6.2f ms  p90 %6.2f ms  (%d samples)" % (
            name, label, statistics.median(values),
            statistics.quantiles(values, n=10)[8], len(values)))
    return statistics.median(down), statistics.median(up)


def measure_session(session, conn):
    time.sleep(0.5)  # past the last drawing
    control = Control(session)
    try:
        return measure(session, session, conn, control)
    finally:
        control.close()
        conn.close()


def listener():
    server = socket.socket()
    server.bind(("127.0.0.1", 0))
    server.listen(1)
    server.settimeout(20)
    return server, server.getsockname()[1]


def start_directory(root, drives):
    directory = os.path.join(root, "start")
    os.mkdir(directory)
    config_record.write(directory, drives=drives[1::2])
    with open(os.path.join(directory, "SEEDS.SEC"), "wb") as f:
        f.write(os.urandom(134))
    return directory


def run_korvex(root):
    server, port = listener()
    drives = config_record.drive_options(root)
    directory = start_directory(root, drives)
    command = "cd %s && exec %s %s --line 3F8=tcp:127.0.0.1:%d" % (
        shlex.quote(directory), shlex.quote(KORVEX), " ".join(map(shlex.quote, drives)), port)
    tmux("new-session", "-d", "-s", "korvex", "-x", "80", "-y", "25", command)
    wait_for_screen("korvex", "CURRENT SETTINGS")
    tmux("send-keys", "-t", "korvex", "Enter")
    wait_for_screen("korvex", "Bytes of DOS memory free.")
    time.sleep(1)
    tmux("send-keys", "-t", "korvex", "M-=")
    wait_for_screen("korvex", "Initialize Mode (Y/N)")
    conn, _ = server.accept()
    tmux("send-keys", "-t", "korvex", "N")
    return measure_session("korvex", conn)


def run_socat():
    server, port = listener()
    tmux("new-session", "-d", "-s", "socat", "-x", "80", "-y", "25",
         "exec socat STDIO,raw,echo=0 TCP:127.0.0.1:%d" % port)
    conn, _ = server.accept()
    return measure_session("socat", conn)


def main():
    for program in ("tmux", "socat"):
        if shutil.which(program) is None:
            sys.exit("%s is needed (scripts/setup.sh installs it)" % program)
    if not os.access(KORVEX, os.X_OK):
        sys.exit("no %s: build first" % KORVEX)
    root = tempfile.mkdtemp()
    try:
        base_down, base_up = run_socat()
        down, up = run_korvex(root)
        print("korvex minus socat: line to screen %+.2f ms, key to line %+.2f ms" % (
            down - base_down, up - base_up))
    finally:
        tmux("kill-server", check=False)
        shutil.rmtree(root, ignore_errors=True)


if __name__ == "__main__":
    main()
