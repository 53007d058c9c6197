#!/usr/bin/env python3
"""Draws res/batch-image.png, the 16 x 16 icon of an image queued in a batch
(a small picture: frame, sky, sun and hill). Placeholder artwork; run it
again after changing it: python3 make_batch_image.py"""
import os
import struct
import zlib

SIZE = 16
FRAME = (70, 80, 95, 255)
SKY = (120, 175, 230, 255)
SUN = (250, 210, 70, 255)
HILL = (80, 160, 90, 255)
CLEAR = (0, 0, 0, 0)


def pixel(x, y):
    if y < 2 or y > 13:
        return CLEAR
    if x in (0, 15) or y in (2, 13):
        return FRAME
    if (x - 10) ** 2 + (y - 5) ** 2 <= 3:
        return SUN
    if y >= 7 + abs(x - 5) // 2:  # a hill peaking left of the middle
        return HILL
    return SKY


def chunk(kind, data):
    body = kind + data
    return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)


def main():
    rows = b"".join(b"\x00" + b"".join(bytes(pixel(x, y)) for x in range(SIZE)) for y in range(SIZE))
    png = b"\x89PNG\r\n\x1a\n"
    png += chunk(b"IHDR", struct.pack(">IIBBBBB", SIZE, SIZE, 8, 6, 0, 0, 0))
    png += chunk(b"IDAT", zlib.compress(rows, 9))
    png += chunk(b"IEND", b"")
    out = os.path.join(os.path.dirname(os.path.abspath(__file__)), "res", "batch-image.png")
    os.makedirs(os.path.dirname(out), exist_ok=True)
    with open(out, "wb") as f:
        f.write(png)


if __name__ == "__main__":
    main()
