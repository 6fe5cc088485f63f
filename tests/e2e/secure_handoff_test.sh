#!/usr/bin/env bash
# End-to-end test of the secure-voice hand-off between two copies of the
# terminal connected through their virtual modems, with a stand-in for the
# secure-voice program installed beside the terminal (a copy of the program
# in a directory of its own, where the terminal takes its companion programs
# from): it keeps what S.KEY held and its permissions, and ends at once.
#
# B (the caller) chooses a pass phrase with Alt-S; A is asked for it, both
# run the program with the same key stream (O on B, A on A), both show the
# end message, no S.KEY is left and typed text flows again in half-duplex.
# Then, on the same connection, B picks A's public key from its KEYLIST.PUB;
# stand-ins for the key tools wrap and unwrap the session key, and both
# sides again run the program with one key stream.
#
#   secure_handoff_test.sh PATH-TO-korvex
set -euo pipefail

export SHELL=/bin/sh
here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=tests/e2e/tmux_lib.sh
source "$here/tmux_lib.sh"
bin="$work/bin"
mkdir "$bin"
cp "$(realpath "$1")" "$bin/korvex"
korvex="$bin/korvex"

end_message="Secure voice ended. Modems still connected. \`Half-Duplex' Typing Mode."

stand_in() {
  cat >"$1/qz7" <<'STUB'
#!/bin/sh
cp S.KEY seen.key
stat -c %a S.KEY >seen.mode
rm -f S.KEY
echo "stand-in secure voice ran" >&2
STUB
  chmod +x "$1/qz7"
}
key_tools() {
  cat >"$1/kseal" <<'STUB'
#!/usr/bin/env python3
plain = open("S.KEY", "rb").read()
block = bytes([128]) + b"W" + plain[1:]
open("S.KEY", "wb").write(block + b"#" * (129 - len(block)))
STUB
  cat >"$1/kunseal" <<'STUB'
#!/usr/bin/env python3
block = open("S.KEY", "rb").read()
k = {128: 31, 96: 23}.get(block[0], 15)
open("S.KEY", "wb").write(block[2:2 + k])
STUB
  chmod +x "$1/kseal" "$1/kunseal"
}
# key_list FILE NAME: a KEYLIST.PUB of one 128-byte key owned by NAME, with
# the identifier 00A31F.
key_list() {
  python3 - "$1" "$2" <<'MAKE'
import struct, sys
path, name = sys.argv[1], sys.argv[2]
digits = [ord(c) for c in name] + [127] + [0] * (35 - len(name))
number = 0
for d in digits:
    number = number * 128 + d
words = [0] * 177
words[1], words[2], words[88] = 0x31F, 0x00A, 86
for i in range(21):
    words[86 - 21 + i] = number % 4096
    number //= 4096
open(path, "wb").write(struct.pack("<177I", *words))
MAKE
}
wait_file() {
  for _ in $(seq 600); do
    [ -e "$1" ] && return 0
    sleep 0.1
  done
  fail "$2"
}
wait_no_file() {
  for _ in $(seq 100); do
    [ -e "$1" ] || return 0
    sleep 0.1
  done
  fail "$2"
}

stand_in "$bin"
key_tools "$bin"
for side in a b; do
  configure "$work/$side"
done
key_list "$work/b/KEYLIST.PUB" "Anna"
start_with_card a "$work/a" none
start_with_card b "$work/b" none
call b a

phrase_call b a sesame
wait_for b "$end_message" 60
# A's end message stays unless the caller's end of voice (ESC [ 3 V, sent
# after its program) arrives after A has emptied its ring, and says so.
shows a "$end_message" || wait_for a "Voice end command received!"

for side in a b; do
  [ -f "$work/$side/seen.key" ] || fail "$side never ran the secure-voice program"
  [ "$(cat "$work/$side/seen.mode")" = 600 ] || fail "$side's S.KEY was $(cat "$work/$side/seen.mode")"
  [ ! -e "$work/$side/S.KEY" ] || fail "$side left S.KEY"
  [ "$(wc -l <"$work/$side/seen.key")" = 104 ] || fail "$side's S.KEY has not 104 lines"
done
[ "$(tail -c 3 "$work/b/seen.key")" = "$(printf 'O\r\n')" ] || fail "the caller's side is not O"
[ "$(tail -c 3 "$work/a/seen.key")" = "$(printf 'A\r\n')" ] || fail "the called side is not A"
# The same key stream on both sides (lines 5 ... 102).
if ! cmp -s <(sed -n 5,102p "$work/a/seen.key") <(sed -n 5,102p "$work/b/seen.key"); then
  fail "the two sides' key streams differ"
fi
echo "ok: both sides ran the program with the same key stream and wiped S.KEY"

# Half-duplex typing mode: what B types shows on both screens.
tm send-keys -t b -l -- "still here"
wait_for a "still here"
wait_for b "still here"
echo "ok: typed text flows again"

rm -f "$work"/[ab]/seen.key
keys b M-s
wait_for b "public KEY or pass PHRASE (K/P)"
keys b K
wait_for b "SELECT KEY FOR THIS DIAL AND CONNECT"
wait_for b "00A31F 128"
keys b A
# The end message of the first call may still be on the screens: the files
# tell when this one is over.
for side in a b; do
  wait_file "$work/$side/seen.key" "$side never ran the secure-voice program (public key)"
  wait_no_file "$work/$side/S.KEY" "$side left S.KEY"
done
wait_no_file "$work/a/S2.Key" "A left S2.Key"
wait_for b "$end_message"
if ! cmp -s <(sed -n 5,102p "$work/a/seen.key") <(sed -n 5,102p "$work/b/seen.key"); then
  fail "the two sides' key streams differ (public key)"
fi
echo "ok: a public-key call wrapped, unwrapped and agreed on one key stream"
