#!/usr/bin/env bash
# Makes data/WELCOME.ZNQ, the spoken welcome that the set-up's volume test
# plays: espeak-ng speaks it, sox makes 8-bit unsigned mono samples of it at
# 8008 a second (1193182 / 149, the rate it is played at), and
# korvex-voice-code codes them as the recorder does.
# Usage: scripts/make_welcome.sh [build-dir]
# The build directory (default build/) gets korvex-voice-code built first.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-"$here/build"}
text="Welcome to the VOXMURE voice terminal."

for tool in espeak-ng sox; do
  command -v "$tool" >/dev/null || { echo "make_welcome: $tool is missing (scripts/setup.sh installs it)" >&2; exit 1; }
done
[ -f "$build/CMakeCache.txt" ] || cmake -S "$here" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" --target korvex-voice-code >/dev/null

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
espeak-ng -v en-us -s 150 -w "$work/welcome.wav" "$text"
# No dither: the coder only sees whether a sample rose, and dithered silence
# would play as hiss. Silence codes as steps down, so the silence before and
# after the words is cut off; the high-pass keeps the level walk centred.
sox "$work/welcome.wav" -D -r 8008 -c 1 -b 8 -e unsigned-integer -t raw "$work/welcome.raw" \
  silence 1 0.02 0.5% reverse silence 1 0.02 0.5% reverse highpass 100 norm -1
"$build/korvex-voice-code" encode "$work/welcome.raw" "$here/data/WELCOME.ZNQ"
echo "data/WELCOME.ZNQ: $(stat -c %s "$here/data/WELCOME.ZNQ") bytes"
