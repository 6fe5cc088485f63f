#!/usr/bin/env python3
"""A stream to the screen: how fast a terminal in a tmux pane shows what the
far side writes as fast as it can, beside picocom in the same run.

The far side is this script: it writes MEGABYTES of text lines and then an
end mark on a TCP connection, and the time runs from the first byte to the
moment the pane shows the end mark (capture-pane, looked at every 10 ms).

  korvex   in terminal mode on `--line 3F8=tcp:127.0.0.1:PORT`, its CPU time
           (all threads) over the stream reported beside;
  picocom  on a pseudo-terminal that socat joins to the TCP connection
           (picocom needs a serial device); skipped, saying so, when picocom
           is not installed (Debian package picocom).

  bench/stream_screen.py [build-dir] [megabytes]    (defaults: build, 50)
"""

import os
import shutil
import subprocess
import sys
import tempfile
import threading
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import tmux_bench  # noqa: E402

BUILD = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else os.path.join(tmux_bench.HERE, "build"))
MEGABYTES = int(sys.argv[2]) if len(sys.argv) > 2 else 50
KORVEX = os.path.join(BUILD, "korvex")
END_MARK = "END-OF-THE-STREAM"


def stream_bytes():
    """MEGABYTES of 80-character lines, each numbered, then the end mark."""
    line = "%08d the quick brown fox jumps over the lazy dog; pack my box with liquor\r\n"
    block = "".join(line % n for n in range(1000)).encode()
    total = MEGABYTES * 1000 * 1000
    return block, total


def write_stream(conn, started):
    block, total = stream_bytes()
    started.append(time.monotonic())
    sent = 0
    while sent < total:
        chunk = block[:min(len(block), total - sent)]
        conn.sendall(chunk)
        sent += len(chunk)
    conn.sendall(("\r\n" + END_MARK + "\r\n").encode())


def time_stream(tmux, session, conn, pid=None):
    started = []
    writer = threading.Thread(target=write_stream, args=(conn, started), daemon=True)
    cpu_before = tmux_bench.cpu_seconds(pid) if pid else None
    writer.start()
    while END_MARK not in tmux.screen(session):
        if not writer.is_alive() and time.monotonic() - started[0] > 600:
            sys.exit("%s never showed the end mark" % session)
        time.sleep(0.01)
    ended = time.monotonic()
    seconds = ended - started[0]
    cpu = tmux_bench.cpu_seconds(pid) - cpu_before if pid else None
    writer.join()
    conn.close()
    return seconds, cpu


def korvex_stream(tmux, root):
    conn = tmux_bench.korvex_in_terminal_mode(tmux, KORVEX, root)
    pid = tmux.pane_pid("korvex")
    return time_stream(tmux, "korvex", conn, pid)


def picocom_stream(tmux, root):
    server, port = tmux_bench.listener()
    device = os.path.join(root, "picocom-line")
    relay = subprocess.Popen(["socat", "PTY,raw,echo=0,link=%s" % device,
                              "TCP:127.0.0.1:%d" % port],
                             stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    try:
        conn, _ = server.accept()
        server.close()
        for _ in range(100):
            if os.path.exists(device):
                break
            time.sleep(0.05)
        tmux("new-session", "-d", "-s", "picocom", "-x", "80", "-y", "25",
             "exec picocom --quiet --baud 115200 --noreset --nolock %s" % device)
        time.sleep(1)
        return time_stream(tmux, "picocom", conn, tmux.pane_pid("picocom"))
    finally:
        relay.terminate()
        relay.wait()


def main():
    tmux_bench.need("tmux", "socat")
    if not os.access(KORVEX, os.X_OK):
        sys.exit("no %s: build first" % KORVEX)
    root = tempfile.mkdtemp()
    tmux = tmux_bench.Tmux("stream")
    rows = []
    try:
        rows.append(("korvex",) + korvex_stream(tmux, root))
        if shutil.which("picocom"):
            rows.append(("picocom",) + picocom_stream(tmux, root))
        else:
            print("picocom is not installed (Debian package picocom): no figure beside korvex")
    finally:
        tmux.close()
        shutil.rmtree(root, ignore_errors=True)
    total = MEGABYTES * 1000 * 1000
    print("%d MB stream to a tmux pane until the end mark shows" % MEGABYTES)
    for name, seconds, cpu in rows:
        print("  %-8s %8.2f s  %7.2f MB/s  CPU %6.1f %% of a core" % (
            name, seconds, total / seconds / 1e6, 100 * cpu / seconds))


if __name__ == "__main__":
    main()
