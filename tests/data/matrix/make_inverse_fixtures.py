#!/usr/bin/python3
# Writes inverse_cases.txt: matrices and their inverses (square) or
# pseudo-inverses (non-square, full rank) as computed by numpy in double
# precision. Format per case:
#   case <name> <rows> <cols>
#   <rows lines of the matrix>
#   result <rows> <cols>
#   <lines of the result>
import numpy as np

cases = [
    ("identity3", np.eye(3)),
    ("zero_first_pivot", np.array([[0.0, 2.0, 1.0],
                                   [3.0, 1.0, 0.5],
                                   [1.0, -1.0, 4.0]])),
    ("needs_row_swaps", np.array([[1e-3, 1.0, 0.0],
                                  [1.0, 0.0, 2.0],
                                  [0.0, 5.0, 1.0]])),
    ("srgb_to_xyz", np.array([[0.4124564, 0.3575761, 0.1804375],
                              [0.2126729, 0.7151522, 0.0721750],
                              [0.0193339, 0.1191920, 0.9503041]])),
    ("bradford", np.array([[0.8951, 0.2664, -0.1614],
                           [-0.7502, 1.7135, 0.0367],
                           [0.0389, -0.0685, 1.0296]])),
    ("general4", np.array([[4.0, -2.0, 1.0, 0.5],
                           [0.0, 0.0, 3.0, 1.0],
                           [2.0, 1.0, -1.0, 0.0],
                           [1.0, 3.0, 0.0, 2.0]])),
    ("wide2x3", np.array([[1.0, 2.0, 3.0],
                          [0.0, 1.0, 4.0]])),
    ("tall4x2", np.array([[1.0, 0.5],
                          [2.0, -1.0],
                          [0.0, 3.0],
                          [1.5, 1.0]])),
]

with open("inverse_cases.txt", "w") as out:
    for name, m in cases:
        r = np.linalg.inv(m) if m.shape[0] == m.shape[1] else np.linalg.pinv(m)
        out.write("case %s %d %d\n" % (name, m.shape[0], m.shape[1]))
        for row in m:
            out.write(" ".join("%.9g" % v for v in row) + "\n")
        out.write("result %d %d\n" % r.shape)
        for row in r:
            out.write(" ".join("%.17g" % v for v in row) + "\n")
