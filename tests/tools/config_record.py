#!/usr/bin/env python3
"""KORVEX.DEF, the terminal's configuration record, as the end-to-end tests
and the benchmarks give it to a start directory: every one of them has its
record made here.

  config_record.py DIR [--baud N] [--card RATE] [--downloads DL]
                   [--drive X=HOST]... [--stdout]
      Writes DIR/KORVEX.DEF (with --stdout: the bytes to standard output) for
      the start directory DIR: the port at 3F8 on IRQ 4, the speed (57600
      unless given), tone dialling, the init string ATZ, downloads in DIR
      (or in DL),
      and no sound card, or with --card one at 220 with volume step 3 and
      the sampling rate RATE. DIR is written as its DOS path under the
      terminal's drives: C: is / and --drive maps more, as the terminal's
      own option does (the drive nearest to DIR names it).
  config_record.py --dos-path DIR [--drive X=HOST]...
      That DOS path alone.
  config_record.py --drive-options WORK
      The terminal options, one a line, that keep the DOS paths of start
      directories right below WORK within the download field: none, or (when
      WORK itself takes most of the field, under a long TMPDIR) a drive W:
      for WORK. A test gives them to every terminal it starts and to this
      writer.

The record is 135 bytes whatever DIR is: its text fields are padded with
spaces or cut to their width, as the terminal's own set-up writes them. (A
longer file is no record at all: the terminal would start its set-up.)
"""
import argparse
import os
import struct
import sys

RECORD_BYTES = 135
INIT_WIDTH = 80
DOWNLOAD_WIDTH = 40
CARD_BASE = 0x220
VOLUME_STEP_3 = 0x0300
# What the names of start directories below a work directory may take of
# the download field ("\shell1").
START_NAME_ROOM = 12
WORK_DRIVE = "W"


def text_field(text, width):
    """A text field: the text padded with spaces or cut to the width."""
    return text.encode("latin-1")[:width].ljust(width, b" ")


def dos_path(directory, drives=()):
    """The host directory as a DOS path: the drive whose host directory
    holds it most closely ("X=HOST" mappings, C: is / unless mapped)."""
    roots = {"C": "/"}
    for mapping in drives:
        letter, _, host = mapping.partition("=")
        roots[letter.upper()] = host
    parts = [p for p in os.path.abspath(directory).split("/") if p]
    best = None
    for letter, host in roots.items():
        prefix = [p for p in os.path.abspath(host).split("/") if p]
        if parts[:len(prefix)] == prefix and (best is None or len(prefix) > best[1]):
            best = (letter, len(prefix))
    letter, depth = best
    return letter + ":\\" + "\\".join(parts[depth:])


def drive_options(work):
    """The terminal options for a work directory (see the module's text)."""
    if len(dos_path(work)) + START_NAME_ROOM <= DOWNLOAD_WIDTH:
        return []
    return ["--drive", WORK_DRIVE + "=" + os.path.abspath(work)]


def record(directory, baud=57600, card_rate=None, drives=(), downloads=None):
    """The 135 bytes for the start directory."""
    sound_base, volume, rate = (CARD_BASE, VOLUME_STEP_3, card_rate) if card_rate else (0, 0, 8000)
    data = (struct.pack("<hi", 0x3F8, baud) + b"T" + text_field("ATZ", INIT_WIDTH) +
            struct.pack("<h", 4) + text_field(dos_path(downloads or directory, drives), DOWNLOAD_WIDTH) +
            struct.pack("<hhh", sound_base, volume, rate))
    assert len(data) == RECORD_BYTES
    return data


def write(directory, **settings):
    with open(os.path.join(directory, "KORVEX.DEF"), "wb") as f:
        f.write(record(directory, **settings))


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("directory")
    parser.add_argument("--baud", type=int, default=57600)
    parser.add_argument("--card", type=int, metavar="RATE")
    parser.add_argument("--downloads", metavar="DL")
    parser.add_argument("--drive", action="append", default=[], metavar="X=HOST")
    parser.add_argument("--stdout", action="store_true")
    parser.add_argument("--dos-path", action="store_true")
    parser.add_argument("--drive-options", action="store_true")
    args = parser.parse_args()
    if args.drive_options:
        for option in drive_options(args.directory):
            print(option)
    elif args.dos_path:
        print(dos_path(args.directory, args.drive))
    elif args.stdout:
        sys.stdout.buffer.write(
            record(args.directory, baud=args.baud, card_rate=args.card, drives=args.drive,
                   downloads=args.downloads))
    else:
        write(args.directory, baud=args.baud, card_rate=args.card, drives=args.drive,
              downloads=args.downloads)


if __name__ == "__main__":
    main()
