// "wand-highlights": dynamic range mapping that sets the exposure from the
// mean brightness and compresses the local averages above a highlight level.
#include <zel/color/brightness.h>
#include <zel/config_params.h>
#include <zel/image/internal_image.h>
#include <zel/threads.h>
#include <zel/transformation/bleaching.h>
#include <zel/transformation/wand.h>

#include <algorithm>
#include <cfloat>
#include <cmath>

#include "transform/framework/catalogue.h"
#include "transform/framework/framework.h"
#include "transform/tone/wand_support.h"

namespace zel::transformation {

using namespace framework;

namespace {

constexpr const char* WAND_HIGHLIGHTS_NAME = "wand-highlights";

// The display white and the mid grey the mean brightness is moved to.
constexpr float WHITE = 1.416372f;
// Also the default Bavg, so apply's fallback gives an exposure of 0 EV.
constexpr float MIDTONE = 0.25494695f;

// All four values are in the lin-log form that highlights_log_form produces.
struct _highlight_curve {
    float t;     // the highlight level (lin-log)
    float k;     // slope above it
    float low;   // 1 + ln(FLT_MIN)
    float high;  // 1 + ln(FLT_MAX / B0)
};

// Values below 1 are linear and become 1 + ln x. For example, 0.5 becomes about 0.307. Values at
// or above 1 are already logarithmic and pass through. Zero, negatives and denormals map to low.
inline float highlights_log_form(float x, float low) noexcept {
    if (x <= FLT_MIN) return low;
    return x < 1.0f ? std::log(x) + 1.0f : x;
}

// Takes no mask, so every pixel of the B plane is rewritten.
class _highlights_runner {
public:
    _highlights_runner(_channel<float>& plane, const _channel<float>& average,
                       const _highlight_curve& curve, const _task_progress_counter& counter)
        : plane_(&plane), average_(&average), curve_(curve), counter_(counter) {}

    // The counter steps after each row, unlike the tone runner, which steps before.
    void operator()(int begin, int end) const {
        const int width = plane_->width();
        const _highlight_curve& c = curve_;
        for (int row = begin; row < end; ++row) {
            float* y = (*plane_)[row];
            const float* A = (*average_)[row];
            for (int i = 0; i < width; ++i) {
                float a = highlights_log_form(A[i], c.low);
                const float d = highlights_log_form(y[i], c.low) - a;
                // Only averages above t are compressed. For example, t = 0.5, k = 0.5 and a = 1.5
                // give 1.0.
                if (a > c.t) a = c.t + c.k * (a - c.t);
                // The detail, meaning the distance from the average, is boosted by 1.2 before
                // being added back.
                float v = 1.2f * d + a;
                // Back to lin-log form: 0.307 returns to about 0.5.
                if (v < 1.0f) v = std::exp(v - 1.0f);
                if (v > c.high) v = c.high;
                // The negated test also turns NaN into 0.
                if (!(v >= 0.0f)) v = 0.0f;  // also NaN
                y[i] = v;
            }
            counter_.step();
        }
    }

private:
    _channel<float>* plane_;
    const _channel<float>* average_;
    _highlight_curve curve_;
    mutable _task_progress_counter counter_;
};

}  // namespace

// Progress stages are exposure 0 to 0.1, bleaching 0.1 to 0.2, averaging 0.2 to 0.9 and the curve
// 0.9 to 1.
void wand_highlights_kernel(image::_internal_image* image, _task_controller* controller,
                            float Bavg) {
    _task_controller& progress = controller_or_dummy(controller);
    // A zero, negative, denormal or NaN Bavg is replaced by the measured mean brightness.
    if (!(Bavg > FLT_MIN)) Bavg = image::mean_brightness(*image);
    {
        _task_controller_scaled stage(progress, 0.0f, 0.1f);
        // Brings Bavg to MIDTONE. For example, a Bavg of twice MIDTONE gives an EV of −1.
        wand::expose(image, &stage, std::log2(MIDTONE / Bavg));
    }
    {
        _task_controller_scaled stage(progress, 0.1f, 0.2f);
        bleaching_absolute_kernel(image, &stage, -WHITE / 128.0f, nullptr);
    }
    _channel<float>& plane = image->get_channel_B();
    _channel<float> average(0, 0);
    {
        _task_controller_scaled stage(progress, 0.2f, 0.9f);
        // Radius 50, sigma 3, maskthreshold 0.1 and gridradius 10, with no mask.
        average.fast_advanced_average(plane, stage, 50.0f, 3.0f, 0.1f, 10.0f);
    }

    _task_controller_scaled stage(progress, 0.9f, 1.0f);
    const float B0 = image->get_B0();
    _highlight_curve curve;
    // The highlight level lies 3.5 stops below WHITE, mapped to lin-log.
    curve.t = color::_B2b_mapping(B0).map(WHITE / std::pow(2.0f, 3.5f));
    const float Amax = wand::plane_max(average);
    const float Bl = color::_b2B_mapping(B0).map(Amax);
    // When the brightest average exceeds WHITE, D counts the stops from t up to it, because
    // lin-log differences above 1 are natural logarithms. Otherwise D is 3.5.
    const float D = Bl > WHITE ? (Amax - curve.t) / std::log(2.0f) : 3.5f;
    // For example, D = 3.5 gives about 0.913, and D = 7 gives about 0.456. A D of 20 would give
    // 0.16, which is clamped to 1/3.
    curve.k = std::clamp(3.5f / (std::sqrt(1.2f) * D), 0.33333334f, 1.0f);
    // std::clamp passes NaN through, so it is reset here to leave the highlights uncompressed.
    if (std::isnan(curve.k)) curve.k = 1.0f;
    curve.low = static_cast<float>(std::log(static_cast<double>(FLT_MIN)) + 1.0);
    curve.high = static_cast<float>(std::log(static_cast<double>(FLT_MAX) / B0) + 1.0);
    // Counts rows against the last slice only, not the whole controller.
    const _task_progress_counter counter(stage, plane.height());
    threads::parallel_for(0, plane.height(), _highlights_runner(plane, average, curve, counter));
    // Marks the whole task done after the parallel pass.
    progress.set_progress(1.0f);
}

_config_node _wand_highlights::describe() const {
    _config_node node = make_node(
        WAND_HIGHLIGHTS_NAME, "Dynamic range (tone) mapping transformation via compress highlights contrast");
    _wand_highlights_base::declare_params(node);
    return node;
}

void _wand_highlights::apply(image::_internal_image* image, const _config_params& params,
                             _task_controller* controller) const {
    // Defaults to MIDTONE. A value of 0 or below asks the kernel to measure the mean instead.
    const float Bavg = params.get_float_or("Bavg", MIDTONE);
    wand_highlights_kernel(image, controller, Bavg);
}

}  // namespace zel::transformation
