// Least-squares shift and small rotation from point correspondences.
#include <zel/hdri/align_images.h>

#include <cmath>

#include <zel/errors.h>

namespace zel::hdri {

namespace {

// The least-squares fit; `h` is minus the tangent of the rotation (0 when
// it cannot be told), the angle left 0 for the caller to derive from it.
_rigid_motion least_squares_rigid_motion(const std::vector<_correspondence>& correspondences, double& h) {
    _rigid_motion m;
    h = 0.0;
    const std::size_t n = correspondences.size();
    if (n == 0)
        return m;
    if (n == 1) {
        m.dx = static_cast<float>(-correspondences[0].ddx);
        m.dy = static_cast<float>(-correspondences[0].ddy);
        return m;
    }
    // The model maps the point (x, y) to u = x - ddx, v = y - ddy; sums in
    // single precision.
    float Sx = 0, Sy = 0, Su = 0, Sv = 0, Sd = 0, Se = 0;
    for (const auto& c : correspondences) {
        const float x = static_cast<float>(c.x), y = static_cast<float>(c.y);
        const float u = static_cast<float>(c.x - c.ddx), v = static_cast<float>(c.y - c.ddy);
        Sx += x;
        Sy += y;
        Su += u;
        Sv += v;
        Sd += static_cast<float>(static_cast<double>(v) * y + static_cast<double>(u) * x);
        Se += static_cast<float>(static_cast<double>(x) * v - static_cast<double>(u) * y);
    }
    const double N = static_cast<double>(n);
    h = (N * Se + static_cast<double>(Sy) * Su - static_cast<double>(Sx) * Sv) /
        (N * Sd - static_cast<double>(Sx) * Su - static_cast<double>(Sy) * Sv);
    double angle;
    if (!std::isfinite(h)) {
        // All points at one place: no rotation can be told, only the shift.
        h = 0.0;
        angle = 0.0;
    } else if (std::fabs(h) < 0.001) {
        angle = -h;
    } else {
        // The root of smaller magnitude of angle^2 - 2 B angle - 2 = 0.
        const double B = 1.0 / h;
        const double D = B * B + 2.0;
        angle = B > 0 ? B - std::sqrt(D) : B + std::sqrt(D);
    }
    m.angle = static_cast<float>(angle);
    const double c = std::cos(static_cast<double>(m.angle)), s = std::sin(static_cast<double>(m.angle));
    m.dx = static_cast<float>((Su - c * Sx - s * Sy) / N);
    m.dy = static_cast<float>((Sv + s * Sx - c * Sy) / N);
    return m;
}

// How far the correspondence lies from the motion, in pixels.
double residual(const _rigid_motion& m, const _correspondence& k) {
    const double c = std::cos(static_cast<double>(m.angle)), s = std::sin(static_cast<double>(m.angle));
    const double x = k.x, y = k.y;
    const double ex = c * x + s * y + m.dx - (x - k.ddx);
    const double ey = -s * x + c * y + m.dy - (y - k.ddy);
    return std::hypot(ex, ey);
}

}  // namespace

_rigid_motion fit_rigid_motion(const std::vector<_correspondence>& correspondences) {
    double h = 0.0;
    const _rigid_motion m = least_squares_rigid_motion(correspondences, h);
    if (std::fabs(h) >= 0.025015635415911674)
        raise_runtime_error_with_details(ZEL_HERE, "Camera motion compensation is too big",
                                         "Try to use a tripod or hold your camera more steadily");
    return m;
}

_rigid_motion fit_rigid_motion_consensus(std::vector<_correspondence> correspondences, double tolerance) {
    while (correspondences.size() > 2) {
        double h = 0.0;
        const _rigid_motion m = least_squares_rigid_motion(correspondences, h);
        std::size_t worst = 0;
        double worst_residual = -1.0;
        for (std::size_t i = 0; i < correspondences.size(); ++i) {
            const double r = residual(m, correspondences[i]);
            if (r > worst_residual) {
                worst_residual = r;
                worst = i;
            }
        }
        if (!(worst_residual > tolerance))
            break;
        correspondences.erase(correspondences.begin() + static_cast<std::ptrdiff_t>(worst));
    }
    return fit_rigid_motion(correspondences);
}

}  // namespace zel::hdri
