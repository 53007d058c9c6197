// Least-squares shift and rotation through matched points, and the removal
// of points that do not follow it.
#include <zel/hdri/plane_motion.h>

#include <cmath>

#include <zel/errors.h>
#include <zel/utils/mformat.h>

namespace zel::hdri {

namespace {

// Fits x + dx ≈ cos·x + sin·y + tx and y + dy ≈ −sin·x + cos·y + ty over the points; the sums
// gathered in one pass feed a closed form, so Points need only be iterable.
template <typename Points>
void least_squares_shift_rotation(const Points& points, float& angle, float& tx, float& ty) {
    float sx = 0.0f, sy = 0.0f, sx2 = 0.0f, sy2 = 0.0f, a = 0.0f, b = 0.0f;
    int n = 0;
    for (const _motion_point& p : points) {
        const float x2 = p.x + p.dx;
        const float y2 = p.y + p.dy;
        sx += p.x;
        sy += p.y;
        sx2 += x2;
        sy2 += y2;
        a += p.x * y2 - p.y * x2;
        b += p.x * x2 + p.y * y2;
        ++n;
    }
    const double dn = n;
    // m is built from cross and dot products of the two point sets about their means; an empty set
    // makes it 0/0, a NaN, which the raising branch below catches.
    const float m = static_cast<float>(
        (dn * a + static_cast<double>(sy) * sx2 - static_cast<double>(sx) * sy2) /
        (dn * b - static_cast<double>(sx) * sx2 - static_cast<double>(sy) * sy2));
    double rot;
    // Small ratios take the angle as −m directly; otherwise rot is the root near zero of m·rot² −
    // 2·rot − 2m = 0. For example, m = 0.02 gives r = 50 and rot = 50 − √2502 ≈ −0.02.
    if (std::fabs(m) < 0.001f) {
        rot = -m;
    } else if (!(std::fabs(m) < 0.025015635f)) {
        raise_runtime_error_with_details(
            ZEL_HERE, "Camera motion compensation is too big",
            "Try to use a tripod or hold your camera more steadily");
    } else {
        const double r = 1.0 / m;
        rot = r > 0 ? r - std::sqrt(r * r + 2.0) : r + std::sqrt(r * r + 2.0);
    }
    angle = static_cast<float>(rot);
    const double c = std::cos(angle);
    const double s = std::sin(angle);
    // With the angle fixed, the shift is the mean target minus the rotated mean source.
    tx = static_cast<float>((sx2 - c * sx - s * sy) / dn);
    ty = static_cast<float>((sy2 + s * sx - c * sy) / dn);
}

}  // namespace

void fit_shift_rotation(const std::list<_motion_point>& points, float& angle, float& tx,
                        float& ty) {
    least_squares_shift_rotation(points, angle, tx, ty);
}

void fit_shift_rotation(const std::vector<_motion_point>& points, float& angle, float& tx,
                        float& ty) {
    least_squares_shift_rotation(points, angle, tx, ty);
}

bool reject_outliers(std::vector<_motion_point>& points) {
    // Fewer than five points are left untouched and reported as unchanged.
    if (points.size() < 5)
        return false;
    float angle, tx, ty;
    fit_shift_rotation(points, angle, tx, ty);
    const double c = std::cos(angle);
    const double s = std::sin(angle);
    std::vector<double> residual(points.size());
    double mean = 0.0;
    for (std::size_t k = 0; k < points.size(); ++k) {
        const _motion_point& p = points[k];
        const double ex = tx + c * p.x + s * p.y - (p.x + p.dx);
        const double ey = ty - s * p.x + c * p.y - (p.y + p.dy);
        residual[k] = ex * ex + ey * ey;
        mean += residual[k];
    }
    mean /= static_cast<double>(points.size());
    std::vector<_motion_point> kept;
    kept.reserve(points.size());
    // A point is dropped only when its squared residual exceeds five times the mean; a NaN
    // residual fails the test and is kept.
    for (std::size_t k = 0; k < points.size(); ++k)
        if (!(residual[k] > 5.0 * mean))
            kept.push_back(points[k]);
    const bool removed = kept.size() != points.size();
    points.swap(kept);
    return removed;
}

}  // namespace zel::hdri
