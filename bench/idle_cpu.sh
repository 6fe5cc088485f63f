#!/usr/bin/env bash
# Idle CPU use: a program is left waiting, and its user + system time over
# the measured seconds is read from /proc/<pid>/stat, with its wake-ups (the
# context switches of all its threads, from /proc/<pid>/task/*/status).
#
#   demo         the terminal backend's demo program waiting for keys in a
#                detached tmux session
#   line:KIND    one host line open and idle through the serial driver
#                (bench/tools/line_idle.cpp); KIND is tcp (refused), listen
#                (waiting for a caller), pty (waiting for its program), or
#                tcp+far, listen+far, pty+far (connected, far end silent)
#   held:KIND    a line whose program takes nothing while a caller (listen)
#                or the pseudo-terminal's program (pty) sends without end:
#                the ring is full and the line holds the sender back
#   lines        every line case
#
#   bench/idle_cpu.sh [build-dir] [seconds] [what...]   (defaults: build, 10, demo)
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$here/build}" && pwd)
seconds=${2:-10}
shift $(($# < 2 ? $# : 2))
targets=("${@:-demo}")

export TERM=xterm-256color LC_ALL=C.UTF-8 SHELL=/bin/sh
socket="korvex-idle-$$"
work=$(mktemp -d)
pids=()
tm() { timeout 10 tmux -L "$socket" -f /dev/null "$@"; }
cleanup() {
  tm kill-server >/dev/null 2>&1 || true
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
  wait 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

# utime and stime are fields 14 and 15; the command name before them may
# hold spaces, so count from the closing parenthesis.
cpu_ticks() { sed 's/.*) //' "/proc/$1/stat" | awk '{ print $12 + $13 }'; }
switches() { cat /proc/"$1"/task/*/status | awk '/ctxt_switches/ { n += $2 } END { print n }'; }

# measure PID LABEL: the program's CPU and wake-ups over the seconds.
measure() {
  local pid=$1 label=$2
  local before after wakes_before wakes_after start_ns end_ns hz
  before=$(cpu_ticks "$pid")
  wakes_before=$(switches "$pid")
  start_ns=$(date +%s%N)
  sleep "$seconds"
  after=$(cpu_ticks "$pid")
  wakes_after=$(switches "$pid")
  end_ns=$(date +%s%N)
  hz=$(getconf CLK_TCK)
  awk -v t=$((after - before)) -v hz="$hz" -v ns=$((end_ns - start_ns)) \
    -v w=$((wakes_after - wakes_before)) -v label="$label" 'BEGIN {
    cpu_ms = t * 1000 / hz; wall_ms = ns / 1e6;
    printf "%-16s idle CPU: %.0f ms of CPU in %.1f s = %.2f %%, %d wake-ups\n",
      label, cpu_ms, wall_ms / 1000, 100 * cpu_ms / wall_ms, w
  }'
}

wait_for_file() {
  for _ in $(seq 100); do [ -s "$1" ] && return 0; sleep 0.1; done
  echo "$1 never appeared" >&2
  return 1
}

idle_demo() {
  local demo="$build/tests/e2e/korvex_host_demo"
  [ -x "$demo" ] || { echo "no $demo: build the korvex_host_demo target first" >&2; exit 1; }
  tm new-session -d -s idle -x 80 -y 25 "$(printf '%q ' "$demo" "$work/keys.log" --pid-file "$work/pid")"
  wait_for_file "$work/pid"
  sleep 1 # past start-up and the first frame
  measure "$(cat "$work/pid")" demo
  tm kill-server >/dev/null 2>&1 || true
}

line_program="$build/bench/korvex_line_idle"
# start_line KIND ARGS...: the line program in the background; its pid in
# line_pid once the line is set up.
start_line() {
  [ -x "$line_program" ] || { echo "no $line_program: build the korvex_line_idle target first" >&2; exit 1; }
  rm -f "$work/ready"
  "$line_program" "$@" --ready "$work/ready" >"$work/line.out" 2>&1 &
  line_pid=$!
  pids+=("$line_pid")
  wait_for_file "$work/ready"
}
stop_line() {
  kill "$line_pid"
  wait "$line_pid" || true
  sed 's/^/                 /' "$work/line.out"
}

idle_line() {
  local what=$1 kind=${1%+far} far=()
  [ "$kind" != "$what" ] && far=(--far)
  start_line "$kind" "${far[@]}"
  sleep 1 # past the opening
  measure "$line_pid" "line:$what"
  stop_line
}

held_line() {
  local kind=$1 sender
  start_line "$kind" --no-read
  case $kind in
    listen)
      local port
      port=$(sed -n 's/^listen 127.0.0.1:\([0-9]*\):.*/\1/p' "$work/line.out")
      bash -c "exec 3<>/dev/tcp/127.0.0.1/$port; exec yes >&3" 2>/dev/null &
      ;;
    pty)
      local slave
      slave=$(sed -n 's/^pty \(.*\)/\1/p' "$work/line.out")
      bash -c "stty -F $slave raw; exec yes >$slave" 2>/dev/null &
      ;;
    *) echo "held: listen or pty" >&2; exit 2 ;;
  esac
  sender=$!
  pids+=("$sender")
  sleep 1 # the ring and the kernel's buffers fill up
  measure "$line_pid" "held:$kind"
  kill "$sender" 2>/dev/null || true
  stop_line
}

for target in "${targets[@]}"; do
  case $target in
    demo) idle_demo ;;
    line:*) idle_line "${target#line:}" ;;
    held:*) held_line "${target#held:}" ;;
    lines)
      for k in tcp tcp+far listen listen+far pty pty+far; do idle_line "$k"; done
      for k in listen pty; do held_line "$k"; done
      ;;
    *) echo "unknown: $target (demo, line:KIND, held:KIND, lines)" >&2; exit 2 ;;
  esac
done
