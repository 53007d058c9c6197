#!/usr/bin/python3
# Writes blackbody_chromaticity_reference.txt: the CIE x, y chromaticity of a
# blackbody from 1000 K to 10000 K in 500 K steps, Planck's law weighted by
# the observer table in ../cie1931/cie1931_2deg_1nm.csv (360..830 nm).
import os
import numpy as np

here = os.path.dirname(os.path.abspath(__file__))
table = np.loadtxt(os.path.join(here, "..", "cie1931", "cie1931_2deg_1nm.csv"),
                   delimiter=",", skiprows=1)
table = table[(table[:, 0] >= 360) & (table[:, 0] <= 830)]
l = table[:, 0] * 1e-9
with open(os.path.join(here, "blackbody_chromaticity_reference.txt"), "w") as out:
    out.write("# kelvin x y\n")
    for t in range(1000, 10001, 500):
        m = 3.7418e-16 / (l ** 5 * np.expm1(0.014388 / (l * t)))
        xyz = (m[:, None] * table[:, 1:4]).sum(axis=0)
        s = xyz.sum()
        out.write("%d %.9f %.9f\n" % (t, xyz[0] / s, xyz[1] / s))
