#!/usr/bin/env bash
# End-to-end test of secure voice between two copies of the terminal
# connected through their virtual modems, each with a sound card made of a
# pair of WAV files in raw mode (8000 Hz speech in, exactly what is played
# out), running our own kseal, kunseal and qz7 from beside the terminal.
#
# 1. A pass-phrase call started with Alt-S: both reach qz7 and show the same
#    words to read aloud, A talks, B's card
#    plays exactly what Codec2 makes of A's speech; a key hands the turn to B,
#    whose speech comes out of A's card the same way; Esc on B ends the call
#    on both sides, which then type to each other in half-duplex mode.
# 2. A public-key call from A's phone directory (Ctrl-Enter, the key from A's
#    KEYLIST.PUB made by keygen for B; B types the pass phrase of its private
#    key for kunseal); both show the same words, other than those of call 1;
#    A ends it with Esc.
# 3. Different pass phrases: both sides say that the call could not be
#    secured, and return.
# 4. qz7 killed on the calling side in the middle of a call.
# After each one neither side has an S.KEY or S2.Key on disk.
#
#   secure_voice_test.sh PATH-TO-korvex
set -euo pipefail

korvex=$(realpath "$1")
bin=$(dirname "$korvex")
export SHELL=/bin/sh
here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=tests/e2e/tmux_lib.sh
source "$here/tmux_lib.sh"
check() { python3 "$here/secure_check.py" "$@"; }
end_text="Secure voice ended. Modems still connected. \`Half-Duplex' Typing Mode."
mode=3200  # the Codec2 mode qz7 takes at 57600 bit/s

speech() {
  espeak-ng -w "$work/speech.wav" "$1"
  sox "$work/speech.wav" -r 8000 -c 1 -b 16 -e signed-integer "$2"
}
# no_key_files: neither start directory holds S.KEY or S2.Key (any case).
no_key_files() {
  local left
  left=$(find "$work/a" "$work/b" -iname 's.key' -o -iname 's2.key')
  [ -z "$left" ] || fail "key files left on disk: $left"
}
played_at_least() {
  local file=$1 want=$2
  for _ in $(seq 600); do
    [ -f "$file" ] && [ "$(stat -c %s "$file")" -ge $((want * 2 + 44)) ] && return 0
    sleep 0.1
  done
  fail "$file never held $want samples ($(stat -c %s "$file" 2>/dev/null) bytes)"
}
# ended_on PANE: the pane shows the end message, or the caller's end of
# voice (ESC [ 3 V) that comes after it and is announced over it.
ended_on() {
  for _ in $(seq 300); do
    if shows "$1" "$end_text" || shows "$1" "Voice end command received!"; then return 0; fi
    sleep 0.1
  done
  fail "$1 never showed the end of the secure call"
}
# read_aloud PANE: the four words the pane's "Read aloud:" line shows.
read_aloud() {
  tm capture-pane -p -t "$1" | grep -oE 'Read aloud: [A-Z]+ [A-Z]+ [A-Z]+ [A-Z]+' | tail -n 1 |
    cut -c 13-
}
# same_words: both panes show the line up with the same words, which go
# into $words.
same_words() {
  local wb
  wait_for a "Secure line up (Codec2 $mode). Read aloud: " 40
  wait_for b "Secure line up (Codec2 $mode). Read aloud: " 40
  words=$(read_aloud a)
  wb=$(read_aloud b)
  [ -n "$words" ] || fail "a shows no four words to read aloud"
  [ "$words" = "$wb" ] || fail "the two sides show different words: a '$words', b '$wb'"
}
# back_in_terminal PANE: qz7's lines are gone, so the terminal has put its
# own screen back (the end texts alone may still stand there from the call
# before).
back_in_terminal() { wait_gone "$1" "Agreeing on a key with the other side..." 60; }
both_ended() {
  back_in_terminal a
  wait_for a "$end_text" 30
  back_in_terminal b
  ended_on b
  no_key_files
}
# arrived PANE TEXT: until the pane shows the text, also where the screen's
# right edge wrapped it onto the next row.
arrived() {
  for _ in $(seq 150); do
    tm capture-pane -p -t "$1" | tr -d '\n' | grep -qF -- "$2" && return 0
    sleep 0.1
  done
  fail "$1 never showed: $2"
}
# typing_both_ways TEXT: each side's typing reaches the other. (After a
# killed qz7 the other side's last packets stand on the screen as text, so
# what arrives may be wrapped anywhere.)
typing_both_ways() {
  tm send-keys -t b -l -- "$1 from b"
  arrived a "$1 from b"
  tm send-keys -t a -l -- "$1 from a"
  arrived b "$1 from a"
}

mkdir -p "$work/a" "$work/b"
configure_card "$work/a" 8000
configure_card "$work/b" 8000
speech "This is A on the secure line. Can you hear me? Over." "$work/a_in.wav"
speech "B here. Loud and clear, and nobody else can listen. Over." "$work/b_in.wav"

start_with_card a "$work/a" "wav:$work/a_in.wav,$work/a_out.wav,raw"
start_with_card b "$work/b" "wav:$work/b_in.wav,$work/b_out.wav,raw"
call a b
# The pass phrases have no spaces: the called side's phrase field takes
# only the characters of file names, so a phrase with a space in it cannot
# be matched there.

