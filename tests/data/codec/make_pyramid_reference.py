#!/usr/bin/python3
"""Reference values of the codec's 3:1 reduction and 1:3 prediction.

Writes pyramid_reference.bin: random planes of odd and even sizes, their
reduction and the prediction of the full size from that reduction, computed
here with numpy in float64 with explicit float32 narrowing, step for step as
the codec is meant to compute them.

Layout (little-endian): int32 case count; per case int32 width, int32
height, width*height float32 input, cw*ch float32 reduction (cw = (w+2)//3,
ch = (h+2)//3), width*height float32 prediction.
"""
import struct
import numpy as np

f32 = np.float32
f64 = np.float64

FACTOR = {9: f32(0.11111111), 6: f32(0.16666667), 3: f32(0.33333334),
          4: f32(0.25), 2: f32(0.5)}


def reduce_plane(a):
    h, w = a.shape
    ch, cw = (h + 2) // 3, (w + 2) // 3
    a64 = a.astype(f64)
    # Column sums of each block row, top to bottom in double.
    colsum = np.zeros((ch, w), dtype=f64)
    rows_in_block = np.zeros(ch, dtype=int)
    for i in range(ch):
        rows = a64[3 * i:min(3 * i + 3, h)]
        rows_in_block[i] = rows.shape[0]
        s = rows[0].copy()
        for r in rows[1:]:
            s = s + r
        colsum[i] = s
    out = np.zeros((ch, cw), dtype=f32)
    for j in range(cw):
        cols = list(range(3 * j, min(3 * j + 3, w)))
        s = colsum[:, cols[0]].astype(f32)
        if len(cols) >= 2:
            s = (s.astype(f64) + colsum[:, cols[1]]).astype(f32)
        if len(cols) == 3:
            t = s.astype(f64) + colsum[:, cols[2]]
        else:
            t = s.astype(f64)
        count = rows_in_block * len(cols)
        res = np.empty(ch, dtype=f32)
        for i in range(ch):
            if count[i] == 1:
                res[i] = s[i]
            else:
                res[i] = f32(t[i] * f64(FACTOR[int(count[i])]))
        out[:, j] = res
    return out


def interpolate(p, a):
    """p: (m, k) coarse samples along axis 0; returns (a, k)."""
    m = (a + 2) // 3
    n = (a - 1) // 3
    assert p.shape[0] == m and a >= 4
    p64 = p.astype(f64)
    out = np.zeros((a, p.shape[1]), dtype=f32)
    F3, F54, F6, F5 = f64(f32(0.33333334)), f64(f32(0.018518519)), f64(f32(0.16666667)), f64(f32(0.2))
    d = p64[0]
    e = ((p64[1] - d) * F3).astype(f32).astype(f64)
    out[0] = (d - e).astype(f32)
    out[1] = p[0]
    out[2] = (d + e).astype(f32)
    for k in range(1, n):
        c, d, h = p64[k - 1], p64[k], p64[k + 1]
        l = (((c + h) - 2.0 * d) * F54).astype(f32).astype(f64)
        g = ((h - c) * F6).astype(f32).astype(f64)
        out[3 * k] = ((d + l) - g).astype(f32)
        out[3 * k + 1] = (d - 2.0 * l).astype(f32)
        out[3 * k + 2] = (g + (d + l)).astype(f32)
    c, d = p64[n - 1], p64[n]
    r = a % 3
    if r == 0:
        e = ((d - c) * F3).astype(f32).astype(f64)
        out[3 * n] = (d - e).astype(f32)
        out[3 * n + 1] = p[n]
        out[3 * n + 2] = (d + e).astype(f32)
    elif r == 1:
        out[3 * n] = p[n]
    else:
        e = ((d - c) * F5).astype(f32).astype(f64)
        out[3 * n] = (d - e).astype(f32)
        out[3 * n + 1] = (d + e).astype(f32)
    return out


def predict(coarse, w, h):
    mid = interpolate(coarse, h)            # columns to length h: (h, cw)
    return interpolate(mid.T.copy(), w).T   # rows to length w: (h, w)


def main():
    rng = np.random.default_rng(20261214)
    sizes = [(4, 4), (5, 7), (10, 3), (12, 9), (30, 20), (31, 17), (64, 48), (97, 13), (41, 44)]
    blob = bytearray(struct.pack('<i', len(sizes)))
    for (w, h) in sizes:
        # Values over several decades, with some exact repeats and signs.
        a = (rng.standard_normal((h, w)) * np.exp(rng.uniform(-6, 6, (h, w)))).astype(f32)
        a[rng.random((h, w)) < 0.1] = f32(0.5)
        red = reduce_plane(a)
        if w >= 4 and h >= 4:
            pred = predict(red, w, h)
        else:
            pred = np.zeros((h, w), dtype=f32)
        blob += struct.pack('<ii', w, h)
        blob += a.astype('<f4').tobytes()
        blob += red.astype('<f4').tobytes()
        blob += pred.astype('<f4').tobytes()
    with open('pyramid_reference.bin', 'wb') as f:
        f.write(blob)


if __name__ == '__main__':
    main()
