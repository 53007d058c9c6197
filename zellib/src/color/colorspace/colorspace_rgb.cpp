// Linear RGB spaces given by a matrix or by primaries and white point.
#include <zel/cmss/signatures.h>
#include <zel/color/colorspace.h>
#include <zel/errors.h>
#include <zel/image/meta_tag_float.h>
#include <zel/utils/matrix.h>
#include <zel/utils/mformat.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "colorspace_common.h"

namespace zel::color {
namespace {

// A matrix is usable when all its values are finite and it is clearly
// invertible in single precision: |det| is compared with the product of the
// row lengths, which bounds it (Hadamard), so the test does not depend on the
// matrix's scale.
bool matrix_is_usable(const float m[9]) {
    for (int i = 0; i < 9; ++i)
        if (!std::isfinite(m[i])) return false;
    double a[9];
    for (int i = 0; i < 9; ++i) a[i] = m[i];
    const double det = a[0] * (a[4] * a[8] - a[5] * a[7]) - a[1] * (a[3] * a[8] - a[5] * a[6]) +
                       a[2] * (a[3] * a[7] - a[4] * a[6]);
    double bound = 1.0;
    for (int r = 0; r < 3; ++r)
        bound *= std::sqrt(a[3 * r] * a[3 * r] + a[3 * r + 1] * a[3 * r + 1] +
                           a[3 * r + 2] * a[3 * r + 2]);
    return std::isfinite(det) && bound > 0.0 && std::fabs(det) > 1e-6 * bound;
}

[[noreturn]] void raise_incorrect_matrix() {
    raise_runtime_error_str(ZEL_HERE, utils::translate("zel_core", "Incorrect colorspace matrix"));
}

// The chromaticities (x, y) of the three primaries (columns of M) and of the
// white M x (1, 1, 1), computed in float as the metadata form writes them.
void chromaticities_of(const float m[9], float xy[8]) {
    for (int c = 0; c < 4; ++c) {
        float X, Y, Z;
        if (c < 3) {
            X = m[c];
            Y = m[3 + c];
            Z = m[6 + c];
        } else {
            X = m[0] + m[1] + m[2];
            Y = m[3] + m[4] + m[5];
            Z = m[6] + m[7] + m[8];
        }
        const float sum = X + Y + Z;
        xy[2 * c] = X / sum;
        xy[2 * c + 1] = Y / sum;
    }
}

// The matrix of primaries and white given as chromaticities, with white
// Y = 1; false when the primaries give no usable matrix.
bool matrix_from_xy(const float xy[8], float m[9]) {
    for (int i = 0; i < 8; ++i)
        if (!std::isfinite(xy[i])) return false;
    float xyz[4][3];
    for (int c = 0; c < 4; ++c) detail::xy_to_XYZ(xy[2 * c], xy[2 * c + 1], xyz[c]);

    // P: the primaries' XYZ as columns.
    const float p[9] = {xyz[0][0], xyz[1][0], xyz[2][0], xyz[0][1], xyz[1][1],
                        xyz[2][1], xyz[0][2], xyz[1][2], xyz[2][2]};
    if (!matrix_is_usable(p)) return false;
    const utils::_matrix P(p[0], p[1], p[2], p[3], p[4], p[5], p[6], p[7], p[8]);

    // S = P^-1 x white; M = P with column k scaled by S[k].
    utils::_vector white(3);
    for (unsigned i = 0; i < 3; ++i) white[i] = xyz[3][i];
    utils::_vector s(3);
    utils::inverse(P).multiply(white, s);
    for (unsigned r = 0; r < 3; ++r)
        for (unsigned k = 0; k < 3; ++k) m[3 * r + k] = P(r, k) * s[k];
    return true;
}

// Relative distance allowed between a matrix and the one rebuilt from its
// metadata form (chromaticities as text). Text keeps about six digits, so a
// well-conditioned matrix comes back within a few 1e-6.
constexpr double k_round_trip_tolerance = 1e-4;

// The chromaticities as the metadata form writes and reads them back (text
// with a limited number of digits); false when one does not come back.
bool chromaticities_as_text(const float m[9], float text_xy[8]) {
    float xy[8];
    chromaticities_of(m, xy);
    for (int i = 0; i < 8; ++i)
        if (!std::isfinite(xy[i])) return false;
    for (int c = 0; c < 4; ++c) {
        const std::vector<float> back = image::meta_tag_to_float_vector(
            image::float_vector_to_meta_tag({xy[2 * c], xy[2 * c + 1]}));
        if (back.size() != 2 || !std::isfinite(back[0]) || !std::isfinite(back[1])) return false;
        text_xy[2 * c] = back[0];
        text_xy[2 * c + 1] = back[1];
    }
    return true;
}

// Whether a usable matrix survives its metadata form, so that a clone, or a
// copy saved and read back, is made again without complaint:
// - the chromaticities are finite and read back as numbers;
// - the matrix rebuilt from them is usable, has white Y = 1 and equals this
//   one scaled to white Y = 1, each within k_round_trip_tolerance (of its
//   largest value for the matrix);
// - the rebuilt matrix writes the same text again. Without this a nearly
//   singular matrix drifts a little with every copy (its white is computed
//   through an inverse) until a copy is refused; with it the first copy is
//   a fixed point and every further copy is the same matrix.
bool survives_metadata_form(const float m[9]) {
    float text_xy[8];
    if (!chromaticities_as_text(m, text_xy)) return false;
    float rebuilt[9];
    if (!matrix_from_xy(text_xy, rebuilt) || !matrix_is_usable(rebuilt)) return false;
    float again[8];
    if (!chromaticities_as_text(rebuilt, again)) return false;
    for (int i = 0; i < 8; ++i)
        if (again[i] != text_xy[i]) return false;
    // Both scaled to white Y = 1; the rebuilt one is that already, up to the
    // rounding of its inverse.
    const double white_Y = static_cast<double>(m[3]) + m[4] + m[5];
    const double rebuilt_Y = static_cast<double>(rebuilt[3]) + rebuilt[4] + rebuilt[5];
    if (!std::isfinite(white_Y) || white_Y == 0.0 ||
        !(std::fabs(rebuilt_Y - 1.0) <= k_round_trip_tolerance))
        return false;
    double largest = 0.0;
    for (int i = 0; i < 9; ++i) largest = std::max(largest, std::fabs(m[i] / white_Y));
    for (int i = 0; i < 9; ++i)
        if (!(std::fabs(rebuilt[i] / rebuilt_Y - m[i] / white_Y) <= k_round_trip_tolerance * largest))
            return false;
    return true;
}

class _colorspace_RGB_impl final : public _colorspace_RGB {
public:
    explicit _colorspace_RGB_impl(const float matrix[9]) : _colorspace_RGB(STATE_UNKNOWN) {
        for (int i = 0; i < 9; ++i) m_[i] = matrix[i];
    }

