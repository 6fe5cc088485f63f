#!/usr/bin/env python3
"""The transfer driver against lrzsz on the far side: two programs joined by
pipes (as the terminal joins the driver to the line), files byte-identical in
both directions for ZMODEM, YMODEM and XMODEM, hostile senders, the modes and
names received files are stored under, and SIGTERM in the middle of a transfer.

  dsz_test.py DSZ
"""
import os
import shutil
import signal
import subprocess
import sys
import tempfile
import threading
import time

DSZ = os.path.abspath(sys.argv[1])
CANCEL = b"\x18" * 8 + b"\x08" * 8
failures = []


def check(condition, what):
    print(("ok    " if condition else "FAIL  ") + what, flush=True)
    if not condition:
        failures.append(what)


class Link:
    """Runs two programs with each one's standard output feeding the other's
    standard input; optionally paced to `rate` bytes a second."""

    def __init__(self, a, a_dir, b, b_dir, env=None, rate=None):
        self.procs = []
        self.sent = [bytearray(), bytearray()]  # what a wrote, what b wrote
        self.errors = [bytearray(), bytearray()]
        self.threads = []
        for cmd, cwd in ((a, a_dir), (b, b_dir)):
            self.procs.append(subprocess.Popen(cmd, cwd=cwd, env=env, stdin=subprocess.PIPE,
                                               stdout=subprocess.PIPE, stderr=subprocess.PIPE))
        for i in (0, 1):
            src, dst = self.procs[i], self.procs[1 - i]
            self._start(self._relay, src.stdout, dst.stdin, self.sent[i], rate)
            self._start(self._collect, src.stderr, self.errors[i])

    def _start(self, fn, *args):
        t = threading.Thread(target=fn, args=args, daemon=True)
        t.start()
        self.threads.append(t)

    @staticmethod
    def _relay(src, dst, record, rate):
        while True:
            data = os.read(src.fileno(), 1024 if rate else 65536)
            if not data:
                break
            record += data
            if rate:
                time.sleep(len(data) / rate)
            try:
                dst.write(data)
                dst.flush()
            except (BrokenPipeError, ValueError):
                pass
        try:
            dst.close()
        except BrokenPipeError:
            pass

    @staticmethod
    def _collect(src, record):
        while True:
            data = os.read(src.fileno(), 4096)
            if not data:
                break
            record += data

    def wait(self, timeout=120):
        deadline = time.monotonic() + timeout
        codes = []
        for p in self.procs:
            try:
                codes.append(p.wait(max(0.1, deadline - time.monotonic())))
            except subprocess.TimeoutExpired:
                codes.append(None)
        for p in self.procs:
            if p.poll() is None:
                p.kill()
                p.wait()
        for t in self.threads:
            t.join(5)
        return codes

    def stderr(self, i):
        return self.errors[i].decode("latin-1")


def read(path):
    with open(path, "rb") as f:
        return f.read()


def write(path, data):
    with open(path, "wb") as f:
        f.write(data)


def listing(directory):
    return sorted(os.listdir(directory))


def fresh(root, name):
    path = os.path.join(root, name)
    shutil.rmtree(path, ignore_errors=True)
    os.makedirs(path)
    return path


def receive_tests(root):
    src = fresh(root, "src")
    data = os.urandom(200000)
    blocks = os.urandom(128 * 900)  # XMODEM pads the last block
    write(os.path.join(src, "Big.Bin"), data)
    write(os.path.join(src, "blocks.dat"), blocks)
    cases = [
        (["rz", "-mrr"], ["sz", "--zmodem", "Big.Bin"], "Big.Bin", data),
        (["rb"], ["sz", "--ymodem", "Big.Bin"], "Big.Bin", data),
        (["rb", "-g"], ["sz", "--ymodem", "Big.Bin"], "Big.Bin", data),
        (["rx"], ["sz", "--xmodem", "blocks.dat"], "XMODEM.DAT", blocks),
        (["rc"], ["sz", "--xmodem", "blocks.dat"], "XMODEM.DAT", blocks),
        (["ro", "mine.dat"], ["sz", "--xmodem", "blocks.dat"], "mine.dat", blocks),
        (["rx", "-g"], ["sz", "--xmodem", "blocks.dat"], "XMODEM.DAT", blocks),
    ]
    for command, sender, stored, expected in cases:
        dl = fresh(root, "dl")
        link = Link([DSZ, "port", "1", "speed", "57600"] + command, dl, sender, src)
        codes = link.wait()
        what = " ".join(command)
        check(codes == [0, 0], f"{what}: both sides end well ({codes})")
        check(listing(dl) == [stored], f"{what}: only {stored} lands ({listing(dl)})")
        path = os.path.join(dl, stored)
        check(os.path.exists(path) and read(path) == expected, f"{what}: byte-identical")
        err = link.stderr(0)
        check(f"Stored {stored} ({len(expected)} bytes" in err, f"{what}: the stored name is reported")
        progress = " blocks, 0 errors\r\n" if stored != "Big.Bin" else " left, 0 errors\r\n"
        last = err.rstrip("\r\n").split("\r\n")[-1]
        check(last == f"Received {stored} ({len(expected)} bytes) in {os.path.realpath(dl)}",
              f"{what}: the last line sums up ({last!r})")
        check(f"Receiving {stored}\r\n" in err and progress in err and "\n" not in err.replace("\r\n", ""),
              f"{what}: progress lines on stderr, CR LF ended")


