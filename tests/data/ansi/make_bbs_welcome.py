#!/usr/bin/env python3
"""Writes bbs_welcome.ans, a small ANSI welcome screen of a bulletin board, and
bbs_welcome.screen, the 24 working rows it must leave on an 80x25 PC text
screen. Every attribute below is written out by hand from the ANSI colour
codes (PC colour = ANSI 0 black 4 red 2 green 6 yellow 1 blue 5 magenta
3 cyan 7 white), so the expected screen does not come from the terminal code
under test.

Screen dump format, per row: 'RR |' + the 80 characters (CP437 shown as
Unicode) + '|', then 'RR  ' + 80 attributes as two hex digits each."""

ROWS, COLS = 24, 80
chars = [[' '] * COLS for _ in range(ROWS)]
attrs = [[0x07] * COLS for _ in range(ROWS)]
out = bytearray()
row, col, attr = 1, 1, 0x07


def emit(text):
    out.extend(text.encode('latin-1') if isinstance(text, str) else text)


def sgr(codes, expected):
    global attr
    emit('\x1b[' + codes + 'm')
    attr = expected


def goto(r, c):
    global row, col
    emit('\x1b[%d;%dH' % (r, c))
    row, col = r, c


def move(code, n, dr, dc):
    global row, col
    emit('\x1b[%d%s' % (n, code))
    row, col = row + dr * n, col + dc * n


def put(data):
    """CP437 bytes at the cursor; the last column wraps to the next row."""
    global row, col
    for b in data:
        if col > COLS:
            row, col = row + 1, 1
        chars[row - 1][col - 1] = bytes([b]).decode('cp437')
        attrs[row - 1][col - 1] = attr
        col += 1
    emit(bytes(data))


def crlf():
    global row, col
    emit('\r\n')
    row, col = row + 1, 1


def erase_to_end_of_line():
    emit('\x1b[K')
    for c in range(col, COLS + 1):
        chars[row - 1][c - 1] = ' '
        attrs[row - 1][c - 1] = attr


emit('\x1b[0m\x1b[2J')
# Double-line frame, bright cyan on blue, rows 2-6, columns 20-61.
sgr('1;36;44', 0x1B)
goto(2, 20)
put(b'\xc9' + b'\xcd' * 40 + b'\xbb')
for r in (3, 4, 5):
    goto(r, 20)
    put(b'\xba')
    move('C', 40, 0, 1)
    put(b'\xba')
goto(6, 20)
put(b'\xc8' + b'\xcd' * 40 + b'\xbc')
# Title inside the frame, bright yellow on blue, reached by relative moves.
goto(3, 21)
move('C', 14, 0, 1)
sgr('33', 0x1E)
put(b'K O R V E X  B B S')
move('B', 1, 1, 0)
move('D', 18, 0, -1)
sgr('0;37;44', 0x17)
put(b'   2400 - 115200 baud   ')
# Shade gradients: red, green, then blinking magenta (bit 7: bright background).
goto(8, 10)
sgr('0;31', 0x04)
put(b'\xb0\xb0\xb1\xb1\xb2\xb2\xdb\xdb')
move('C', 4, 0, 1)
sgr('1;32', 0x0A)
put(b'\xdb\xdb\xb2\xb2\xb1\xb1\xb0\xb0')
move('C', 4, 0, 1)
sgr('5;35;46', 0xBD)   # bright from the green stays
put(b'\xdc\xdf\xdc\xdf\xdc\xdf')
# Half-block ribbon over rows 10-12 with changing colour pairs.
goto(10, 1)
sgr('0;33;41', 0x46)
put(b'\xdc' * 26)
sgr('34;43', 0x61)
put(b'\xdf' * 27)
sgr('1;37;42', 0x2F)
put(b'\xdb' * 27)          # ends exactly at column 80
put(b'\xb1' * 3)           # wraps onto row 11
crlf()
sgr('0', 0x07)
put(b'  Saved spot ->')
emit('\x1b[s')
saved = (row, col)
goto(20, 60)
sgr('7', 0x70)
put(b' reverse ')
emit('\x1b[u')
row, col = saved
sgr('0;1', 0x0F)
put(b'<- back here')
# Menu lines with a coloured band to the right edge.
goto(14, 3)
sgr('0;36', 0x03)
put(b'[M]essages   [F]iles   [C]hat   [G]oodbye')
sgr('44', 0x13)
erase_to_end_of_line()
crlf()
sgr('0;32;40', 0x02)
put(b'  \xfe Last caller: ANNA   \xfe Calls today: 42')
goto(17, 1)
sgr('1;31', 0x0C)
move('C', 5, 0, 1)
put(b'\xc4' * 30)
move('A', 2, -1, 0)
sgr('22', 0x04)
put(b'\xaf up two rows')
goto(23, 1)
sgr('0;4', 0x01)
put(b'underlined shows blue')
sgr('0', 0x07)
goto(24, 1)
put(b'Press any key...')

with open('bbs_welcome.ans', 'wb') as f:
    f.write(out)
with open('bbs_welcome.screen', 'w', encoding='utf-8') as f:
    for r in range(ROWS):
        f.write('%02d |%s|\n' % (r + 1, ''.join(chars[r])))
        f.write('%02d  %s\n' % (r + 1, ''.join('%02X' % a for a in attrs[r])))