# --- 1: a pass-phrase call ---
phrase_call a b "blue-heron-at-dawn"
same_words
words1=$words
echo "ok: both sides read aloud: $words1"
played_at_least "$work/b_out.wav" "$(check samples "$work/a_in.wav")"
keys a Space
wait_for b "You talk" 20
played_at_least "$work/a_out.wav" "$(check samples "$work/b_in.wav")"
n=$(check expect "$work/b_out.wav" "$work/a_in.wav" $mode) || fail "b played: $n"
echo "ok: A's speech came out of B's card as Codec2 decodes it ($n samples, bit for bit)"
n=$(check expect "$work/a_out.wav" "$work/b_in.wav" $mode) || fail "a played: $n"
echo "ok: B's speech came out of A's card as Codec2 decodes it ($n samples, bit for bit)"
keys b Escape
both_ended
typing_both_ways "secure call over"
echo "ok: Esc ended the pass-phrase call on both sides, the line goes on"

# --- 2: a public-key call from A's phone directory ---
# B's key pair: the public key goes into A's KEYLIST.PUB, behind another one.
make_key() {
  # keygen takes its pass phrase (twice) from the key pipe, as in the terminal
  # (at the cost for tests: the default takes a second).
  KORVEX_KEYS=3 "$bin/keygen" --cost minimal --public "$1" --private "$2" "$3" 3< <(printf '%s\r%s\r' "$4" "$4") \
    >/dev/null 2>&1 || fail "keygen $3"
}
make_key "$work/a/KEYLIST.PUB" "$work/other.key" "Someone Else" "other phrase"
make_key "$work/a/KEYLIST.PUB" "$work/b/PRIVATE.KEY" "Bea of Copy B" "bea's own phrase"
[ "$(stat -c %s "$work/a/KEYLIST.PUB")" = 1416 ] || fail "KEYLIST.PUB is not two records"
tm kill-session -t a
tm kill-session -t b
rm -f "$work/a_out.wav" "$work/b_out.wav"
start_with_card a "$work/a" "wav:$work/a_in.wav,$work/a_out.wav,raw"
start_with_card b "$work/b" "wav:$work/b_in.wav,$work/b_out.wav,raw"
key_until b M-= "Initialize Mode (Y/N)"
keys b N F8
wait_for b "Auto Answer Mode - F4 To Cancel." 20
port_b=$(listen_port b)
[ -n "$port_b" ] || fail "b listens on no port"
key_until a F6 "Cursor/Mouse to entry."
tm send-keys -t a -l -- "$(printf '%-30s|%-20s|%-12s' "Copy B" "127.0.0.1:$port_b" "")"
wait_for a "001|Copy B"
keys a Up C-j
wait_for a "public KEY or pass PHRASE (K/P)"
keys a k
wait_for a "SELECT KEY FOR THIS DIAL AND CONNECT"
wait_for a "Bea of Copy B"
shows a "Someone Else" || fail "the key list does not show both keys"
keys a Down Enter
wait_for a "CONNECT" 30
# (Each message on row 1 is written over by the next within moments.)
wait_for a "Session key sealed for Bea of Copy B" 30
wait_for b "Pass phrase for PRIVATE.KEY:" 30
tm send-keys -t b -l -- "bea's own phrase"
keys b Enter
same_words
words2=$words
[ "$words2" != "$words1" ] || fail "two calls showed the same words: $words2"
echo "ok: both sides read aloud: $words2 (not the words of the call before)"
# qz7 took its parameters and removed S.KEY at its start.
[ -z "$(find "$work/a" "$work/b" -iname 's.key')" ] || fail "S.KEY is on disk during the call"
played_at_least "$work/b_out.wav" "$(check samples "$work/a_in.wav")"
n=$(check expect "$work/b_out.wav" "$work/a_in.wav" $mode) || fail "b played: $n"
keys a Escape
both_ended
typing_both_ways "public key call over"
echo "ok: a public-key call from the directory: $n samples bit for bit, Esc on A ended it"

# --- 3: different pass phrases ---
phrase_call a b "one-phrase" "another-phrase"
not_secured="The call could not be secured: a different key or a damaged line."
wait_for a "$not_secured" 40
wait_for b "$not_secured" 40
for pane in a b; do
  if shows $pane "Read aloud:"; then fail "$pane shows words of a call that was not secured"; fi
done
# Each side keeps the reason up until its user has read it.
wait_for a "Press a key to go back to the terminal."
keys a Space
keys b Space
both_ended
typing_both_ways "after the wrong key"
echo "ok: different pass phrases end the call on both sides without blame, and both return"

# --- 4: qz7 killed on A in the middle of a call ---
phrase_call a b "same-again"
wait_for a "Secure line up" 40
wait_for b "Secure line up" 40
victim=""
for pid in $(pgrep -x qz7); do
  [ "$(readlink "/proc/$pid/cwd")" = "$work/a" ] && victim=$pid
done
[ -n "$victim" ] || fail "no qz7 runs in A's directory"
kill -9 "$victim"
back_in_terminal a
wait_for a "$end_text" 30
# B's qz7 hears nothing more and gives up by itself.
wait_for b "The line is quiet" 60
keys b Space
back_in_terminal b
ended_on b
no_key_files
typing_both_ways "after the kill"
echo "ok: qz7 killed on A: both sides came back, no key file left"

echo "all secure voice checks passed"
