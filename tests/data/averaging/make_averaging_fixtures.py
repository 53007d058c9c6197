#!/usr/bin/python3
"""Reference outputs for the channel averages (Gaussian, edge-aware and fast
edge-aware), computed with numpy/scipy from the filters' mathematical
definition, not from the library's code.

Writes, next to this script:
  plane_<W>x<H>.f32, mask_<W>x<H>.f32   input planes (float32, little endian,
                                        row-major)
  <case>.f32                            expected output of each case; NaN marks
                                        a sample whose fast-average branch
                                        decision lies within rounding of the
                                        tolerance, which the test skips
  cases.txt                             one case per line:
    name filter width height radius threshold tolerance downsampling masked
    expected-file abs-tolerance

Sums are taken in double precision; the tabulated range weights are
reproduced in single precision because the table index is a truncation.
"""

import os

import numpy as np
from scipy import ndimage

F = np.float32
HERE = os.path.dirname(os.path.abspath(__file__))

# sqrt(-ln 0.01): the distance (in scale units) where exp(-x^2) falls to 1 %.
ROOT_LN100 = F(np.sqrt(-np.log(0.01)))


# ---------------------------------------------------------------- kernels ---

def gauss_weights(radius):
    """Normalised 1-D Gaussian: scale s = r + 0.5, half-width ceil(2.146 s)."""
    s = F(radius) + F(0.5)
    n = int(np.ceil(F(ROOT_LN100 * s)))
    i = np.arange(-n, n + 1, dtype=np.float64)
    e = np.exp(-(i * i) / (float(s) * float(s)))
    return n, e / e.sum()


class RangeTable:
    """exp(-(d/threshold)^2) tabulated in steps of at most 0.01 of weight."""

    def __init__(self, threshold):
        q = F(1.0) / F(threshold)
        p = F(np.exp(-0.5)) * F(np.sqrt(2.0))
        p = F(p * ROOT_LN100)
        p = F(p / F(0.01))
        self.count = int(np.ceil(p))
        assert self.count == 185
        i = np.arange(self.count + 1, dtype=np.float64)
        self.table = np.exp(-(i * float(ROOT_LN100) / self.count) ** 2)
        self.table[self.count] = 0.0
        self.scale = F(F(F(self.count) / ROOT_LN100) * q)

    def __call__(self, diff):
        x = np.abs(diff.astype(F)) * self.scale
        with np.errstate(invalid="ignore"):
            idx = np.where(x < F(self.count), np.trunc(x), self.count)
        return self.table[idx.astype(np.int64)]


# ----------------------------------------------------------- resampling ---

def downsample_factor(radius, threshold):
    radius, threshold = F(radius), F(threshold)
    if threshold < radius:
        d = int(np.floor(radius / threshold))
        return d, F(radius / F(d))
    return 1, radius


