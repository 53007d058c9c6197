#!/usr/bin/python3
# Draws the window chrome's pictures of the resource tree: the application
# icon (images/res/editor.png), the About box's logo (images/res/logo.png),
# the title-bar button glyphs of both themes (images/res/titlebar/) and the
# themes' control marks: the tick of a ticked box and the arrow of a combo
# box, each also in the colour of disabled text (images/res/controls/).
# Shapes are signed-distance fields sampled 4x4 per pixel, written as RGBA
# PNG with zlib only. Run from anywhere; the outputs are checked in.
#   /usr/bin/python3 app/ui/resources/draw_chrome_artwork.py
import os
import struct
import zlib

import numpy as np

HERE = os.path.dirname(os.path.abspath(__file__))
SS = 4  # samples per pixel along each axis


def write_png(path, rgba):
    """rgba: float array (h, w, 4) in 0..1, straight alpha."""
    h, w, _ = rgba.shape
    data = np.clip(np.round(rgba * 255.0), 0, 255).astype(np.uint8)
    raw = b"".join(b"\x00" + data[y].tobytes() for y in range(h))

    def chunk(tag, payload):
        body = tag + payload
        return struct.pack(">I", len(payload)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)

    png = b"\x89PNG\r\n\x1a\n"
    png += chunk(b"IHDR", struct.pack(">IIBBBBB", w, h, 8, 6, 0, 0, 0))
    png += chunk(b"IDAT", zlib.compress(raw, 9))
    png += chunk(b"IEND", b"")
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "wb") as f:
        f.write(png)


class Canvas:
    """Premultiplied RGBA canvas at SS x SS supersampling."""

    def __init__(self, w, h):
        self.w, self.h = w, h
        ys, xs = np.mgrid[0 : h * SS, 0 : w * SS].astype(np.float64)
        self.x = (xs + 0.5) / SS
        self.y = (ys + 0.5) / SS
        self.rgb = np.zeros((h * SS, w * SS, 3))
        self.a = np.zeros((h * SS, w * SS))

    def fill(self, mask, color, alpha=1.0):
        """mask: 0..1 coverage per sample; color: (3,) or (H, W, 3)."""
        cov = np.clip(mask, 0.0, 1.0) * alpha
        col = np.broadcast_to(np.asarray(color, dtype=np.float64), self.rgb.shape)
        self.rgb = col * cov[..., None] + self.rgb * (1.0 - cov[..., None])
        self.a = cov + self.a * (1.0 - cov)

    def image(self):
        h, w = self.h, self.w
        rgb = self.rgb.reshape(h, SS, w, SS, 3).mean(axis=(1, 3))
        a = self.a.reshape(h, SS, w, SS).mean(axis=(1, 3))
        out = np.zeros((h, w, 4))
        nz = a > 1e-6
        out[..., :3][nz] = rgb[nz] / a[nz][:, None]
        out[..., 3] = a
        return out


def inside(d):
    """Coverage of a signed distance (negative inside) for one sample."""
    return (d <= 0).astype(np.float64)


def sd_round_rect(c, x0, y0, x1, y1, r):
    cx, cy = (x0 + x1) / 2, (y0 + y1) / 2
    hx, hy = (x1 - x0) / 2 - r, (y1 - y0) / 2 - r
    qx = np.abs(c.x - cx) - hx
    qy = np.abs(c.y - cy) - hy
    return np.hypot(np.maximum(qx, 0), np.maximum(qy, 0)) + np.minimum(np.maximum(qx, qy), 0) - r


def sd_circle(c, cx, cy, r):
    return np.hypot(c.x - cx, c.y - cy) - r


def sd_segment(c, x0, y0, x1, y1, half_width):
    px, py = c.x - x0, c.y - y0
    dx, dy = x1 - x0, y1 - y0
    t = np.clip((px * dx + py * dy) / (dx * dx + dy * dy), 0, 1)
    return np.hypot(px - t * dx, py - t * dy) - half_width


def below_curve(c, points):
    """Samples below a polyline y(x) given by points sorted by x."""
    xs = [p[0] for p in points]
    ys = [p[1] for p in points]
    return c.y >= np.interp(c.x, xs, ys)


def vertical_gradient(c, top, bottom, y0, y1):
    t = np.clip((c.y - y0) / (y1 - y0), 0, 1)[..., None]
    return np.asarray(top) * (1 - t) + np.asarray(bottom) * t


def rgb(hexcode):
    hexcode = hexcode.lstrip("#")
    return np.array([int(hexcode[i : i + 2], 16) / 255.0 for i in (0, 2, 4)])


def scene(c, x0, y0, x1, y1, sun_x, sun_y, sun_r, clip):
    """A bright sun over dark ridges: the editor's subject, light beyond the
    display's range."""
    sky = vertical_gradient(c, rgb("#1b2b4a"), rgb("#e07a3a"), y0, y1)
    c.fill(clip, sky)
    glow = np.exp(-((c.x - sun_x) ** 2 + (c.y - sun_y) ** 2) / (2 * (sun_r * 2.2) ** 2))
    c.fill(clip * glow, rgb("#ffd27a"), 0.85)
    c.fill(clip * inside(sd_circle(c, sun_x, sun_y, sun_r)), rgb("#fff6d8"))
    w, h = x1 - x0, y1 - y0
    far = [(x0, y0 + 0.70 * h), (x0 + 0.25 * w, y0 + 0.55 * h), (x0 + 0.45 * w, y0 + 0.66 * h),
           (x0 + 0.70 * w, y0 + 0.50 * h), (x1, y0 + 0.62 * h)]
    near = [(x0, y0 + 0.80 * h), (x0 + 0.30 * w, y0 + 0.70 * h), (x0 + 0.55 * w, y0 + 0.82 * h),
            (x0 + 0.80 * w, y0 + 0.72 * h), (x1, y0 + 0.78 * h)]
    c.fill(clip * below_curve(c, far), rgb("#4a3b52"))
    c.fill(clip * below_curve(c, near), rgb("#211c2b"))


