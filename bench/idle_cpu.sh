#!/usr/bin/env bash
# Idle CPU use: a program is left waiting, and the CPU time of all its
# threads over the measured seconds is read with their wake-ups
# (bench/proc_measure.sh). The stand-alone modem has bench/modem_idle_cpu.sh.
#
#   korvex       the terminal in a detached tmux session, taken through the
#                places where a user leaves it waiting: the status screen, a
#                question, terminal mode with the port open, auto-answer, the
#                set-up menu
#   demo         the terminal backend's demo program waiting for keys
#   line:KIND    one host line open and idle through the serial driver
#                (bench/tools/line_idle.cpp); KIND is tcp (refused), listen
#                (waiting for a caller), pty (waiting for its program), or
#                tcp+far, listen+far, pty+far (connected, far end silent)
#   held:KIND    a line whose program takes nothing while a caller (listen)
#                or the pseudo-terminal's program (pty) sends without end:
#                the ring is full and the line holds the sender back
#   lines        every line case
#
#   bench/idle_cpu.sh [build-dir] [seconds] [what...]   (defaults: build, 10, korvex)
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$here/build}" && pwd)
seconds=${2:-10}
shift $(($# < 2 ? $# : 2))
if [ $# -gt 0 ]; then targets=("$@"); else targets=(korvex); fi

export SHELL=/bin/sh
# shellcheck source=tests/e2e/tmux_lib.sh
source "$here/tests/e2e/tmux_lib.sh"
pids=()
cleanup() {
  tm kill-server >/dev/null 2>&1 || true
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
  wait 2>/dev/null || true
  rm -rf "$work"
}

# shellcheck source=bench/proc_measure.sh
source "$here/bench/proc_measure.sh"

idle_korvex() {
  local korvex="$build/korvex" dir pid
  [ -x "$korvex" ] || { echo "no $korvex: build first" >&2; exit 1; }
  # A start directory with a configuration (port 1, 57600, ATZ, no sound card)
  # and a seed pool, so the terminal starts on its status screen.
  dir="$work/start"
  configure "$dir"

  tm new-session -d -s idle -x 80 -y 25 \
    "cd '$dir' && exec $(printf '%q ' "$korvex" "${drive_args[@]}" --modem-listen 127.0.0.1:0)"
  pid=$(tm display -p -t idle '#{pane_pid}')
  wait_for idle "CURRENT SETTINGS"
  sleep 1  # past the last drawing
  measure "$pid" "korvex: status screen"
  keys idle Enter
  wait_for idle "Bytes of DOS memory free."
  key_until idle M-= "Initialize Mode (Y/N)"
  sleep 1  # past the last drawing
  measure "$pid" "korvex: a question (Y/N)"
  keys idle N
  tm send-keys -t idle -l AT
  keys idle Enter
  wait_for idle "OK"
  sleep 1  # past the last drawing
  measure "$pid" "korvex: terminal mode, port open"
  keys idle F8
  wait_for idle "Auto Answer Mode - F4 To Cancel."
  sleep 1  # past the last drawing
  measure "$pid" "korvex: auto-answer"
  keys idle F4
  keys idle F3
  wait_for idle "CURRENT SETTINGS"
  keys idle Escape
  wait_for idle "SELECT COMM. PORT"
  sleep 1  # past the last drawing
  measure "$pid" "korvex: set-up menu"
  tm kill-server >/dev/null 2>&1 || true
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
    korvex) idle_korvex ;;
    demo) idle_demo ;;
    line:*) idle_line "${target#line:}" ;;
    held:*) held_line "${target#held:}" ;;
    lines)
      for k in tcp tcp+far listen listen+far pty pty+far; do idle_line "$k"; done
      for k in listen pty; do held_line "$k"; done
      ;;
    *) echo "unknown: $target (korvex, demo, line:KIND, held:KIND, lines)" >&2; exit 2 ;;
  esac
done
