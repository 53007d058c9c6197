// Points of interest of an exposure: isolated peaks of the high-high detail
// band of a one-level wavelet of its reduced magnitude.
#include <zel/hdri/align_images.h>

#include <algorithm>
#include <cmath>
#include <cstdint>

#include <zel/errors.h>
#include <zel/hdri/lifting.h>
#include <zel/hdri/merge_image.h>
#include <zel/threads.h>

namespace zel::hdri {

namespace {

// Peaks are found on the image reduced by 4, then halved by the wavelet band, then reduced by 2
// again, so one cell of the final grid spans 4 × 2 × 2 = 16 pixels of the exposure; the same
// factor maps points back in the clipping test and is returned to the caller.
constexpr int kScale = 16;
constexpr int kMaxPoints = 20;

}  // namespace

// Each output cell is the mean of one factor × factor block. The size is floored, so trailing rows
// and columns that do not fill a block are dropped: a 10 × 7 plane with factor 4 gives 2 × 1. The
// output is resized only when its size differs.
void box_downsample(const _channel<float>& plane, _channel<float>& output, int factor,
                    _task_controller& controller) {
    ZEL_ASSERT(factor >= 1);
    const int w = plane.width() / factor, h = plane.height() / factor;
    if (output.width() != w || output.height() != h)
        output.resize(w, h);
    const float* in = plane.data();
    float* out = output.data();
    const std::int64_t iw = plane.width();
    const double scale = 1.0 / (static_cast<double>(factor) * factor);
    _task_progress_counter counter(controller, h);
    // Chunks of output rows run in parallel; each row is written by one chunk only, so no locking
    // is needed.
    threads::parallel_for(0, h, [=](int r0, int r1) mutable {
        for (int r = r0; r < r1; ++r) {
            counter.step();
            for (int c = 0; c < w; ++c) {
                double sum = 0.0;
                for (int i = 0; i < factor; ++i) {
                    const float* p = in + (static_cast<std::int64_t>(r) * factor + i) * iw +
                                     static_cast<std::int64_t>(c) * factor;
                    for (int j = 0; j < factor; ++j)
                        sum += p[j];
                }
                out[static_cast<std::int64_t>(r) * w + c] = static_cast<float>(sum * scale);
            }
        }
    });
    controller.set_progress(1.0f);
}

// Finds the strongest cell and returns it, then damps the plane around it so the next call finds
// another peak; the plane is modified. Ties keep the first cell in row order because the test is
// strict.
_interest_point pick_peak(_channel<float>& plane) {
    const int w = plane.width(), h = plane.height();
    // Border width from the larger side: a 120 × 80 plane gives max(6, 4) = 6.
    const int b = std::max(w / 20, h / 20);
    float best = -3.4028235e38f;
    int bx = -1, by = -1;
    // Only rows at least b from the top and bottom, and columns from b on, are searched.
    for (int y = b; y <= h - b - 1; ++y) {
        const float* row = plane[y];
        for (int x = b; x < w; ++x) {
            if (row[x] > best) {
                best = row[x];
                bx = x;
                by = y;
            }
        }
    }
    // With nothing scanned, or no value above the smallest normal positive float (a NaN fails this
    // test too), there is no peak, and {-1, -1} tells the caller to stop.
    if (by < 0 || !(best > 1.1754944e-38f))
        return {-1, -1};
    // Damp the neighbourhood into a pyramid that is 0 at the peak and 1 at
    // distance b; with no border only the peak itself is zeroed.
    for (int v = -b; v <= b; ++v) {
        const int y = by + v;
        if (y < 0 || y >= h)
            continue;
        float* row = plane[y];
        for (int u = -b; u <= b; ++u) {
            const int x = bx + u;
            if (x < 0 || x >= w)
                continue;
            const int d = std::max(std::abs(u), std::abs(v));
            // Scaled by d / b: with b = 6, a cell 3 away keeps half its value.
            row[x] = b == 0 ? 0.0f : static_cast<float>(row[x] * (static_cast<double>(d) / b));
        }
    }
    return {bx, by};
}

// Fills `points` with peak cells on a grid 16 times coarser than the image and returns that
// factor, so callers multiply by it to get pixel positions.
int find_interest_points(const _merge_image_base& image, std::vector<_interest_point>& points,
                         _task_controller& controller, float f) {
    const auto& bitmap = image.get_image();
    const int W = image.width(), H = image.height();
    ZEL_ASSERT(bitmap.get_buffer().is_loaded());
    ZEL_ASSERT(bitmap.get_channels() == 3);
    ZEL_ASSERT(bitmap.get_buffer().count() >= 3 * static_cast<std::int64_t>(W) * H);
    const float* rgb = bitmap.get_buffer().data();

    // 1. Magnitude.
    _channel<float> M(W, H);
    {
        _task_controller_scaled sub(controller, 0.0f, 0.1f);
        _task_progress_counter counter(sub, H);
        float* m = M.data();
        threads::parallel_for(0, H, [=](int r0, int r1) mutable {
            for (int y = r0; y < r1; ++y) {
                counter.step();
                const float* p = rgb + static_cast<std::int64_t>(y) * W * 3;
                float* o = m + static_cast<std::int64_t>(y) * W;
                for (int x = 0; x < W; ++x, p += 3)
                    o[x] = static_cast<float>(std::sqrt(static_cast<double>(p[0]) * p[0] +
                                                        static_cast<double>(p[1]) * p[1] +
                                                        static_cast<double>(p[2]) * p[2]));
            }
        });
    }
    controller.set_progress(0.1f);

    // 2. Reduced by 4.
    _channel<float> D(0, 0);
    {
        _task_controller_scaled sub(controller, 0.1f, 0.6f);
        box_downsample(M, D, 4, sub);
    }
    // Releases the full-size magnitude plane once the reduced copy exists.
    M = _channel<float>(0, 0);
    controller.set_progress(0.6f);

    // 3. One wavelet level, rows then columns.
    const int w = D.width(), h = D.height();
    {
        _task_controller_scaled sub(controller, 0.6f, 0.75f);
        // One step per row transform and one per column transform.
        _task_progress_counter counter(sub, static_cast<std::int64_t>(w) + h);
        std::vector<float> scratch;
        _lifting lifting(scratch);
        float* d = D.data();
        for (int y = 0; y < h; ++y) {
            float* row = d + static_cast<std::int64_t>(y) * w;
            lifting.forward(row, row + w);
            counter.step();
        }
        for (int x = 0; x < w; ++x) {
            // Columns are transformed in place, with the row width as stride.
            lifting.forward_strided(w, d + x, d + x + static_cast<std::int64_t>(w) * h);
            counter.step();
        }
    }

    // 4. The high-high block, times 100.
    const int ex = w / 2, ey = h / 2;
    // The band takes the upper part of each axis, of size w - w/2: with w = 101, ex = 50 and the
    // band is 51 wide.
    _channel<float> E(w - ex, h - ey);
    {
        _task_controller_scaled sub(controller, 0.75f, 0.8f);
        _task_progress_counter counter(sub, E.height());
        for (int y = 0; y < E.height(); ++y) {
            const float* in = D[y + ey] + ex;
            float* out = E[y];
            for (int x = 0; x < E.width(); ++x)
                out[x] = in[x] * 100.0f;
            counter.step();
        }
    }
    controller.set_progress(0.8f);

    // 5. Reduced by 2.
    _channel<float> F(0, 0);
    {
        _task_controller_scaled sub(controller, 0.8f, 0.9f);
        box_downsample(E, F, 2, sub);
    }
    controller.set_progress(0.9f);

    // 6. Keep isolated peaks only: a cell with more than 56 cells of its
    // 15 x 15 window above a fifth of its value is cleared.
    {
        // Counts are read from this unchanged copy while cells are cleared in F; without it the
        // result would depend on the order of rows and on the thread split.
        const _channel<float> G(F);
        const int fw = F.width(), fh = F.height();
        const float* g = G.data();
        float* out = F.data();
        threads::parallel_for(0, fh, [=](int r0, int r1) {
            for (int r = r0; r < r1; ++r) {
                for (int c = 0; c < fw; ++c) {
                    const float v = g[static_cast<std::int64_t>(r) * fw + c];
                    const float level = static_cast<float>(0.2 * v);
                    int count = 0;
                    // The window is clipped at the edges, so a corner cell sees only 8 × 8 = 64
                    // cells against the same limit of 56.
                    for (int i = std::max(0, r - 7); i <= std::min(fh - 1, r + 7); ++i) {
                        const float* row = g + static_cast<std::int64_t>(i) * fw;
                        for (int j = std::max(0, c - 7); j <= std::min(fw - 1, c + 7); ++j)
                            count += row[j] > level ? 1 : 0;
                    }
                    if (count > 56)
                        out[static_cast<std::int64_t>(r) * fw + c] = 0.0f;
                }
            }
        });
    }

    // 7. Up to 20 peaks, strongest first.
    points.clear();
    {
        _task_controller_scaled sub(controller, 0.9f, 1.0f);
        _task_progress_counter counter(sub, kMaxPoints);
        // Stops early once pick_peak finds nothing left above zero.
        for (int i = 0; i < kMaxPoints; ++i) {
            const _interest_point p = pick_peak(F);
            if (p.x < 0)
                break;
            points.push_back(p);
            counter.step();
        }
    }

    // 8. Drop points in clipped areas. The source is scaled by f, so its
    // clipping lies at f.
    const float over = static_cast<float>(0.95 * f);
    // A point is dropped when more than three quarters of the 9 × 9 pixels around its position in
    // the full image have any channel above the clip level: with all 81 inside, 61 clipped pixels
    // drop it and 60 keep it. A window entirely outside the image keeps the point.
    std::erase_if(points, [&](const _interest_point& p) {
        const std::int64_t cx = static_cast<std::int64_t>(p.x) * kScale;
        const std::int64_t cy = static_cast<std::int64_t>(p.y) * kScale;
        int inside = 0, clipped = 0;
        for (std::int64_t y = cy - 4; y <= cy + 4; ++y) {
            if (y < 0 || y >= H)
                continue;
            for (std::int64_t x = cx - 4; x <= cx + 4; ++x) {
                if (x < 0 || x >= W)
                    continue;
                const float* q = rgb + (y * W + x) * 3;
                ++inside;
                if (q[0] > over || q[1] > over || q[2] > over)
                    ++clipped;
            }
        }
        return inside > 0 && clipped > 0.75 * inside;
    });
    controller.set_progress(1.0f);
    // The grid factor, returned for the caller to scale the points.
    return kScale;
}

}  // namespace zel::hdri
