// Element chains of the built-in colour spaces: XYZ, sRGB (with or without
// its transfer curve) and linear RGB given by a matrix.
#include <zel/cmss/elements.h>

#include <zel/cmss/mdlut.h>
#include <zel/color/colorspace.h>

#include <array>

namespace zel::cmss {

// Row-major pair that xyz_to_def and def_to_xyz wrap. The chain functions below put the first on
// every step up into state 2 and the second on every step down out of it.
const float XYZ_TO_DEF[9] = {0.20530617f, 0.71250737f, 0.46703076f, 1.8536675f, -1.2796593f,
                             -0.4428586f, -0.36545104f, 1.0119982f, -0.6104245f};
const float DEF_TO_XYZ[9] = {0.6711598f, 0.4955001f, 0.15401706f, 0.7061342f, 0.02476116f,
                             0.5222934f, 0.7688592f, -0.25559714f, -0.8645224f};

// The white that make_srgb_to_xyz adapts sRGB's own white onto, so sRGB white (1, 1, 1) lands on
// these XYZ values.
const _xyz DEF_WHITE{0.9504706f, 1.0f, 1.0888287f};

namespace {

using matrix = std::array<double, 9>;  // row by row

// Row-major a x b. out starts zeroed so each entry can accumulate its three products.
matrix product(const matrix& a, const matrix& b) {
    matrix out{};
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            for (int k = 0; k < 3; ++k) out[3 * i + j] += a[3 * i + k] * b[3 * k + j];
    return out;
}

// Adjugate over determinant. The cofactors are laid out already transposed, so dividing entry by
// entry gives the inverse; det expands along the first row.
matrix inverse(const matrix& m) {
    const matrix cofactors{m[4] * m[8] - m[5] * m[7], m[2] * m[7] - m[1] * m[8], m[1] * m[5] - m[2] * m[4],
                           m[5] * m[6] - m[3] * m[8], m[0] * m[8] - m[2] * m[6], m[2] * m[3] - m[0] * m[5],
                           m[3] * m[7] - m[4] * m[6], m[1] * m[6] - m[0] * m[7], m[0] * m[4] - m[1] * m[3]};
    const double det = m[0] * cofactors[0] + m[1] * cofactors[3] + m[2] * cofactors[6];
    matrix out;
    for (int i = 0; i < 9; ++i) out[i] = cofactors[i] / det;
    return out;
}

std::array<double, 3> times(const matrix& m, const std::array<double, 3>& v) {
    return {m[0] * v[0] + m[1] * v[1] + m[2] * v[2], m[3] * v[0] + m[4] * v[1] + m[5] * v[2],
            m[6] * v[0] + m[7] * v[1] + m[8] * v[2]};
}

// xy chromaticity to XYZ at Y = 1. For example, white (0.3127, 0.3290) gives X = 0.3127 / 0.3290 ≈
// 0.9505 and Z = 0.3583 / 0.3290 ≈ 1.0891.
std::array<double, 3> xyz_of(double x, double y) { return {x / y, 1.0, (1.0 - x - y) / y}; }

// sRGB's colours are those of its standard, whose white (x 0.3127,
// y 0.3290) is not quite DEF's. Mapping its white onto DEF's by scaling the
// matrix alone would put every other colour a little off the colours an ICC
// profile gives it (profiles adapt by Bradford, to D50): up to 8 codes of
// 65535 in a 16-bit file converted to Adobe RGB. Adapting by Bradford here
// makes sRGB, DEF and the profiles' adaptation one composition.
std::array<float, 9> make_srgb_to_xyz() {
    const std::array<double, 3> primaries[3] = {xyz_of(0.64, 0.33), xyz_of(0.30, 0.60), xyz_of(0.15, 0.06)};
    const std::array<double, 3> white = xyz_of(0.3127, 0.3290);
    // Primaries become columns, so p times (1, 0, 0) is the red primary at Y = 1.
    const matrix p{primaries[0][0], primaries[1][0], primaries[2][0], primaries[0][1], primaries[1][1],
                   primaries[2][1], primaries[0][2], primaries[1][2], primaries[2][2]};
    // The weights s solve p x s = white, so that RGB (1, 1, 1) maps onto the white.
    const std::array<double, 3> s = times(inverse(p), white);
    matrix to_xyz = p;
    // Scaling column j by s[j] gives RGB to XYZ for sRGB's own white.
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) to_xyz[3 * i + j] *= s[j];
    const matrix bradford{0.8951, 0.2664, -0.1614, -0.7502, 1.7135, 0.0367, 0.0389, -0.0685, 1.0296};
    const std::array<double, 3> target{DEF_WHITE.X, DEF_WHITE.Y, DEF_WHITE.Z};
    // Both whites go into cone space. scale holds target over source per cone, so the adapted
    // white equals the target up to rounding.
    const std::array<double, 3> cone_source = times(bradford, white), cone_target = times(bradford, target);
    const matrix scale{cone_target[0] / cone_source[0], 0, 0, 0, cone_target[1] / cone_source[1], 0,
                       0, 0, cone_target[2] / cone_source[2]};
    // Applied right to left: to_xyz first, then into cone space, the cone scaling, and back out of
    // cone space.
    const matrix m = product(product(inverse(bradford), product(scale, bradford)), to_xyz);
    std::array<float, 9> out;
    for (int i = 0; i < 9; ++i) out[i] = static_cast<float>(m[i]);
    return out;
}

_element_ptr xyz_to_def() { return make_matrix3_from_list(std::vector<float>(XYZ_TO_DEF, XYZ_TO_DEF + 9)); }
_element_ptr def_to_xyz() { return make_matrix3_from_list(std::vector<float>(DEF_TO_XYZ, DEF_TO_XYZ + 9)); }

void invert(_element_ptr& e) { dynamic_cast<_transformation_invertible_op_itf&>(*e).invert(); }

}  // namespace

