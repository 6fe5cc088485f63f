#!/usr/bin/env python3
"""Checks what a card playing into a raw WAV file played, against an offline
decode of the bits the other side coded from its own input file.

  voice_check.py expect OUT.wav SKIP IN.wav START STEP [--tones N]
      OUT.wav, after SKIP samples, holds N signal tones (default 1) and then
      exactly the levels that the bits of IN.wav (coded from START, as the
      talker or the recorder does) give when played with STEP from level 0,
      for as many whole bytes as OUT.wav holds. Prints the bytes played.
  voice_check.py samples FILE.wav
      The number of samples in the file.
"""
import sys
import wave


def samples(path):
    with wave.open(path, "rb") as w:
        if w.getsampwidth() != 1 or w.getnchannels() != 1:
            sys.exit(f"{path}: not 8-bit mono")
        return list(w.readframes(w.getnframes()))


def tone():
    part = []
    for v in range(127, 254, 3):
        part += [v] * 6
    part += [255] * 50
    for v in range(254, 99, -1):
        part += [v] * 6
    for v in range(101, 126, 3):
        part += [v] * 6
    out = list(part)
    while len(out) < 4000:
        out += part
    return out


def encode(values, previous, count):
    """The first `count` bytes coded from the samples, silence (128) after their end."""
    values = values + [128] * max(0, count * 8 - len(values))
    out = []
    for i in range(count):
        byte = 0
        for bit in range(8):
            s = values[i * 8 + bit]
            if s > previous:
                byte |= 0x80 >> bit
            previous = s
        out.append(byte)
    return out


def decode(data, level, step):
    out = []
    for byte in data:
        for bit in range(8):
            level = min(255, level + step) if byte & (0x80 >> bit) else max(0, level - step)
            out.append(level)
    return out


def expect(args):
    out_path, skip, in_path, start, step = args[0], int(args[1]), args[2], int(args[3]), int(args[4])
    tones = int(args[6]) if len(args) > 6 and args[5] == "--tones" else 1
    played = samples(out_path)[skip:]
    want_tone = tone() * tones
    if played[: len(want_tone)] != want_tone:
        first = next(i for i, (a, b) in enumerate(zip(played, want_tone)) if a != b) if len(
            played) >= len(want_tone) else len(played)
        sys.exit(f"{out_path}: the tone differs at sample {first} (of {len(played)} played)")
    voice = played[len(want_tone):]
    count = len(voice) // 8
    if len(voice) % 8:
        sys.exit(f"{out_path}: {len(voice)} voice samples is not whole bytes")
    want = decode(encode(samples(in_path), start, count), 0, step)
    for i, (a, b) in enumerate(zip(voice, want)):
        if a != b:
            sys.exit(f"{out_path}: voice sample {i} is {a}, the decode gives {b}")
    print(count)


def main():
    if len(sys.argv) >= 7 and sys.argv[1] == "expect":
        expect(sys.argv[2:])
    elif len(sys.argv) == 3 and sys.argv[1] == "samples":
        print(len(samples(sys.argv[2])))
    else:
        sys.exit(__doc__)


if __name__ == "__main__":
    main()
