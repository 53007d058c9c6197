/*
 * Builds a deterministic synthetic radiance field and samples it into images. Every random choice
 * comes from hash01 of the seed and integer coordinates, so equal options always give the same
 * scene. radiance layers a gradient, texture, a dark patch, three bright discs, an optional
 * window, an optional moving disc and dots, in that order. motion maps between a moved frame's
 * pixels and reference coordinates. render and radiance_map evaluate radiance per pixel, one row
 * range per TBB task.
 */
#include "scene.h"

#include <algorithm>
#include <cmath>

#include <oneapi/tbb/blocked_range.h>
#include <oneapi/tbb/parallel_for.h>

namespace zel_test {

namespace {

std::uint64_t splitmix_mix(std::uint64_t x) {
    x += 0x9e3779b97f4a7c15ull;
    x = (x ^ (x >> 30)) * 0xbf58476d1ce4e5b9ull;
    x = (x ^ (x >> 27)) * 0x94d049bb133111ebull;
    return x ^ (x >> 31);
}

// A uniform number in [0, 1) from the seed and two integers.
double hash01(std::uint64_t seed, std::int64_t i, std::int64_t j, std::uint64_t salt) {
    // The salt is mixed in with j, so the same (i, j) gives separate streams for the different
    // uses, such as salts 3, 5 and 9 in dots.
    const std::uint64_t h =
        splitmix_mix(seed ^ splitmix_mix(static_cast<std::uint64_t>(i) * 0x100000001b3ull ^
                                 splitmix_mix(static_cast<std::uint64_t>(j) + salt)));
    // The top 53 bits scaled by 2^-53 give a double in [0, 1) that never reaches 1.
    return static_cast<double>(h >> 11) * (1.0 / 9007199254740992.0);
}

// Smoothstep: 0 at 0, 1 at 1, with zero slope at both ends, so blended edges have no kinks.
double smooth(double t) { return t * t * (3.0 - 2.0 * t); }

// 1 inside a disc, 0 outside, a 1.5-pixel smooth edge.
double disc_cover(double x, double y, double cx, double cy, double r) {
    // d is the signed distance to the circle, negative inside. The blend spans |d| < 0.75, and d =
    // 0 gives smooth(0.5) = 0.5.
    const double d = std::hypot(x - cx, y - cy) - r;
    if (d <= -0.75)
        return 1.0;
    if (d >= 0.75)
        return 0.0;
    return smooth((0.75 - d) / 1.5);
}

// 1 inside the rectangle, 0 outside, the same smooth edge.
double box_cover(double x, double y, double left, double top, double right, double bottom) {
    // The largest of the four signed side distances is negative inside, so the box edge blends
    // like the disc's but with square corners.
    const double d = std::max({left - x, x - right, top - y, y - bottom});
    if (d <= -0.75)
        return 1.0;
    if (d >= 0.75)
        return 0.0;
    return smooth((0.75 - d) / 1.5);
}

}  // namespace

scene::scene(const scene_options& options) : o_(options) {
    const double w = o_.width, h = o_.height, m = std::min(w, h);
    // Disc radius is 6% of the shorter side; for a 400 x 300 scene r = 18.
    const double r = 0.06 * m;
    const double levels[3] = {32.0, 64.0, 128.0};
    const double spots[3][2] = {{0.2, 0.25}, {0.75, 0.3}, {0.35, 0.72}};
    for (int k = 0; k < 3; ++k) {
        // Each disc centre moves by at most ±2.5% of the width or height from its fixed spot,
        // depending on the seed.
        const double jx = (hash01(o_.seed, k, 1, 7) - 0.5) * 0.05;
        const double jy = (hash01(o_.seed, k, 2, 7) - 0.5) * 0.05;
        discs_.push_back({(spots[k][0] + jx) * w, (spots[k][1] + jy) * h, r, levels[k]});
    }
    // The patch is stored as left, top, right and bottom in pixels, in the order radiance compares
    // them.
    patch_[0] = 0.6 * w;
    patch_[1] = 0.58 * h;
    patch_[2] = 0.85 * w;
    patch_[3] = 0.85 * h;
}

// Value noise in [-1, 1] on a lattice of 3 x scale pixels, smoothly
// interpolated.
double scene::texture(double x, double y) const {
    const double cell = 3.0 * o_.feature_scale;
    const double gx = x / cell, gy = y / cell;
    // floor, not truncation, keeps negative coordinates in the right cell, because motion can map
    // pixels outside the scene.
    const double fx = std::floor(gx), fy = std::floor(gy);
    const auto i = static_cast<std::int64_t>(fx), j = static_cast<std::int64_t>(fy);
    const double tx = smooth(gx - fx), ty = smooth(gy - fy);
    auto v = [&](std::int64_t a, std::int64_t b) { return 2.0 * hash01(o_.seed, a, b, 11) - 1.0; };
    // Bilinear blend with smoothstep weights of four lattice values in [-1, 1], so the result also
    // stays in [-1, 1].
    const double top = v(i, j) + (v(i + 1, j) - v(i, j)) * tx;
    const double bottom = v(i, j + 1) + (v(i + 1, j + 1) - v(i, j + 1)) * tx;
    return top + (bottom - top) * ty;
}

// Gaussian dots of sigma 0.8 x scale, one per grid cell of 16 x scale
// pixels at a seeded place inside its cell, with a seeded height.
double scene::dots(double x, double y) const {
    const double cell = 16.0 * o_.feature_scale;
    const double sigma = 0.8 * o_.feature_scale;
    const auto ci = static_cast<std::int64_t>(std::floor(x / cell));
    const auto cj = static_cast<std::int64_t>(std::floor(y / cell));
    double sum = 0.0;
    // The 3 x 3 block of cells around the point is checked, so dots from neighbouring cells are
    // counted as well.
    for (std::int64_t j = cj - 1; j <= cj + 1; ++j)
        for (std::int64_t i = ci - 1; i <= ci + 1; ++i) {
            // Each dot lies in the middle 60% of its cell, from 0.2 to 0.8 of the cell size.
            const double px = (static_cast<double>(i) + 0.2 + 0.6 * hash01(o_.seed, i, j, 3)) * cell;
            const double py = (static_cast<double>(j) + 0.2 + 0.6 * hash01(o_.seed, i, j, 5)) * cell;
            const double d2 = (x - px) * (x - px) + (y - py) * (y - py);
            // Contributions beyond 4 sigma are skipped.
            if (d2 > 16.0 * sigma * sigma)
                continue;
            // Dot heights lie in [0.5, 1.5).
            const double height = 0.5 + hash01(o_.seed, i, j, 9);
            sum += height * std::exp(-d2 / (2.0 * sigma * sigma));
        }
    return sum;
}

double scene::radiance(double x, double y, int frame) const {
    const double w = o_.width, h = o_.height;
    // Base gradient from 2^-5 at the top-left to 2^-1 at the bottom-right; for example, at (w/2,
    // 0) L = 2^-3.5.
    double L = std::exp2(-5.0 + 3.0 * x / w + 1.0 * y / h);
    const bool middle = x >= 0.1 * w && x <= 0.9 * w && y >= 0.1 * h && y <= 0.9 * h;
    // Texture varies L by up to ±25%, only inside the central 80% of each axis.
    if (middle)
        L *= 1.0 + 0.25 * texture(x, y);
    // The patch replaces rather than scales L: a dark area around 2^-7 with half-frequency texture
    // of ±50%.
    if (x >= patch_[0] && x <= patch_[2] && y >= patch_[1] && y <= patch_[3])
        L = std::exp2(-7.0) * (1.0 + 0.5 * texture(x * 0.5, y * 0.5));
    // Discs, window and moving disc blend toward their levels by coverage, each covering the
    // layers before it.
    for (const disc& d : discs_) {
        const double c = disc_cover(x, y, d.cx, d.cy, d.r);
        if (c > 0.0)
            L = L * (1.0 - c) + d.level * c;
    }
    if (o_.window) {
        const double c = box_cover(x, y, 0.42 * w, 0.10 * h, 0.62 * w, 0.38 * h);
        if (c > 0.0)
            L = L * (1.0 - c) + o_.window_level * c;
    }
    if (o_.moving_disc) {
        // The moving disc's centre moves ghost_step pixels along x per frame index, at radius 5%
        // of the shorter side and level 16.
        const double cx = 0.5 * w + o_.ghost_step * frame, cy = 0.45 * h;
        const double c = disc_cover(x, y, cx, cy, 0.05 * std::min(w, h));
        if (c > 0.0)
            L = L * (1.0 - c) + 16.0 * c;
    }
    // Dots are added last, so they also sit on top of the discs and the window inside the middle
    // region.
    if (middle)
        L += 2.0 * dots(x, y);
    return L;
}

void motion::source_point(double x, double y, double& sx, double& sy) const {
    const double c = std::cos(angle), s = std::sin(angle);
    // Maps a reference point to its place in the moved frame, R (p - t); to_reference is its exact
    // inverse.
    sx = c * (x - tx) - s * (y - ty);
    sy = c * (y - ty) + s * (x - tx);
}

void motion::to_reference(double u, double v, double& x, double& y) const {
    const double c = std::cos(angle), s = std::sin(angle);
    // t + R^-1 (u, v) with R^-1 the transpose of source_point's rotation, so
    // to_reference(source_point(p)) returns p.
    x = tx + c * u + s * v;
    y = ty - s * u + c * v;
}

motion motion::about(double cx, double cy, double angle, double shift_x, double shift_y) {
    // Content at reference (x, y) appears at R(a) ((x, y) - c) + c + shift
    // in the moved frame, with R(a) the rotation of source_point. Solve for
    // tx, ty: source_point(x) = R (x - t), so R t = R c - c - shift.
    const double c = std::cos(angle), s = std::sin(angle);
    const double bx = c * cx - s * cy - cx - shift_x;
    const double by = s * cx + c * cy - cy - shift_y;
    // t = R^-1 b, R^-1 = [[c, s], [-s, c]].
    motion m;
    m.angle = angle;
    // With angle 0 this gives t = -shift, so frame pixel u shows reference point u - shift, which
    // is the content moved by +shift.
    m.tx = c * bx + s * by;
    m.ty = -s * bx + c * by;
    return m;
}

std::vector<float> render(const scene& s, const motion& m, double exposure, bool clip,
                          int channels, int frame) {
    const int w = s.width(), h = s.height();
    std::vector<float> out(static_cast<std::size_t>(w) * h * channels);
    // Each task writes only its own rows of out, so the tasks share no writes.
    tbb::parallel_for(tbb::blocked_range<int>(0, h), [&](const tbb::blocked_range<int>& rows) {
        for (int v = rows.begin(); v < rows.end(); ++v) {
            float* dst = out.data() + static_cast<std::size_t>(v) * w * channels;
            for (int u = 0; u < w; ++u) {
                double x, y;
                // Every output pixel is mapped back to the reference grid and the scene is sampled
                // there; no filtering is applied.
                m.to_reference(u, v, x, y);
                const double L = s.radiance(x, y, frame) * exposure;
                for (int c = 0; c < channels; ++c) {
                    // Three channels are tinted per channel; a single channel gets plain L x
                    // exposure.
                    double value = channels == 3 ? L * scene::tint[c] : L;
                    if (clip)
                        value = std::clamp(value, 0.0, 1.0);
                    *dst++ = static_cast<float>(value);
                }
            }
        }
    });
    return out;
}

// Samples the reference grid directly, with no motion, exposure, tint or clipping, row-major.
std::vector<double> radiance_map(const scene& s, int frame) {
    const int w = s.width(), h = s.height();
    std::vector<double> out(static_cast<std::size_t>(w) * h);
    tbb::parallel_for(tbb::blocked_range<int>(0, h), [&](const tbb::blocked_range<int>& rows) {
        for (int y = rows.begin(); y < rows.end(); ++y)
            for (int x = 0; x < w; ++x)
                out[static_cast<std::size_t>(y) * w + x] = s.radiance(x, y, frame);
    });
    return out;
}

}  // namespace zel_test