def draw_editor_icon(size=64):
    c = Canvas(size, size)
    s = size / 64.0
    body = inside(sd_round_rect(c, 2 * s, 2 * s, 62 * s, 62 * s, 12 * s))
    scene(c, 2 * s, 2 * s, 62 * s, 62 * s, 40 * s, 26 * s, 8 * s, body)
    ring = np.abs(sd_round_rect(c, 2.5 * s, 2.5 * s, 61.5 * s, 61.5 * s, 11.5 * s)) - 0.9 * s
    c.fill(inside(ring), rgb("#f3ead8"), 0.55)
    return c.image()


def draw_logo(w=400, h=128):
    c = Canvas(w, h)
    body = inside(sd_round_rect(c, 1, 1, w - 1, h - 1, 14))
    scene(c, 1, 1, w - 1, h - 1, 0.68 * w, 0.36 * h, 0.09 * h, body)
    # Exposure brackets: three frames of the same scene, darker to brighter,
    # the subject of an HDR merge.
    for i, shade in enumerate((0.35, 0.6, 0.9)):
        fx = 24 + i * 22
        frame = np.abs(sd_round_rect(c, fx, 30 + i * 6, fx + 56, 70 + i * 6, 4)) - 1.2
        c.fill(inside(frame), np.array([shade, shade, shade]), 0.9)
    return c.image()


GLYPH_COLORS = {"dark": rgb("#d8d4cf"), "light": rgb("#3b3a39")}


def glyph(kind, color, size=16):
    c = Canvas(size, size)
    hw = 0.75  # half of a 1.5-pixel stroke
    if kind == "minimize":
        shape = inside(sd_round_rect(c, 4, 10.5, 12, 12.5, 0.5))
    elif kind == "maximize":
        outer = sd_round_rect(c, 3.5, 3.5, 12.5, 12.5, 0.8)
        inner = sd_round_rect(c, 5.0, 6.0, 11.0, 11.0, 0.2)
        shape = inside(np.maximum(outer, -inner))
    elif kind == "restore":
        back = np.maximum(sd_round_rect(c, 6, 2.5, 13.5, 10, 0.6), -sd_round_rect(c, 7.3, 4.6, 12.2, 8.7, 0.2))
        front_outer = sd_round_rect(c, 2.5, 6, 10, 13.5, 0.6)
        front_inner = sd_round_rect(c, 3.8, 8.1, 8.7, 12.2, 0.2)
        shape = np.maximum(inside(np.maximum(back, -front_outer)), inside(np.maximum(front_outer, -front_inner)))
    elif kind == "close":
        d = np.minimum(sd_segment(c, 4, 4, 12, 12, hw), sd_segment(c, 12, 4, 4, 12, hw))
        shape = inside(d)
    else:
        raise ValueError(kind)
    c.fill(shape, color)
    return c.image()


# Per theme: the tick over the ticked box's accent fill, the combo box's
# arrow in the text colour, and both in the disabled text colour.
CONTROL_COLORS = {
    "light": {"check": rgb("#ffffff"), "arrow": rgb("#3b3a39"), "disabled": rgb("#8a8c8f")},
    "dark": {"check": rgb("#1e1d1c"), "arrow": rgb("#d8d4cf"), "disabled": rgb("#7a7672")},
}


def check_mark(color, size=12):
    """The tick of a ticked box, for the indicator's 12-pixel content."""
    c = Canvas(size, size)
    d = np.minimum(sd_segment(c, 2.5, 6.2, 5.0, 8.8, 0.95), sd_segment(c, 5.0, 8.8, 9.6, 3.2, 0.95))
    c.fill(inside(d), color)
    return c.image()


def combo_arrow(color, w=9, h=6):
    """The arrow of a combo box's drop-down part, pointing down."""
    c = Canvas(w, h)
    shape = (c.y >= 1.0) & (c.y <= 5.0) & (np.abs(c.x - w / 2) <= (5.0 - c.y) * 0.95)
    c.fill(shape.astype(np.float64), color)
    return c.image()


def main():
    res = os.path.join(HERE, "images", "res")
    write_png(os.path.join(res, "editor.png"), draw_editor_icon(64))
    write_png(os.path.join(res, "logo.png"), draw_logo())
    for theme, color in GLYPH_COLORS.items():
        for kind in ("minimize", "maximize", "restore", "close"):
            write_png(os.path.join(res, "titlebar", f"{kind}_{theme}.png"), glyph(kind, color))
    # The close glyph over the red hover background, both themes.
    write_png(os.path.join(res, "titlebar", "close_hover.png"), glyph("close", rgb("#ffffff")))
    os.makedirs(os.path.join(res, "controls"), exist_ok=True)
    for theme, colors in CONTROL_COLORS.items():
        write_png(os.path.join(res, "controls", f"check_{theme}.png"), check_mark(colors["check"]))
        write_png(os.path.join(res, "controls", f"check_disabled_{theme}.png"), check_mark(colors["disabled"]))
        write_png(os.path.join(res, "controls", f"combo_arrow_{theme}.png"), combo_arrow(colors["arrow"]))
        write_png(os.path.join(res, "controls", f"combo_arrow_disabled_{theme}.png"), combo_arrow(colors["disabled"]))


if __name__ == "__main__":
    main()
