// Blending a brighter exposure, moved onto a darker one, into it.
#include <zel/hdri/merge.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <limits>
#include <optional>
#include <typeinfo>

#include <zel/errors.h>
#include <zel/threads.h>

#include "hdri/nonraw/combine_curved.h"
#include "hdri/nonraw/curve_sampler.h"
#include "hdri/nonraw/float_memo.h"
#include "hdri/nonraw/motion_sampler.h"

namespace zel::hdri {

namespace {

constexpr float kLowest = -3.4028235e38f;

// The largest of a pixel's samples, as std::max picks it.
float largest_of(float r, float g, float b) { return std::max(r, std::max(g, b)); }

// The brighter exposure is resampled pixel by pixel inside the row loop
// instead of plane by plane first: the interpolation is the same function, so
// the values are the same, and no three moved planes are held. With `curve`, the motion is none and B's samples are curved as
// they are read.
void combine(_float_bitmap& D, const _float_bitmap& B, const _plane_motion_base& M, const _img2img_curve* curve,
             float L, float H, _task_controller& controller) {
    const int width = D.get_meta().get_width();
    const int height = D.get_meta().get_height();
    // The brighter exposure (LDRi) must have D's size; the texts name the
    // check as the merge's callers know it.
    if (B.get_meta().get_width() != width)
        raise_assertion_failure(__FILE__, __LINE__, "Assertion 'LDRi.get_width() == width'");
    if (B.get_meta().get_height() != height)
        raise_assertion_failure(__FILE__, __LINE__, "Assertion 'LDRi.get_height() == height'");
    ZEL_ASSERT(D.get_channels() == 3 && B.get_channels() == 3);
    ZEL_ASSERT(D.get_buffer().is_loaded() && B.get_buffer().is_loaded());
    _task_controller_scaled rows_progress(controller, 0.0f, 1.0f);
    if (width <= 0 || height <= 0) {
        rows_progress.set_progress(1.0f);
        return;
    }
    // Bounds outside the float range are held at its ends, so that no finite
    // sample gets a weight that is not a number (an infinite H would make the
    // ramp inf / inf): an H above the largest float counts as the largest
    // float, an L that is not a positive number (NaN, negative) as 0.
    const float lnL = L > 0.0f ? std::log(L) : -std::numeric_limits<float>::infinity();
    const float lnH = std::min(std::log(H), std::log(FLT_MAX));
    const float span = lnH - lnL;
    auto weight = [lnL, lnH, span](float m) -> float {
        if (m <= lnL)
            return 1.0f;
        if (m <= lnH)
            return (lnH - m) / span;
        return 0.0f;
    };
    // With finite, ordered bounds, a pixel whose largest sample lies clearly
    // (by 2^-10, far more than the logarithm's rounding) below L weighs 1 and
    // one clearly above H weighs 0, without the logarithm; every weight is
    // then finite in [0, 1], so a darker pixel that weighs 0 keeps its
    // samples whatever the brighter one holds. Otherwise both bounds are NaN
    // and every pixel takes the logarithm.
    const bool ordered = std::isfinite(lnL) && std::isfinite(lnH) && lnL < lnH;
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float below = ordered ? static_cast<float>(double(L) * (1.0 - 1.0 / 1024.0)) : nan;
    const float above = ordered ? static_cast<float>(double(H) * (1.0 + 1.0 / 1024.0)) : nan;
    const auto log_clamped = [](float x) {
        const float m = std::log(x);
        return m > kLowest ? m : kLowest;
    };
    float* dest = D.get_buffer().data();
    const float* src = B.get_buffer().data();
    const std::int64_t row = static_cast<std::int64_t>(width) * 3;
    _task_progress_counter counter(rows_progress, height);
    // Without motion (the exact type: a derived motion may move) every
    // pixel's source point is the pixel itself, always covered, and the
    // interpolation there is an exact hit: the brighter pixel as it is.
    const bool still = typeid(M) == typeid(_plane_motion_none);
    ZEL_ASSERT(still || curve == nullptr);
    threads::parallel_for(0, height, [&, dest, src, still](int begin, int end) {
        std::optional<detail::_curve_sampler> curved;
        if (curve)
            curved.emplace(*curve);
        // The largest samples repeat (8-bit sources): their logarithms are
        // remembered, one table for each exposure.
        detail::_float_memo<decltype(log_clamped)> log_d(log_clamped), log_b(log_clamped);
        auto weight_of = [&](float largest, detail::_float_memo<decltype(log_clamped)>& log) {
            if (largest <= below)
                return 1.0f;
            if (largest >= above)
                return 0.0f;
            return weight(log(largest));
        };
        for (int y = begin; y < end; ++y) {
            counter.step();
            float* d = dest + static_cast<std::int64_t>(y) * row;
            const float* bright_row = src + static_cast<std::int64_t>(y) * row;
            for (int x = 0; x < width; ++x, d += 3) {
                const float wd = weight_of(largest_of(d[0], d[1], d[2]), log_d);
                if (wd == 0.0f && ordered)
                    continue;
                float b[3];
                if (curved) {
                    for (int c = 0; c < 3; ++c)
                        b[c] = (*curved)(bright_row[3 * x + c]);
                } else if (still) {
                    for (int c = 0; c < 3; ++c)
                        b[c] = bright_row[3 * x + c];
                } else {
                    float sx, sy;
                    M.source_point(x, y, sx, sy);
                    // A pixel the moved exposure does not cover keeps D.
                    if (!(sx >= 0.0f && sy >= 0.0f && sx <= static_cast<float>(width - 1) &&
                          sy <= static_cast<float>(height - 1)))
                        continue;
                    detail::sample_inverse_distance(src, width, height, row, 3, sx, sy, b);
                }
                const float o = std::sqrt(wd * weight_of(largest_of(b[0], b[1], b[2]), log_b));
                if (o == 0.0f)
                    continue;
                for (int c = 0; c < 3; ++c)
                    d[c] = (1.0f - o) * d[c] + o * b[c];
            }
        }
    });
}

}  // namespace

void combine_exposures(_float_bitmap& D, const _float_bitmap& B, const _plane_motion_base& M,
                       float L, float H, _task_controller& controller) {
    combine(D, B, M, nullptr, L, H, controller);
}

void detail::combine_exposures_curved(_float_bitmap& D, const _float_bitmap& B, const _img2img_curve& curve,
                                      float L, float H, _task_controller& controller) {
    combine(D, B, _plane_motion_none(), &curve, L, H, controller);
}

}  // namespace zel::hdri
