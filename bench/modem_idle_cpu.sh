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

work=$(mktemp -d)
pids=()
cleanup() {
  exec 3>&- 4>&- 2>/dev/null || true
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
  wait 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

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
# utime and stime are fields 14 and 15; count from the closing parenthesis,
# as the command name may hold spaces.
cpu_ticks() { sed 's/.*) //' "/proc/$1/stat" | awk '{ print $12 + $13 }'; }
switches() {
  cat /proc/"$1"/task/*/status | awk '/ctxt_switches/ { n += $2 } END { print n }'
}
measure() {  # label pid
  local before after sw_before sw_after start_ns end_ns
  sleep 1  # past what the last step set going
  before=$(cpu_ticks "$2")
  sw_before=$(switches "$2")
  start_ns=$(date +%s%N)
  sleep "$seconds"
  after=$(cpu_ticks "$2")
  sw_after=$(switches "$2")
  end_ns=$(date +%s%N)
  awk -v label="$1" -v t=$((after - before)) -v hz="$(getconf CLK_TCK)" \
      -v ns=$((end_ns - start_ns)) -v sw=$((sw_after - sw_before)) 'BEGIN {
    cpu_ms = t * 1000 / hz; wall_s = ns / 1e9
    printf "%-34s %5.0f ms CPU in %4.1f s = %5.2f %%, %5.1f wake-ups/s\n", label, cpu_ms, wall_s,
           100 * cpu_ms / (wall_s * 1000), sw / wall_s
  }'
}

start_modem a
start_modem b
port_a=$(sed -n 's/.*answering on TCP port \([0-9]*\).*/\1/p' "$work/a.out")

measure "nobody holds the line" "$pid_a"

exec 3<>"$work/a" 4<>"$work/b"
stty -F "$work/a" raw -echo
stty -F "$work/b" raw -echo
cat <&3 >"$work/a.seen" &
pids+=($!)
cat <&4 >"$work/b.seen" &
pids+=($!)
measure "a program holds the line" "$pid_a"

printf 'ATS0=1\r' >&3
wait_text "$work/a.seen" OK
measure "auto-answer armed" "$pid_a"

printf 'ATDT127.0.0.1:%s\r' "$port_a" >&4
wait_text "$work/a.seen" CONNECT
wait_text "$work/b.seen" CONNECT
measure "online, idle call (answering side)" "$pid_a"
measure "online, idle call (calling side)" "$pid_b"
