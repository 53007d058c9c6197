#!/usr/bin/python3
# Draws the main window's toolbar icons (toolbar/<name><size>.png and
# toolbar/<name><size>_disabled.png at 24 and 32 pixels, resource prefix
# /toolbar, alias res/...) and the 16-pixel Undo and Redo menu icons
# (res/popup_menu/undo.png, redo.png, prefix /icons), and the arrow of the
# undo and redo buttons' drop-down part (toolbar/menu_arrow*.png, used by the
# style sheets). The operation glyphs
# are those of draw_operation_icons.py, drawn in the same 16-unit
# coordinates on a light rounded tile, so they read on the dark and the light
# theme alike; the disabled picture is the same tile, grey and faint.
#   /usr/bin/python3 app/ui/resources/draw_toolbar_icons.py
import os
import sys

import numpy as np

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import draw_operation_icons as ops  # noqa: E402
from draw_chrome_artwork import write_png  # noqa: E402

HERE = os.path.dirname(os.path.abspath(__file__))
SS = 4
TILE = (0.88, 0.89, 0.91)
TILE_EDGE = (0.55, 0.57, 0.60)


class ScaledCanvas(ops.Canvas):
    """The operation icons' canvas at any pixel size, still addressed in
    16 units."""

    def __init__(self, size):
        self.size = size
        n = size * SS
        ys, xs = np.mgrid[0:n, 0:n].astype(np.float64)
        unit = 16.0 / size
        self.x = (xs + 0.5) / SS * unit
        self.y = (ys + 0.5) / SS * unit
        self.rgb = np.zeros((n, n, 3))
        self.a = np.zeros((n, n))

    def rounded_rect(self, x0, y0, x1, y1, r):
        cx = np.clip(self.x, x0 + r, x1 - r)
        cy = np.clip(self.y, y0 + r, y1 - r)
        return (self.x - cx) ** 2 + (self.y - cy) ** 2 <= r * r

    def image(self):
        s = self.size
        rgb = self.rgb.reshape(s, SS, s, SS, 3).mean(axis=(1, 3))
        a = self.a.reshape(s, SS, s, SS).mean(axis=(1, 3))
        out = np.zeros((s, s, 4))
        nz = a > 1e-6
        out[nz, :3] = rgb[nz] / a[nz, None]
        out[..., 3] = a
        return out


def tile(c):
    c.fill(c.rounded_rect(0.0, 0.0, 16.0, 16.0, 2.6), TILE_EDGE)
    c.fill(c.rounded_rect(0.5, 0.5, 15.5, 15.5, 2.2), TILE)


def glyph_in_tile(draw):
    def drawn(c):
        tile(c)
        # The glyph keeps a margin inside the tile: draw it on a canvas whose
        # coordinates are shrunk about the centre.
        inner = ScaledCanvas(c.size)
        k = 16.0 / 12.5
        inner.x = (c.x - 8.0) * k + 8.0
        inner.y = (c.y - 8.0) * k + 8.0
        draw(inner)
        cov = inner.a
        c.rgb = inner.rgb + c.rgb * (1.0 - cov[..., None])
        c.a = cov + c.a * (1.0 - cov)

    return drawn


def recipe(c):
    c.fill(c.rect(3, 1, 13, 15), ops.WHITE)
    c.fill(c.rect(3, 1, 13, 15) & ~c.rect(3.9, 1.9, 12.1, 14.1), ops.INK)
    for i, w in enumerate([6.0, 5.0, 6.0, 4.0]):
        c.fill(c.rect(5, 4 + i * 2.5, 5 + w, 5 + i * 2.5), ops.BLUE)


def curved_arrow(c, undo):
    # A half ring over the top with an arrow head at its left (undo) or right
    # (redo) end, pointing down.
    cx, cy, r = 8.0, 9.0, 4.6
    ring = c.ring(cx, cy, r - 1.0, r + 1.0) & (c.y <= cy)
    c.fill(ring, ops.BLUE)
    ex = cx - r if undo else cx + r
    c.fill(c.triangle((ex - 3.0, cy - 0.2), (ex + 3.0, cy - 0.2), (ex, cy + 3.6)), ops.BLUE)
    c.fill(c.rect(2.0, 13.4, 14.0, 14.6), ops.GREY)


def undo(c):
    curved_arrow(c, True)


def redo(c):
    curved_arrow(c, False)


def disabled(rgba):
    out = rgba.copy()
    grey = rgba[..., :3] @ np.array([0.30, 0.59, 0.11])
    grey = 0.55 + 0.35 * grey
    out[..., 0] = grey
    out[..., 1] = grey
    out[..., 2] = grey
    out[..., 3] = rgba[..., 3] * 0.45
    return out


TOOLBAR = {
    "rotate_ccw": ops.rotate_ccw,
    "rotate_cw": ops.rotate_cw,
    "free_rotate": ops.rotate,
    "crop": ops.crop,
    "resize": ops.resize,
    "veiling_glare": ops.veiling_glare,
    "brightness_contrast": ops.brightness_contrast,
    "shadow_highlight": ops.shadow_highlight,
    "sharpness": ops.sharpness,
    "white_balance": ops.white_balance,
    "color_tuning": ops.color_tuning,
    "saturation": ops.saturation,
    "tint": ops.toning,
    "noise_elimination": ops.noise_elimination,
    "recipe": recipe,
    "undo": undo,
    "redo": redo,
}

def menu_arrow(color):
    # The arrow of the undo and redo buttons' drop-down part, 9 x 6 pixels.
    w, h = 9, 6
    ys, xs = np.mgrid[0 : h * SS, 0 : w * SS].astype(np.float64)
    x, y = (xs + 0.5) / SS, (ys + 0.5) / SS
    inside = (y >= 1.0) & (y <= 5.0) & (np.abs(x - 4.5) <= (5.0 - y) * 0.9)
    cov = inside.astype(np.float64).reshape(h, SS, w, SS).mean(axis=(1, 3))
    out = np.zeros((h, w, 4))
    out[..., :3] = color
    out[..., 3] = cov
    return out


if __name__ == "__main__":
    out_dir = os.path.join(HERE, "toolbar")
    os.makedirs(out_dir, exist_ok=True)
    for name, draw in TOOLBAR.items():
        for size in (24, 32):
            canvas = ScaledCanvas(size)
            glyph_in_tile(draw)(canvas)
            picture = canvas.image()
            write_png(os.path.join(out_dir, "%s%d.png" % (name, size)), picture)
            write_png(os.path.join(out_dir, "%s%d_disabled.png" % (name, size)), disabled(picture))
    write_png(os.path.join(out_dir, "menu_arrow.png"), menu_arrow((0.62, 0.63, 0.65)))
    write_png(os.path.join(out_dir, "menu_arrow_disabled.png"), menu_arrow((0.62, 0.63, 0.65)) * [1, 1, 1, 0.4])
    for name, draw in (("undo", undo), ("redo", redo)):
        canvas = ScaledCanvas(16)
        draw(canvas)
        write_png(os.path.join(HERE, "res", "popup_menu", name + ".png"), canvas.image())
