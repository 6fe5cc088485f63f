#!/usr/bin/env bash
# Idle CPU use of the stand-alone virtual modem: user + system time of the
# whole process (all its threads) over the measured seconds, read from
# /proc/<pid>/stat, and how often its threads were woken (context switches),
# in four states: nobody holds the pseudo-terminal; a program holds it;
# auto-answer armed; online in an idle call with a second modem.
#
#   bench/modem_idle_cpu.sh [build-dir] [seconds]     (defaults: build, 10)
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$here/build}" && pwd)
seconds=${2:-10}
modem="$build/korvex-modem"
[ -x "$modem" ] || { echo "no $modem: build korvex-modem first" >&2; exit 1; }

# shellcheck source=tests/e2e/process_lib.sh
source "$here/tests/e2e/process_lib.sh"

start_modem() {  # name
  "$modem" --modem-listen 127.0.0.1:0 --link "$work/$1" >"$work/$1.out" 2>&1 &
  pids+=($!)
  eval "pid_$1=$!"
  for _ in $(seq 100); do grep -q "virtual modem on" "$work/$1.out" && return; sleep 0.1; done
  echo "modem $1 did not start" >&2
  exit 1
}
wait_text() {  # file text
  for _ in $(seq 100); do grep -qF -- "$2" "$1" && return; sleep 0.1; done
  echo "never saw \"$2\" in $1" >&2
  exit 1
}
# shellcheck source=bench/proc_measure.sh
source "$here/bench/proc_measure.sh"
# measure_after LABEL PID: past what the last step set going, then measure.
measure_after() {
  sleep 1
  measure "$2" "$1"
}

start_modem a
start_modem b
port_a=$(sed -n 's/.*answering on TCP port \([0-9]*\).*/\1/p' "$work/a.out")

measure_after "nobody holds the line" "$pid_a"

exec 3<>"$work/a" 4<>"$work/b"
stty -F "$work/a" raw -echo
stty -F "$work/b" raw -echo
cat <&3 >"$work/a.seen" &
pids+=($!)
cat <&4 >"$work/b.seen" &
pids+=($!)
measure_after "a program holds the line" "$pid_a"

printf 'ATS0=1\r' >&3
wait_text "$work/a.seen" OK
measure_after "auto-answer armed" "$pid_a"

printf 'ATDT127.0.0.1:%s\r' "$port_a" >&4
wait_text "$work/a.seen" CONNECT
wait_text "$work/b.seen" CONNECT
measure_after "online, idle call (answering side)" "$pid_a"
measure_after "online, idle call (calling side)" "$pid_b"