def send_tests(root):
    up = fresh(os.path.join(root, "drive_d"), "Up")
    data = os.urandom(150000)
    second = os.urandom(1000)
    blocks = os.urandom(128 * 500)
    write(os.path.join(up, "Report.Bin"), data)
    write(os.path.join(up, "Other.BIN"), second)
    write(os.path.join(up, "Blocks.Dat"), blocks)
    env = dict(os.environ, KORVEX_DRIVES="C=/;D=" + os.path.join(root, "drive_d"))
    cases = [
        (["sz", "-mrr", "d:/up/report.bin"], ["rz", "--zmodem"], {"Report.Bin": data}),
        (["sz", "-mrr", "d:/up/*.bin"], ["rz", "--zmodem"], {"Report.Bin": data, "Other.BIN": second}),
        (["sb", "d:/up/report.bin"], ["rz", "--ymodem"], {"Report.Bin": data}),
        (["sb", "-k", "d:/up/report.bin"], ["rz", "--ymodem"], {"Report.Bin": data}),
        (["sx", "d:/up/blocks.dat"], ["rz", "--xmodem", "--with-crc", "got.dat"], {"got.dat": blocks}),
        (["sx", "-k", "d:/up/blocks.dat"], ["rz", "--xmodem", "--with-crc", "got.dat"], {"got.dat": blocks}),
    ]
    for command, receiver, expected in cases:
        out = fresh(root, "out")
        link = Link([DSZ, "port", "2", "speed", "57600"] + command, root, receiver, out, env=env)
        codes = link.wait()
        what = " ".join(command)
        check(codes == [0, 0], f"{what}: both sides end well ({codes})")
        check(listing(out) == sorted(expected), f"{what}: the files arrive ({listing(out)})")
        for name, content in expected.items():
            path = os.path.join(out, name)
            check(os.path.exists(path) and read(path) == content, f"{what}: {name} byte-identical")
        err = link.stderr(0)
        check("Sending " in err and " 0 errors\r\n" in err, f"{what}: progress lines on stderr")
        last = err.rstrip("\r\n").split("\r\n")[-1]
        sent = [f"({len(content)} bytes)" for content in expected.values()]
        check(last.startswith("Sent ") and all(x in last for x in sent), f"{what}: the last line sums up ({last!r})")
    # The same with the mapping given as an option instead.
    out = fresh(root, "out")
    link = Link([DSZ, "--drive", "E=" + os.path.join(root, "drive_d"), "sz", "e:\\UP\\REPORT.BIN"], root,
                ["rz", "--zmodem"], out)
    check(link.wait() == [0, 0] and read(os.path.join(out, "Report.Bin")) == data, "--drive maps a drive")
    missing = subprocess.run([DSZ, "sz", "d:/up/none.bin"], env=env, stdin=subprocess.DEVNULL,
                             capture_output=True)
    check(missing.returncode == 3 and b"file not found: d:/up/none.bin" in missing.stderr,
          "a missing send file is reported, exit 3")
    bad = subprocess.run([DSZ, "port", "9", "rz"], stdin=subprocess.DEVNULL, capture_output=True)
    check(bad.returncode == 3 and b"port wants 1 to 4" in bad.stderr and bad.stdout == b"",
          "a bad command line is reported on stderr, exit 3, nothing on the line")


