#!/usr/bin/env bash
# End-to-end test of the transfers between two copies over their virtual
# modems paced at 115200, with the protocol driver built beside the program
# (neither start directory has a DSZ of its own): a 1 MB ZMODEM send that the
# other side receives by itself, YMODEM and XMODEM both ways, an ASCII upload
# taken by the other side's ASCII download, and the call still up afterwards.
#
#   transfers_real_test.sh PATH-TO-korvex
set -euo pipefail

korvex=$(realpath "$1")
export SHELL=/bin/sh
here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=tests/e2e/tmux_lib.sh
source "$here/tmux_lib.sh"
skip_without_lrzsz
[ -x "$(dirname "$korvex")/dsz" ] || fail "no protocol driver beside $korvex"

# The driver gets its paths in lower case, as DOS names go: the directories
# here are all lower case.
root=/tmp/korvex-xfer-real-$$-$RANDOM
mkdir "$root"
trap 'cleanup; rm -rf "$root"' EXIT

# configure_fast DIR: the lib's configuration with the line at 115200.
configure_fast() {
  configure "$1"
  config_record "$1" --baud 115200
}
configure_fast "$root/a"
configure_fast "$root/b"
if [ -e "$root/a/DSZ" ] || [ -e "$root/b/DSZ" ]; then fail "a start directory has a DSZ"; fi

start() {
  open_terminal "$1" "$2"
  wait_for "$1" "Baud = 115200"
  wait_for "$1" "Downloads will be saved in"
  past_settings "$1"
}
# protocol PANE LETTER [NAME]: F2, the protocol's hot key; the key bar then
# names a driver's protocol.
protocol() {
  local pane=$1 letter=$2 name=${3:-}
  key_until "$pane" F2 "SELECT FILE PROTOCOL"
  keys "$pane" "$letter"
  wait_gone "$pane" "SELECT FILE PROTOCOL"
  [ -z "$name" ] || wait_for "$pane" "$name"
}
# upload PANE NAME: PgUp, the current directory, the file.
upload() {
  local pane=$1 name=$2
  key_until "$pane" PPage "ENTER Drive."
  keys "$pane" Enter
  wait_for "$pane" "View"
  keys "$pane" n
  wait_for "$pane" "Send What File From"
  field_text "$pane" "$name"
  keys "$pane" Enter
}
# download PANE: PgDn; the driver's hint shows while it runs.
download() {
  key_until "$1" NPage "Nuke the file transfer"
}
both_done() {
  wait_gone a "Nuke the file transfer" 60
  wait_gone b "Nuke the file transfer" 60
}

start a "$root/a"
start b "$root/b"
call b a
echo "ok: b called a at 115200"

# --- 1: ZMODEM from a's PgUp, b receives by itself ---
head -c 1048576 /dev/urandom >"$root/a/one.bin"
upload a one.bin
wait_for a "Nuke the file transfer" 20
wait_for b "Nuke the file transfer" 30
# About 91 seconds of line time at 115200.
until_same "$root/a/one.bin" "$root/b/one.bin" 400
both_done
# The restored screens keep the driver's last line: what went where.
wait_for b "Received one.bin (1048576 bytes) in " 10
wait_for a "Sent one.bin (1048576 bytes)" 10
echo "ok: a 1 MB ZMODEM send by a's PgUp, received by b by itself, byte for byte"

# --- 2: YMODEM and XMODEM both ways ---
head -c 40000 /dev/urandom >"$root/a/ya.bin"
head -c 30000 /dev/urandom >"$root/b/yb.bin"
# XMODEM fills the last block, so these are whole blocks.
head -c 16384 /dev/urandom >"$root/a/xa.bin"
head -c 12800 /dev/urandom >"$root/b/xb.bin"
protocol a B "YMODEM"
protocol b B "YMODEM"
download b
upload a ya.bin
until_same "$root/a/ya.bin" "$root/b/ya.bin" 120
both_done
upload b yb.bin
download a
until_same "$root/b/yb.bin" "$root/a/yb.bin" 120
both_done
echo "ok: YMODEM a to b and b to a, byte for byte"

# lrzsz's XMODEM receive names the file after the driver's report.
xmodem_file() { find "$1" -maxdepth 1 -iname 'xmodem*' -print -quit; }
# xmodem_received SENT SIDE: until SIDE's XMODEM file equals SENT, both
# transfers over, else fails.
xmodem_received() {
  local sent=$1 side=$2 got
  for _ in $(seq 600); do
    got=$(xmodem_file "$root/$side")
    [ -n "$got" ] && cmp -s "$sent" "$got" && break
    sleep 0.1
  done
  both_done
  got=$(xmodem_file "$root/$side")
  [ -n "$got" ] || fail "$side's XMODEM receive left no file"
  cmp "$sent" "$got" || fail "$side's $got is not $(basename "$sent")"
}
[ -z "$(xmodem_file "$root/a")$(xmodem_file "$root/b")" ] || fail "an XMODEM file before XMODEM"
protocol a D "XMODEM"
protocol b D "XMODEM"
download b
upload a xa.bin
xmodem_received "$root/a/xa.bin" b
upload b xb.bin
download a
xmodem_received "$root/b/xb.bin" a
echo "ok: XMODEM a to b and b to a, byte for byte, named as the driver reports"

# --- 4: an ASCII upload from a, taken by b's ASCII download ---
for n in $(seq 40); do printf 'line %02d of the plain text upload, ends here.\r\n' "$n"; done \
  >"$root/a/text.txt"
protocol a H
protocol b H
key_until b NPage "ENTER DOWNLOAD FILE PATH/NAME"
field_text b got.txt
keys b Enter
wait_for b "Press escape to halt download!"
upload a text.txt
wait_for b "line 40 of the plain text upload, ends here." 60
keys b Escape # the download ends and its file is closed
until_same "$root/a/text.txt" "$root/b/got.txt" 30
echo "ok: an ASCII upload from a, taken by b's ASCII download exactly as sent"

# --- 5: the call is still up, text both ways ---
keys a Enter
tm send-keys -t a -l -- "a still talks"
wait_for b "a still talks" 20
keys b Enter
tm send-keys -t b -l -- "b still talks"
wait_for a "b still talks" 20
echo "ok: after the transfers the call is up and text flows both ways"
