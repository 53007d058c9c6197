#!/usr/bin/python3
# Draws the 16 x 16 icons of the operation types shown in the preset lists
# (res/popup_menu/*.png, resource prefix /icons). Shapes are sampled 4 x 4
# per pixel and written as RGBA PNG with zlib only. Run from anywhere; the
# outputs are checked in.
#   /usr/bin/python3 app/ui/resources/draw_operation_icons.py
import math
import os
import sys

import numpy as np

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from draw_chrome_artwork import write_png  # noqa: E402

HERE = os.path.dirname(os.path.abspath(__file__))
OUT = os.path.join(HERE, "res", "popup_menu")
SIZE = 16
SS = 4

INK = (0.20, 0.24, 0.30)
BLUE = (0.22, 0.50, 0.85)
ORANGE = (0.95, 0.60, 0.20)
WHITE = (0.97, 0.97, 0.97)
GREY = (0.55, 0.58, 0.62)


class Canvas:
    def __init__(self):
        n = SIZE * SS
        ys, xs = np.mgrid[0:n, 0:n].astype(np.float64)
        self.x = (xs + 0.5) / SS
        self.y = (ys + 0.5) / SS
        self.rgb = np.zeros((n, n, 3))
        self.a = np.zeros((n, n))

    def fill(self, mask, color, alpha=1.0):
        cov = np.clip(mask.astype(np.float64), 0.0, 1.0) * alpha
        col = np.broadcast_to(np.asarray(color, dtype=np.float64), self.rgb.shape)
        self.rgb = col * cov[..., None] + self.rgb * (1.0 - cov[..., None])
        self.a = cov + self.a * (1.0 - cov)

    # Shapes: boolean masks over the samples.
    def rect(self, x0, y0, x1, y1):
        return (self.x >= x0) & (self.x < x1) & (self.y >= y0) & (self.y < y1)

    def disk(self, cx, cy, r):
        return (self.x - cx) ** 2 + (self.y - cy) ** 2 <= r * r

    def ring(self, cx, cy, r0, r1):
        d2 = (self.x - cx) ** 2 + (self.y - cy) ** 2
        return (d2 <= r1 * r1) & (d2 >= r0 * r0)

    def line(self, x0, y0, x1, y1, width):
        dx, dy = x1 - x0, y1 - y0
        length2 = dx * dx + dy * dy
        t = np.clip(((self.x - x0) * dx + (self.y - y0) * dy) / length2, 0.0, 1.0)
        px, py = x0 + t * dx, y0 + t * dy
        return (self.x - px) ** 2 + (self.y - py) ** 2 <= (width / 2.0) ** 2

    def triangle(self, p0, p1, p2):
        def side(a, b):
            return (b[0] - a[0]) * (self.y - a[1]) - (b[1] - a[1]) * (self.x - a[0])

        s0, s1, s2 = side(p0, p1), side(p1, p2), side(p2, p0)
        return ((s0 >= 0) & (s1 >= 0) & (s2 >= 0)) | ((s0 <= 0) & (s1 <= 0) & (s2 <= 0))

    def angle(self, cx, cy):
        # Clockwise from 12 o'clock, in degrees 0..360 (y grows downwards).
        return (np.degrees(np.arctan2(self.x - cx, -(self.y - cy))) + 360.0) % 360.0

    def image(self):
        rgb = self.rgb.reshape(SIZE, SS, SIZE, SS, 3).mean(axis=(1, 3))
        a = self.a.reshape(SIZE, SS, SIZE, SS).mean(axis=(1, 3))
        out = np.zeros((SIZE, SIZE, 4))
        nz = a > 1e-6
        out[nz, :3] = rgb[nz] / a[nz, None] * 1.0
        out[..., 3] = a
        return out


def arrow_arc(c, clockwise):
    cx, cy, r = 8.0, 8.5, 5.0
    ring = c.ring(cx, cy, r - 0.8, r + 0.8)
    ang = c.angle(cx, cy)
    end = 30.0 if clockwise else 330.0
    c.fill(ring & ((ang > 30) & (ang < 280) if clockwise else (ang > 80) & (ang < 330)), BLUE)
    a = math.radians(end)
    px, py = cx + r * math.sin(a), cy - r * math.cos(a)
    tx, ty = math.cos(a), math.sin(a)  # clockwise tangent
    if not clockwise:
        tx, ty = -tx, -ty
    rx, ry = math.sin(a), -math.cos(a)  # outwards
    c.fill(c.triangle((px + 2.6 * rx, py + 2.6 * ry), (px - 2.6 * rx, py - 2.6 * ry),
                      (px + 3.2 * tx, py + 3.2 * ty)), BLUE)


def crop(c):
    c.fill(c.rect(3, 1, 5, 13) | c.rect(3, 11, 15, 13), INK)
    c.fill(c.rect(11, 3, 13, 15) | c.rect(1, 3, 13, 5), INK)
    c.fill(c.rect(5, 5, 11, 11), BLUE, 0.6)


def rotate_cw(c):
    c.fill(c.rect(6, 7, 10, 11), GREY)
    arrow_arc(c, True)


def rotate_ccw(c):
    c.fill(c.rect(6, 7, 10, 11), GREY)
    arrow_arc(c, False)


def resize(c):
    c.fill(c.rect(1, 1, 15, 15) & ~c.rect(2.2, 2.2, 13.8, 13.8), INK)
    c.fill(c.rect(2.2, 8, 8, 13.8), BLUE)
    c.fill(c.line(8.5, 7.5, 12.5, 3.5, 1.4), ORANGE)
    c.fill(c.triangle((13.2, 2.8), (9.0, 3.4), (12.6, 7.0)), ORANGE)


