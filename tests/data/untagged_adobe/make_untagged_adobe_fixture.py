#!/usr/bin/python3
"""An untagged 16-bit sRGB TIFF and its colours in compatibleWithAdobeRGB1998.icc,
computed in double precision from the definitions, not from the library's code.

Writes, next to this script:
  plasma_64x48.tif     the source: a smooth, plasma-like colour field, 16-bit
                       RGB, uncompressed, little-endian, without an ICC
                       profile and without WhitePoint or PrimaryChromaticities
                       (what ImageMagick writes from a JPEG and tiffset -u
                       318/319 leaves). Its codes are 8-bit codes times 257,
                       as in a file made from a JPEG; green is never 0: a
                       colour without green lies on the plane of red and blue
                       that sRGB shares with Adobe RGB, where the exact green
                       is 0 and single-precision arithmetic anywhere (lcms2's
                       too) lands dozens of codes away on the steep start of
                       the gamma curve.
  plasma_64x48_adobe.f32
                       the expected output: per sample, the Adobe RGB value
                       times 65535 (unrounded), float32 little-endian,
                       interleaved R, G, B, row-major.

The computation:
  sRGB (IEC 61966-2-1): the piecewise decoding curve; the matrix to XYZ from
    the primaries (0.64, 0.33), (0.30, 0.60), (0.15, 0.06) and the white
    x 0.3127, y 0.3290.
  to the profile's connection space: Bradford adaptation from that white to
    the profile's illuminant (D50), as every ICC profile is made.
  Adobe RGB (1998) as the profile holds it: the inverse of its colorant
    matrix (rXYZ, gXYZ, bXYZ) and of its gamma curve (563/256), read from the
    profile. The script checks that those colorants are the Adobe RGB (1998)
    primaries (0.64, 0.33), (0.21, 0.71), (0.15, 0.06) with the white
    x 0.3127, y 0.3290 adapted to D50 by Bradford, to the precision of the
    profile's s15Fixed16 numbers: the profile is the Adobe RGB formula.
  Values below 0 become 0 (none are far below: sRGB lies inside Adobe RGB).

Run it with Debian's python3 and python3-numpy; the profile comes from the
Debian package icc-profiles-free.
"""

import os
import struct

import numpy as np

HERE = os.path.dirname(os.path.abspath(__file__))
PROFILE = "/usr/share/color/icc/compatibleWithAdobeRGB1998.icc"
WIDTH, HEIGHT = 64, 48

BRADFORD = np.array([[0.8951, 0.2664, -0.1614],
                     [-0.7502, 1.7135, 0.0367],
                     [0.0389, -0.0685, 1.0296]])


def xyz_of(x, y):
    return np.array([x / y, 1.0, (1.0 - x - y) / y])


def rgb_to_xyz(primaries, white):
    p = np.array([xyz_of(*xy) for xy in primaries]).T
    return p * np.linalg.solve(p, xyz_of(*white))


def bradford(source_white, target_white):
    scale = (BRADFORD @ target_white) / (BRADFORD @ source_white)
    return np.linalg.inv(BRADFORD) @ np.diag(scale) @ BRADFORD


def read_profile(path):
    data = open(path, "rb").read()
    s15 = lambda at: struct.unpack(">i", data[at:at + 4])[0] / 65536.0
    illuminant = np.array([s15(68 + 4 * k) for k in range(3)])
    tags = {}
    for i in range(struct.unpack(">I", data[128:132])[0]):
        sig, offset, size = struct.unpack(">4sII", data[132 + 12 * i:144 + 12 * i])
        tags[sig.decode("latin-1")] = data[offset:offset + size]

    def xyz(sig):
        return np.array([struct.unpack(">i", tags[sig][8 + 4 * k:12 + 4 * k])[0] / 65536.0 for k in range(3)])

    colorants = np.array([xyz("rXYZ"), xyz("gXYZ"), xyz("bXYZ")]).T
    gammas = set()
    for sig in ("rTRC", "gTRC", "bTRC"):
        curve = tags[sig]
        assert curve[:4] == b"curv" and struct.unpack(">I", curve[8:12])[0] == 1, sig
        gammas.add(struct.unpack(">H", curve[12:14])[0] / 256.0)
    assert len(gammas) == 1
    return illuminant, colorants, gammas.pop()


