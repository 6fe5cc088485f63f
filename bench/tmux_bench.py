"""What the tmux bench scripts share: a tmux server of their own, korvex
started in terminal mode on a TCP line to a listener of the script, other
programs in panes beside it, a control-mode client that timestamps what each
pane writes, and the CPU time of a process.

Imported by bench/latency.py and bench/stream_screen.py.
"""

import os
import queue
import shlex
import socket
import subprocess
import sys
import threading
import time

HERE = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, os.path.join(HERE, "tests", "tools"))
import config_record  # noqa: E402  (the tests' one writer of KORVEX.DEF)

ENV = dict(os.environ, TERM="xterm-256color", LC_ALL="C.UTF-8", SHELL="/bin/sh")


class Tmux:
    """A tmux server of this script's own, killed by close()."""

    def __init__(self, name):
        self.socket = "korvex-%s-%d" % (name, os.getpid())

    def __call__(self, *args, check=True):
        return subprocess.run(["tmux", "-L", self.socket, "-f", "/dev/null", *args], env=ENV,
                              capture_output=True, text=True, timeout=10, check=check).stdout

    def screen(self, session):
        return self("capture-pane", "-p", "-t", session)

    def wait_for_screen(self, session, text, limit=15.0):
        end = time.monotonic() + limit
        while time.monotonic() < end:
            if text in self.screen(session):
                return
            time.sleep(0.05)
        sys.exit("%s never showed %r:\n%s" % (session, text, self.screen(session)))

    def pane_pid(self, session):
        return int(self("display", "-p", "-t", session, "#{pane_pid}").strip())

    def close(self):
        self("kill-server", check=False)


class Control:
    """A tmux control-mode client: timestamps every %output notification."""

    def __init__(self, tmux, session):
        self.proc = subprocess.Popen(
            ["tmux", "-L", tmux.socket, "-f", "/dev/null", "-C", "attach", "-t", session],
            env=ENV, stdin=subprocess.PIPE, stdout=subprocess.PIPE, bufsize=0)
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

    def wait_output(self, text, limit=5.0):
        """When the pane's output has held `text` (which may span several
        notifications); None after `limit` seconds."""
        end = time.monotonic() + limit
        seen = b""
        while True:
            left = end - time.monotonic()
            if left <= 0:
                return None
            try:
                at, data = self.outputs.get(timeout=left)
            except queue.Empty:
                return None
            seen = (seen + unescape(data))[-4096:]
            if text in seen:
                return at

    def close(self):
        self.proc.terminate()
        self.proc.wait()


def unescape(data):
    """The bytes of a %output notification: octal escapes of control
    characters and backslashes undone, the line end dropped."""
    data = data.rstrip(b"\n")
    out = bytearray()
    i = 0
    while i < len(data):
        if data[i] == 0x5C and i + 4 <= len(data) and data[i + 1:i + 4].isdigit():
            out.append(int(data[i + 1:i + 4], 8))
            i += 4
        else:
            out.append(data[i])
            i += 1
    return bytes(out)


def listener():
    server = socket.socket()
    server.bind(("127.0.0.1", 0))
    server.listen(1)
    server.settimeout(20)
    return server, server.getsockname()[1]


def start_directory(root, drives):
    """A start directory with a configuration (port 1, 57600, ATZ, no sound
    card) and a seed pool, so that korvex starts on its status screen; its
    DOS path under the drives of the terminal options `drives`."""
    directory = os.path.join(root, "start")
    os.makedirs(directory, exist_ok=True)
    config_record.write(directory, drives=drives[1::2])
    with open(os.path.join(directory, "SEEDS.SEC"), "wb") as f:
        f.write(os.urandom(134))
    return directory


def korvex_in_terminal_mode(tmux, korvex, root, session="korvex"):
    """korvex in a pane, in terminal mode on a TCP line to a listener here;
    the connection (its far side) once the terminal waits for the line."""
    server, port = listener()
    drives = config_record.drive_options(root)
    directory = start_directory(root, drives)
    command = "cd %s && exec %s %s --line 3F8=tcp:127.0.0.1:%d" % (
        shlex.quote(directory), shlex.quote(korvex), " ".join(map(shlex.quote, drives)), port)
    tmux("new-session", "-d", "-s", session, "-x", "80", "-y", "25", command)
    tmux.wait_for_screen(session, "CURRENT SETTINGS")
    tmux("send-keys", "-t", session, "Enter")
    tmux.wait_for_screen(session, "Bytes of DOS memory free.")
    time.sleep(1)
    tmux("send-keys", "-t", session, "M-=")
    tmux.wait_for_screen(session, "Initialize Mode (Y/N)")
    conn, _ = server.accept()
    server.close()
    tmux("send-keys", "-t", session, "N")
    time.sleep(0.5)  # past the last drawing
    return conn


def socat_pass_through(tmux, session="socat"):
    """socat in a pane between its terminal and a TCP connection to a
    listener here: a terminal program that only copies bytes."""
    server, port = listener()
    tmux("new-session", "-d", "-s", session, "-x", "80", "-y", "25",
         "exec socat STDIO,raw,echo=0 TCP:127.0.0.1:%d" % port)
    conn, _ = server.accept()
    server.close()
    time.sleep(0.5)
    return conn


def cpu_seconds(pid):
    """CPU time of all the process's threads so far, from schedstat."""
    total = 0
    task_dir = "/proc/%d/task" % pid
    for task in os.listdir(task_dir):
        try:
            with open(os.path.join(task_dir, task, "schedstat")) as f:
                total += int(f.read().split()[0])
        except OSError:
            pass
    return total / 1e9


def need(*programs):
    import shutil
    for program in programs:
        if shutil.which(program) is None:
            sys.exit("%s is needed (scripts/setup.sh installs it)" % program)
