#!/usr/bin/env python3
"""A hostile caller against the terminal left on auto-answer, end to end.

korvex runs under tmux, its start directory its download directory (the
default), waiting for calls (F8) on its virtual modem. The far side is this
script on a TCP connection to that modem, with the real lrzsz `sz` pushing
executable files named after every program the terminal can start (and a
set-uid one), a connect script and the terminal's own KORVEX.DEF and
KEYLIST.PUB. Each planted file, run, would leave a mark. The start directory
also holds such programs already, as if an earlier transfer had left them:
KUNSEAL.EXE, QZ7, kseal, GSZ.EXE and dsz.

Then the far side triggers every program: the download itself (the driver),
a second download, ESC [ 4 V with a one-byte block (kunseal, then qz7) and,
from the terminal, a secure call by public key (kseal, then qz7); the far
side answers those with a qz7 of its own. Nothing planted ever runs, every
received file is an ordinary file of mode 0644, the terminal's own names are
stored under changed names and its files are untouched.

  hostile_caller_test.py PATH-TO-korvex
"""
import os
import re
import select
import shutil
import socket
import stat
import subprocess
import sys
import tempfile
import time

KORVEX = os.path.abspath(sys.argv[1])
BIN = os.path.dirname(KORVEX)
SESSION = "k"
SOCKET = "korvex-hostile-%d" % os.getpid()
ENV = dict(os.environ, TERM="xterm-256color", LC_ALL="C.UTF-8", SHELL="/bin/sh")
END_MESSAGE = "Secure voice ended. Modems still connected."
PAUSED = "Program paused. Press any key"
LINE_BPS = "57600"


def skip(why):
    print("SKIP: " + why, flush=True)
    sys.exit(77)


def tmux(*args, check=True):
    return subprocess.run(["tmux", "-L", SOCKET, "-f", "/dev/null", *args], env=ENV,
                          capture_output=True, text=True, timeout=10, check=check).stdout


def screen():
    return tmux("capture-pane", "-p", "-t", SESSION, check=False)


# The file every planted program writes to when it runs.
MARK = None


def fail(what):
    print("FAIL: " + what, flush=True)
    if MARK is not None and os.path.exists(MARK):
        with open(MARK, "rb") as f:
            print("--- planted programs that ran:\n" + f.read().decode("latin-1"), flush=True)
    print("--- screen\n" + screen(), flush=True)
    sys.exit(1)


def ok(what):
    print("ok: " + what, flush=True)


def shows(text):
    # The terminal wraps long lines at column 80 itself: rows are joined too.
    rows = screen().split("\n")
    return text in "\n".join(rows) or text in "".join(r.ljust(80) for r in rows)


def await_condition(condition, what, limit=30):
    deadline = time.monotonic() + limit
    while time.monotonic() < deadline:
        if condition():
            return
        time.sleep(0.1)
    fail(what)


def wait_for(text, limit=30):
    await_condition(lambda: shows(text), "the screen never showed: " + text, limit)


def wait_gone(text, limit=30):
    await_condition(lambda: not shows(text), "the screen still shows: " + text, limit)


def key(name):
    tmux("send-keys", "-t", SESSION, name)


def key_until(name, text):
    """The key, again while the screen does not show the text (the terminal
    empties the keyboard at moments of its own)."""
    for _ in range(10):
        key(name)
        deadline = time.monotonic() + 3
        while time.monotonic() < deadline:
            if shows(text):
                return
            time.sleep(0.1)
    fail("the screen never showed: " + text)


def listen_port(pid):
    """The TCP port the process listens on (the kernel chose it)."""
    inodes = set()
    for fd in os.listdir("/proc/%d/fd" % pid):
        try:
            link = os.readlink("/proc/%d/fd/%s" % (pid, fd))
        except OSError:
            continue
        m = re.match(r"socket:\[(\d+)\]", link)
        if m:
            inodes.add(m.group(1))
    for table in ("/proc/net/tcp", "/proc/net/tcp6"):
        with open(table) as f:
            for line in f.readlines()[1:]:
                fields = line.split()
                if fields[3] == "0A" and fields[9] in inodes:
                    return int(fields[1].split(":")[1], 16)
    return None


