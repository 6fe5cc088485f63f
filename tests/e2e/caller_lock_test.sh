#!/usr/bin/env bash
# End-to-end test of a caller that tries to lock the terminal, on a raw line
# (the serial line listens on a port the kernel chooses) with the protocol
# driver beside the program:
#   - 200 ZMODEM start patterns in one burst start one driver run; after one
#     Alt-N the terminal is back, shows the rest as text and sends a typed
#     key to the line;
#   - a far side that hangs up in the middle of a real ZMODEM send (lrzsz's
#     sz; it stops in the middle of the file and hangs up once the driver is
#     seen waiting for the rest) ends the driver at once;
#   - ESC [ 4 V P puts up the pass-phrase prompt: Esc leaves it, a hang-up
#     ends it; nothing runs, no key file is left.
#
#   caller_lock_test.sh PATH-TO-korvex
set -euo pipefail

korvex=$(realpath "$1")
export SHELL=/bin/sh
here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=tests/e2e/tmux_lib.sh
source "$here/tmux_lib.sh"
skip_without_lrzsz
[ -x "$(dirname "$korvex")/dsz" ] || fail "no protocol driver beside $korvex"

# The driver gets its paths in lower case, as DOS names go.
root=/tmp/korvex-hostile-$$-$RANDOM
mkdir -p "$root/far"
far=""
end_far_side() {
  if [ -n "$far" ]; then
    kill "$far" 2>/dev/null || true
    wait "$far" 2>/dev/null || true
  fi
  far=""
}
trap 'end_far_side; cleanup; rm -rf "$root"' EXIT
fail_details() {
  for log in "$root"/*.log; do
    [ -e "$log" ] && echo "--- $log: $(head -c 300 "$log" | od -c | head -5)"
  done
  [ -z "$far" ] || echo "--- the far side ($far) is $(kill -0 "$far" 2>/dev/null && echo running || echo gone)"
  ss -tn 2>/dev/null | grep -F ":$port" || true
}

# far_side MODE LOG ARG...: the far side calls the terminal's line.
far_side() {
  local mode=$1 log=$2
  shift 2
  : >"$log"
  python3 "$here/raw_far_side.py" "$mode" "$port" "$log" "$@" &
  far=$!
}
# until_logged LOG TEXT [SECS]: until the far side received the text.
until_logged() {
  local log=$1 text=$2 limit=${3:-15}
  for _ in $(seq $((limit * 10))); do
    grep -qaF -- "$text" "$log" && return 0
    sleep 0.1
  done
  fail "the far side never received: $text"
}
# until_said OUT TEXT: until the far side printed the text, while it runs.
until_said() {
  local out=$1 text=$2
  for _ in $(seq 600); do
    grep -qF -- "$text" "$out" && return 0
    kill -0 "$far" 2>/dev/null || break
    sleep 0.1
  done
  grep -qF -- "$text" "$out" || fail "the far side never said \"$text\": $(cat "$out")"
}
# back_on_the_line LOG: a key typed on the terminal reaches the far side
# (typed again while it does not: a far side that has just called may not
# have been taken on yet, and a key typed before goes nowhere).
back_on_the_line() {
  local log=$1
  for _ in $(seq 10); do
    tm send-keys -t t -l Q
    for _ in $(seq 20); do
      grep -qaF Q "$log" && return 0
      sleep 0.1
    done
  done
  fail "a key typed on the terminal never reached the far side"
}
now() { date +%s%N; }
# Tenths of a second since a time now gave, as seconds: 1.3
seconds_since() {
  local tenths=$((($(now) - $1) / 100000000))
  echo "$((tenths / 10)).$((tenths % 10))"
}

configure "$root/t"
open_terminal t "$root/t" --line 3F8=listen:127.0.0.1:0
past_settings t
# Auto-answer, as a terminal is left waiting for calls (once it takes keys).
key_until t M-= "Initialize Mode (Y/N)"
keys t N F8
wait_for t "Auto Answer Mode - F4 To Cancel." 30
port=$(listen_port t)
[ -n "$port" ] || fail "the terminal's line listens on no port"

# --- 1: 200 start patterns in one burst ---
started=$(now)
far_side flood "$root/flood.log"
wait_for t "Nuke the file transfer" 20
keys t M-n
wait_gone t "Nuke the file transfer" 20
wait_for t "4 HANG UP"
back_on_the_line "$root/flood.log"
# The far side answers the key behind everything it sent before: once its
# answer shows, every pattern has been taken, and none started a driver.
wait_for t "FLOOD-OVER" 20
shows t "Nuke the file transfer" && fail "a start pattern started a second driver run"
took=$(seconds_since "$started")
[ "${took%.*}" -lt 60 ] || fail "the terminal took ${took}s to come back from the flood"
echo "ok: 200 start patterns in one burst started one driver run; back after one Alt-N in ${took}s"
end_far_side

# --- 2: the far side hangs up in the middle of a ZMODEM send ---
# After the failed run above the terminal takes start patterns as text for
# a few seconds; the far side asks again each second until the driver runs.
# The raw line has no pace: the far side's part of the file is across in
# moments. It then keeps the line up, so the driver waits in the middle of
# the file, until it is told to hang up.
head -c 8000000 /dev/urandom >"$root/far/big.bin"
far_side zmodem-hangup "$root/zmodem.log" "$root/far/big.bin" 300000 >"$root/zmodem.out"
until_said "$root/zmodem.out" "cut after"
# The driver cannot end by itself before lrzsz's time-outs: it shows.
wait_for t "Nuke the file transfer" 20
kill -TERM "$far"
until_said "$root/zmodem.out" "hung up"
hung_up=$(now)
# The failed run's messages stay until a key.
wait_for t "Program paused" 10
keys t Space
wait_gone t "Nuke the file transfer" 10
wait_for t "4 HANG UP"
took=$(seconds_since "$hung_up")
[ "${took%.*}" -lt 10 ] || fail "the driver took ${took}s to end after the hang-up"
end_far_side
far_side send "$root/after.log" 'b""'
back_on_the_line "$root/after.log"
end_far_side
echo "ok: a hang-up in the middle of a ZMODEM send ended the driver after ${took}s; the line works again"

# --- 3: ESC [ 4 V P, then Esc ---
far_side send "$root/esc.log" 'b"\x1b[4VP"'
wait_for t "ENTER PASS PHRASE" 20
keys t a b c
wait_for t "***"
keys t Escape
wait_for t "Secure request refused." 10
wait_gone t "ENTER PASS PHRASE"
back_on_the_line "$root/esc.log"
grep -qaF GO "$root/esc.log" && fail "the terminal sent GO after Esc"
[ ! -e "$root/t/S.KEY" ] || fail "S.KEY was left after Esc"
end_far_side
echo "ok: Esc left the pass-phrase prompt; nothing ran, no key file"

# --- 4: ESC [ 4 V P, then the far side hangs up ---
far_side send "$root/hangup.log" 'b"\x1b[4VP"'
wait_for t "ENTER PASS PHRASE" 20
end_far_side
wait_for t "Carrier lost: the secure request ended." 10
wait_gone t "ENTER PASS PHRASE"
grep -qaF GO "$root/hangup.log" && fail "the terminal sent GO after the hang-up"
[ ! -e "$root/t/S.KEY" ] || fail "S.KEY was left after the hang-up"
far_side send "$root/last.log" 'b""'
back_on_the_line "$root/last.log"
echo "ok: a hang-up ended the pass-phrase prompt; nothing ran, no key file"