// Computed on the first call and kept for the program's life. Callers read nine row-major floats.
const float* srgb_to_xyz() {
    static const std::array<float, 9> m = make_srgb_to_xyz();
    return m.data();
}

// Only crossing the boundary between states below 2 and states 2 and up matters. Going up adds
// xyz_to_def and going down adds def_to_xyz; any other pair of states gives an empty list.
_element_list chain_xyz(const color::_colorspace_XYZ& cs, int t, bool) {
    const int s = cs.get_state();
    _element_list out;
    if (s < t) {
        if (s < 2 && t >= 2) out.push_back(xyz_to_def());
    } else if (s >= 2 && t < 2) {
        out.push_back(def_to_xyz());
    }
    return out;
}

// Same boundary as chain_xyz. Going up, the space's own matrix to XYZ runs before the XYZ-to-DEF
// step; going down, the order reverses and that matrix is inverted.
_element_list chain_rgb(const color::_colorspace_RGB& cs, int t, bool) {
    const int s = cs.get_state();
    _element_list out;
    if (s < t) {
        if (s < 2 && t > 1) {
            out.push_back(make_matrix3_from_values(cs.get_matrix()));
            out.push_back(xyz_to_def());
        }
    } else if (s >= 2 && t < 2) {
        out.push_back(def_to_xyz());
        out.push_back(make_matrix3_from_values(cs.get_matrix()));
        invert(out.back());
    }
    return out;
}

_element_list chain_srgb(const color::_colorspace_sRGB& cs, int t, bool use_render_rgb) {
    const int s = cs.get_state();
    curve_data curve;  // the identity for linear sRGB
    // The y = (a x + b)^g + e curve, with c x + f below d. For example, x = 0.5 gives (0.555 /
    // 1.055)^2.4 ≈ 0.214, and x = 0.02 lies below 0.04045 and gives 0.02 / 12.92 ≈ 0.00155.
    if (cs.has_gamma()) {
        curve.g = 2.4f;
        curve.a = 1 / 1.055f;
        curve.b = 0.055f / 1.055f;
        curve.e = 0;
        curve.c = 1 / 12.92f;
        curve.f = 0;
        curve.d = 0.04045f;
    }
    // The same curve goes on all three channels, so fill_all computes one table and copies it to
    // the other two.
    const std::vector<curve_data> curves(3, curve);
    const std::vector<float> to_xyz(srgb_to_xyz(), srgb_to_xyz() + 9);

    _element_list out;
    if (s < t) {
        // Going up across each boundary adds its steps in order: leaving state 0 applies the
        // curve, and crossing 2 adds the matrix to XYZ and then to DEF.
        if (s <= 0 && t > 0) out.push_back(make_mdcurves(curves));
        if (s < 2 && t > 1) {
            out.push_back(make_matrix3_from_list(to_xyz));
            out.push_back(xyz_to_def());
        }
    } else {
        // Going down, the same steps run in reverse order, each one inverted.
        if (s > 1 && t < 2) {
            out.push_back(def_to_xyz());
            out.push_back(make_matrix3_from_list(to_xyz));
            invert(out.back());
        }
        if (s > 0 && t <= 0) {
            // The roll-off acts on linear values before the inverse curve, bringing channels above
            // 1 back to at most 1. It is added only for gamma sRGB, and only when use_render_rgb
            // is set.
            if (use_render_rgb && cs.has_gamma()) out.push_back(make_render_rgb());
            out.push_back(make_mdcurves(curves));
            invert(out.back());
        }
    }
    return out;
}

}  // namespace zel::cmss
