#!/usr/bin/env bash
# One voice turn at 20000 samples a second over a 115200 line, between two
# machines in one process (bench/tools/voice_turn.cpp), each with a WAV
# card in real time and a paced virtual modem: the CPU the talk and listen
# loops take per second of audio (and the whole process, thread by thread),
# the delay from the talker's first voice byte to the listener's first
# played sample, and the listener's underruns (the goal: none over a
# minute). The talker speaks espeak-ng sentences, repeated for as long as
# the turn lasts, as a 48000 Hz card would record them.
#
#   bench/voice_turn.sh [build-dir] [seconds] [busy-loops] [program options...]
#
# Defaults: build, 60 s, no busy loops. With busy-loops, that many shell
# loops keep the CPUs busy during the turn (a loaded machine). Program
# options: --no-tone (talk straight after opening the card, without the
# signal tone a talking turn plays first), --out FILE (keep what the
# listener's card played).
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$here/build}" && pwd)
seconds=${2:-60}
busy=${3:-0}
shift $(($# < 3 ? $# : 3))
program="$build/bench/korvex_voice_turn"
[ -x "$program" ] || { echo "no $program: build the korvex_voice_turn target first" >&2; exit 1; }
for tool in espeak-ng sox soxi; do
  command -v "$tool" >/dev/null || { echo "$tool is missing: run scripts/setup.sh" >&2; exit 1; }
done

work=$(mktemp -d)
pids=()
cleanup() {
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
  wait 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

espeak-ng -v en-us -s 150 -w "$work/sentences.wav" \
  "Hello, can you hear me? This is a test of the voice line between our two terminals. \
The quick brown fox jumps over the lazy dog, and the five boxing wizards jump quickly. \
I will count to ten: one, two, three, four, five, six, seven, eight, nine, ten. \
Tell me when you are ready to answer. Over."
length=$(soxi -D "$work/sentences.wav")
# `repeat N` adds N copies: enough for the turn and a few seconds more.
copies=$(awk -v s="$seconds" -v l="$length" 'BEGIN { print int((s + 5) / l) }')
sox "$work/sentences.wav" -r 48000 -c 1 -b 16 "$work/speech.wav" repeat "$copies"

if [ "$busy" -gt 0 ]; then
  for _ in $(seq "$busy"); do
    (while :; do :; done) &
    pids+=($!)
  done
  echo "with $busy busy loops on $(nproc) CPUs"
fi
"$program" --in "$work/speech.wav" --seconds "$seconds" "$@"