    const char* get_name() const override { return "Linear RGB"; }
    int get_signature() const override { return get_state() == STATE_DEF ? 0 : cmss::ICC_CS_RGB; }

    image::_meta_collection write_meta() const override {
        image::_meta_collection meta = detail::meta_with_type(get_name());
        const std::vector<float> xy = get_chromaticities();
        const char* names[4] = {"Rxy", "Gxy", "Bxy", "Wxy"};
        for (int i = 0; i < 4; ++i)
            meta.set_tag(names[i], image::float_vector_to_meta_tag({xy[2 * i], xy[2 * i + 1]}));
        return meta;
    }

    // M x (1, 1, 1) in DEF.
    _color get_white() const override {
        return detail::XYZ_to_DEF_color(m_[0] + m_[1] + m_[2], m_[3] + m_[4] + m_[5],
                                        m_[6] + m_[7] + m_[8]);
    }

    std::vector<float> get_matrix() const override { return std::vector<float>(m_, m_ + 9); }

    std::vector<float> get_chromaticities() const override {
        std::vector<float> xy(8);
        chromaticities_of(m_, xy.data());
        return xy;
    }

private:
    float m_[9];
};

}  // namespace

std::unique_ptr<_colorspace> make_colorspace_RGB(const float matrix[9]) {
    if (!matrix_is_usable(matrix) || !survives_metadata_form(matrix)) raise_incorrect_matrix();
    return std::make_unique<_colorspace_RGB_impl>(matrix);
}

std::unique_ptr<_colorspace> make_colorspace_RGB_xy(const float xy[8]) {
    float m[9];
    if (!matrix_from_xy(xy, m)) raise_incorrect_matrix();
    return make_colorspace_RGB(m);
}

}  // namespace zel::color
