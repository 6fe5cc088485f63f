#!/usr/bin/env python3
"""Latency of the terminal on a quiet raw TCP line, beside a plain pass-through.

Both programs run in the same tmux server, each wired to a TCP listener of
this script: korvex with `--line 3F8=tcp:127.0.0.1:PORT` in terminal mode, and
`socat STDIO,raw,echo=0 TCP:127.0.0.1:PORT`. A tmux control-mode client
reports the pane's output the moment tmux reads it, so

  line to screen: bytes sent on the line in one write until the pane has
                  written the last of them: a single byte, a word, a line,
                  and a screen clear followed by a word;
  key to line:    a key given to tmux until its byte arrives on the line;
  key, sequence unfinished: the same while the far side has sent "ESC [" and
                  nothing more (the sequence is completed afterwards).

Each is measured many times with a quiet pause before every sample (and,
line to screen, a cleared screen).

  bench/latency.py [build-dir] [samples]      (defaults: build, 40)
"""

import os
import random
import shutil
import statistics
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import tmux_bench  # noqa: E402

BUILD = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else os.path.join(tmux_bench.HERE, "build"))
SAMPLES = int(sys.argv[2]) if len(sys.argv) > 2 else 40
KORVEX = os.path.join(BUILD, "korvex")
LETTERS = "abcdefghijklmnopqrstuvwxyz"


def word(n):
    return "".join(random.choice(LETTERS) for _ in range(n))


# What goes down the line in one write, and the text whose arrival on the
# pane ends the sample.
def single_byte():
    ch = random.choice(LETTERS)
    return ch.encode(), ch.encode()


def a_word():
    w = word(5)
    return (" " + w).encode(), w.encode()


def a_line():
    text = word(8) + " " + word(60)
    return ("\r\n" + text).encode(), text[-6:].encode()


def clear_and_word():
    w = word(5)
    return ("\x1b[2J\x1b[H" + w).encode(), w.encode()


DOWN = (("single byte", single_byte), ("a word", a_word), ("a line", a_line),
        ("clear + word", clear_and_word))


def quiet():
    time.sleep(random.uniform(0.08, 0.16))


def key_to_line(session, conn, control, prefix=b""):
    key = random.choice(LETTERS)
    if prefix:
        conn.sendall(prefix)
        time.sleep(0.05)  # the prefix has arrived and waits for its rest
    sent = time.monotonic()
    control.command("send-keys -t %s -l %s" % (session, key))
    conn.settimeout(5)
    got = b""
    while key.encode() not in got:
        got += conn.recv(64)
    took = (time.monotonic() - sent) * 1000
    if prefix:
        conn.sendall(b"m")  # completes ESC [ m: attributes back to normal
    return took


def measure(session, conn, control):
    results = {}
    for label, make in DOWN:
        values = []
        for _ in range(SAMPLES):
            # A blank screen first, so that a terminal that sends only the
            # cells that changed sends the whole text looked for.
            conn.sendall(b"\x1b[2J\x1b[H")
            quiet()
            control.drain()
            sent_bytes, shown = make()
            sent = time.monotonic()
            conn.sendall(sent_bytes)
            at = control.wait_output(shown)
            if at is not None:
                values.append((at - sent) * 1000)
        results["line to screen, " + label] = values
    for label, prefix in (("key to line", b""), ("key, sequence unfinished", b"\x1b[")):
        values = []
        for _ in range(SAMPLES):
            quiet()
            values.append(key_to_line(session, conn, control, prefix))
        results[label] = values
    return results


def run(tmux, session, conn):
    control = tmux_bench.Control(tmux, session)
    try:
        return measure(session, conn, control)
    finally:
        control.close()
        conn.close()


def median(values):
    return statistics.median(values) if values else float("nan")


def p90(values):
    return statistics.quantiles(values, n=10)[8] if len(values) >= 2 else float("nan")


def main():
    tmux_bench.need("tmux", "socat")
    if not os.access(KORVEX, os.X_OK):
        sys.exit("no %s: build first" % KORVEX)
    root = tempfile.mkdtemp()
    tmux = tmux_bench.Tmux("latency")
    try:
        base = run(tmux, "socat", tmux_bench.socat_pass_through(tmux))
        ours = run(tmux, "korvex", tmux_bench.korvex_in_terminal_mode(tmux, KORVEX, root))
    finally:
        tmux.close()
        shutil.rmtree(root, ignore_errors=True)
    print("%-40s %22s %22s %10s" % ("median (p90) in ms, %d samples" % SAMPLES, "socat", "korvex",
                                     "korvex-socat"))
    for label in base:
        b, k = base[label], ours[label]
        print("%-40s %12.2f (%6.2f) %12.2f (%6.2f) %+10.2f%s" % (
            label, median(b), p90(b), median(k), p90(k), median(k) - median(b),
            "" if len(b) == len(k) == SAMPLES else "  (samples lost: %d, %d)" % (
                SAMPLES - len(b), SAMPLES - len(k))))
    plain, unfinished = median(ours["key to line"]), median(ours["key, sequence unfinished"])
    print("korvex: a key while a sequence is unfinished %+.2f ms beside a plain key" %
          (unfinished - plain))


if __name__ == "__main__":
    main()
