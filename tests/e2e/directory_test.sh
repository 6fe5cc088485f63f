#!/usr/bin/env bash
# End-to-end test of the phone directory, the dialler, a connect script and
# the macros, with two copies of the terminal on their virtual modems.
#
# A waits for calls. On B's directory screen two entries are typed: A's
# address, and an address where nobody answers. B dials them: A answers,
# B's connect script waits for the prompt A's user types and answers it,
# Alt-P sends the entry's password, Alt-1 a macro, F4 ends the call; then
# the dialler goes on with the other entry, which fails and is tried again
# after the pause of a single number, until Alt-Q quits with the summary.
#
#   directory_test.sh PATH-TO-korvex
set -euo pipefail

korvex=$(realpath "$1")
export SHELL=/bin/sh
here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=tests/e2e/tmux_lib.sh
source "$here/tmux_lib.sh"

# entry_text NAME NUMBER PASSWORD: the 64 columns typed over an entry.
entry_text() { printf '%-30s|%-20s|%-12s' "$1" "$2" "$3"; }
# type_over PANE TEXT: typed on the directory screen (the keyboard buffer
# holds it all).
type_over() { tm send-keys -t "$1" -l -- "$2"; }

configure "$work/a"
configure "$work/b"
# B's connect script for entry 1 and its first macro.
printf 'WAIT login:\r\nBLAST guest<CR>\r\nECHO logged in\r\n' >"$work/b/KORVX001.SPT"
printf 'macro one text' >"$work/b/MACRO.1"

start_terminal a "$work/a"
key_until a M-= "Initialize Mode (Y/N)"
keys a N F8
wait_for a "Auto Answer Mode - F4 To Cancel." 20
port_a=$(listen_port a)
[ -n "$port_a" ] || fail "a listens on no port"

start_terminal b "$work/b"
key_until b F6 "Cursor/Mouse to entry."
[ "$(stat -c %s "$work/b/telenum.dat")" = 14400 ] || fail "telenum.dat is not 200 blank entries"
type_over b "$(entry_text "Copy A" "127.0.0.1:$port_a" "letmein")"
wait_for b "001|Copy A"
type_over b "$(entry_text "Nobody" "127.0.0.1:1" "")"
wait_for b "002|Nobody"
shows b "letmein" && fail "the password is shown"
shows b "*******" || fail "the password positions do not show stars"
keys b Up M-Enter
wait_for b "DIAL THIS"
keys b Up Enter
# (Row 1's "Dialing ..." and "On Line To Copy A" are soon written over by
# the connect script's start.)
wait_for b "Pass 1 Calling....Copy A 127.0.0.1:$port_a" 20
wait_for b "CONNECT 57600" 30
wait_for a "CONNECT" 20
echo "ok: the directory typed on screen dialled A and connected"
entries=$(od -An -c -j 0 -N 30 "$work/b/telenum.dat" | tr -d ' \n')
[[ $entries == CopyA* ]] || fail "telenum.dat entry 1: $entries"

tm send-keys -t a -l -- "login:"
wait_for a "guest" 30
wait_for b "logged in"
echo "ok: the connect script answered the prompt"
tm send-keys -t a -l -- " Password:"
wait_for b "Password:"
keys b M-p
wait_for a "letmein"
keys b M-1
wait_for a "macro one text"
echo "ok: Alt-P sent the password, Alt-1 the macro"

keys b F4
wait_for a "NO CARRIER" 20
# The other marked entry is dialled next; nobody answers there.
wait_for b "Calling....Nobody" 30
wait_for b "Will Try Again In 15 Seconds!" 30
echo "ok: after the call the dialler went on with the entry left, and waits to try again"
keys b M-q
wait_for b " passes at 1 number(s)." 20
shows b "No answer on " || fail "no summary"
wait_for b "Connected with 1 number(s)."
echo "ok: Alt-Q ends the passes with the summary"

# The directory was written back with the connected entry's date.
today=$(date +%m-%d-%Y)
grep -qF "$today" "$work/b/telenum.dat" || fail "no LastOn date in telenum.dat"
[ "$(stat -c %s "$work/b/telenum.dat")" = 14400 ] || fail "telenum.dat changed size"
echo "ok: telenum.dat kept its 200 entries and the dates"
