// The tone curve of the shadow/highlight dynamic range mappings and its
// finishing passes. The local average a moves along two segments: [.., m]
// (m the mean average) towards [.., Lmid] with slope gamma_shadows,
// [m, M] (M the largest average) onto [Lmid, Lmax] with slope
// gamma_highlights, Lmax = 1 + ln(contrast / 64); every pixel keeps its log
// distance from its average.
#include <zel/errors.h>
#include <zel/image/internal_image.h>
#include <zel/threads.h>
#include <zel/transformation/local_contrast.h>
#include <zel/transformation/wand.h>

#include <algorithm>
#include <cfloat>
#include <cmath>

#include "transform/framework/framework.h"
#include "transform/tone/wand_support.h"

namespace zel::transformation {

namespace {

struct _shl_curve {
    float m;    // mean of the average
    float mid;  // Lmid
    float gs;   // gamma_shadows
    float gh;   // gamma_highlights
    float cap;  // 1 + ln(FLT_MAX)
};

// ln-form of a lin-log value (1 + ln x below 1).
inline float log_form(float x) noexcept { return x < 1.0f ? std::log(x) + 1.0f : x; }

inline float held(float v, float cap) noexcept {
    if (v > cap) return cap;
    return v >= 0.0f ? v : 0.0f;  // also NaN
}

class _shl_runner {
public:
    _shl_runner(_channel<float>& plane, const _channel<float>& average, const _shl_curve& curve,
                const _task_progress_counter& counter)
        : plane_(&plane), average_(&average), curve_(curve), counter_(counter) {}

    void operator()(int begin, int end) const {
        const int width = plane_->width();
        const _shl_curve& c = curve_;
        for (int row = begin; row < end; ++row) {
            counter_.step();
            float* Y = (*plane_)[row];
            const float* A = (*average_)[row];
            for (int i = 0; i < width; ++i) {
                const float y = Y[i];
                const float a = A[i];
                if (y < FLT_MIN) continue;
                float r;
                if (a <= 1.0f) {
                    // Linear part: the average goes to a^gs, the pixel keeps
                    // its ratio to it.
                    const float yl = y <= 1.0f ? y : std::exp(y - 1.0f);
                    const float v = yl * std::pow(a, c.gs - 1.0f);
                    r = v <= 1.0f ? v : 1.0f + std::log(v);
                } else if (a <= c.m) {
                    const float v = log_form(y) + (a - 1.0f) * (c.gs - 1.0f);
                    r = v < 1.0f ? std::exp(v - 1.0f) : v;
                } else {
                    const float v = log_form(y) + (a - c.m) * (c.gh - 1.0f) + (c.mid - c.m);
                    r = v < 1.0f ? std::exp(v - 1.0f) : v;
                }
                Y[i] = held(r, c.cap);
            }
        }
    }

private:
    _channel<float>* plane_;
    const _channel<float>* average_;
    _shl_curve curve_;
    mutable _task_progress_counter counter_;
};

// A slope that is not a positive finite float leaves its segment unchanged.
float usable_slope(float g) noexcept { return g > 0.0f && g < FLT_MAX ? g : 1.0f; }

}  // namespace

void wand_shl_tone_kernel(image::_internal_image* image, _task_controller* controller,
                          const _channel<float>& average, float contrast, float Bmax) {
    _task_controller& progress = framework::controller_or_dummy(controller);
    _channel<float>& plane = image->get_channel_B();
    const int width = plane.width();
    const int height = plane.height();
    if (width < 1 || height < 1) return;
    // clang-format off
    ZEL_ASSERT(( average.width() == width ) && ( average.height() == height ));
    // clang-format on

    _shl_curve curve;
    curve.m = static_cast<float>(wand::plane_mean(average));
    const float M = wand::plane_max(average);
    if (!(curve.m >= 1.0f)) {
        progress.set_progress(1.0f);
        return;
    }
    const float Lmax = 1.0f + std::log(contrast / 64.0f);
    curve.mid = Lmax / 2.0f;
    // A mean of 1 or a flat average leaves the curve undefined on that
    // segment: its slope is then 1, so it keeps its shape.
    // Within 0.001 (the rounding of a float mean over a uniform plane is far
    // below that) a segment counts as collapsed.
    constexpr float COLLAPSED = 0.001f;
    curve.gs =
        curve.m - 1.0f > COLLAPSED ? usable_slope((curve.mid - 1.0f) / (curve.m - 1.0f)) : 1.0f;
    curve.gh = M - curve.m > COLLAPSED ? usable_slope((Lmax - curve.mid) / (M - curve.m)) : 1.0f;
    curve.cap = static_cast<float>(std::log(static_cast<double>(FLT_MAX)) + 1.0);
    {
        _task_controller_scaled stage(progress, 0.0f, 0.25f);
        const _task_progress_counter counter(stage, height);
        threads::parallel_for(0, height, _shl_runner(plane, average, curve, counter));
    }

    {
        const float B0 = image->get_B0();
        const float EV = std::log2(64.0f * Bmax / (contrast * B0)) - 1.0f;
        _task_controller_dummy dummy;
        wand::expose(image, &dummy, EV);
    }

    const float R2 = std::max(0.025f * static_cast<float>(std::min(width, height)), 20.0f);
    {
        _task_controller_scaled stage(progress, 0.25f, 0.5f);
        local_contrast3_kernel(image, &stage, R2, 1.2f, 0.0f, 0.1f, 10.0f, nullptr, 3.0f);
    }
    {
        _task_controller_scaled stage(progress, 0.5f, 0.75f);
        local_contrast3_kernel(image, &stage, 0.4f, 2.5f, 0.0f, 0.1f, 10.0f, nullptr, 3.0f);
    }
    _task_controller_scaled stage(progress, 0.75f, 1.0f);
    wand::chroma(image, &stage, 1.05f);
}

}  // namespace zel::transformation
