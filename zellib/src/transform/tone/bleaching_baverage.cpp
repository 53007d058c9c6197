// "bleaching-baverage": adds white to every colour's D coordinate, the
// amount given in percent of the image's mean linear brightness.
#include <zel/config_params.h>
#include <zel/errors.h>
#include <zel/image/internal_image.h>
#include <zel/transformation/bleaching.h>

#include <cmath>

#include "transform/framework/catalogue.h"
#include "transform/framework/framework.h"
#include "transform/tone/bleaching_runners.h"

namespace zel::transformation {

using namespace framework;

namespace {
// Node name passed to make_node in describe().
constexpr const char* BLEACHING_BAVERAGE_NAME = "bleaching-baverage";
}

void bleaching_baverage_kernel(image::_internal_image* image, _task_controller* controller,
                               float white, const _channel<float>* mask) {
    const _channel<float>& plane = image->get_channel_B();
    // An empty plane returns before any progress is reported.
    if (plane.width() == 0 || plane.height() == 0) return;
    _task_controller& progress = controller_or_dummy(controller);

    double mean;
    {
        // The mean takes the first 30% of the progress range. The scope ends this phase before the
        // second one begins.
        _task_controller_scaled phase(progress, 0.0f, 0.3f);
        mean = bleaching::mean_linear_brightness(*image, phase, mask);
    }
    if (mean <= 0.0)  // no pixel brighter than FLT_MIN
        return;

    _task_controller_scaled phase(progress, 0.3f, 1.0f);
    // The float 0.01 widened to double, not the exact decimal value.
    const double percent = static_cast<double>(0.01f);
    // The amount is a fraction of the mean: with mean 0.2 and white 50 it is about 0.1, and with
    // white -50 it is about -0.1.
    const float amount = static_cast<float>(mean * (static_cast<double>(white) * percent));
    bleaching::run_add(*image, phase, amount, mask);
}

_config_node _bleaching_baverage::describe() const {
    _config_node node = make_node(BLEACHING_BAVERAGE_NAME, "Bleaching transformation");
    declare_float(node, "white", "addition in percent of average image brightness (-100..100)",
                  0.0f);
    return node;
}

void _bleaching_baverage::apply(image::_internal_image* image, const _config_params& params,
                                _task_controller* controller) const {
    const float white = params.get_float_or("white", 0.0f);
    // The range check runs before the neutral test, so an out-of-range value raises even where the
    // neutral test would have returned.
    if (!(std::fabs(white) <= 100.0f))  // also NaN
        raise_check_failed(ZEL_HERE, "bleaching-baverage white should be in range [-100,+100]");
    if (is_neutral(white)) return;
    // The mask is read only once the value is known to be in range and not neutral.
    bleaching_baverage_kernel(image, controller, white, read_mask(params));
}

}  // namespace zel::transformation