def brightness_contrast(c):
    c.fill(c.disk(8, 8, 7), INK)
    c.fill(c.disk(8, 8, 5.8) & (c.x < 8), WHITE)
    c.fill(c.disk(8, 8, 5.8) & (c.x >= 8), (0.08, 0.08, 0.10))


def toning(c):
    for i, col in enumerate([(0.45, 0.30, 0.18), (0.70, 0.50, 0.30), (0.92, 0.78, 0.55)]):
        c.fill(c.rect(1 + i * 4.7, 2, 5.7 + i * 4.7, 14), col)
    c.fill(c.rect(1, 2, 15, 14) & ~c.rect(1.8, 2.8, 14.2, 13.2), INK)


def noise_elimination(c):
    c.fill(c.rect(1, 1, 15, 15), (0.80, 0.84, 0.90))
    rng = np.random.default_rng(7)
    for _ in range(18):
        x, y = rng.uniform(1.5, 8.0), rng.uniform(1.5, 14.5)
        c.fill(c.disk(x, y, 0.7), INK)
    c.fill(c.rect(8.5, 1, 15, 15), (0.65, 0.75, 0.90))
    c.fill(c.line(8.5, 1, 8.5, 15, 0.8), WHITE)


def shadow_highlight(c):
    c.fill(c.triangle((1, 15), (15, 15), (1, 1)), (0.12, 0.13, 0.16))
    c.fill(c.triangle((15, 1), (15, 15), (1, 1)), (0.92, 0.92, 0.88))
    c.fill(c.disk(11.5, 4.5, 2.2), ORANGE)
    c.fill(c.rect(1, 1, 15, 15) & ~c.rect(1.8, 1.8, 14.2, 14.2), INK)


def sharpness(c):
    c.fill(c.triangle((8, 1), (15, 14), (1, 14)), INK)
    c.fill(c.triangle((8, 4.2), (12.6, 12.6), (3.4, 12.6)), BLUE)


def localcontrast(c):
    c.fill(c.rect(1, 1, 15, 15), (0.15, 0.16, 0.20))
    c.fill(c.rect(3.5, 3.5, 12.5, 12.5), (0.50, 0.55, 0.62))
    c.fill(c.rect(6, 6, 10, 10), WHITE)


def rotate(c):
    a = math.radians(20)
    corners = []
    for dx, dy in [(-5, -5), (5, -5), (5, 5), (-5, 5)]:
        corners.append((8 + dx * math.cos(a) - dy * math.sin(a), 8 + dx * math.sin(a) + dy * math.cos(a)))
    quad = c.triangle(corners[0], corners[1], corners[2]) | c.triangle(corners[0], corners[2], corners[3])
    c.fill(quad, BLUE)
    c.fill(c.line(0.5, 14.5, 15.5, 14.5, 1.2), INK)


def veiling_glare(c):
    for k in range(8):
        a = math.radians(k * 45)
        c.fill(c.line(8 + 4.5 * math.cos(a), 8 + 4.5 * math.sin(a),
                      8 + 7.2 * math.cos(a), 8 + 7.2 * math.sin(a), 1.3), ORANGE)
    c.fill(c.disk(8, 8, 3.6), (1.0, 0.85, 0.35))
    c.fill(c.disk(8, 8, 6.5), WHITE, 0.35)


def white_balance(c):
    c.fill(c.disk(8, 8, 7), INK)
    c.fill(c.disk(8, 8, 5.8) & (c.x + c.y < 16), BLUE)
    c.fill(c.disk(8, 8, 5.8) & (c.x + c.y >= 16), ORANGE)
    c.fill(c.disk(8, 8, 2.6), WHITE)


def color_tuning(c):
    c.fill(c.disk(8, 5.5, 4.2), (0.90, 0.25, 0.25), 0.85)
    c.fill(c.disk(5.3, 10.2, 4.2), (0.25, 0.75, 0.30), 0.85)
    c.fill(c.disk(10.7, 10.2, 4.2), (0.25, 0.40, 0.90), 0.85)


def saturation(c):
    ang = c.angle(8, 8)
    ring = c.ring(8, 8, 3.0, 7.2)
    h = ang / 60.0
    rgb = np.stack([np.clip(np.abs(h - 3) - 1, 0, 1), np.clip(2 - np.abs(h - 2), 0, 1),
                    np.clip(2 - np.abs(h - 4), 0, 1)], axis=-1)
    c.fill(ring, rgb)
    c.fill(c.disk(8, 8, 3.0), GREY)


ICONS = {
    "crop.png": crop,
    "rotate_cw.png": rotate_cw,
    "rotate_ccw.png": rotate_ccw,
    "resize.png": resize,
    "brightness_contrast.png": brightness_contrast,
    "toning.png": toning,
    "noise_elimination.png": noise_elimination,
    "shadow_highlight.png": shadow_highlight,
    "sharpness.png": sharpness,
    "localcontrast.png": localcontrast,
    "rotate.png": rotate,
    "veiling_glare.png": veiling_glare,
    "white_balance.png": white_balance,
    "color_tuning.png": color_tuning,
    "saturation.png": saturation,
}

if __name__ == "__main__":
    os.makedirs(OUT, exist_ok=True)
    for name, draw in ICONS.items():
        canvas = Canvas()
        draw(canvas)
        write_png(os.path.join(OUT, name), canvas.image())