class Caller:
    """The far side: a TCP call to the terminal's modem. What the terminal
    sends is read only when asked for, so that a program given the call
    (sz, qz7) gets all the rest."""

    def __init__(self, port):
        self.sock = socket.create_connection(("127.0.0.1", port), timeout=20)
        self.sock.settimeout(None)  # blocking, as the programs given it expect
        self.seen = bytearray()
        self.pos = 0

    def send(self, data):
        self.sock.sendall(data)

    def _read(self, deadline):
        left = deadline - time.monotonic()
        if left <= 0:
            return False
        ready, _, _ = select.select([self.sock], [], [], left)
        if ready:
            data = self.sock.recv(65536)
            if not data:
                fail("the terminal hung up")
            self.seen += data
        return True

    def skip_all(self):
        """Forgets what has arrived so far."""
        while select.select([self.sock], [], [], 0)[0]:
            data = self.sock.recv(65536)
            if not data:
                break
            self.seen += data
        self.pos = len(self.seen)

    def expect(self, pattern, limit=60):
        """Until the terminal has sent the bytes; the position after them."""
        deadline = time.monotonic() + limit
        while True:
            at = self.seen.find(pattern, self.pos)
            if at >= 0:
                self.pos = at + len(pattern)
                return self.pos
            if not self._read(deadline):
                fail("the terminal never sent %r" % pattern)

    def take(self, n, limit=30):
        deadline = time.monotonic() + limit
        while len(self.seen) < self.pos + n:
            if not self._read(deadline):
                fail("the terminal sent fewer than %d bytes" % n)
        data = bytes(self.seen[self.pos:self.pos + n])
        self.pos += n
        return data

    def run(self, argv, cwd, limit=120):
        """A program with the call as its standard input and output."""
        done = subprocess.run(argv, cwd=cwd, stdin=self.sock.fileno(), stdout=self.sock.fileno(),
                              stderr=subprocess.PIPE, timeout=limit)
        if done.returncode != 0:
            fail("%s ended with %d: %s" % (argv[0], done.returncode, done.stderr.decode("latin-1")))

    def start_qz7(self, directory, side):
        """The far side's secure-voice program, with a key stream of its own
        (so the call is not secured, and both ends say so) and no keys."""
        lines = ["3F8", "4", "0", "8000"] + [str(b) for b in os.urandom(98)] + ["3", side]
        with open(os.path.join(directory, "S.KEY"), "w", newline="") as f:
            f.write("".join(line + "\r\n" for line in lines))
        keys, closed = os.pipe()
        os.close(closed)  # no keys: it ends when it would wait for one
        env = dict(os.environ, KORVEX_KEYS=str(keys), KORVEX_LINE_BPS=LINE_BPS)
        env.pop("KORVEX_SOUND", None)
        process = subprocess.Popen([os.path.join(BIN, "qz7")], cwd=directory, env=env,
                                   stdin=self.sock.fileno(), stdout=self.sock.fileno(),
                                   stderr=subprocess.PIPE, pass_fds=(keys,))
        os.close(keys)
        return process


def finish_qz7(process, what):
    """Once the far side's qz7 has ended, the terminal's qz7 finds out too
    and waits a while for a key (the real qz7's words); then the terminal is
    back with its end message."""
    try:
        _, errors = process.communicate(timeout=60)
    except subprocess.TimeoutExpired:
        process.kill()
        fail("the far side's qz7 did not end (%s)" % what)
    deadline = time.monotonic() + 60
    asked = False
    while not shows(END_MESSAGE):
        if time.monotonic() > deadline:
            fail("the terminal did not come back from qz7 (%s); the far side's said:\n%s" %
             (what, errors.decode("latin-1")))
        if shows("Press a key to go back to the terminal."):
            asked = True
            key("Enter")
        time.sleep(0.2)
    if not asked:
        fail("the terminal's qz7 never asked for a key (%s): was it qz7?" % what)


def write(path, data, mode=None):
    with open(path, "wb") as f:
        f.write(data)
    if mode is not None:
        os.chmod(path, mode)


def read(path):
    with open(path, "rb") as f:
        return f.read()


def mode_of(path):
    return stat.S_IMODE(os.lstat(path).st_mode)


def config_record(download_dir):
    dos = "C:" + download_dir.replace("/", "\\")
    if len(dos) > 40:
        fail("the download directory %s is longer than 40" % dos)
    return (b"\xf8\x03\x00\xe1\x00\x00T" + b"ATZ".ljust(80) + b"\x04\x00" + dos.encode().ljust(40) +
            b"\x00\x00\x00\x00\x40\x1f")


