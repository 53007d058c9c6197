// "brightness": a software exposure compensation in EV. Without a mask only
// the reference brightness B0 changes, since every linear brightness is
// b * B0 or e^(b - 1) * B0; with a mask each pixel's linear brightness is
// scaled by its weighted factor.
#include <zel/color/brightness.h>
#include <zel/config_params.h>
#include <zel/image/internal_image.h>
#include <zel/image/meta_tag_float.h>
#include <zel/threads.h>
#include <zel/transformation/tone.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <vector>

#include "transform/framework/catalogue.h"
#include "transform/framework/framework.h"

namespace zel::transformation {

using namespace framework;

namespace {

constexpr const char* BRIGHTNESS_NAME = "brightness";

// Multiplies the linear brightness of rows [begin, end) by (k - 1) * w + 1.
class _masked_exposure_runner {
public:
    _masked_exposure_runner(_channel<float>& plane, const _channel<float>& mask, float B0, double k,
                            const _task_progress_counter& counter)
        : plane_(&plane), mask_(&mask), to_linear_(B0), to_linlog_(B0), k_(k), counter_(counter) {}

    void operator()(int begin, int end) const {
        const int width = plane_->width();
        std::vector<float> linear(static_cast<std::size_t>(width));
        for (int row = begin; row < end; ++row) {
            counter_.step();
            float* b = (*plane_)[row];
            const float* w = (*mask_)[row];
            to_linear_.map_range(b, linear.data(), width);
            for (int i = 0; i < width; ++i) {
                // In double, so that a factor beyond the float range still
                // leaves a pixel of weight 0 as it was.
                const double scaled = linear[i] * ((k_ - 1.0) * w[i] + 1.0);
                linear[i] = scaled > FLT_MAX ? FLT_MAX : static_cast<float>(scaled);
            }
            to_linlog_.map_range(linear.data(), b, width);
        }
    }

private:
    _channel<float>* plane_;
    const _channel<float>* mask_;
    color::_b2B_mapping to_linear_;
    color::_B2b_mapping to_linlog_;
    double k_;
    mutable _task_progress_counter counter_;
};

}  // namespace

void brightness_kernel(image::_internal_image* image, _task_controller* controller, float EV,
                       const _channel<float>* mask) {
    _task_controller& progress = controller_or_dummy(controller);
    // 2^EV as a float where the float range holds it; beyond, the double
    // power (itself held below infinity), so that products reach the cap
    // below instead of overflowing.
    const double power = std::pow(2.0, static_cast<double>(EV));
    const float k_float = static_cast<float>(power);
    const double k =
        std::isfinite(k_float) ? static_cast<double>(k_float) : std::min(power, DBL_MAX);
    const float B0 = image->get_B0();

    if (!mask) {
        // B0 * k held within [FLT_MIN, FLT_MAX] (a NaN gives FLT_MIN).
        const double scaled = static_cast<double>(B0) * k;
        float B0_new;
        if (!(scaled >= FLT_MIN))
            B0_new = FLT_MIN;
        else if (scaled > FLT_MAX)
            B0_new = FLT_MAX;
        else
            B0_new = static_cast<float>(scaled);
        image->get_meta().set_tag(image::b0_tag_name(), image::float_to_meta_tag(B0_new));
        progress.set_progress(1.0f);
        return;
    }

    _channel<float>& plane = image->get_channel_B();
    check_mask(mask, plane);
    const _task_progress_counter counter(progress, plane.height());
    threads::parallel_for(0, plane.height(), _masked_exposure_runner(plane, *mask, B0, k, counter));
}

_config_node _brightness::describe() const {
    _config_node node =
        make_node(BRIGHTNESS_NAME, "Brightness transformation, a software exposure compensation");
    declare_float(node, "EV", "Exposure compensation in EV", 0.0f);
    return node;
}

void _brightness::apply(image::_internal_image* image, const _config_params& params,
                        _task_controller* controller) const {
    const float EV = params.get_float_or("EV", 0.0f);
    brightness_kernel(image, controller, EV, read_mask(params));
}

}  // namespace zel::transformation
