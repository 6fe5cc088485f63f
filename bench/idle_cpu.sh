#!/usr/bin/env bash
# Idle CPU use of the terminal backend: the demo program waits for keys in a
# detached tmux session, and its user + system time over the measured
# seconds is read from /proc/<pid>/stat.
#
#   bench/idle_cpu.sh [build-dir] [seconds]     (defaults: build, 10)
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$here/build}" && pwd)
seconds=${2:-10}
demo="$build/tests/e2e/korvex_host_demo"
[ -x "$demo" ] || { echo "no $demo: build the korvex_host_demo target first" >&2; exit 1; }

export TERM=xterm-256color LC_ALL=C.UTF-8 SHELL=/bin/sh
socket="korvex-idle-$$"
work=$(mktemp -d)
tm() { timeout 10 tmux -L "$socket" -f /dev/null "$@"; }
cleanup() { tm kill-server >/dev/null 2>&1 || true; rm -rf "$work"; }
trap cleanup EXIT

tm new-session -d -s idle -x 80 -y 25 "$(printf '%q ' "$demo" "$work/keys.log" --pid-file "$work/pid")"
for _ in $(seq 100); do [ -s "$work/pid" ] && break; sleep 0.1; done
pid=$(cat "$work/pid")
sleep 1  # past start-up and the first frame

# utime and stime are fields 14 and 15; the command name before them may
# hold spaces, so count from the closing parenthesis.
cpu_ticks() { sed 's/.*) //' "/proc/$pid/stat" | awk '{ print $12 + $13 }'; }
before=$(cpu_ticks)
start_ns=$(date +%s%N)
sleep "$seconds"
after=$(cpu_ticks)
end_ns=$(date +%s%N)
hz=$(getconf CLK_TCK)
awk -v t=$((after - before)) -v hz="$hz" -v ns=$((end_ns - start_ns)) 'BEGIN {
  cpu_ms = t * 1000 / hz; wall_ms = ns / 1e6;
  printf "idle CPU: %.0f ms of CPU in %.1f s = %.2f %%\n", cpu_ms, wall_ms / 1000, 100 * cpu_ms / wall_ms
}'