def hostile_tests(root):
    # ../../etc/x: the sender's own directory two levels down names it so.
    src = fresh(root, "hostile")
    os.makedirs(os.path.join(src, "a", "b"))
    os.makedirs(os.path.join(src, "etc"))
    write(os.path.join(src, "etc", "x"), b"EVIL")
    top = os.path.join(root, "dl_top")
    shutil.rmtree(top, ignore_errors=True)
    dl = os.path.join(top, "dl")
    os.makedirs(dl)
    outside = os.path.join(root, "outside.txt")
    write(outside, b"OUTSIDE")
    write(os.path.join(dl, "exist.txt"), b"ORIGINAL")
    os.symlink(outside, os.path.join(dl, "link.txt"))
    before = set(os.listdir(top)), set(os.listdir(root))

    link = Link([DSZ, "rz", "-mrr"], dl, ["sz", "-f", "../../etc/x"], os.path.join(src, "a", "b"))
    codes = link.wait()
    check(codes[0] != 0, f"../../etc/x: refused ({codes})")
    check(not os.path.exists(os.path.join(top, "etc")) and not os.path.exists(os.path.join(root, "etc")),
          "../../etc/x: nothing lands outside")
    check(listing(dl) == ["exist.txt", "link.txt"], f"../../etc/x: nothing lands inside ({listing(dl)})")

    # An absolute path that exists only on the sender's side (its own mount).
    ghost = fresh(root, "ghost")
    script = f"mount -t tmpfs t {ghost} && echo EVIL > {ghost}/new.txt && exec sz -f {ghost}/new.txt"
    if subprocess.run(["unshare", "-rm", "true"], capture_output=True).returncode == 0:
        link = Link([DSZ, "rz"], dl, ["unshare", "-rm", "sh", "-c", script], root)
        codes = link.wait()
        check(listing(ghost) == [], f"absolute path: nothing written there ({codes})")
        check(listing(dl) == ["exist.txt", "link.txt"], "absolute path: nothing lands inside")
    else:
        print("skip  absolute path (no user namespaces here)")

    names = ["bad\x1b[2Jname", "exist.txt", "link.txt", "new\nline"]
    for name in names:
        write(os.path.join(src, name), b"FROM SENDER " + name.encode())
    link = Link([DSZ, "rz", "-mrr"], dl, ["sz"] + names, src)
    codes = link.wait()
    check(codes == [0, 0], f"odd names: both sides end well ({codes})")
    check(read(os.path.join(dl, "exist.txt")) == b"ORIGINAL", "an existing file is not overwritten")
    check(read(outside) == b"OUTSIDE" and os.path.islink(os.path.join(dl, "link.txt")),
          "a link in the download directory is not written through")
    got = listing(dl)
    check(got == ["bad_[2Jname", "exist-1.txt", "exist.txt", "link-1.txt", "link.txt", "new_line"],
          f"odd names land under safe names ({got})")
    check(read(os.path.join(dl, "exist-1.txt")) == b"FROM SENDER exist.txt", "the new copy is kept beside it")
    check(not [n for n in os.listdir(root) if n not in before[1] and n not in ("ghost",)],
          "nothing new beside the download directory's parent")


def stored_as_tests(root):
    """Every received file is an ordinary new file (0666 less the umask),
    whatever mode it was sent with; in the terminal's start directory
    (KORVEX_START_DIR, however it is spelled, or always when it is not set)
    the terminal's own names are stored with _ before them."""
    src = fresh(root, "own_src")
    sent = {"KORVEX.DEF": 0o755, "gsz": 0o4755, "notes.txt": 0o2777}
    for name, mode in sent.items():
        write(os.path.join(src, name), name.encode() * 10)
        os.chmod(os.path.join(src, name), mode)
    mask = os.umask(0)
    os.umask(mask)
    ordinary = 0o666 & ~mask
    dl = os.path.join(root, "own_dl")
    cases = [
        ("run by hand", None, True),
        ("the start directory", dl, True),
        ("the start directory by a link", os.path.join(root, "own_link"), True),
        ("the start directory spelled otherwise", dl + "/../own_dl/.", True),
        ("another directory", src, False),
    ]
    for what, start, renamed in cases:
        fresh(root, "own_dl")
        if not os.path.lexists(os.path.join(root, "own_link")):
            os.symlink(dl, os.path.join(root, "own_link"))
        env = {k: v for k, v in os.environ.items() if k != "KORVEX_START_DIR"}
        if start is not None:
            env["KORVEX_START_DIR"] = start
        link = Link([DSZ, "rz", "-mrr"], dl, ["sz", "--zmodem"] + list(sent), src, env=env)
        codes = link.wait()
        check(codes == [0, 0], f"{what}: both sides end well ({codes})")
        stored = {("_" + n if renamed and n != "notes.txt" else n): n for n in sent}
        check(listing(dl) == sorted(stored), f"{what}: stored as {sorted(stored)} ({listing(dl)})")
        for name, offered in stored.items():
            path = os.path.join(dl, name)
            mode = os.lstat(path).st_mode & 0o7777 if os.path.exists(path) else None
            check(mode == ordinary, f"{what}: {name} has the mode {ordinary:o} ({mode and oct(mode)})")
        err = link.stderr(0)
        said = "Stored _KORVEX.DEF (100 bytes, offered as KORVEX.DEF: that name is the terminal's own)"
        check((said in err) == renamed, f"{what}: the report says so" if renamed else f"{what}: names kept")
    # XMODEM's file, named on the command line, the same way.
    fresh(root, "own_dl")
    env = {k: v for k, v in os.environ.items() if k != "KORVEX_START_DIR"}
    link = Link([DSZ, "ro", "QZ7"], dl, ["sz", "--xmodem", "gsz"], src, env=env)
    codes = link.wait()
    path = os.path.join(dl, "_QZ7")
    check(codes == [0, 0] and listing(dl) == ["_QZ7"] and os.lstat(path).st_mode & 0o7777 == ordinary,
          f"XMODEM: stored as _QZ7 with the mode {ordinary:o} ({listing(dl)})")


