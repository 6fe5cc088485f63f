#!/usr/bin/env python3
"""The receive core beside libvterm in one run: the receive parser and
libvterm's parser and screen, each fed the same inputs (plain text, dense
ANSI art, a BBS welcome screen) one byte and 4 KiB at a time, from
korvex_bench (bench/receive_bench.cpp, bench/vterm/libvterm_bench.cpp).
libvterm's figures are there when the bench was built with Debian's
libvterm-dev installed; without it only korvex's are printed.

  bench/receive_core.py [build-dir] [repetitions]    (defaults: build, 5)
"""

import json
import os
import subprocess
import sys

HERE = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
BUILD = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else os.path.join(HERE, "build"))
REPETITIONS = int(sys.argv[2]) if len(sys.argv) > 2 else 5
BENCH = os.path.join(BUILD, "bench", "korvex_bench")
INPUTS = {"0": "plain text", "1": "dense ANSI", "2": "welcome art"}
GOALS = {"1": 3.0, "4096": 1.5}


def medians():
    out = subprocess.run([BENCH, "--benchmark_filter=ReceiveCore|LibvtermCore",
                          "--benchmark_repetitions=%d" % REPETITIONS,
                          "--benchmark_report_aggregates_only=true", "--benchmark_format=json"],
                         capture_output=True, text=True, check=True).stdout
    rates = {}
    for run in json.loads(out)["benchmarks"]:
        if run.get("aggregate_name") != "median":
            continue
        name, which, block = run["run_name"].split("/")
        rates[(name, which, block)] = run["bytes_per_second"] / 1e6
    return rates


def main():
    if not os.access(BENCH, os.X_OK):
        sys.exit("no %s: build first" % BENCH)
    rates = medians()
    have_vterm = any(key[0] == "BM_LibvtermCore" for key in rates)
    if not have_vterm:
        print("libvterm is not in this bench (install Debian's libvterm-dev and build again)")
    print("receive core, MB/s (median of %d)   korvex   libvterm   korvex/libvterm  goal" %
          REPETITIONS)
    for block in ("1", "4096"):
        for which, label in INPUTS.items():
            ours = rates.get(("BM_ReceiveCore", which, block), float("nan"))
            theirs = rates.get(("BM_LibvtermCore", which, block), float("nan"))
            ratio = ours / theirs if have_vterm else float("nan")
            print("  %-12s fed %4s B at a time %8.1f %10.1f %12.2fx %8s" % (
                label, block, ours, theirs, ratio, ">= %.1fx" % GOALS[block]))


if __name__ == "__main__":
    main()
