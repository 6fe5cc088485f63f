#!/usr/bin/env bash
# ZMODEM between two stand-alone virtual modems on pseudo-terminals: one
# answers, the other dials it over 127.0.0.1, then lrzsz's sz (default
# options: 1024-byte subpackets, streamed with ZCRCG, no window) sends a file
# through the call to rz. For a text file (copies of the GPL, 7-bit, CR-free)
# and for random bytes, at each speed it reports the efficiency, payload bytes
# a second over the line rate (baud/10 bytes a second):
#
#   whole  from starting sz until the received file is complete, handshake
#          included;
#   data   the data phase alone: the bytes rz wrote to the file between its
#          first and its last write before the end (the span shown, "data
#          KiB") over the time between them. rz writes a buffer (32 KiB) when
#          the subpacket after it arrives, the same lag at both ends;
#
# beside the bound for that exact file, payload bytes over the bytes sz must
# put on the line for them (bench/zmodem_bound.py counts them: every byte sz
# escapes by default, ZDLE 0x18, 0x10, 0x11, 0x13, 0x90, 0x91, 0x93 and a CR
# after '@', as two; per 1024-byte subpacket ZDLE, the frame end and the four
# CRC-32 bytes, escaped; the ZDATA header; for the whole send also "rz\r",
# ZRQINIT, ZFILE and its subpacket, ZEOF, ZFIN and "OO"). "of bound" is the
# measured efficiency over the bound, data phase against the data bound;
# "slowest" the slowest stretch between two of rz's writes, where a stall
# would show.
# Also how long after the last byte of the file arrived each program ended
# (rz ends 30 s late when sz's closing "OO" never reaches it: sz empties its
# terminal's output queue as it exits, which on a pseudo-terminal drops
# bytes the modem had not read yet; rz then gives up waiting after three
# 10 s tries).
#
# With CAPTURE=1 sz's output also goes through tee into a file (sz's standard
# input stays the pseudo-terminal, so it sees the same line) and the column
# "line" checks the count: the data-phase bytes found in the capture, decoded
# by bench/zmodem_bound.py --capture, beside the count.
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

bytes=$((size_kib * 1024))
head -c "$bytes" /dev/urandom >"$work/random"
: >"$work/text"
while [ "$(stat -c %s "$work/text")" -lt "$bytes" ]; do cat /usr/share/common-licenses/GPL-3 >>"$work/text"; done
truncate -s "$bytes" "$work/text"
bound() { python3 "$here/bench/zmodem_bound.py" "$@"; }

printf '%-7s %-7s %8s %7s %7s %7s %7s %8s %8s %8s %-11s %7s%s\n' data speed seconds whole bound data bound \
  "of bound" "sz ends" "rz ends" "data KiB" slowest "${CAPTURE:+  line (seen/count)}"
for kind in text random; do
  for baud in "${speeds[@]}"; do
    rm -rf "$work/rx" && mkdir -p "$work/rx"
    cp "$work/$kind" "$work/file.bin"
    read -r _ data_bytes whole_bytes < <(bound "$work/file.bin")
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
    if [ -n "${CAPTURE:-}" ]; then
      (sz -q "$work/file.bin" <&4 2>/dev/null | tee "$work/line" >&4; now >"$work/sz.end") &
    else
      (sz -q "$work/file.bin" <&4 >&4 2>/dev/null; now >"$work/sz.end") &
    fi
    sz_pid=$!
    # rz writes the file a buffer at a time, each write when the subpacket
    # after a full buffer arrives: the data phase is timed from its first
    # write to its last before the end (same lag at both ends). The whole
    # send ends the moment the received file is complete.
    first="" first_size=0 mid="" mid_size=0 last=""
    : >"$work/writes"
    deadline=$((SECONDS + bytes * 20 / baud + 120))
    while [ $SECONDS -lt $deadline ]; do
      if [ -z "$last" ] && [ -f "$work/rx/file.bin" ]; then
        size=$(stat -c %s "$work/rx/file.bin")
        if [ "$size" -ge "$bytes" ]; then
          last=$(now)
        elif [ "$size" -gt "$mid_size" ]; then
          mid=$(now) mid_size=$size
          echo "$mid $size" >>"$work/writes"
          [ -n "$first" ] || first=$mid first_size=$size
        fi
      fi
      [ -f "$work/rz.end" ] && [ -f "$work/sz.end" ] && break
      sleep 0.01
    done
    wait "$rz_pid" "$sz_pid" 2>/dev/null || true
    if [ -z "$last" ] || [ "$mid_size" -le "$first_size" ] || ! cmp -s "$work/file.bin" "$work/rx/file.bin"; then
      echo "$baud: the file did not arrive whole" >&2
      exit 1
    fi
    seen=""
    if [ -n "${CAPTURE:-}" ]; then
      read -r _ line_data _ < <(bound --capture "$work/line")
      seen=$(printf '  %d/%d' "$line_data" "$data_bytes")
    fi
    # The slowest stretch between two of rz's writes, as a share of the line
    # rate: a stall shows here (a 10 ms poll blurs each stretch a little).
    slowest=$(awk -v line=$((baud / 10)) 'NR > 1 {
      r = ($2 - s) / ($1 - t) / line; if (m == "" || r < m) m = r } { t = $1; s = $2 }
      END { printf "%.1f%%", 100 * m }' "$work/writes")
    awk -v s="$start" -v f="$first" -v fs="$first_size" -v m="$mid" -v ms="$mid_size" -v l="$last" -v se="$(cat "$work/sz.end")" \
        -v re="$(cat "$work/rz.end")" -v bytes="$bytes" -v baud="$baud" -v kind="$kind" \
        -v db="$data_bytes" -v wb="$whole_bytes" -v seen="$seen" -v slowest="$slowest" 'BEGIN {
      line = baud / 10
      whole = bytes / (l - s) / line
      data = (ms - fs) / (m - f) / line
      printf "%-7s %-7d %8.2f %6.2f%% %6.2f%% %6.2f%% %6.2f%% %7.2f%% %7.2fs %7.2fs %5d-%-5d %7s%s\n", kind, baud, l - s,
        100 * whole, 100 * bytes / wb, 100 * data, 100 * bytes / db, 100 * data / (bytes / db), se - l, re - l, fs / 1024, ms / 1024, slowest, seen
    }'
    exec 3>&- 4>&-
    kill "$pid_a" "$pid_b" 2>/dev/null || true
    wait "$pid_a" "$pid_b" 2>/dev/null || true
    pids=()
    rm -f "$work/rz.end" "$work/sz.end"
  done
done