def failure_tests(root):
    """A download that cannot be stored says why in its last line and cancels
    the sender rather than leaving it waiting."""
    src = fresh(root, "fail_src")
    write(os.path.join(src, "big.bin"), os.urandom(300000))
    # A read-only download directory (as root, writes pass anyway).
    if os.geteuid() != 0:
        dl = fresh(root, "fail_ro")
        os.chmod(dl, 0o555)
        link = Link([DSZ, "rz", "-mrr"], dl, ["sz", "--zmodem", "big.bin"], src)
        codes = link.wait(60)
        os.chmod(dl, 0o755)
        last = link.stderr(0).rstrip("\r\n").split("\r\n")[-1]
        check(codes[0] == 1 and codes[1] not in (None, 0), f"read-only: both sides fail ({codes})")
        check(CANCEL in bytes(link.sent[0]), "read-only: the sender is sent the cancel")
        check(last.startswith("Receive failed: cannot write in ") and "ermission denied" in last,
              f"read-only: the last line says why ({last!r})")
    # A full disk, as a file size limit gives it.
    dl = fresh(root, "fail_full")
    limited = ["sh", "-c", "ulimit -f 100; exec \"$0\" \"$@\"", DSZ, "rz", "-mrr"]
    link = Link(limited, dl, ["sz", "--zmodem", "big.bin"], src)
    codes = link.wait(60)
    last = link.stderr(0).rstrip("\r\n").split("\r\n")[-1]
    check(codes[0] == 1 and codes[1] not in (None, 0), f"full disk: both sides fail ({codes})")
    check(last.startswith("Receive failed: ") and last != "Receive failed: ",
          f"full disk: the last line says why ({last!r})")


def cancel_tests(root):
    src = fresh(root, "cancel_src")
    write(os.path.join(src, "huge.bin"), os.urandom(2_000_000))
    for command, sender in ((["rz", "-mrr"], ["sz", "--zmodem", "huge.bin"]),
                            (["sz", "c:" + os.path.join(src, "huge.bin")], ["rz", "--zmodem"])):
        dl = fresh(root, "cancel_dl")
        link = Link([DSZ, "port", "1", "speed", "19200"] + command, dl, sender, dl if command[0] == "sz" else src,
                    rate=20000)
        deadline = time.monotonic() + 60
        while b" bytes, " not in link.errors[0] and time.monotonic() < deadline:
            time.sleep(0.05)
        what = " ".join(command[:1])
        check(b" bytes, " in link.errors[0], f"cancel {what}: the transfer got going")
        link.procs[0].send_signal(signal.SIGTERM)
        codes = link.wait(30)
        check(codes[0] == 2, f"cancel {what}: the driver ends with 2 ({codes})")
        check(codes[1] is not None and codes[1] != 0, f"cancel {what}: the far side ends too ({codes})")
        check(bytes(link.sent[0]).endswith(CANCEL), f"cancel {what}: the far side is sent the cancel")
        check(not [n for n in os.listdir(dl) if n.startswith(".dsz-")], f"cancel {what}: no private dir left")


def main():
    root = tempfile.mkdtemp(prefix="dsz_e2e_")
    try:
        receive_tests(root)
        send_tests(root)
        hostile_tests(root)
        stored_as_tests(root)
        failure_tests(root)
        cancel_tests(root)
    finally:
        shutil.rmtree(root, ignore_errors=True)
    if failures:
        print(f"{len(failures)} failed")
        sys.exit(1)


main()
