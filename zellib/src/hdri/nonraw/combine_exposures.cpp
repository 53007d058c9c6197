// Blending a brighter exposure, moved onto a darker one, into it.
#include <zel/hdri/merge.h>

#include <algorithm>
#include <cmath>

#include <zel/errors.h>
#include <zel/threads.h>

#include "hdri/nonraw/motion_sampler.h"

namespace zel::hdri {

namespace {

constexpr float kLowest = -3.4028235e38f;

float log_max(float r, float g, float b) {
    const float m = std::log(std::max(r, std::max(g, b)));
    return m > kLowest ? m : kLowest;
}

}  // namespace

// The brighter exposure is resampled pixel by pixel inside the row loop
// instead of plane by plane first: the interpolation is the same function, so
// the values are the same, and no three moved planes are held.
void combine_exposures(_float_bitmap& D, const _float_bitmap& B, const _plane_motion_base& M,
                       float L, float H, _task_controller& controller) {
    const int width = D.get_meta().get_width();
    const int height = D.get_meta().get_height();
    const _float_bitmap& LDRi = B;
    ZEL_ASSERT(LDRi.get_meta().get_width() == width);
    ZEL_ASSERT(LDRi.get_meta().get_height() == height);
    ZEL_ASSERT(D.get_channels() == 3 && B.get_channels() == 3);
    ZEL_ASSERT(D.get_buffer().is_loaded() && B.get_buffer().is_loaded());
    _task_controller_scaled rows_progress(controller, 0.0f, 1.0f);
    if (width <= 0 || height <= 0) {
        rows_progress.set_progress(1.0f);
        return;
    }
    const float lnL = std::log(L), lnH = std::log(H);
    const float span = lnH - lnL;
    auto weight = [lnL, lnH, span](float m) -> float {
        if (m <= lnL)
            return 1.0f;
        if (m <= lnH)
            return (lnH - m) / span;
        return 0.0f;
    };
    float* dest = D.get_buffer().data();
    const float* src = B.get_buffer().data();
    const std::int64_t row = static_cast<std::int64_t>(width) * 3;
    _task_progress_counter counter(rows_progress, height);
    threads::parallel_for(0, height, [&, dest, src](int begin, int end) {
        for (int y = begin; y < end; ++y) {
            counter.step();
            float* d = dest + static_cast<std::int64_t>(y) * row;
            for (int x = 0; x < width; ++x, d += 3) {
                float sx, sy;
                M.source_point(x, y, sx, sy);
                // A pixel the moved exposure does not cover keeps D.
                if (!(sx >= 0.0f && sy >= 0.0f && sx <= static_cast<float>(width - 1) &&
                      sy <= static_cast<float>(height - 1)))
                    continue;
                float b[3];
                detail::sample_inverse_distance(src, width, height, row, 3, sx, sy, b);
                const float o = std::sqrt(weight(log_max(d[0], d[1], d[2])) *
                                          weight(log_max(b[0], b[1], b[2])));
                if (o == 0.0f)
                    continue;
                for (int c = 0; c < 3; ++c)
                    d[c] = (1.0f - o) * d[c] + o * b[c];
            }
        }
    });
}

}  // namespace zel::hdri
