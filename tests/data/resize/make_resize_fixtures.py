#!/usr/bin/python3
"""Reference outputs for shrinking an image by exact area averaging, computed
with numpy from the definition (each output pixel is the mean of the source
area it covers, with fractional edge weights), not from the library's code.

Writes, next to this script:
  source_<W>x<H>.f32   the source image in linear DEF: three float32 planes
                       (D, then E, then F), little endian, row-major
  <case>.f32           the expected result, in the same form
  cases.txt            one case per line: name width height new-width
                       new-height source-file expected-file

Sums are taken in double precision.
"""

import os

import numpy as np

HERE = os.path.dirname(os.path.abspath(__file__))


def source(width, height):
    """A smooth, coloured DEF image with some sharp steps."""
    x = np.arange(width, dtype=np.float64)[None, :]
    y = np.arange(height, dtype=np.float64)[:, None]
    D = 1.0 + 0.5 * np.sin(0.7 * x + 0.3 * y) + 0.01 * x
    D = D + np.where((x + 2 * y) % 11 < 3, 2.0, 0.0)
    E = 0.25 * np.cos(0.5 * x - 0.2 * y) * D
    F = 0.15 * np.sin(0.9 * y + 0.1 * x) * D
    return [p.astype(np.float32) for p in (D, E, F)]


def area_weights(m, n):
    """n x m matrix: row i averages source samples over [i m/n, (i+1) m/n)."""
    w = np.zeros((n, m))
    s = m / n
    for i in range(n):
        lo, hi = i * s, (i + 1) * s
        for q in range(int(np.floor(lo)), min(m, int(np.ceil(hi)))):
            w[i, q] = max(0.0, min(hi, q + 1) - max(lo, q)) / s
    return w


def main():
    sources = {(37, 23), (30, 30), (64, 5)}
    cases = [
        ("shrink_37x23_10x7", 37, 23, 10, 7),
        ("shrink_37x23_37x5", 37, 23, 37, 5),
        ("shrink_37x23_12x23", 37, 23, 12, 23),
        ("shrink_37x23_36x22", 37, 23, 36, 22),
        ("shrink_30x30_10x10", 30, 30, 10, 10),
        ("shrink_30x30_1x1", 30, 30, 1, 1),
        ("shrink_64x5_7x2", 64, 5, 7, 2),
    ]
    for (w, h) in sorted(sources):
        planes = source(w, h)
        with open(os.path.join(HERE, f"source_{w}x{h}.f32"), "wb") as out:
            for p in planes:
                out.write(p.astype("<f4").tobytes())
    lines = []
    for name, w, h, a, b in cases:
        planes = [p.astype(np.float64) for p in source(w, h)]
        wx = area_weights(w, a)
        wy = area_weights(h, b)
        with open(os.path.join(HERE, name + ".f32"), "wb") as out:
            for p in planes:
                out.write((wy @ p @ wx.T).astype("<f4").tobytes())
        lines.append(f"{name} {w} {h} {a} {b} source_{w}x{h}.f32 {name}.f32")
    with open(os.path.join(HERE, "cases.txt"), "w") as out:
        out.write("\n".join(lines) + "\n")


if __name__ == "__main__":
    main()
