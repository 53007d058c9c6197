#!/usr/bin/python3
# Draws the artwork of the workflow dialogs: the three 100 x 100 buttons of
# the start-up dialog (workflow/res/merge_button.png, open_button.png,
# batch_button.png; resource prefix /toolbar) and the 16 x 16 recipe icon of
# the batch-processing tree (workflow/res/popup_menu/recipe.png; prefix
# /icons). Shapes are sampled 4 x 4 per pixel and written as RGBA PNG with
# zlib only. Run from anywhere; the outputs are checked in.
#   /usr/bin/python3 app/ui/resources/draw_workflow_artwork.py
import os
import sys

import numpy as np

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from draw_chrome_artwork import write_png  # noqa: E402

HERE = os.path.dirname(os.path.abspath(__file__))
OUT = os.path.join(HERE, "workflow", "res")
SS = 4

INK = (0.20, 0.24, 0.30)
BLUE = (0.22, 0.50, 0.85)
SKY = (0.50, 0.72, 0.92)
ORANGE = (0.95, 0.60, 0.20)
SUN = (0.98, 0.82, 0.28)
GREEN = (0.32, 0.63, 0.36)
WHITE = (0.97, 0.97, 0.97)
PAPER = (0.93, 0.91, 0.84)
GREY = (0.55, 0.58, 0.62)


class Canvas:
    def __init__(self, size):
        self.size = size
        n = size * SS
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

    def rect(self, x0, y0, x1, y1):
        return (self.x >= x0) & (self.x < x1) & (self.y >= y0) & (self.y < y1)

    def frame(self, x0, y0, x1, y1, w):
        return self.rect(x0, y0, x1, y1) & ~self.rect(x0 + w, y0 + w, x1 - w, y1 - w)

    def disk(self, cx, cy, r):
        return (self.x - cx) ** 2 + (self.y - cy) ** 2 <= r * r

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

    def image(self):
        s = self.size
        rgb = self.rgb.reshape(s, SS, s, SS, 3).mean(axis=(1, 3))
        a = self.a.reshape(s, SS, s, SS).mean(axis=(1, 3))
        out = np.zeros((s, s, 4))
        nz = a > 1e-6
        out[nz, :3] = rgb[nz] / a[nz, None]
        out[..., 3] = a
        return out


def photo(c, x0, y0, x1, y1, brightness=1.0):
    """A small landscape picture in a dark frame."""
    w = x1 - x0
    h = y1 - y0
    c.fill(c.rect(x0, y0, x1, y1), tuple(v * brightness for v in SKY))
    c.fill(c.disk(x0 + 0.72 * w, y0 + 0.30 * h, 0.12 * h) & c.rect(x0, y0, x1, y1),
           tuple(min(1.0, v * brightness) for v in SUN))
    hill = (c.y >= y0 + 0.55 * h + 0.25 * np.abs(c.x - (x0 + 0.35 * w)) * h / w) & c.rect(x0, y0, x1, y1)
    c.fill(hill, tuple(v * brightness for v in GREEN))
    c.fill(c.frame(x0, y0, x1, y1, max(1.0, 0.04 * w)), INK)


def merge_button(c):
    # Three exposures fanned out, merged into one bright picture.
    photo(c, 6, 8, 46, 38, 0.45)
    photo(c, 6, 40, 46, 70, 0.75)
    photo(c, 6, 72, 46, 102 - 4, 1.0)
    c.fill(c.line(50, 50, 60, 50, 4) | c.line(50, 23, 60, 45, 4) | c.line(50, 83, 60, 55, 4), GREY)
    c.fill(c.triangle((60, 42), (60, 58), (68, 50)), ORANGE)
    photo(c, 70, 30, 96, 70, 1.15)


def open_button(c):
    # A folder with a picture coming out of it.
    c.fill(c.rect(8, 26, 40, 34), (0.85, 0.62, 0.25))
    c.fill(c.rect(8, 32, 92, 88), (0.90, 0.70, 0.30))
    photo(c, 26, 14, 80, 58)
    c.fill(c.triangle((8, 88), (92, 88), (96, 48)) | c.rect(8, 56, 92, 88)
           & (c.y >= 56 + (c.x - 8) * 0), (0.96, 0.78, 0.38))
    c.fill(c.frame(8, 56, 92, 88, 1.5), (0.70, 0.50, 0.18))


def batch_button(c):
    # A stack of pictures passing a gear-like recipe mark.
    for i, b in enumerate((0.6, 0.8, 1.0)):
        photo(c, 8 + 8 * i, 10 + 10 * i, 64 + 8 * i, 52 + 10 * i, b)
    c.fill(c.disk(76, 76, 18), BLUE)
    c.fill(c.disk(76, 76, 10), WHITE)
    for k in range(8):
        ang = k * np.pi / 4
        cx, cy = 76 + 20 * np.cos(ang), 76 + 20 * np.sin(ang)
        c.fill(c.disk(cx, cy, 4.5), BLUE)
    c.fill(c.disk(76, 76, 10), WHITE)
    c.fill(c.line(70, 76, 75, 81, 3) | c.line(75, 81, 83, 70, 3), GREEN)


def recipe(c):
    # A sheet with lines of steps and a folded corner.
    c.fill(c.rect(3, 1, 13, 15), PAPER)
    c.fill(c.frame(3, 1, 13, 15, 1.0), INK)
    for y in (4.5, 7.5, 10.5):
        c.fill(c.line(5.5, y, 10.5, y, 1.1), BLUE)
    c.fill(c.triangle((9.5, 15), (13, 15), (13, 11.5)), ORANGE)


def main():
    for name, draw, size, sub in (
        ("merge_button.png", merge_button, 100, ""),
        ("open_button.png", open_button, 100, ""),
        ("batch_button.png", batch_button, 100, ""),
        ("recipe.png", recipe, 16, "popup_menu"),
    ):
        c = Canvas(size)
        draw(c)
        write_png(os.path.join(OUT, sub, name), c.image())


if __name__ == "__main__":
    main()
