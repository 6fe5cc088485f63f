#!/usr/bin/env bash
# End-to-end test of voice between two copies of the terminal connected
# through their virtual modems, each with a sound card made of a pair of WAV
# files in raw mode (what the card records comes from one file, one sample
# per tick; the levels it plays go to the other, exactly).
#
# A asks for voice, both settle on the lower rate, A talks a spoken sentence
# and B's card must play the tone and then exactly the levels that an offline
# decode of A's coded input gives; B talks back; Alt-V ends voice on both
# sides and typed text flows again. Then: the carrier lost while B listens,
# a listener without a card, the carrier lost while E talks (and voice keys
# without a carrier), and Alt-R recording and playing back.
#
#   voice_test.sh PATH-TO-korvex
set -euo pipefail

korvex=$(realpath "$1")
export SHELL=/bin/sh
here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=tests/e2e/tmux_lib.sh
source "$here/tmux_lib.sh"
check() { python3 "$here/voice_check.py" "$@"; }

tone_samples=5168
step=3

# speech TEXT FILE: the text spoken, as 8-bit mono samples at about the tick
# rate of 7600 (1193182 / 156).
speech() {
  espeak-ng -w "$work/speech.wav" "$1"
  sox "$work/speech.wav" -r 7649 -c 1 -b 8 -e unsigned-integer "$2"
}
# played_at_least FILE SAMPLES: until the raw output file holds that many.
played_at_least() {
  local file=$1 want=$2
  for _ in $(seq 300); do
    [ -f "$file" ] && [ "$(stat -c %s "$file")" -ge $((want + 44)) ] && return 0
    sleep 0.1
  done
  fail "$file never held $want samples ($(stat -c %s "$file" 2>/dev/null) bytes)"
}
# turn TALKER LISTENER IN OUT SKIP: one talking turn, checked bit for bit.
turn() {
  local talker=$1 listener=$2 in=$3 out=$4 skip=$5 bytes
  keys "$talker" M-t
  wait_for "$talker" "Say 'OVER' when through THEN press any key."
  wait_for "$listener" "Normal Listen Mode."
  played_at_least "$out" $((skip + tone_samples + $(check samples "$in") + 64))
  keys "$talker" Space
  wait_for "$talker" "Transmission ended."
  keys "$listener" Space
  wait_for "$listener" "Press alt + t to talk."
  bytes=$(check expect "$out" "$skip" "$in" 63 "$step") || fail "$listener played: $bytes"
  echo "ok: $talker talked, $listener played the tone and $bytes bytes bit for bit"
}

mkdir -p "$work/a" "$work/b" "$work/c" "$work/d"
configure_card "$work/a" 8000
configure_card "$work/b" 7600
configure_card "$work/c" 8000
configure_card "$work/d" 7600
speech "This is A speaking. Can you hear me? Over." "$work/a_in.wav"
speech "B here, loud and clear. Over." "$work/b_in.wav"
speech "Testing the recorder." "$work/c_in.wav"

# --- 1: a voice session between A and B ---
start_with_card a "$work/a" "wav:$work/a_in.wav,$work/a_out.wav,raw"
start_with_card b "$work/b" "wav:$work/b_in.wav,$work/b_out.wav,raw"
call b a
# (The request's messages are written over at once by the rate's.)
keys a M-v
wait_for a "Rate Established at 7600."
wait_for b "Rate Established at 7600."
echo "ok: both sides settled on 7600"

turn a b "$work/a_in.wav" "$work/b_out.wav" 0
# A's own card played its tone when it started talking.
turn b a "$work/b_in.wav" "$work/a_out.wav" "$tone_samples"

keys a M-v
wait_for a "Voice Mode Ended."
wait_for b "Voice end command received!"
tm send-keys -t b -l -- "typing again from b"
wait_for a "typing again from b"
tm send-keys -t a -l -- "and from a"
wait_for b "and from a"
echo "ok: Alt-V ended voice on both sides, text flows both ways"

# --- 2: the carrier lost while B listens ---
keys a M-v
wait_for b "Rate Established at 7600."
keys a M-t
wait_for b "Normal Listen Mode."
tm kill-session -t a
wait_for b "Carrier Lost. Voice Mode Ended." 30
echo "ok: B's listening ended when the carrier was lost"

# --- 3: a listener without a card: voice ends there, the line goes on ---
start_with_card d "$work/d" none
call d b
keys b M-v
wait_for d "Rate Established at 7600."
wait_for b "Rate Established at 7600."
keys b M-t
wait_for b "Say 'OVER' when through THEN press any key."
keys b Space  # at least 512 bytes of voice reach D as text
wait_for b "Transmission ended."
shows d "Normal Listen Mode." && fail "d listened without a card"
# Alt-T is ignored now: what D types next goes out as text (a talking turn
# would have taken the first key and thrown the rest away).
keys d M-t
tm send-keys -t d -l -- "d has no card"
wait_for b "d has no card"
shows d "Say 'OVER'" && fail "d talked after its voice session ended"
echo "ok: a listener without a card leaves voice and keeps the line"

# --- 4: the carrier lost while E talks, and voice keys after it ---
# E's modem, back in command state, would echo whatever E still sent; the
# echo must not reach E's screen, and E's own request must not come back
# as an answer.
mkdir -p "$work/e" "$work/f"
configure_card "$work/e" 8000
configure_card "$work/f" 8000
sox "$work/a_in.wav" "$work/e_in.wav" repeat 20
start_with_card e "$work/e" "wav:$work/e_in.wav,$work/e_out.wav,raw"
start_with_card f "$work/f" "wav:,$work/f_out.wav,raw"
call e f
keys e M-v
wait_for e "Rate Established at 8000."
keys e M-t
wait_for f "Normal Listen Mode."
played_at_least "$work/f_out.wav" $((tone_samples + 4000))  # E's voice is coming
tm kill-session -t f
wait_for e "Carrier Lost. Voice Mode Ended."
below_row1() { tm capture-pane -p -t e | tail -n +2; }
before=$(below_row1)
# Voice keys once E is back in terminal mode (keys typed before are dropped).
key_until e M-v "No carrier: voice needs a connected call."
keys e M-t
[ "$(below_row1)" = "$before" ] || fail "e's screen changed after the carrier was lost"
shows e "Rate Established" && fail "e established voice without a call"
shows e "Normal Listen Mode." && fail "e listened to its own echo"
echo "ok: a talker whose carrier went shows nothing of the echo, and voice keys say why they do nothing"

# --- 5: Alt-R records and plays back ---
start_with_card c "$work/c" "wav:$work/c_in.wav,$work/c_out.wav,raw"
key_until c M-r "Recording... Press Any Key to End."
keys c Space
wait_for c "Press Any Key to Play."
keys c Space
wait_for c "Press Any Key To End Play."
# A key ends the playing once the recording has been played; the pause after
# it empties the keyboard first, so keys go on until the message is blanked.
for _ in $(seq 20); do
  shows c "Press Any Key To End Play." || break
  keys c Space
  sleep 0.5
done
wait_gone c "Press Any Key To End Play."
bytes=$(check expect "$work/c_out.wav" 0 "$work/c_in.wav" 127 "$step") || fail "c played: $bytes"
[ "$((bytes % 1024))" = 0 ] && [ "$bytes" -gt 0 ] || fail "c recorded $bytes bytes"
echo "ok: Alt-R played back the $bytes bytes it recorded, bit for bit"
