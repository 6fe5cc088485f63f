#!/usr/bin/env bash
# Idle CPU use of the terminal and the stand-alone modem.
#
# The terminal runs in a detached tmux session on a prepared start directory
# and is taken through the places where a user leaves it waiting; in each the
# CPU time of all its threads (from /proc/PID/task/*/schedstat, in
# nanoseconds) and their wake-ups (voluntary context switches) are read over
# the measured seconds. korvex-modem is measured on its pseudo-terminal with
# nobody using it, and again with a program holding the pty open.
#
#   bench/idle_cpu.sh [build-dir] [seconds]     (defaults: build, 10)
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$here/build}" && pwd)
seconds=${2:-10}
korvex="$build/korvex"
modem="$build/korvex-modem"
for p in "$korvex" "$modem"; do [ -x "$p" ] || { echo "no $p: build first" >&2; exit 1; }; done

export TERM=xterm-256color LC_ALL=C.UTF-8 SHELL=/bin/sh
socket="korvex-idle-$$"
work=$(mktemp -d)
tm() { timeout 10 tmux -L "$socket" -f /dev/null "$@"; }
pids=()
cleanup() {
  tm kill-server >/dev/null 2>&1 || true
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
  exec 3>&- 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

wait_for() {
  for _ in $(seq 150); do
    tm capture-pane -p -t idle | grep -qF -- "$1" && return 0
    sleep 0.1
  done
  echo "the terminal never showed: $1" >&2
  tm capture-pane -p -t idle >&2
  exit 1
}
keys() { for k in "$@"; do tm send-keys -t idle "$k"; sleep 0.15; done; }

# cpu_ns PID and wakeups PID, summed over the threads.
cpu_ns() { cat /proc/"$1"/task/*/schedstat 2>/dev/null | awk '{ s += $1 } END { print s + 0 }'; }
wakeups() {
  cat /proc/"$1"/task/*/status 2>/dev/null | awk '/^voluntary_ctxt_switches/ { s += $2 } END { print s + 0 }'
}
measure() {
  local label=$1 pid=$2
  sleep 1  # past the last drawing
  local c0 w0 t0 c1 w1 t1
  c0=$(cpu_ns "$pid") w0=$(wakeups "$pid") t0=$(date +%s%N)
  sleep "$seconds"
  c1=$(cpu_ns "$pid") w1=$(wakeups "$pid") t1=$(date +%s%N)
  awk -v l="$label" -v c=$((c1 - c0)) -v w=$((w1 - w0)) -v t=$((t1 - t0)) 'BEGIN {
    printf "%-34s %8.3f ms CPU in %.1f s = %.3f %% of a core, %6.1f wake-ups/s\n",
      l, c / 1e6, t / 1e9, 100 * c / t, w / (t / 1e9)
  }'
}

# A start directory with a configuration (port 1, 57600, ATZ, no sound card)
# and a seed pool, so the terminal starts on its status screen.
dir="$work/start"
mkdir "$dir"
start_dir="C:$(tr / '\\' <<<"$dir")"
{
  printf '\xf8\x03\x00\xe1\x00\x00T'
  printf '%-80s' ATZ
  printf '\x04\x00'
  printf '%-40s' "$start_dir"
  printf '\x00\x00\x00\x00\x40\x1f'
} >"$dir/KORVEX.DEF"
head -c 134 /dev/urandom >"$dir/SEEDS.SEC"

tm new-session -d -s idle -x 80 -y 25 \
  "cd '$dir' && exec $(printf '%q ' "$korvex" --modem-listen 127.0.0.1:0)"
pid=$(tm display -p -t idle '#{pane_pid}')
wait_for "CURRENT SETTINGS"
measure "korvex: status screen" "$pid"
keys Enter
wait_for "Bytes of DOS memory free."
sleep 1
keys M-=
wait_for "Initialize Mode (Y/N)"
measure "korvex: a question (Y/N)" "$pid"
keys N
tm send-keys -t idle -l AT
keys Enter
wait_for "OK"
measure "korvex: terminal mode, port open" "$pid"
keys F8
wait_for "Auto Answer Mode - F4 To Cancel."
measure "korvex: auto-answer" "$pid"
keys F4
keys F3
wait_for "CURRENT SETTINGS"
keys Escape
wait_for "SELECT COMM. PORT"
measure "korvex: set-up menu" "$pid"
tm kill-server >/dev/null 2>&1 || true

"$modem" --modem-listen 127.0.0.1:0 --link "$work/modem" >"$work/modem.out" 2>&1 &
modem_pid=$!
pids+=("$modem_pid")
for _ in $(seq 50); do grep -q "virtual modem on" "$work/modem.out" && break; sleep 0.1; done
measure "korvex-modem: pty closed" "$modem_pid"
exec 3<>"$work/modem"
measure "korvex-modem: pty held open" "$modem_pid"