def box_downsample(plane, d):
    """Block means over d x d blocks; partial right/bottom blocks average only
    the samples they hold."""
    h, w = plane.shape
    hs, ws = -(-h // d), -(-w // d)
    padded = np.zeros((hs * d, ws * d))
    count = np.zeros((hs * d, ws * d))
    padded[:h, :w] = plane
    count[:h, :w] = 1.0
    sums = padded.reshape(hs, d, ws, d).sum(axis=(1, 3))
    counts = count.reshape(hs, d, ws, d).sum(axis=(1, 3))
    return (sums / counts).astype(F)


def small_coords(n, d):
    return (np.arange(n, dtype=np.float64) - (d - 1) * 0.5) / d


def bilinear(small, u, v):
    """Bilinear sample at (u, v) with the sample beyond the left/top edge
    mirrored to index 1 and the right/bottom edge clamped."""
    h, w = small.shape

    def axis(coord, size):
        f = np.floor(coord)
        i0 = f.astype(np.int64)
        i1 = np.minimum(i0 + 1, size - 1)
        a = (f + 1.0) - coord
        i0 = np.where(i0 < 0, min(1, size - 1), i0)
        return i0, i1, a

    x0, x1, a = axis(u, w)
    y0, y1, b = axis(v, h)
    s = small.astype(np.float64)
    return (b * (a * s[y0, x0] + (1 - a) * s[y0, x1])
            + (1 - b) * (a * s[y1, x0] + (1 - a) * s[y1, x1]))


# -------------------------------------------------------------- filters ---

def separable_gauss(plane, radius):
    """Gaussian with the kernel renormalised to the part inside the plane."""
    n, w = gauss_weights(radius)
    p = plane.astype(np.float64)
    ones = np.ones_like(p)
    for axis in (1, 0):
        num = ndimage.correlate1d(p, w, axis=axis, mode="constant", cval=0.0)
        den = ndimage.correlate1d(ones, w, axis=axis, mode="constant", cval=0.0)
        p = num / den
    return p


def blend(source, value, mask):
    if mask is None:
        return value
    m = mask.astype(np.float64)
    s = source.astype(np.float64)
    return np.where(m > 0, m * value + (1 - m) * s, s)


def gauss_average(plane, radius, mask=None):
    d, r = downsample_factor(radius, 5.0)
    small = box_downsample(plane, d) if d > 1 else plane
    smooth = separable_gauss(small, r)
    h, w = plane.shape
    u = small_coords(w, d)[None, :].repeat(h, 0)
    v = small_coords(h, d)[:, None].repeat(w, 1)
    return blend(plane, bilinear(smooth, u, v), mask)


def bilateral(c, xs, ys, centre, radius, rng):
    """Edge-aware mean of c around integer points (xs, ys): spatial Gaussian
    times range Gaussian of (sample - centre); the point itself counts with
    the weight it would have if it equalled the centre."""
    n, w = gauss_weights(radius)
    k = np.outer(w, w)
    h, wd = c.shape
    cc = c.astype(F)
    sg = np.zeros(xs.shape)
    sgv = np.zeros(xs.shape)
    for dy in range(-n, n + 1):
        y = ys + dy
        vy = (y >= 0) & (y < h)
        yc = np.clip(y, 0, h - 1)
        for dx in range(-n, n + 1):
            x = xs + dx
            valid = vy & (x >= 0) & (x < wd)
            if not valid.any():
                continue
            val = cc[yc, np.clip(x, 0, wd - 1)]
            g = np.where(valid, rng(val - centre) * k[dy + n, dx + n], 0.0)
            sg += g
            sgv += g * val
    own = cc[ys, xs]
    corr = k[n, n] * (1.0 - rng(own - centre))
    return (sgv + centre.astype(np.float64) * corr) / (sg + corr)


def advanced_average(plane, radius, threshold, mask=None):
    h, w = plane.shape
    ys, xs = np.mgrid[0:h, 0:w]
    e = bilateral(plane, xs, ys, plane.astype(F), radius, RangeTable(threshold))
    return blend(plane, e, mask)


def fast_advanced_average(plane, radius, threshold, tolerance, grid,
                          mask=None):
    d, r = downsample_factor(radius, grid)
    small = box_downsample(plane, d) if d > 1 else plane.astype(F)
    hs, ws = small.shape
    rng = RangeTable(threshold)
    ys, xs = np.mgrid[0:hs, 0:ws]
    smallf = bilateral(small, xs, ys, small, r, rng).astype(F)

    h, w = plane.shape
    u = small_coords(w, d)[None, :].repeat(h, 0)
    v = small_coords(h, d)[:, None].repeat(w, 1)
    src = plane.astype(F)
    guess = bilinear(small, u, v)
    dev = np.abs(src - guess)
    interp = bilinear(smallf, u, v)
    xi = np.minimum(np.maximum(np.floor(u), 0), ws - 1).astype(np.int64)
    yi = np.minimum(np.maximum(np.floor(v), 0), hs - 1).astype(np.int64)
    direct = bilateral(small, xi, yi, src, r, rng)
    e = np.where(F(tolerance) > dev, interp, direct)
    out = blend(plane, e, mask)
    # The branch test compares single-precision values; where the deviation
    # lies within rounding of the tolerance either branch is right.
    doubtful = (F(tolerance) > 0) & (np.abs(dev - float(F(tolerance))) < 1e-5)
    if mask is not None:
        doubtful &= mask > 0
    out[doubtful & (interp != direct)] = np.nan
    return out, int(doubtful.sum()), int((F(tolerance) > dev).sum())


# ----------------------------------------------------------- input data ---

def make_plane(w, h, seed):
    """A photo-like lin-log brightness plane: smooth shading, two hard edges,
    a little noise and one bright outlier."""
    rs = np.random.RandomState(seed)
    y, x = np.mgrid[0:h, 0:w].astype(np.float64)
    p = 1.0 + 0.5 * np.sin(x / 9.0) * np.cos(y / 7.0) + 0.015 * x
    p += np.where(x + 0.6 * y > 0.55 * w, 1.1, 0.0)
    p -= np.where((x - 0.3 * w) ** 2 + (y - 0.6 * h) ** 2 < (0.15 * h) ** 2,
                  0.7, 0.0)
    p += 0.03 * rs.standard_normal((h, w))
    p[h // 3, w // 4] += 2.5
    return p.astype(F)


def make_mask(w, h, seed):
    """Weights covering 'keep' (<= 0), partial, full and above-one values."""
    rs = np.random.RandomState(seed)
    m = rs.choice(np.array([-0.5, 0.0, 0.25, 0.5, 1.0, 1.0, 1.0, 1.5], F),
                  size=(h, w))
    return m.astype(F)


def write(name, array):
    array.astype("<f4").tofile(os.path.join(HERE, name))


def main():
    planes = {}
    for (w, h, seed) in ((64, 48, 8), (37, 29, 9), (3, 40, 10)):
        planes[(w, h)] = (make_plane(w, h, seed), make_mask(w, h, seed + 100))
        write("plane_%dx%d.f32" % (w, h), planes[(w, h)][0])
        write("mask_%dx%d.f32" % (w, h), planes[(w, h)][1])

    # name, filter, size, radius, threshold, tolerance, downsampling, masked,
    # abs tolerance
    cases = [
        ("gauss_r0", "gauss", (64, 48), 0.0, 0, 0, 5, False, 1e-5),
        ("gauss_r2_5", "gauss", (64, 48), 2.5, 0, 0, 5, False, 1e-5),
        ("gauss_r5", "gauss", (64, 48), 5.0, 0, 0, 5, False, 1e-5),
        ("gauss_r12_d2", "gauss", (64, 48), 12.0, 0, 0, 5, False, 1e-5),
        ("gauss_r23_d4", "gauss", (64, 48), 23.0, 0, 0, 5, False, 1e-5),
        ("gauss_r16_d3_odd", "gauss", (37, 29), 16.0, 0, 0, 5, False, 1e-5),
        ("gauss_r1000_whole", "gauss", (37, 29), 1000.0, 0, 0, 5, False, 1e-5),
        ("gauss_r2_5_mask", "gauss", (64, 48), 2.5, 0, 0, 5, True, 1e-5),
        ("gauss_r12_d2_mask", "gauss", (64, 48), 12.0, 0, 0, 5, True, 1e-5),
        ("adv_r0_5_h0_3", "advanced", (64, 48), 0.5, 0.3, 0, 0, False, 2e-5),
        ("adv_r3_h0_3", "advanced", (64, 48), 3.0, 0.3, 0, 0, False, 2e-5),
        ("adv_r2_h3", "advanced", (64, 48), 2.0, 3.0, 0, 0, False, 2e-5),
        ("adv_r3_h0_3_odd", "advanced", (37, 29), 3.0, 0.3, 0, 0, False, 2e-5),
        ("adv_r3_h0_3_mask", "advanced", (64, 48), 3.0, 0.3, 0, 0, True, 2e-5),
        ("fast_r3_d1", "fast", (64, 48), 3.0, 0.3, 0.05, 10, False, 2e-5),
        ("fast_r3_d1_direct", "fast", (64, 48), 3.0, 0.3, 0.0, 10, False, 2e-5),
        ("fast_r25_d2", "fast", (64, 48), 25.0, 0.3, 0.05, 10, False, 1e-4),
        ("fast_r25_d2_direct", "fast", (64, 48), 25.0, 0.3, 0.0, 10, False, 1e-4),
        ("fast_r25_d2_interp", "fast", (64, 48), 25.0, 0.3, 1e30, 10, False, 1e-4),
        ("fast_r25_d2_mask", "fast", (64, 48), 25.0, 0.3, 0.05, 10, True, 1e-4),
        ("fast_r35_d3_odd", "fast", (37, 29), 35.0, 0.3, 0.05, 10, False, 1e-4),
        ("fast_r50_d5_h3", "fast", (64, 48), 50.0, 3.0, 0.1, 10, False, 1e-4),
        ("fast_r3_d1_mask", "fast", (64, 48), 3.0, 0.3, 0.0, 10, True, 2e-5),
        # A plane narrower than the factor: the small plane is one sample wide.
        ("gauss_r20_narrow", "gauss", (3, 40), 20.0, 0, 0, 5, False, 1e-5),
        ("adv_r4_h0_3_narrow", "advanced", (3, 40), 4.0, 0.3, 0, 0, False, 2e-5),
        ("fast_r40_d4_narrow", "fast", (3, 40), 40.0, 0.3, 0.05, 10, True, 1e-4),
    ]

    lines = []
    for (name, kind, size, r, h, tol, grid, masked, abs_tol) in cases:
        plane, mask = planes[size]
        m = mask if masked else None
        note = ""
        if kind == "gauss":
            out = gauss_average(plane, r, m)
        elif kind == "advanced":
            out = advanced_average(plane, r, h, m)
        else:
            out, doubtful, interpolated = fast_advanced_average(
                plane, r, h, tol, grid, m)
            note = " (%d interpolated, %d doubtful)" % (interpolated, doubtful)
        write(name + ".f32", out)
        lines.append("%s %s %d %d %.9g %.9g %.9g %.9g %s %s %.3g" % (
            name, kind, size[0], size[1], r, h, tol, grid,
            "yes" if masked else "no", name + ".f32", abs_tol))
        print(name + note)

    with open(os.path.join(HERE, "cases.txt"), "w") as f:
        f.write("\n".join(lines) + "\n")


if __name__ == "__main__":
    main()
