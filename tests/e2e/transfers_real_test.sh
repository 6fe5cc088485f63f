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
if ! command -v sz >/dev/null || ! command -v rz >/dev/null; then
  echo "SKIP: lrzsz is not installed"
  exit 77
fi
[ -x "$(dirname "$korvex")/dsz" ] || fail "no protocol driver beside $korvex"

# The driver gets its paths in lower case, as DOS names go: the directories
# here are all lower case.
root=/tmp/korvex-xfer-real-$$-$RANDOM
mkdir "$root"
trap 'cleanup; rm -rf "$root"' EXIT

# configure_fast DIR: the lib's configuration with the line at 115200 (the
# 32-bit little-endian BaudRate follows the 16-bit port address).
configure_fast() {
  configure "$1"
  {
    printf '\xf8\x03\x00\xc2\x01\x00'
    expected_config "$1" | tail -c +7
  } >"$1/KORVEX.DEF"
}
configure_fast "$root/a"
configure_fast "$root/b"
if [ -e "$root/a/DSZ" ] || [ -e "$root/b/DSZ" ]; then fail "a start directory has a DSZ"; fi

field_text() {
  local pane=$1 s=$2 i
  for ((i = 0; i < ${#s}; i++)); do
    tm send-keys -t "$pane" -l -- "${s:i:1}"
    wait_for "$pane" "${s:0:i+1}"
  done
}
start() {
  local pane=$1 dir=$2 command
  command=$(printf '%q ' "$korvex" --modem-listen 127.0.0.1:0)
  tm new-session -d -s "$pane" -x 80 -y 25 "cd '$dir' && $command; exec sleep 900"
  wait_for "$pane" "CURRENT SETTINGS"
  wait_for "$pane" "Baud = 115200"
  wait_for "$pane" "Downloads will be saved in"
  keys "$pane" Enter
  wait_for "$pane" "Bytes of DOS memory free."
}
# until_same SENT RECEIVED SECS: polls until the received file equals the
# sent one, else fails.
until_same() {
  local sent=$1 received=$2 limit=$3
  for _ in $(seq $((limit * 10))); do
    cmp -s "$sent" "$received" 2>/dev/null && return 0
    sleep 0.1
  done
  cmp "$sent" "$received" || fail "$received is not $sent"
}
gone_within() {
  local pane=$1 text=$2 limit=$3
  for _ in $(seq $((limit * 10))); do
    shows "$pane" "$text" || return 0
    sleep 0.1
  done
  fail "$pane still shows: $text"
}
# protocol PANE LETTER [NAME]: F2, the protocol's hot key; the key bar then
# names a driver's protocol.
protocol() {
  local pane=$1 letter=$2 name=${3:-}
  key_until "$pane" F2 "SELECT FILE PROTOCOL"
  keys "$pane" "$letter"
  gone_within "$pane" "SELECT FILE PROTOCOL" 15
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
  gone_within a "Nuke the file transfer" 60
  gone_within b "Nuke the file transfer" 60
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
[ -z "$(xmodem_file "$root/a")$(xmodem_file "$root/b")" ] || fail "an XMODEM file before XMODEM"
protocol a D "XMODEM"
protocol b D "XMODEM"
download b
upload a xa.bin
for _ in $(seq 600); do
  got=$(xmodem_file "$root/b")
  [ -n "$got" ] && cmp -s "$root/a/xa.bin" "$got" && break
  sleep 0.1
done
both_done
got=$(xmodem_file "$root/b")
[ -n "$got" ] || fail "b's XMODEM receive left no file"
cmp "$root/a/xa.bin" "$got" || fail "b's $got is not xa.bin"
upload b xb.bin
download a
for _ in $(seq 600); do
  got=$(xmodem_file "$root/a")
  [ -n "$got" ] && cmp -s "$root/b/xb.bin" "$got" && break
  sleep 0.1
done
both_done
got=$(xmodem_file "$root/a")
[ -n "$got" ] || fail "a's XMODEM receive left no file"
cmp "$root/b/xb.bin" "$got" || fail "a's $got is not xb.bin"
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
