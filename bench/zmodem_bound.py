#!/usr/bin/env python3
"""The line bytes lrzsz's sz must send for one file, and what a capture holds.

  bench/zmodem_bound.py FILE [block-size]
      Prints "payload data_bytes whole_bytes": the file's length, the bytes of
      its data phase (the ZDATA header and every data subpacket) and of the
      whole send (those plus "rz\\r", ZRQINIT, ZFILE with its subpacket, ZEOF,
      ZFIN and "OO").

  bench/zmodem_bound.py --capture LINE-BYTES
      Decodes what sz wrote and prints "total_bytes data_bytes subpackets
      sizes", the data phase counted the same way, as a check of the above.

The count follows sz's default encoding (no -e, no -T): ZDLE (0x18), DLE,
XON and XOFF with and without the high bit (0x10 0x11 0x13 0x90 0x91 0x93)
go as ZDLE and the byte xor 0x40; a CR (0x0d or 0x8d) is escaped only right
after an '@' (either parity). Each data subpacket is its bytes escaped, then
ZDLE and the frame end (ZCRCG, ZCRCE for the one that holds the file's
last byte, or one empty subpacket for an empty file), then the CRC-32 of the
bytes and the frame end, low byte first, each byte escaped. ZFILE's
subpacket (name, size, octal time and mode) ends in ZCRCW and an XON. Binary
headers (ZDATA, ZEOF, ZFILE) are ZPAD ZDLE ZBIN32, the type, four position
bytes and the CRC-32, escaped; hex headers (ZRQINIT, ZFIN) are "**" ZDLE
"B", 14 hex digits, CR, LF|0x80 and, but for ZFIN, XON. Only what sz sends
counts: rz's headers travel the other way of the full-duplex line.
"""

import os
import sys
import zlib

ZDLE = 0x18
ESCAPED = {0x18, 0x10, 0x11, 0x13, 0x90, 0x91, 0x93}
ZCRCE, ZCRCG, ZCRCQ, ZCRCW = 0x68, 0x69, 0x6A, 0x6B
FRAME_ENDS = {ZCRCE, ZCRCG, ZCRCQ, ZCRCW}
ZFILE, ZDATA, ZEOF = 4, 10, 11


class Encoder:
    """Counts escaped bytes as sz sends them; `last` is the last byte sent
    through the escaper, which decides a CR."""

    def __init__(self):
        self.last = 0

    def count(self, data):
        n = 0
        last = self.last
        for c in data:
            if c in ESCAPED or ((c & 0x7F) == 0x0D and (last & 0x7F) == 0x40):
                n += 2
                last = c ^ 0x40
            else:
                n += 1
                last = c
        self.last = last
        return n

    def subpacket(self, data, end):
        crc = zlib.crc32(bytes([end]), zlib.crc32(data))
        # ZDLE and the frame end go out unescaped and leave `last` as it was.
        return self.count(data) + 2 + self.count(crc.to_bytes(4, "little"))

    def bin32_header(self, kind, pos):
        body = bytes([kind]) + pos.to_bytes(4, "little")
        return 3 + self.count(body + zlib.crc32(body).to_bytes(4, "little"))


def hex_header(with_xon=True):
    return 4 + 14 + 2 + (1 if with_xon else 0)


def bound(path, block):
    with open(path, "rb") as f:
        payload = f.read()
    enc = Encoder()
    head = 3 + hex_header()  # "rz\r" and ZRQINIT
    st = os.stat(path)
    info = (
        os.path.basename(path).encode()
        + b"\0"
        + ("%d %o %o 0 1 %d" % (st.st_size, int(st.st_mtime), st.st_mode, st.st_size)).encode()
        + b"\0"
    )
    # The ZFILE subpacket ends in ZCRCW, which sz follows with XON.
    head += enc.bin32_header(ZFILE, 0) + enc.subpacket(info, ZCRCW) + 1
    data = enc.bin32_header(ZDATA, 0)
    pos = 0
    while True:
        chunk = payload[pos : pos + block]
        pos += len(chunk)
        end = pos == len(payload)
        data += enc.subpacket(chunk, ZCRCE if end else ZCRCG)
        if end:
            break
    tail = enc.bin32_header(ZEOF, len(payload)) + hex_header(False) + 2
    return len(payload), data, head + data + tail


def capture(path):
    """The data phase of a capture: from the ZDATA header to the end of the
    subpacket that ends in ZCRCE, and the decoded lengths of its subpackets."""
    with open(path, "rb") as f:
        raw = f.read()
    zdata = bytes([0x2A, ZDLE, 0x43, ZDATA])
    start = raw.find(zdata)
    if start < 0:
        sys.exit("no ZDATA header in " + path)
    i = start + len(zdata)
    # Past the header's position and CRC: eight decoded bytes.
    got = 0
    while got < 8:
        i += 2 if raw[i] == ZDLE else 1
        got += 1
    sizes = []
    size = 0
    while i < len(raw):
        c = raw[i]
        if c == ZDLE:
            e = raw[i + 1]
            i += 2
            if e in FRAME_ENDS:
                got = 0
                while got < 4:
                    i += 2 if raw[i] == ZDLE else 1
                    got += 1
                sizes.append(size)
                size = 0
                if e == ZCRCE:
                    break
                continue
            size += 1
        else:
            size += 1
            i += 1
    hist = {}
    for s in sizes:
        hist[s] = hist.get(s, 0) + 1
    shown = ",".join("%dx%d" % (n, s) for s, n in sorted(hist.items(), key=lambda x: -x[1]))
    return len(raw), i - start, len(sizes), shown


def main():
    if len(sys.argv) >= 3 and sys.argv[1] == "--capture":
        print(*capture(sys.argv[2]))
    elif len(sys.argv) >= 2:
        print(*bound(sys.argv[1], int(sys.argv[2]) if len(sys.argv) > 2 else 1024))
    else:
        sys.exit(__doc__)


if __name__ == "__main__":
    main()
