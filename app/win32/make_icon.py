#!/usr/bin/env python3
"""Writes sorvane.ico: the window's one 32 x 32, 16-colour image (a box with
an arrow going in), drawn here in rectangles so the picture has a source.
Run it from this folder; the .ico it writes is the one checked in."""
import struct

W = H = 32
# The standard 16-colour palette, as (r, g, b).
PALETTE = [(0, 0, 0), (128, 0, 0), (0, 128, 0), (128, 128, 0), (0, 0, 128), (128, 0, 128),
           (0, 128, 128), (192, 192, 192), (128, 128, 128), (255, 0, 0), (0, 255, 0),
           (255, 255, 0), (0, 0, 255), (255, 0, 255), (0, 255, 255), (255, 255, 255)]
BLACK, DKRED, OLIVE, NAVY, GREY, RED, YELLOW, BLUE, WHITE = 0, 1, 3, 4, 8, 9, 11, 12, 15

px = [[None] * W for _ in range(H)]  # None: transparent


def rect(x0, y0, x1, y1, c):
    for y in range(y0, y1 + 1):
        for x in range(x0, x1 + 1):
            px[y][x] = c


def frame(x0, y0, x1, y1, c):
    rect(x0, y0, x1, y0, c)
    rect(x0, y1, x1, y1, c)
    rect(x0, y0, x0, y1, c)
    rect(x1, y0, x1, y1, c)


rect(4, 12, 27, 29, OLIVE)  # the box
rect(5, 13, 26, 28, YELLOW)
frame(4, 12, 27, 29, BLACK)
rect(2, 8, 29, 12, DKRED)  # its lid
rect(3, 9, 28, 11, RED)
frame(2, 8, 29, 12, BLACK)
rect(10, 17, 21, 22, WHITE)  # a label
rect(10, 17, 21, 17, GREY)
rect(10, 22, 21, 22, GREY)
for x in range(12, 20, 2):
    px[19][x] = NAVY
    px[20][x + 1] = NAVY
rect(14, 0, 17, 6, BLUE)  # the arrow
for i in range(6):
    rect(11 + i, 4 + i, 20 - i, 4 + i, BLUE)
rect(14, 0, 17, 0, NAVY)

# Icon image: BITMAPINFOHEADER (height doubled for the mask), palette, 4-bit
# colour rows bottom-up, then the 1-bit transparency mask (1 = transparent).
xor = bytearray()
for y in reversed(range(H)):
    for x in range(0, W, 2):
        xor.append(((px[y][x] or 0) << 4) | (px[y][x + 1] or 0))
mask = bytearray()
for y in reversed(range(H)):
    for x0 in range(0, W, 8):
        bits = 0
        for x in range(x0, x0 + 8):
            bits = (bits << 1) | (px[y][x] is None)
        mask.append(bits)
header = struct.pack('<IiiHHIIiiII', 40, W, H * 2, 1, 4, 0, len(xor) + len(mask), 0, 0, 16, 0)
palette = b''.join(struct.pack('BBBB', b, g, r, 0) for r, g, b in PALETTE)
image = header + palette + bytes(xor) + bytes(mask)
directory = struct.pack('<HHH', 0, 1, 1) + struct.pack('<BBBBHHII', W, H, 16, 0, 1, 4, len(image), 22)
with open('sorvane.ico', 'wb') as f:
    f.write(directory + image)