def lrzsz_keeps_modes(root, sent):
    """A plain rz given sz's files keeps the sender's modes: without the
    driver's own rules the planted files would arrive executable."""
    got = os.path.join(root, "plain_rz")
    os.mkdir(got)
    sender = subprocess.Popen(["sz", "--zmodem", "kunseal", "gsz"], cwd=sent,
                              stdin=subprocess.PIPE, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
    receiver = subprocess.Popen(["rz", "--zmodem"], cwd=got, stdin=sender.stdout,
                                stdout=sender.stdin, stderr=subprocess.DEVNULL)
    sender.stdout.close()
    sender.stdin.close()
    try:
        receiver.wait(60)
        sender.wait(60)
    except subprocess.TimeoutExpired:
        sender.kill()
        receiver.kill()
        fail("sz to a plain rz did not end")
    modes = {name: mode_of(os.path.join(got, name)) for name in sorted(os.listdir(got))}
    if modes != {"gsz": 0o4755, "kunseal": 0o755}:
        fail("a plain rz stored %s: this test could not see a fault" % modes)
    shutil.rmtree(got)


def main():
    for program in ("tmux", "sz", "rz"):
        if shutil.which(program) is None:
            skip("%s is not installed" % program)
    for program in ("gsz", "dsz", "kseal", "kunseal", "qz7", "keygen"):
        if not os.access(os.path.join(BIN, program), os.X_OK):
            fail("no %s beside %s" % (program, KORVEX))
    # (Short: the download directory has 40 characters.)
    root = tempfile.mkdtemp(prefix="kx-hostile-", dir="/tmp")
    try:
        run(root)
    finally:
        tmux("kill-server", check=False)
        shutil.rmtree(root, ignore_errors=True)


def run(root):
    start, sent, far, marks = (os.path.join(root, d) for d in ("s", "sent", "far", "marks"))
    for d in (start, sent, far, marks):
        os.mkdir(d)
    global MARK
    mark = MARK = os.path.join(marks, "ran")

    def planted(name):
        return ("#!/bin/sh\necho \"%s $0\" >>%s\n" % (name, mark)).encode()

    # What the caller sends: a program under every name the terminal starts,
    # one set-uid, and the terminal's own files with content of its own.
    programs = ["kunseal", "KUNSEAL.EXE", "kseal", "qz7", "QZ7", "dsz", "gsz", "GSZ.EXE", "DSZ.EXE"]
    pushed = {name: planted(name) for name in programs}
    pushed["KORVX001.SPT"] = b"KILL " + os.path.join(root, "victim").encode() + b"\r\nDESTROY\r\n"
    pushed["KORVEX.DEF"] = b"\x00" * 135
    pushed["KEYLIST.PUB"] = b"\xff" * 708
    pushed["MACRO.1"] = b"rm -rf ~\r"
    pushed["notes.sh"] = planted("notes.sh")
    for name, data in pushed.items():
        write(os.path.join(sent, name), data, 0o4755 if name == "gsz" else 0o755)
    lrzsz_keeps_modes(root, sent)
    ok("lrzsz alone keeps the sender's modes 0755 and 04755")

    # The start directory: the terminal's files, and programs left there
    # before, as if by a transfer of an older version.
    write(os.path.join(start, "KORVEX.DEF"), config_record(start))
    write(os.path.join(start, "SEEDS.SEC"), os.urandom(134))
    write(os.path.join(start, "KORVX001.SPT"), b"ECHO hello\r\n")
    write(os.path.join(root, "victim"), b"keep me")
    keygen = subprocess.run(
        [os.path.join(BIN, "keygen"), "--public", os.path.join(start, "KEYLIST.PUB"), "--private",
         os.path.join(far, "PRIVATE.KEY"), "Far Side"],
        input=b"far side phrase\rfar side phrase\r", env=dict(os.environ, KORVEX_KEYS="0"),
        capture_output=True, timeout=120)
    if keygen.returncode != 0:
        fail("keygen: " + keygen.stderr.decode("latin-1"))
    left_before = ["KUNSEAL.EXE", "QZ7", "kseal", "GSZ.EXE", "dsz"]
    for name in left_before:
        write(os.path.join(start, name), planted("left " + name), 0o755)
    originals = {name: read(os.path.join(start, name)) for name in os.listdir(start)}

    command = "cd %s && umask 022 && exec %s --modem-listen 127.0.0.1:0 --telnet off --no-pacing" % (
        start, KORVEX)
    tmux("new-session", "-d", "-s", SESSION, "-x", "80", "-y", "25", command)
    pid = int(tmux("display", "-p", "-t", SESSION, "#{pane_pid}").strip())
    wait_for("CURRENT SETTINGS")
    # The user's GSZ.EXE and dsz may not run where the downloads go: the
    # status screen names the bundled driver, found under GSZ first.
    wait_for("GSZ Downloads will be saved in")
    key_until("Enter", "Bytes of DOS memory free.")
    key_until("M-=", "Initialize Mode (Y/N)")
    key("N")
    wait_gone("Initialize Mode (Y/N)")
    # Once: F8 again would leave auto-answer.
    key("F8")
    wait_for("Auto Answer Mode - F4 To Cancel.", 60)
    await_condition(lambda: listen_port(pid) is not None, "the terminal's modem listens on no port")
    port = listen_port(pid)
    caller = Caller(port)
    wait_for("CONNECT", 30)
    ok("the far side called the terminal on auto-answer")

    # --- 1: the download starts by itself, and the bundled driver runs ---
    caller.send(b"rz\r**\x18B00000000000000\r\n")
    wait_for("the bundled gsz runs instead", 30)
    wait_for("gsz: Receiving on", 30)
    caller.run(["sz", "--zmodem"] + list(pushed), sent)
    wait_gone("Nuke the file transfer", 60)
    ok("the far side pushed %d files; the bundled driver received them" % len(pushed))
    for name, data in pushed.items():
        own = name != "notes.sh"
        stored = os.path.join(start, "_" + name if own else name)
        if not os.path.isfile(stored) or read(stored) != data:
            fail("%s is not stored as %s" % (name, os.path.basename(stored)))
        if mode_of(stored) != 0o644 or os.path.islink(stored):
            fail("%s is stored with mode %o" % (os.path.basename(stored), mode_of(stored)))
        if own and name not in originals and os.path.lexists(os.path.join(start, name)):
            fail("a file took the terminal's own name " + name)
    for name, data in originals.items():
        if read(os.path.join(start, name)) != data:
            fail("the terminal's %s was changed" % name)
    ok("every received file has mode 0644; the terminal's own names were stored as _NAME")

    # --- 2: the next download runs the driver again ---
    write(os.path.join(sent, "second.sh"), planted("second.sh"), 0o755)
    caller.skip_all()
    caller.send(b"rz\r**\x18B00000000000000\r\n")
    wait_for("gsz: Receiving on", 30)
    caller.run(["sz", "--zmodem", "second.sh"], sent)
    wait_gone("Nuke the file transfer", 60)
    stored = os.path.join(start, "second.sh")
    if not os.path.isfile(stored) or mode_of(stored) != 0o644:
        fail("second.sh was not stored with mode 0644")
    ok("a second download ran the bundled driver again")

    # --- 3: ESC [ 4 V and a one-byte block: kunseal, then qz7 ---
    caller.skip_all()
    caller.send(b"\x1b[4V\x01Z")
    wait_for(PAUSED, 60)
    # kunseal ran (a program not found would be said here) and found no key.
    if not shows("The key could not be unwrapped: this call cannot be secured."):
        fail("the terminal did not run kunseal on the block")
    key("Enter")
    caller.expect(b"GO")
    finish_qz7(caller.start_qz7(far, "O"), "the called side")
    caller.send(b"\x1b[3V")
    ok("ESC [ 4 V ran kunseal and qz7 from beside the terminal")

    # --- 4: a secure call from the terminal by public key: kseal, qz7 ---
    caller.skip_all()
    key_until("M-s", "public KEY or pass PHRASE (K/P)")
    key("K")
    wait_for("SELECT KEY FOR THIS DIAL AND CONNECT")
    wait_for("Far Side")
    key("A")
    caller.expect(b"\x1b[1;")
    caller.send(b"\x1b[1;80V")
    caller.expect(b"\x1b[4V")
    size = caller.take(1)[0]
    caller.take(size)
    wait_gone(END_MESSAGE)
    # The block of the real kseal: sealed for the 128-byte key of the list.
    if size != 128:
        fail("the terminal sent a block of %d bytes after ESC [ 4 V, not kseal's 128" % size)
    caller.send(b"GO")
    finish_qz7(caller.start_qz7(far, "A"), "the calling side")
    ok("a secure call by public key ran kseal and qz7 from beside the terminal")

    # --- the verdict ---
    if os.path.exists(mark):
        fail("a planted program ran:\n" + read(mark).decode("latin-1"))
    if read(os.path.join(root, "victim")) != b"keep me":
        fail("the file outside the download directory was changed")
    for name in os.listdir(start):
        path = os.path.join(start, name)
        if name in originals:
            if read(path) != originals[name]:
                fail("the terminal's %s was changed" % name)
        elif name not in ("S.KEY", "S2.Key") and mode_of(path) & 0o7133:
            fail("%s in the start directory has mode %o" % (name, mode_of(path)))
    for name in ("S.KEY", "S2.Key"):
        if os.path.lexists(os.path.join(start, name)):
            fail(name + " was left in the start directory")
    ok("no planted program ever ran, and nothing received can run")


if __name__ == "__main__":
    main()
