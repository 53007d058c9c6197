#!/usr/bin/python3
"""Expected results of the lifting wavelet steps, computed in float32 with
numpy. Writes lifting_cases.txt next to this script.

Each case is three lines: "<name> <n>" (or "<name> <w> <h>" for a plane),
the input samples and the analysed samples, as hexadecimal floats.
"""
import os
import numpy as np

F = np.float32
BORDER = 10


def reflect(p, n):
    period = 2 * (n - 1)
    p %= period
    return period - p if p > n - 1 else p


def mirror(t, n):
    for j in range(1, BORDER + 1):
        t[BORDER - j] = t[BORDER + reflect(-j, n)]
        t[n + BORDER - 1 + j] = t[BORDER + reflect(n - 1 + j, n)]


def predict4(t, i):
    return ((t[i - 1] + t[i + 1]) * F(9) - (t[i - 3] + t[i + 3])) * F(0.0625)


def forward(x):
    x = np.asarray(x, dtype=F)
    n = len(x)
    if n < 2:
        return x.copy()
    t = np.zeros(n + 2 * BORDER, dtype=F)
    t[BORDER:BORDER + n] = x
    evens, odds = (n + 1) // 2, n // 2
    mirror(t, n)
    for k in range(odds):
        i = BORDER + 1 + 2 * k
        t[i] = t[i] - predict4(t, i)
    mirror(t, n)
    for k in range(evens):
        i = BORDER + 2 * k
        t[i] = t[i] + F(0.5) * predict4(t, i)
    return np.concatenate([t[BORDER:BORDER + n:2], t[BORDER + 1:BORDER + n:2]]).astype(F)


def hexs(v):
    return " ".join(float(a).hex() for a in np.asarray(v, dtype=F).ravel())


def main():
    rng = np.random.default_rng(20261214)
    cases = []
    cases.append(("ramp", np.arange(20, dtype=F)))
    cases.append(("cubic", (np.arange(31, dtype=np.float64) ** 3).astype(F)))
    cases.append(("constant", np.full(17, 2.5, dtype=F)))
    for n in range(0, 41):
        cases.append(("random", rng.uniform(-4.0, 4.0, n).astype(F)))
    out = []
    for name, x in cases:
        out.append(f"{name} {len(x)}")
        out.append(hexs(x))
        out.append(hexs(forward(x)))
    # A plane: every row, then every column.
    for (w, h) in ((14, 9), (23, 16)):
        p = rng.uniform(0.0, 1.0, (h, w)).astype(F)
        p[h // 3, w // 2] = F(5.0)
        q = p.copy()
        for r in range(h):
            q[r, :] = forward(q[r, :])
        for c in range(w):
            q[:, c] = forward(q[:, c])
        out.append(f"plane {w} {h}")
        out.append(hexs(p))
        out.append(hexs(q))
    path = os.path.join(os.path.dirname(os.path.abspath(__file__)), "lifting_cases.txt")
    with open(path, "w") as f:
        f.write("\n".join(out) + "\n")
    # The documented vectors, as a check of this script itself.
    print("ramp details", forward(np.arange(20, dtype=F))[10:])
    c = forward((np.arange(31, dtype=np.float64) ** 3).astype(F))
    print("cubic details", c[16:])


if __name__ == "__main__":
    main()
