// The aligners: the identity and the rigid plane motion (resampling and crop).
#include <zel/hdri/align_images.h>

#include <cmath>
#include <cstdint>
#include <utility>

#include <zel/errors.h>
#include <zel/hdri/blend_weights.h>
#include <zel/hdri/merge_image.h>
#include <zel/threads.h>

namespace zel::hdri {

namespace {

// How far (pixels) a point's match may lie from the motion of the others.
constexpr double kMatchTolerance = 1.5;

}  // namespace

// The identity aligner: apply leaves the image as it is and limit_rect leaves the rectangle
// unchanged.
void _align_images::apply(_merge_image_base&) {}

void _align_images::limit_rect(int&, int&, int&, int&) {}

std::unique_ptr<_align_images> _align_images::clone() const { return std::make_unique<_align_images>(); }

// Warps the image in place: output pixel (x, y) samples the source at the point rotated by angle
// and shifted by (dx, dy), blending its four integer neighbours by inverse squared distance.
void _align_images_plane_motion::apply(_merge_image_base& source) {
    auto& img = source.get_image();
    const int W = source.width();
    const int H = source.height();
    ZEL_ASSERT(img.get_buffer().is_loaded());
    ZEL_ASSERT(img.get_channels() == 3);
    ZEL_ASSERT(img.get_buffer().count() >= 3 * static_cast<std::int64_t>(W) * H);
    // Samples are read from this copy, so pixels already written are never read back as input.
    const std::unique_ptr<image::_bitmap_image_common<float>> copy = clone_bitmap(img);
    const float* in = copy->get_buffer().data();
    float* out = img.get_buffer().data();
    const double c = std::cos(static_cast<double>(angle));
    const double s = std::sin(static_cast<double>(angle));
    const double mdx = dx, mdy = dy;
    // Each task writes only rows y0 to y1 of out, so tasks share no output.
    threads::parallel_for(0, H, [=](int y0, int y1) {
        for (int y = y0; y < y1; ++y) {
            float* o = out + static_cast<std::int64_t>(y) * W * 3;
            for (int x = 0; x < W; ++x, o += 3) {
                // E.g. with angle 0 and dx 2.5, output (0, 0) samples (2.5, 0): neighbours (2, 0)
                // and (3, 0) get weight 4, and (2, 1) and (3, 1) get weight 0.8, so each near
                // neighbour contributes 5/12 and each far one 1/12.
                const double xs = x * c + y * s + mdx;
                const double ys = -x * s + y * c + mdy;
                const double fx = std::floor(xs), fy = std::floor(ys);
                double acc[3] = {0.0, 0.0, 0.0};
                double wsum = 0.0;
                bool done = false;
                bool any = false;
                static constexpr int nb[4][2] = {{0, 0}, {0, 1}, {1, 0}, {1, 1}};
                for (const auto& d : nb) {
                    const double nx = fx + d[0], ny = fy + d[1];
                    // Neighbours outside the image are skipped, so edge pixels blend fewer
                    // samples.
                    if (!(nx >= 0.0 && nx < W && ny >= 0.0 && ny < H))
                        continue;
                    const float* p = in + (static_cast<std::int64_t>(ny) * W + static_cast<std::int64_t>(nx)) * 3;
                    const double ddx = nx - xs, ddy = ny - ys;
                    const double w = 1.0 / (ddx * ddx + ddy * ddy);
                    // A weight of at least 1000 means a squared distance of at most 0.001; that
                    // neighbour is copied as is, which also covers an exact hit, where w is
                    // infinite.
                    if (w >= 1000.0) {
                        o[0] = p[0];
                        o[1] = p[1];
                        o[2] = p[2];
                        done = true;
                        break;
                    }
                    any = true;
                    wsum += w;
                    for (int k = 0; k < 3; ++k)
                        acc[k] += w * p[k];
                }
                if (done)
                    continue;
                if (!any) {
                    // With no neighbour inside the image, every channel is set to -1.
                    o[0] = o[1] = o[2] = -1.0f;
                    continue;
                }
                for (int k = 0; k < 3; ++k)
                    o[k] = static_cast<float>(acc[k] / wsum);
            }
        }
    });
}

// Shrinks the rectangle to the part of the output covered by the moved source. xr and yr undo the
// motion used in apply, mapping a source point to output coordinates; each bound takes the
// innermost of the two mapped corners on its edge, and right and bottom are exclusive.
void _align_images_plane_motion::limit_rect(int& left, int& top, int& right, int& bottom) {
    const double c = std::cos(static_cast<double>(angle));
    const double s = std::sin(static_cast<double>(angle));
    const double W1 = width - 1, H1 = height - 1;
    auto xr = [&](double X, double Y) { return c * (X - dx) - s * (Y - dy); };
    auto yr = [&](double X, double Y) { return s * (X - dx) + c * (Y - dy); };
    const double l = std::ceil(std::max(xr(0, 0), xr(0, H1)));
    const double t = std::ceil(std::max(yr(0, 0), yr(W1, 0)));
    // E.g. angle 0, dx 3, width 100: r = floor(99 - 3) + 1 = 97, since output columns 97 to 99
    // would sample source columns 100 to 102.
    const double r = std::floor(std::min(xr(W1, 0), xr(W1, H1))) + 1.0;
    const double b = std::floor(std::min(yr(0, H1), yr(W1, H1))) + 1.0;
    // Clamp before converting: a wild motion must not overflow the ints.
    auto narrow_up = [](int& v, double cand) {
        if (cand > v)
            v = cand >= 2147483647.0 ? 2147483647 : static_cast<int>(cand);
    };
    auto narrow_down = [](int& v, double cand) {
        if (cand < v)
            v = cand <= -2147483648.0 ? -2147483647 - 1 : static_cast<int>(cand);
    };
    // Bounds only ever move inward: a bound already tighter than the motion's is kept.
    narrow_up(left, l);
    narrow_up(top, t);
    narrow_down(right, r);
    narrow_down(bottom, b);
}

std::unique_ptr<_align_images> _align_images_plane_motion::clone() const {
    return std::make_unique<_align_images_plane_motion>(*this);
}

std::unique_ptr<_align_images_plane_motion> make_plane_motion_aligner(const _merge_image_base& reference,
                                                                      const _merge_image_base& source,
                                                                      float f, _task_controller& controller) {
    ZEL_ASSERT(reference.width() == source.width() && reference.height() == source.height());
    // Alignment runs in three stages sharing the progress range: interest points (0 to 0.5), one
    // match per point (0.5 to 0.9), then the consensus fit.
    std::vector<_interest_point> points;
    int scale = 0;
    {
        _task_controller_scaled sub(controller, 0.0f, 0.5f);
        scale = find_interest_points(source, points, sub, f);
    }
    controller.set_progress(0.5f);
    std::vector<_correspondence> matches;
    matches.reserve(points.size());
    {
        _task_controller_scaled sub(controller, 0.5f, 0.9f);
        _task_progress_counter counter(sub, static_cast<std::int64_t>(points.size()));
        for (const auto& p : points) {
            // Coordinates from find_interest_points are multiplied by the scale it returns before
            // matching.
            const int x = p.x * scale, y = p.y * scale;
            const _interest_point d = best_point_displacement(reference, source, f, x, y, scale);
            matches.push_back({x, y, d.x, d.y});
            counter.step();
        }
    }
    controller.set_progress(0.9f);
    const _rigid_motion m = fit_rigid_motion_consensus(std::move(matches), kMatchTolerance);
    controller.set_progress(1.0f);
    // The reference size is kept for limit_rect.
    return std::make_unique<_align_images_plane_motion>(m.dx, m.dy, m.angle, reference.width(),
                                                        reference.height());
}

}  // namespace zel::hdri
