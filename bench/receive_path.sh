#!/usr/bin/env bash
# The receive path's figures in one run, each beside what it is measured
# against:
#   stream to the screen   korvex vs picocom, 50 MB into a tmux pane until
#                          an end mark shows, korvex's CPU (stream_screen.py)
#   receive core           the receive parser vs libvterm, fed 1 byte and
#                          4 KiB at a time, plain text and ANSI art
#                          (receive_core.py)
#   latency through tmux   korvex vs a socat pass-through: single bytes and
#                          bursts line to screen, keys to the line, and a
#                          key while the far side leaves a sequence
#                          unfinished (latency.py)
#   idle                   CPU and wake-ups where a user leaves the
#                          terminal waiting (idle_cpu.sh)
#
# picocom (Debian package picocom) and libvterm (libvterm-dev, found when the
# bench is built) are used when they are installed; without them their
# column is missing and this script says so. Benches are not run by CI.
#
#   bench/receive_path.sh [build-dir] [megabytes] [latency-samples] [idle-seconds]
#                                                 (defaults: build, 50, 40, 10)
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$here/build}" && pwd)
megabytes=${2:-50}
samples=${3:-40}
idle_seconds=${4:-10}

for p in picocom; do
  command -v "$p" >/dev/null || echo "note: $p is not installed (apt-get install $p): its figures are left out"
done
pkg-config --exists vterm 2>/dev/null ||
  echo "note: libvterm-dev is not installed (apt-get install libvterm-dev, then build): no libvterm figures"

echo "== stream to the screen"
python3 "$here/bench/stream_screen.py" "$build" "$megabytes"
echo
echo "== receive core"
python3 "$here/bench/receive_core.py" "$build"
echo
echo "== latency through tmux"
python3 "$here/bench/latency.py" "$build" "$samples"
echo
echo "== idle"
"$here/bench/idle_cpu.sh" "$build" "$idle_seconds" korvex