def smooth_field(rng, x, y):
    """A smooth random field in 0..1, reaching both ends."""
    v = np.zeros_like(x)
    for k in range(6):
        fx, fy = rng.uniform(-0.03, 0.03, 2) * (1 + k % 3)
        v += rng.uniform(0.5, 1.0) / (1 + k % 3) * np.sin(2 * np.pi * (fx * x + fy * y) + rng.uniform(0, 2 * np.pi))
    return (v - v.min()) / (v.max() - v.min())


def plasma(rng):
    """Three smooth random channels in 0..1 under a smooth brightness that
    goes down to near black, as a plasma's darker patches do."""
    y, x = np.mgrid[0:HEIGHT, 0:WIDTH].astype(np.float64)
    brightness = 0.03 + 0.97 * smooth_field(rng, x, y) ** 1.5
    return np.stack([smooth_field(rng, x, y) * brightness for _ in range(3)], axis=-1)


def write_tiff16(path, codes):
    h, w, _ = codes.shape
    pixels = codes.astype("<u2").tobytes()
    data_at = 16
    ifd_at = data_at + len(pixels)
    entries = [  # tag, type, count, value or offset
        (256, 4, 1, w), (257, 4, 1, h), (258, 3, 3, 8), (259, 3, 1, 1), (262, 3, 1, 2),
        (273, 4, 1, data_at), (277, 3, 1, 3), (278, 4, 1, h), (279, 4, 1, len(pixels)), (284, 3, 1, 1),
    ]
    out = bytearray(b"II*\0" + struct.pack("<I", ifd_at))
    out += struct.pack("<HHH", 16, 16, 16) + b"\0\0"  # BitsPerSample at offset 8
    out += pixels
    out += struct.pack("<H", len(entries))
    for tag, kind, count, value in entries:
        if kind == 3 and count == 1:
            out += struct.pack("<HHIHH", tag, kind, count, value, 0)
        else:
            out += struct.pack("<HHII", tag, kind, count, value)
    out += struct.pack("<I", 0)
    with open(path, "wb") as f:
        f.write(out)


def main():
    d65 = (0.3127, 0.3290)
    illuminant, colorants, gamma = read_profile(PROFILE)
    adobe = bradford(xyz_of(*d65), illuminant) @ rgb_to_xyz([(0.64, 0.33), (0.21, 0.71), (0.15, 0.06)], d65)
    assert np.abs(adobe - colorants).max() < 2.5 / 65536, np.abs(adobe - colorants).max()
    assert gamma == 563 / 256

    rng = np.random.default_rng(99)
    # A little below 0 and above 255 before clipping: patches of 0 and 255
    # in red and blue, as a plasma has them.
    codes8 = np.clip(np.round(plasma(rng) * 300 - 12), [0, 1, 0], 255)
    codes = codes8 * 257
    write_tiff16(os.path.join(HERE, "plasma_%dx%d.tif" % (WIDTH, HEIGHT)), codes)

    v = codes / 65535.0
    linear = np.where(v <= 0.04045, v / 12.92, ((v + 0.055) / 1.055) ** 2.4)
    to_pcs = bradford(xyz_of(*d65), illuminant) @ rgb_to_xyz([(0.64, 0.33), (0.30, 0.60), (0.15, 0.06)], d65)
    a = linear @ (np.linalg.inv(colorants) @ to_pcs).T
    assert a.min() > -1e-6, a.min()
    expected = np.clip(a, 0.0, None) ** (1.0 / gamma) * 65535.0
    expected.astype("<f4").tofile(os.path.join(HERE, "plasma_%dx%d_adobe.f32" % (WIDTH, HEIGHT)))


if __name__ == "__main__":
    main()
