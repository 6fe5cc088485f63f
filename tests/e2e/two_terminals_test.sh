#!/usr/bin/env bash
# End-to-end test of the terminal program: a first run in an empty directory
# goes through the set-up and the typing test, then two copies call each
# other through their virtual modems on 127.0.0.1 and talk, and both quit
# with the seed file written and the terminal put back.
#
#   two_terminals_test.sh PATH-TO-korvex
set -euo pipefail

korvex=$(realpath "$1")
export SHELL=/bin/sh
here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=tests/e2e/tmux_lib.sh
source "$here/tmux_lib.sh"
mkdir "$work/a" "$work/b"

# text PANE TEXT: typed in terminal mode, where nothing is dropped.
text() { tm send-keys -t "$1" -l -- "$2"; }

# start PANE DIR: the terminal in its own session of 80 x 25, its modem
# answering on a port the kernel chooses; when it ends the pane records its
# exit status and the terminal settings.
start() {
  local pane=$1 dir=$2
  local command
  command=$(printf '%q ' "$korvex" "${drive_args[@]}" --no-pacing --modem-listen 127.0.0.1:0)
  tm new-session -d -s "$pane" -x 80 -y 25 \
    "cd '$dir' && $command; echo \$? >'$dir.status'; stty -a >'$dir.stty'; exec sleep 600"
}

expect_exit() {
  local pane=$1 dir=$2
  for _ in $(seq 150); do
    [ -s "$dir.status" ] && break
    sleep 0.1
  done
  [ -s "$dir.status" ] || fail "$pane did not end"
  [ "$(cat "$dir.status")" = 0 ] || fail "$pane exit status $(cat "$dir.status")"
  grep -qE '(^| )icanon( |$)' "$dir.stty" || fail "$pane left icanon off"
  grep -qE '(^| )echo( |$)' "$dir.stty" || fail "$pane left echo off"
  [ "$(tm display -p -t "$pane" '#{alternate_on} #{mouse_any_flag}')" = "0 0" ] ||
    fail "$pane left the alternate screen or mouse reporting on"
  [ "$(stat -c %s "$dir/SEEDS.SEC")" = 134 ] || fail "$pane: SEEDS.SEC is not 134 bytes"
}

# --- 1: the first run: set-up, KORVEX.DEF, typing test, status screen ---
start a "$work/a"
wait_for a "SELECT COMM. PORT"
keys a Enter                           # port 1
wait_for a "ENTER SOUND CARD MEMORY HEX ADDRESS"
keys a BSpace BSpace BSpace Enter      # no sound card
wait_for a "SELECT BAUD RATE"
keys a Enter                           # 57600
wait_for a "IS YOUR PHONE TOUCH TONE OR PULSE (T/P)"
keys a T
wait_for a "ENTER MODEM INIT STRING"
keys a Enter                           # ATZ
# The protocol driver beside the program is found, so downloads need a place.
wait_for a "CHOOSE DIRECTORY FOR DATA LIBRARY DOWNLOADS"
keys a Enter                           # the current drive and directory
wait_for a "Directory (y/N)"
keys a n                               # without looking at it
wait_for a "Please Type the Following Phrase"

[ -f "$work/a/KORVEX.DEF" ] || fail "the set-up wrote no KORVEX.DEF"
expected_config "$work/a" >"$work/expected.def"
cmp -s "$work/expected.def" "$work/a/KORVEX.DEF" ||
  fail "KORVEX.DEF bytes: $(od -An -tx1 -v "$work/a/KORVEX.DEF")"

# Typed in one go: the field takes every key that comes while it is open.
tm send-keys -t a -l "The Quick Brown Fox Jumped Over The Lazy Dog."
wait_for a "The Quick Brown Fox Jumped Over The Lazy Dog."
keys a Enter
wait_for a "Thanks!"
keys a Space
wait_for a "--- KORVEX. CURRENT SETTINGS ---"
for t in "VOXMURE VOICE TERMINAL MODULE v 1.00" "FULL DUPLEX, 8,N,1 HIGH BIT ON" \
  "PORT ADDRESS-3F8, IRQ 4, Baud = 57600" "Modem Init String: ATZ" \
  "Downloads will be saved in $(dos_path "$work/a")" "For Comm Set Up." \
  "To Run SECURE Terminal." "To Quit Program." \
  "virtual modem, answers on 127.0.0.1 (any free port)"; do
  shows a "$t" || fail "status screen lacks: $t"
done
# The typed pool is kept at once, before any exit.
[ "$(stat -c %s "$work/a/SEEDS.SEC")" = 134 ] || fail "the typed seed pool was not saved"
keys a Enter
wait_for a "Bytes of DOS memory free."
shows a "DATE: " || fail "no date line"
key_until a M-= "Initialize Mode (Y/N)"
keys a N
text a "AT"
keys a Enter
wait_for a "OK"
echo "ok: first run through the set-up into terminal mode"

# --- 2: the second copy dials the first ---
cp "$work/a/KORVEX.DEF" "$work/b/"
head -c 134 /dev/zero >"$work/b/SEEDS.SEC"
keys a F8
wait_for a "Auto Answer Mode - F4 To Cancel."
port_a=$(listen_port a)
[ -n "$port_a" ] || fail "the answering modem listens on no port"
shows a "virtual modem, answering on 127.0.0.1 port $port_a" || fail "F8 does not say where it answers"
start b "$work/b"
wait_for b "CURRENT SETTINGS"
keys b Enter
wait_for b "Bytes of DOS memory free."
key_until b M-= "Initialize Mode (Y/N)"
keys b N
text b "ATDT127.0.0.1:$port_a"
keys b Enter
wait_for b "CONNECT" 20
wait_for a "CONNECT" 20
echo "ok: both sides connected"

text b "hello from b"
wait_for a "hello from b"
text a "and hi from a"
wait_for b "and hi from a"
echo "ok: text both ways"

keys a M-y
wait_for a "Half-Duplex"
keys a M-y
wait_for a "Full-Duplex"
keys a M-i
wait_for a "High bit disabled."
keys a M-i
wait_for a "High bit NOT disabled"
echo "ok: duplex and high-bit toggles"

# clock_of PANE: the running clock of the chat status row.
clock_of() { tm capture-pane -p -t "$1" | grep -o 'CURRENT TIME: [0-9:]*'; }
for pane in a b; do
  keys "$pane" M-w
  wait_for "$pane" "Alt + w to leave chat----Alt + b to play back"
done
text b "hello in chat from b"
keys b Enter
wait_for a "hello in chat from b"
text a "and back from a"
keys a Enter
wait_for b "and back from a"
first=$(clock_of a)
for _ in $(seq 30); do
  [ "$(clock_of a)" != "$first" ] && break
  sleep 0.1
done
[ "$(clock_of a)" != "$first" ] || fail "the chat clock stood still at: $first"
keys b M-w
wait_for a "/ECHO"
wait_gone b "Alt + w to leave chat"
keys a M-w
wait_gone a "Alt + w to leave chat"
wait_for a "3 SET UP 4 HANG UP"
wait_for b "/ECHO"
echo "ok: chat lines both ways, the clock runs, both leave with /ECHO"

keys a F4
wait_for b "NO CARRIER" 20
echo "ok: F4 hangs up, the other side sees NO CARRIER"

# --- 3: quitting ---
for pane in a b; do
  keys "$pane" F10
  wait_for "$pane" "<ESC> to resume program."
  keys "$pane" y
done
expect_exit a "$work/a"
expect_exit b "$work/b"
echo "ok: both quit, SEEDS.SEC written, terminal restored"
