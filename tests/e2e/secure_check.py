#!/usr/bin/env python3
"""Checks what a secure call's listener played against an offline Codec2 run.

  secure_check.py samples IN.wav          the samples IN holds
  secure_check.py expect OUT.wav IN.wav MODE [MIN]
      OUT (8000 Hz 16-bit mono, what the listener played in raw mode) must be
      exactly the start of what Debian's c2enc and c2dec make of IN in that
      Codec2 mode, at least MIN samples (default: all of IN, rounded down to
      whole codec frames) long; prints the number of samples compared.
"""
import os
import subprocess
import sys
import tempfile
import wave


def pcm(path):
    with wave.open(path, "rb") as w:
        if w.getnchannels() != 1 or w.getsampwidth() != 2 or w.getframerate() != 8000:
            sys.exit(f"{path}: not 8000 Hz 16-bit mono")
        return w.readframes(w.getnframes())


def codec2_round_trip(data, mode):
    with tempfile.TemporaryDirectory() as d:
        raw, bits, out = (os.path.join(d, n) for n in ("in.raw", "in.bit", "out.raw"))
        with open(raw, "wb") as f:
            f.write(data)
        subprocess.run(["c2enc", mode, raw, bits], check=True, capture_output=True)
        subprocess.run(["c2dec", mode, bits, out], check=True, capture_output=True)
        with open(out, "rb") as f:
            return f.read()


def main():
    if sys.argv[1] == "samples":
        print(len(pcm(sys.argv[2])) // 2)
        return
    out, source, mode = sys.argv[2], sys.argv[3], sys.argv[4]
    played = pcm(out)
    expected = codec2_round_trip(pcm(source), mode)
    want = int(sys.argv[5]) if len(sys.argv) > 5 else len(expected) // 2
    if len(played) // 2 < want:
        sys.exit(f"played {len(played) // 2} samples, fewer than {want}")
    compared = min(len(played), len(expected))
    if played[:compared] != expected[:compared]:
        first = next(i for i in range(0, compared, 2) if played[i:i + 2] != expected[i:i + 2])
        sys.exit(f"sample {first // 2} differs from the offline decode")
    print(compared // 2)


main()
