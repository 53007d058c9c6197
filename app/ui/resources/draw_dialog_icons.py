#!/usr/bin/python3
# Draws the 16 x 16 icon of the Presets button of the adjustment dialogs
# (res/preset.png, resource prefix /icons): three slider rails with their
# knobs. Uses the drawing helpers of draw_operation_icons.py. Run from
# anywhere; the output is checked in.
#   /usr/bin/python3 app/ui/resources/draw_dialog_icons.py
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from draw_operation_icons import BLUE, GREY, INK, ORANGE, Canvas, write_png  # noqa: E402

HERE = os.path.dirname(os.path.abspath(__file__))


def preset(c):
    for y, knob, color in ((3.5, 10.5, BLUE), (8.0, 5.0, ORANGE), (12.5, 8.5, BLUE)):
        c.fill(c.line(2.0, y, 14.0, y, 1.3), GREY)
        c.fill(c.disk(knob, y, 2.1), INK)
        c.fill(c.disk(knob, y, 1.3), color)


if __name__ == "__main__":
    canvas = Canvas()
    preset(canvas)
    write_png(os.path.join(HERE, "res", "preset.png"), canvas.image())
