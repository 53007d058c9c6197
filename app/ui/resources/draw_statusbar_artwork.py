#!/usr/bin/python3
"""Draws the status bar's icon strips into images/res/: statusbar.bmp (16
square frames of 16 x 16 pixels side by side) and pipette.bmp (6 frames), and
the colour rows' pipette button icon cursor/pipette_midtone.png (grey), also
the bright-point pipette of the Brightness/Contrast dialog, and
cursor/pipette_bright.png (white), its 18% grey pipette. Pixels of
the colour (255, 0, 220) are the transparent background of the strips. Each
button takes a normal, a disabled and an active frame; the disabled frames
draw the shape with every other pixel only. Run from this folder; the
outputs are checked in."""
import math
import os
import struct
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from make_view_cursors import png  # noqa: E402

S = 16
KEY = (255, 0, 220)
NORMAL = (150, 150, 150)
ACTIVE = (60, 150, 240)


def new_frame():
    return [[None] * S for _ in range(S)]


def put(m, x, y):
    if 0 <= x < S and 0 <= y < S:
        m[y][x] = True


def line(m, x0, y0, x1, y1):
    n = max(abs(x1 - x0), abs(y1 - y0), 1)
    for i in range(n + 1):
        put(m, round(x0 + (x1 - x0) * i / n), round(y0 + (y1 - y0) * i / n))


def rect(m, x0, y0, x1, y1):
    line(m, x0, y0, x1, y0)
    line(m, x0, y1, x1, y1)
    line(m, x0, y0, x0, y1)
    line(m, x1, y0, x1, y1)


def fill(m, x0, y0, x1, y1):
    for y in range(y0, y1 + 1):
        for x in range(x0, x1 + 1):
            put(m, x, y)


def shape_fit():
    m = new_frame()
    rect(m, 1, 1, 14, 14)
    for (x, y, dx, dy) in ((4, 4, 1, 1), (11, 4, -1, 1), (4, 11, 1, -1), (11, 11, -1, -1)):
        line(m, x, y, x + 2 * dx, y + 2 * dy)
        line(m, x, y, x + 2 * dx, y)
        line(m, x, y, x, y + 2 * dy)
    return m


def shape_actual():
    m = new_frame()
    fill(m, 3, 3, 4, 12)    # 1
    put(m, 2, 4)
    fill(m, 7, 5, 8, 6)     # :
    fill(m, 7, 9, 8, 10)
    fill(m, 11, 3, 12, 12)  # 1
    put(m, 10, 4)
    return m


def shape_minus():
    m = new_frame()
    fill(m, 2, 7, 13, 8)
    return m


def shape_plus():
    m = shape_minus()
    fill(m, 7, 2, 8, 13)
    return m


def shape_reset():
    m = new_frame()
    for a in range(0, 300, 4):
        r = math.radians(a + 60)
        for rad in (5.0, 5.8):
            put(m, round(7.5 + rad * math.cos(r)), round(7.5 - rad * math.sin(r)))
    line(m, 10, 1, 10, 5)
    line(m, 10, 5, 14, 5)
    return m


def shape_profile():
    m = new_frame()
    for y in range(S):
        for x in range(S):
            if (x - 7.5) ** 2 + (y - 7.5) ** 2 <= 6.8 ** 2:
                m[y][x] = True
    return m


def shape_pipette():
    m = new_frame()
    for i in range(0, 8):
        line(m, 2 + i, 13 - i, 2 + i, 13 - i)
        line(m, 3 + i, 13 - i, 3 + i, 13 - i)
    fill(m, 10, 2, 13, 5)
    put(m, 1, 14)
    return m


def wheel_colour(x, y):
    angle = math.degrees(math.atan2(7.5 - y, x - 7.5)) % 360
    if angle < 120:
        return (220, 70, 60)
    if angle < 240:
        return (70, 180, 80)
    return (70, 110, 230)


def paint(shape, colour, disabled=False):
    out = [[KEY] * S for _ in range(S)]
    for y in range(S):
        for x in range(S):
            if shape[y][x] and (not disabled or (x + y) % 2 == 0):
                out[y][x] = colour(x, y) if callable(colour) else colour
    return out


def blank():
    return [[KEY] * S for _ in range(S)]


def bmp(path, frames):
    width = S * len(frames)
    row_bytes = (width * 3 + 3) & ~3
    data = bytearray()
    for y in reversed(range(S)):
        row = bytearray()
        for f in frames:
            for (r, g, b) in f[y]:
                row += bytes((b, g, r))
        data += row + b"\0" * (row_bytes - len(row))
    header = struct.pack("<2sIHHI", b"BM", 54 + len(data), 0, 0, 54)
    info = struct.pack("<IiiHHIIiiII", 40, width, S, 1, 24, 0, len(data), 2835, 2835, 0, 0)
    with open(path, "wb") as f:
        f.write(header + info + data)


def main():
    fit, actual, minus, plus = shape_fit(), shape_actual(), shape_minus(), shape_plus()
    reset, profile = shape_reset(), shape_profile()
    frames = [
        paint(fit, NORMAL),              # 0 zoom to fit
        paint(fit, ACTIVE),              # 1 zoom to fit, active
        paint(actual, NORMAL),           # 2 actual pixels
        paint(actual, ACTIVE),           # 3 actual pixels, active
        paint(minus, NORMAL),            # 4 down / zoom out
        paint(minus, ACTIVE),            # 5 (spare)
        paint(plus, NORMAL),             # 6 up / zoom in
        paint(plus, ACTIVE),             # 7 (spare)
        paint(fit, NORMAL, True),        # 8 zoom to fit, disabled
        paint(actual, NORMAL, True),     # 9 actual pixels, disabled
        paint(minus, NORMAL, True),      # 10 down / zoom out, disabled
        paint(plus, NORMAL, True),       # 11 up / zoom in, disabled
        paint(reset, NORMAL),            # 12 reset brightness
        paint(reset, NORMAL, True),      # 13 reset brightness, disabled
        paint(profile, NORMAL, True),    # 14 colour profile, disabled
        paint(profile, wheel_colour),    # 15 colour profile
    ]
    bmp("images/res/statusbar.bmp", frames)
    pip = shape_pipette()
    bmp("images/res/pipette.bmp", [
        paint(pip, ACTIVE, True),        # 0 (spare)
        paint(pip, NORMAL, True),        # 1 disabled
        paint(pip, ACTIVE, True),        # 2 (spare)
        paint(pip, ACTIVE),              # 3 active
        blank(),                         # 4 (spare)
        paint(pip, NORMAL),              # 5 normal
    ])
    # The pipette buttons: 16 x 16 RGBA, filled with a dark outline.
    for name, fill_colour in (("cursor/pipette_midtone.png", (200, 200, 200, 255)),
                              ("cursor/pipette_bright.png", (255, 255, 255, 255))):
        icon = [[(0, 0, 0, 0)] * S for _ in range(S)]
        for y in range(S):
            for x in range(S):
                if pip[y][x]:
                    icon[y][x] = fill_colour
                elif any(0 <= y + dy < S and 0 <= x + dx < S and pip[y + dy][x + dx]
                         for dy in (-1, 0, 1) for dx in (-1, 0, 1)):
                    icon[y][x] = (40, 40, 40, 255)
        png(name, icon)


if __name__ == "__main__":
    main()
