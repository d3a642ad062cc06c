#!/usr/bin/env python3
"""Draws the tool's icon, a pack folder, and writes it as a 32 by 32,
16-colour .ico file:  python3 tools/make_icon.py src/install.ico"""

import struct
import sys

# The standard 16-colour palette, as (blue, green, red).
PALETTE = [
    (0, 0, 0), (0, 0, 128), (0, 128, 0), (0, 128, 128),
    (128, 0, 0), (128, 0, 128), (128, 128, 0), (192, 192, 192),
    (128, 128, 128), (0, 0, 255), (0, 255, 0), (0, 255, 255),
    (255, 0, 0), (255, 0, 255), (255, 255, 0), (255, 255, 255),
]
CLEAR, OUTLINE, SHADE, BODY, LIGHT, GREEN, DARK_GREEN = 0, 8, 3, 11, 15, 10, 2

# Each row is 32 characters: '.' clear, 'o' outline, 's' shade,
# 'b' folder body, 'l' highlight, 'g' and 'd' the green pack on it.
DRAWING = """
................................
................................
................................
................................
..oooooooooo....................
.oblllllllllo...................
.obbbbbbbbbbboooooooooooooooooo.
.obbbbbbbbbbbbbbbbbbbbbbbbbbbbo.
.oblllllllllllllllllllllllllllo.
.obbbbbbbbbbbbbbbbbbbbbbbbbbbso.
.obbbbbbbbbbbbbbbbbbbbbbbbbbbso.
.obbbbbbbbbbbbbbbbbbbbbbbbbbbso.
.obbbbbbbbbbbddddddddbbbbbbbbso.
.obbbbbbbbbbdggggggggdbbbbbbbso.
.obbbbbbbbbdggggggggddbbbbbbbso.
.obbbbbbbbddddddddddgdbbbbbbbso.
.obbbbbbbbdggggggggdgdbbbbbbbso.
.obbbbbbbbdggggggggdgdbbbbbbbso.
.obbbbbbbbdgggddgggdgdbbbbbbbso.
.obbbbbbbbdggggggggdgdbbbbbbbso.
.obbbbbbbbdggggggggdddbbbbbbbso.
.obbbbbbbbdggggggggddbbbbbbbbso.
.obbbbbbbbddddddddddbbbbbbbbbso.
.obbbbbbbbbbbbbbbbbbbbbbbbbbbso.
.obbbbbbbbbbbbbbbbbbbbbbbbbbbso.
.obbbbbbbbbbbbbbbbbbbbbbbbbbbso.
.osssssssssssssssssssssssssssso.
.oooooooooooooooooooooooooooooo.
................................
................................
................................
................................
"""

COLOUR = {'.': CLEAR, 'o': OUTLINE, 's': SHADE, 'b': BODY, 'l': LIGHT,
          'g': GREEN, 'd': DARK_GREEN}


def icon_bytes():
    rows = DRAWING.split()
    assert len(rows) == 32 and all(len(r) == 32 for r in rows)
    pixels = bytearray()
    mask = bytearray()
    for row in reversed(rows):  # bitmaps run bottom up
        for x in range(0, 32, 2):
            pixels.append(COLOUR[row[x]] << 4 | COLOUR[row[x + 1]])
        bits = 0
        for ch in row:
            bits = bits << 1 | (ch == '.')
        mask += struct.pack('>I', bits)
    palette = b''.join(struct.pack('<BBBB', b, g, r, 0) for b, g, r in PALETTE)
    header = struct.pack('<IiiHHIIiiII', 40, 32, 64, 1, 4, 0,
                         len(pixels) + len(mask), 0, 0, 16, 0)
    image = header + palette + bytes(pixels) + bytes(mask)
    directory = struct.pack('<HHH', 0, 1, 1)
    entry = struct.pack('<BBBBHHII', 32, 32, 16, 0, 1, 4, len(image), 6 + 16)
    return directory + entry + image


if __name__ == '__main__':
    with open(sys.argv[1], 'wb') as f:
        f.write(icon_bytes())
