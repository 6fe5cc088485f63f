#!/usr/bin/env bash
# A secure call between two qz7 programs (bench/tools/secure_call.cpp as the
# line between them, paced like a modem's serial side), at several line
# speeds: the time from the start to the first voice played, the bytes on the
# line per second of talk against its capacity, and the CPU each program
# takes per second of call. The talker speaks espeak-ng sentences at 8000 Hz.
#
#   bench/secure_call.sh [build-dir] [seconds] [line-bps...]
#
# Defaults: build, 20 s, 57600 9600 4800 2400.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$here/build}" && pwd)
seconds=${2:-20}
shift $(($# < 2 ? $# : 2))
speeds=("$@")
[ ${#speeds[@]} -gt 0 ] || speeds=(57600 9600 4800 2400)
tool="$build/bench/korvex_secure_call"
qz7="$build/qz7"
for p in "$tool" "$qz7"; do
  [ -x "$p" ] || { echo "no $p: build the korvex_secure_call and qz7 targets first" >&2; exit 1; }
done
for p in espeak-ng sox; do
  command -v "$p" >/dev/null || { echo "$p is missing: run scripts/setup.sh" >&2; exit 1; }
done
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
espeak-ng -w "$work/s.wav" "This is the secure line. Every packet is sealed, and only the two of us hold the key. Over."
# Long enough for the whole turn.
sox "$work/s.wav" -r 8000 -c 1 -b 16 -e signed-integer "$work/in.wav" repeat $((seconds / 5 + 1))
for bps in "${speeds[@]}"; do
  echo "=== line $bps bit/s, $seconds s of talk"
  rm -rf "$work/run" && mkdir "$work/run"
  "$tool" "$qz7" "$work/run" "$work/in.wav" "$work/in.wav" "$bps" "$seconds"
done
