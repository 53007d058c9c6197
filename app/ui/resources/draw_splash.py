#!/usr/bin/python3
# Draws the splash screen shown while the editor starts
# (images/res/splash.png): the sun over the ridges of the application icon,
# wide, with three exposure brackets of the scene in front. Uses the chrome
# artwork's canvas; the output is checked in.
#   /usr/bin/python3 app/ui/resources/draw_splash.py
import os
import sys

import numpy as np

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from draw_chrome_artwork import Canvas, inside, rgb, scene, sd_round_rect, write_png  # noqa: E402

HERE = os.path.dirname(os.path.abspath(__file__))


def draw_splash(w=480, h=300):
    c = Canvas(w, h)
    body = inside(sd_round_rect(c, 0, 0, w, h, 6))
    scene(c, 0, 0, w, h, 0.70 * w, 0.34 * h, 0.07 * h, body)
    for i, shade in enumerate((0.30, 0.58, 0.90)):
        fx = 36 + i * 34
        fy = 0.60 * h + i * 10
        frame = sd_round_rect(c, fx, fy, fx + 92, fy + 62, 5)
        c.fill(inside(frame), np.array([shade, shade, shade]) * 0.5 + rgb("#1b2b4a") * 0.5, 0.75)
        c.fill(inside(np.abs(frame) - 1.4), rgb("#f3ead8"), 0.9)
    return c.image()


if __name__ == "__main__":
    write_png(os.path.join(HERE, "images", "res", "splash.png"), draw_splash())
