#!/usr/bin/python3
"""Inputs of the codec's golden records: three small working images.

Writes golden_inputs.bin (little-endian): int32 image count; per image int32
width, int32 height, float32 B0, then the float32 planes b, e and f (width *
height samples each, row by row). The images: a smooth gradient with a hard
edge (35 x 31), noisy texture over a wide brightness range (48 x 40) and a
uniform patch with coloured dots (82 x 82).
"""
import struct
import numpy as np

f32 = np.float32


def smooth(w, h):
    y, x = np.mgrid[0:h, 0:w].astype(np.float64)
    b = 0.2 + 3.0 * x / w + 2.0 * (y / h) ** 2
    b[:, w // 2:] += 1.5
    e = 0.2 * np.sin(x / 7.0)
    f = -0.1 + 0.05 * np.cos(y / 5.0)
    return b, e, f


def noisy(w, h, rng):
    y, x = np.mgrid[0:h, 0:w].astype(np.float64)
    Y = 10.0 ** (-2.0 + 6.0 * x / w) * (1.0 + 0.3 * rng.standard_normal((h, w)))
    Y = np.maximum(Y, 0.0)
    b = np.where(Y <= 1.0, Y, 1.0 + np.log(np.maximum(Y, 1.0)))
    e = 0.05 * rng.standard_normal((h, w))
    f = 0.1 * np.sin(y / 3.0) + 0.03 * rng.standard_normal((h, w))
    return b, e, f


def dots(w, h, rng):
    b = np.full((h, w), 2.5)
    e = np.full((h, w), -0.3)
    f = np.full((h, w), 0.2)
    idx = rng.integers(0, w * h, 150)
    b.flat[idx] = 6.0
    e.flat[idx] = 0.5
    f.flat[idx] = -0.4
    return b, e, f


def main():
    rng = np.random.default_rng(77)
    images = [(35, 31, 1.0, smooth(35, 31)), (48, 40, 0.25, noisy(48, 40, rng)),
              (82, 82, 40.0, dots(82, 82, rng))]
    blob = bytearray(struct.pack('<i', len(images)))
    for w, h, B0, planes in images:
        blob += struct.pack('<iif', w, h, B0)
        for p in planes:
            blob += np.clip(p, -0.9 if p is not planes[0] else 0.0, 50.0).astype('<f4').tobytes()
    with open('golden_inputs.bin', 'wb') as f:
        f.write(blob)


if __name__ == '__main__':
    main()
