#!/usr/bin/env bash
# ZMODEM between two stand-alone virtual modems on pseudo-terminals: one
# answers, the other dials it over 127.0.0.1, then lrzsz's sz sends a file
# through the call to rz. Reports for each speed the rate as a share of the
# line rate (baud/10 bytes a second) and how long after the last byte of the
# file arrived each program ended.
#
#   bench/modem_zmodem.sh [build-dir] [size-KiB] [speeds...]
#       (defaults: build, 1024, 19200 57600 115200)
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$here/build}" && pwd)
size_kib=${2:-1024}
shift 2 2>/dev/null || shift $#
speeds=("$@")
[ ${#speeds[@]} -gt 0 ] || speeds=(19200 57600 115200)
modem="$build/korvex-modem"
[ -x "$modem" ] || { echo "no $modem: build korvex-modem first" >&2; exit 1; }
command -v sz >/dev/null || { echo "lrzsz is not installed" >&2; exit 1; }

# shellcheck source=tests/e2e/process_lib.sh
source "$here/tests/e2e/process_lib.sh"
now() { date +%s.%N; }

# Waits until the file holds the text (what the side's pty gave so far).
wait_text() {
  local file=$1 text=$2 end=$((SECONDS + 30))
  until grep -qF -- "$text" "$file"; do
    [ $SECONDS -lt $end ] || { echo "never saw \"$text\" in $file" >&2; cat -v "$file" >&2; exit 1; }
    sleep 0.05
  done
}

head -c $((size_kib * 1024)) /dev/urandom >"$work/file.bin"
printf '%-8s %10s %8s %14s %14s\n' speed seconds "% line" "sz ends after" "rz ends after"
for baud in "${speeds[@]}"; do
  rm -rf "$work/rx" && mkdir -p "$work/rx"
  "$modem" --baud "$baud" --modem-listen 127.0.0.1:0 --link "$work/a" >"$work/a.out" 2>&1 &
  pid_a=$!
  "$modem" --baud "$baud" --link "$work/b" --modem-listen 127.0.0.1:0 >"$work/b.out" 2>&1 &
  pid_b=$!
  pids+=("$pid_a" "$pid_b")
  wait_text "$work/a.out" "virtual modem on"
  wait_text "$work/b.out" "virtual modem on"
  port_a=$(sed -n 's/.*answering on TCP port \([0-9]*\).*/\1/p' "$work/a.out")

  # The shell holds both pseudo-terminals for the whole call, as a terminal
  # program does; sz and rz run on them like a terminal's transfer keys.
  exec 3<>"$work/a" 4<>"$work/b"
  stty -F "$work/a" raw -echo
  stty -F "$work/b" raw -echo
  cat <&3 >"$work/a.seen" &
  cat_a=$!
  cat <&4 >"$work/b.seen" &
  cat_b=$!
  printf 'ATS0=1\r' >&3
  wait_text "$work/a.seen" OK
  printf 'ATDT127.0.0.1:%s\r' "$port_a" >&4
  wait_text "$work/a.seen" CONNECT
  wait_text "$work/b.seen" CONNECT
  kill "$cat_a" "$cat_b"
  wait "$cat_a" "$cat_b" 2>/dev/null || true

  start=$(now)
  (cd "$work/rx" && rz -q <&3 >&3 2>/dev/null; now >"$work/rz.end") &
  rz_pid=$!
  (sz -q "$work/file.bin" <&4 >&4 2>/dev/null; now >"$work/sz.end") &
  sz_pid=$!
  # The last data: the moment the received file is complete.
  last=""
  deadline=$((SECONDS + size_kib * 10240 / baud * 2 + 120))
  while [ $SECONDS -lt $deadline ]; do
    if [ -z "$last" ] && [ -f "$work/rx/file.bin" ] &&
       [ "$(stat -c %s "$work/rx/file.bin")" -ge $((size_kib * 1024)) ]; then
      last=$(now)
    fi
    [ -f "$work/rz.end" ] && [ -f "$work/sz.end" ] && break
    sleep 0.02
  done
  wait "$rz_pid" "$sz_pid" 2>/dev/null || true
  if [ -z "$last" ] || ! cmp -s "$work/file.bin" "$work/rx/file.bin"; then
    echo "$baud: the file did not arrive whole" >&2
    exit 1
  fi
  awk -v s="$start" -v l="$last" -v se="$(cat "$work/sz.end")" -v re="$(cat "$work/rz.end")" \
      -v bytes=$((size_kib * 1024)) -v baud="$baud" 'BEGIN {
    t = l - s
    printf "%-8d %10.2f %7.1f%% %13.2fs %13.2fs\n", baud, t, 100 * bytes / t / (baud / 10), se - l, re - l
  }'
  exec 3>&- 4>&-
  kill "$pid_a" "$pid_b" 2>/dev/null || true
  wait "$pid_a" "$pid_b" 2>/dev/null || true
  pids=()
  rm -f "$work/rz.end" "$work/sz.end"
done
