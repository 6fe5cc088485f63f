#!/usr/bin/env bash
# End-to-end test of the manual in the terminal program: F1 shows the manual
# shipped beside the program (the start directory has none), F finds a
# heading on a later page, P prints the whole manual into the printer file
# with its footers and form feed, and Esc returns to the terminal.
#
#   viewer_test.sh PATH-TO-korvex
set -euo pipefail

korvex=$(realpath "$1")
manual="$(dirname "$korvex")/data/VOXMURE.DOC"
here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=tests/e2e/tmux_lib.sh
source "$here/tmux_lib.sh"

[ -f "$manual" ] || fail "no shipped manual at $manual"
configure "$work/start"
printed="$work/printed.txt"
command=$(printf '%q ' "$korvex" "${drive_args[@]}" --modem-listen 127.0.0.1:0 --printer "file:$printed")
tm new-session -d -s view -x 80 -y 25 \
  "cd '$work/start' && $command; echo \$? >'$work/status'; exec sleep 600"
wait_for view "CURRENT SETTINGS"
keys view Enter
wait_for view "Bytes of DOS memory free."

key_until view F1 "VOXMURE VOICE TERMINAL - USER'S MANUAL"
wait_for view "<ESC> to End. <P>rint <F>ind <Pg Up> <Pg Dn>."
keys view F
wait_for view "ENTER TEXT TO FIND NONE TO QUIT"
# One key at a time, as a person types: the keyboard buffer holds 15 keys.
text="17. error numbers"
for ((i = 0; i < ${#text}; i++)); do
  tm send-keys -t view -l -- "${text:i:1}"
  sleep 0.05
done
keys view Enter
# The heading as a line of its own (the contents list it inside a longer
# line), wherever the page breaks put it.
wait_gone view "CONTENTS"
for _ in $(seq 150); do
  tm capture-pane -p -t view | grep -qx -- "17. ERROR NUMBERS" && break
  sleep 0.1
done
tm capture-pane -p -t view | grep -qx -- "17. ERROR NUMBERS" || fail "the search did not show the heading"

keys view P
wait_for view "Get Printer Ready!"
# (The page on screen may quote the prompt: the pause after it is what
# shows that the print has begun.)
wait_for view "Program paused. Press any key"
keys view x
wait_for view "<ESC> to End. <P>rint <F>ind <Pg Up> <Pg Dn>."
for _ in $(seq 100); do
  [ -s "$printed" ] && break
  sleep 0.1
done
python3 - "$manual" "$printed" <<'PY' || fail "the printed bytes differ from the manual's print"
import sys
lines = open(sys.argv[1], 'rb').read().split(b'\r\n')[:-1]
out = b'\r\n' * 3
for n, line in enumerate(lines, 1):
    out += line + b'\r\n'
    if n % 60 == 0:
        out += b'\r\n' + b' ' * 30 + b'Page %d\r\n\r\n' % (n // 60) + b'\r\n' * 4
out += b'\x0c\r\n'
sys.exit(0 if open(sys.argv[2], 'rb').read() == out else 1)
PY

keys view Escape
wait_gone view "<ESC> to End. <P>rint <F>ind <Pg Up> <Pg Dn>."
wait_for view "Bytes of DOS memory free."
keys view F10
wait_for view "<ESC> to resume program."
keys view y
for _ in $(seq 100); do
  [ -s "$work/status" ] && break
  sleep 0.1
done
[ "$(cat "$work/status" 2>/dev/null)" = 0 ] || fail "exit status $(cat "$work/status" 2>/dev/null)"
echo "viewer: the shipped manual shown, a heading found, printed exactly, left"
