#!/usr/bin/python3
"""Draws the image view's placeholder cursors (32 x 32 RGBA PNG, hot spot at
the centre) into cursor/: the white pipette, the crop cursor and the crop
tool's move cursor. Run from this folder; the PNGs are checked in."""
import math
import struct
import zlib

SIZE = 32
BLACK = (0, 0, 0, 255)
WHITE = (255, 255, 255, 255)


def png(path, pixels):
    """pixels: square list of rows of (r, g, b, a) bytes."""
    size = len(pixels)
    raw = b"".join(b"\x00" + bytes(c for px in row for c in px) for row in pixels)

    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)

    header = struct.pack(">IIBBBBB", size, size, 8, 6, 0, 0, 0)
    with open(path, "wb") as f:
        f.write(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(raw, 9))
                + chunk(b"IEND", b""))


def blank():
    return [[(0, 0, 0, 0)] * SIZE for _ in range(SIZE)]


def outlined(mask):
    """White shape with a one-pixel black outline."""
    img = blank()
    for y in range(SIZE):
        for x in range(SIZE):
            if mask[y][x]:
                img[y][x] = WHITE
            elif any(0 <= y + dy < SIZE and 0 <= x + dx < SIZE and mask[y + dy][x + dx]
                     for dy in (-1, 0, 1) for dx in (-1, 0, 1)):
                img[y][x] = BLACK
    return img


def pipette():
    # A pipette from the upper right down to its tip at the centre (16, 16).
    mask = [[False] * SIZE for _ in range(SIZE)]
    for y in range(SIZE):
        for x in range(SIZE):
            # distance along and across the diagonal from the tip
            u = ((x - 16) - (y - 16)) / math.sqrt(2)   # towards upper right
            v = ((x - 16) + (y - 16)) / math.sqrt(2)
            if 0 <= u <= 10 and abs(v) <= 1.0:          # thin glass tube
                mask[y][x] = True
            if 10 < u <= 14 and abs(v) <= 2.5:          # rubber bulb
                mask[y][x] = True
    mask[16][16] = True
    return outlined(mask)


def crop():
    # Two crossing L shapes around the centre, as a cutter's corners.
    mask = [[False] * SIZE for _ in range(SIZE)]
    for i in range(6, 24):
        mask[10][i] = mask[11][i] = True   # top arm
        mask[i][20] = mask[i][21] = True   # right arm
    for i in range(10, 27):
        mask[i][10] = mask[i][11] = True   # left arm
        mask[20][i] = mask[21][i] = True   # bottom arm
    mask[16][16] = True
    return outlined(mask)


def move():
    # A four-way arrow.
    mask = [[False] * SIZE for _ in range(SIZE)]
    for i in range(5, 28):
        mask[16][i] = mask[i][16] = True
    for k in range(5):
        for j in range(-k, k + 1):
            mask[5 + k][16 + j] = mask[27 - k][16 + j] = True
            mask[16 + j][5 + k] = mask[16 + j][27 - k] = True
    return outlined(mask)


if __name__ == "__main__":
    png("cursor/cursor_white_pipette.png", pipette())
    png("cursor/cursor_crop.png", crop())
    png("cursor/cursor_move_crop.png", move())
