// The tone curves of the shadow/highlight transformations: the log form of
// each pixel's local average moves along a curve of two slopes, and the pixel
// keeps its log distance from the average (times lcntr-adj).
#include <zel/errors.h>
#include <zel/image/internal_image.h>
#include <zel/threads.h>
#include <zel/transformation/shadow_highlight.h>

#include <cfloat>
#include <cmath>

#include "transform/framework/framework.h"

namespace zel::transformation {

using namespace framework;

namespace {

// A slope this close to 1 leaves its side of the curve alone.
constexpr float SIDE_NEUTRAL = 0.001f;

const float L_MIN = static_cast<float>(std::log(static_cast<double>(FLT_MIN)) + 1.0);

// The log form 1 + ln(B / B0) of a lin-log value.
inline float log_form(float x) noexcept {
    if (x <= FLT_MIN) return L_MIN;
    if (x < 1.0f) return std::log(x) + 1.0f;
    return x;
}

// The curve: averages below `low` follow the shadow slope around `low`,
// averages above `high` (or at it, with `high_inclusive`) the highlight slope
// around `high`; averages in between keep their level.
struct _curve {
    float low;
    float high;
    bool high_inclusive;
    float shadow;
    float highlight;
    bool shadow_neutral;
    bool highlight_neutral;
    float lcntr_adj;
    float top;  // 1 + ln(FLT_MAX / B0)
};

class _shadow_highlight_runner {
public:
    _shadow_highlight_runner(_channel<float>& plane, const _channel<float>& average,
                             const _channel<float>* mask, const _curve& curve,
                             const _task_progress_counter& counter)
        : plane_(&plane), average_(&average), mask_(mask), curve_(curve), counter_(counter) {}

    void operator()(int begin, int end) const {
        const int width = plane_->width();
        const _curve& c = curve_;
        for (int row = begin; row < end; ++row) {
            counter_.step();
            float* Y = (*plane_)[row];
            const float* A = (*average_)[row];
            const float* m = mask_ ? (*mask_)[row] : nullptr;
            for (int i = 0; i < width; ++i) {
                if (m && !(m[i] > 0.0f)) continue;
                const float a = log_form(A[i]);
                const float d = log_form(Y[i]) - a;
                float moved;
                if (a < c.low) {
                    if (c.shadow_neutral) continue;
                    moved = c.low + (a - c.low) * c.shadow;
                } else if (a > c.high || (c.high_inclusive && a == c.high)) {
                    if (c.highlight_neutral) continue;
                    moved = c.high + (a - c.high) * c.highlight;
                } else {
                    moved = a;
                }
                float v = d * c.lcntr_adj + moved;
                if (v < 1.0f) v = std::exp(v - 1.0f);
                if (v > c.top) v = c.top;
                if (!(v >= 0.0f)) v = 0.0f;  // also NaN
                Y[i] = m ? (1.0f - m[i]) * Y[i] + m[i] * v : v;
            }
        }
    }

private:
    _channel<float>* plane_;
    const _channel<float>* average_;
    const _channel<float>* mask_;
    _curve curve_;
    mutable _task_progress_counter counter_;
};

void run_curve(image::_internal_image* image, _task_controller* controller,
               const _channel<float>& average, float shadow, float highlight, double low_level,
               double high_level, bool high_inclusive, float lcntr_adj,
               const _channel<float>* mask) {
    _task_controller& progress = controller_or_dummy(controller);
    _channel<float>& plane = image->get_channel_B();
    check_mask(mask, plane);
    // clang-format off
    ZEL_ASSERT(( average.width() == plane.width() ) && ( average.height() == plane.height() ));
    // clang-format on

    _curve curve;
    curve.shadow_neutral = std::fabs(shadow - 1.0f) <= SIDE_NEUTRAL;
    curve.highlight_neutral = std::fabs(highlight - 1.0f) <= SIDE_NEUTRAL;
    if (curve.shadow_neutral && curve.highlight_neutral) {
        progress.set_progress(1.0f);
        return;
    }
    const double B0 = image->get_B0();
    curve.low = static_cast<float>(1.0 + std::log(low_level / B0));
    curve.high = static_cast<float>(1.0 + std::log(high_level / B0));
    curve.high_inclusive = high_inclusive;
    curve.shadow = shadow;
    curve.highlight = highlight;
    curve.lcntr_adj = lcntr_adj;
    curve.top = static_cast<float>(1.0 + std::log(static_cast<double>(FLT_MAX) / B0));

    const _task_progress_counter counter(progress, plane.height());
    threads::parallel_for(0, plane.height(),
                          _shadow_highlight_runner(plane, average, mask, curve, counter));
}

}  // namespace

void shadow_highlight_tone_kernel(image::_internal_image* image, _task_controller* controller,
                                  const _channel<float>& average, float shadow, float highlight,
                                  float Binvariant, float lcntr_adj, const _channel<float>* mask) {
    // One level: averages at the level itself take the highlight side.
    run_curve(image, controller, average, shadow, highlight, Binvariant, Binvariant, true,
              lcntr_adj, mask);
}

void shadow_highlight2_tone_kernel(image::_internal_image* image, _task_controller* controller,
                                   const _channel<float>& average, float shadow, float highlight,
                                   float shadow_threshold, float highlight_threshold,
                                   float lcntr_adj, const _channel<float>* mask) {
    run_curve(image, controller, average, shadow, highlight, shadow_threshold, highlight_threshold,
              false, lcntr_adj, mask);
}

}  // namespace zel::transformation
