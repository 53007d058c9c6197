/*
 * Builds the two white-balance converters. The locus converter lifts a chromaticity (e, f) onto
 * the unit hemisphere as (sqrt(1 - e^2 - f^2), e, f). Its constructor computes, once, a 3x3
 * rotation m that carries the lifted source onto the lifted destination; convert applies m and
 * drops the first coordinate. The Bradford converter maps both whites to XYZ and scales the
 * Bradford cone responses by destination over source. It stores the combined XYZ matrix a, and
 * convert applies a and returns to the Qor form.
 */
#include "transform/color/white_balance.h"

#include <zel/color/color.h>
#include <zel/utils/matrix.h>

#include <cfloat>
#include <cmath>

#include "transform/framework/framework.h"

namespace zel::transformation {

namespace {

struct _lifted {
    float v[3];
};

// (sqrt(q), e, f) with q = 1 - e^2 - f^2, or (-1, -1, -1) outside the disc.
_lifted lift(float e, float f) {
    // Every lifted point has length 1. For example, (0.6, 0.8) gives q = 0 and lifts to (0, 0.6,
    // 0.8) on the rim.
    const float q = 1.0f - (e * e + f * f);
    if (q >= 0.0f) return {{std::sqrt(q), e, f}};
    return {{-1.0f, -1.0f, -1.0f}};
}

void store(const utils::_matrix& source, float (&target)[3][3]) {
    for (unsigned i = 0; i < 3; ++i)
        for (unsigned j = 0; j < 3; ++j) target[i][j] = source(i, j);
}

// The Bradford cone-response matrix, built once on first use.
const utils::_matrix& bradford() {
    static const utils::_matrix matrix(0.8951f, 0.2664f, -0.1614f, -0.7502f, 1.7135f, 0.0367f,
                                       0.0389f, -0.0685f, 1.0296f);
    return matrix;
}

color::_color xyz_of(float e, float f) {
    return color::_color::init_XYZ(color::_color(color::CCS_Qor, 1.0f, e, f), -1.0f);
}

}  // namespace

_converter_locus::_converter_locus(const grid::_point_2d& destination,
                                   const grid::_point_2d& source) {
    // m starts as the identity, so each early return below leaves a converter that changes
    // nothing.
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) m[i][j] = i == j ? 1.0f : 0.0f;
    const _lifted r = lift(source.e, source.f);
    const _lifted t = lift(destination.e, destination.f);
    if (r.v[0] < 0.0f || t.v[0] < 0.0f) return;
    // n is r x t. Because both vectors are unit length, its length is the sine of the angle
    // between them, and it is zero when they are parallel or opposite.
    float n[3] = {r.v[1] * t.v[2] - r.v[2] * t.v[1], r.v[2] * t.v[0] - r.v[0] * t.v[2],
                  r.v[0] * t.v[1] - r.v[1] * t.v[0]};
    const float length = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
    // Written so that NaN also returns, keeping the identity.
    if (!(length >= FLT_MIN)) return;
    // The angle from both its sine and cosine, so that turns beyond 90
    // degrees also reach the destination.
    const float dot = r.v[0] * t.v[0] + r.v[1] * t.v[1] + r.v[2] * t.v[2];
    const float angle = std::atan2(length, dot);
    const float s = std::sin(angle);
    const float c = std::cos(angle);
    for (float& x : n) x /= length;
    // nr is n x r, so the columns (n, r, nr) of F are orthonormal. R turns about the first axis,
    // taking r to c*r + s*nr, which is exactly t. F R F^-1 is therefore that rotation in the
    // original coordinates.
    const float nr[3] = {n[1] * r.v[2] - n[2] * r.v[1], n[2] * r.v[0] - n[0] * r.v[2],
                         n[0] * r.v[1] - n[1] * r.v[0]};
    const utils::_matrix F(n[0], r.v[0], nr[0], n[1], r.v[1], nr[1], n[2], r.v[2], nr[2]);
    const utils::_matrix R(1.0f, 0.0f, 0.0f, 0.0f, c, -s, 0.0f, s, c);
    store(F * R * utils::inverse(F), m);
}

grid::_point_2d _converter_locus::convert(const grid::_point_2d& in) const {
    // A point outside the disc has no lift and is returned unchanged.
    if (in.e * in.e + in.f * in.f > 1.0f) return in;
    const _lifted p = lift(in.e, in.f);
    float w[3];
    for (int i = 0; i < 3; ++i) w[i] = m[i][0] * p.v[0] + m[i][1] * p.v[1] + m[i][2] * p.v[2];
    return {w[1], w[2]};
}

_converter_bradford::_converter_bradford(const grid::_point_2d& destination,
                                         const grid::_point_2d& source) {
    // Each white becomes the XYZ of a colour of brightness 1 at that chromaticity.
    const color::_color xs = xyz_of(source.e, source.f);
    const color::_color xd = xyz_of(destination.e, destination.f);
    const utils::_matrix& b = bradford();
    float diag[3];
    for (unsigned i = 0; i < 3; ++i) {
        float rho_s = 0.0f, rho_d = 0.0f;
        for (unsigned j = 0; j < 3; ++j) {
            rho_s += b(i, j) * xs.components[j];
            rho_d += b(i, j) * xd.components[j];
        }
        diag[i] = rho_d / rho_s;
        // The first test, written as a negation, also catches NaN. Each cone gain must be finite
        // and non-zero, so the adaptation stays finite and invertible.
        if (!(rho_s != 0.0f) || !std::isfinite(rho_s) || !std::isfinite(diag[i]) ||
            !(diag[i] != 0.0f))
            framework::raise_check_failed(
                ZEL_HERE, "white balance colors must have a non-zero cone response");
    }
    // a = B^-1 * diag * B: into cone space, scale each cone, then back to XYZ.
    store(utils::inverse(b) * utils::_matrix(diag[0], diag[1], diag[2]) * b, a);
}

grid::_point_3d _converter_bradford::convert(const grid::_point_2d& in) const {
    const color::_color xyz = xyz_of(in.e, in.f);
    color::_color adapted(color::CCS_XYZ, 0.0f, 0.0f, 0.0f);
    for (int i = 0; i < 3; ++i)
        adapted.components[i] =
            a[i][0] * xyz.components[0] + a[i][1] * xyz.components[1] + a[i][2] * xyz.components[2];
    const color::_color qor = color::_color::init_Qor(adapted, -1.0f);
    const grid::_point_3d out{qor.components[0], qor.components[1], qor.components[2]};
    // Chromaticities outside the unit disc (the grid's corners) may have no
    // colour; they keep their place so that the interpolation next to the
    // rim stays finite.
    if (!std::isfinite(out.k) || !std::isfinite(out.e) || !std::isfinite(out.f))
        return {1.0f, in.e, in.f};
    return out;
}

}  // namespace zel::transformation
