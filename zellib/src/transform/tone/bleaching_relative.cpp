// "bleaching-relative": multiplies every colour's D coordinate by a power of
// two, with saturation to 0 and to the largest float at the ends.
#include <zel/config_params.h>
#include <zel/image/internal_image.h>
#include <zel/transformation/bleaching.h>

#include <cfloat>
#include <cmath>

#include "transform/framework/catalogue.h"
#include "transform/framework/framework.h"
#include "transform/tone/bleaching_runners.h"

namespace zel::transformation {

using namespace framework;

namespace {

// Name under which describe registers this transformation.
constexpr const char* BLEACHING_RELATIVE_NAME = "bleaching-relative";

// The powers p whose factor 2^p rounds to 1 in single precision.
constexpr float NEUTRAL_POWER_LOW = -1.7198266e-7f;
constexpr float NEUTRAL_POWER_HIGH = 1.7198263e-7f;

}  // namespace

// Picks one of three runs by power: D set to 0, D set to FLT_MAX, or D scaled by 2^power. For
// example, power 1 doubles D and power -2 quarters it; a mask weights each of these.
void bleaching_relative_kernel(image::_internal_image* image, _task_controller* controller,
                               float power, const _channel<float>* mask) {
    const _channel<float>& plane = image->get_channel_B();
    // An image with no rows or columns returns before any progress reporting.
    if (plane.width() == 0 || plane.height() == 0) return;
    _task_controller& progress = controller_or_dummy(controller);
    // NaN fails every comparison in this chain and so reaches run_mult with a NaN factor. From 128
    // up, 2^power is past FLT_MAX, so D is set to FLT_MAX instead of being scaled.
    if (power <= -126.0f)
        bleaching::run_set(*image, progress, 0.0f, mask);
    else if (power >= 128.0f)
        bleaching::run_set(*image, progress, FLT_MAX, mask);
    else if (power >= NEUTRAL_POWER_LOW && power <= NEUTRAL_POWER_HIGH)
        return;
    else  // also NaN
        bleaching::run_mult(*image, progress,
                            static_cast<float>(std::pow(2.0, static_cast<double>(power))), mask);
}

_config_node _bleaching_relative::describe() const {
    _config_node node = make_node(BLEACHING_RELATIVE_NAME, "Bleaching transformation");
    declare_float(node, "white",
                  "smthng like exposure compensation - DEF D channel multiplier in LOG2 scale",
                  0.0f);
    return node;
}

void _bleaching_relative::apply(image::_internal_image* image, const _config_params& params,
                                _task_controller* controller) const {
    // A missing "white" gives 0, which lies in the neutral range, so the kernel returns without
    // touching the image.
    const float white = params.get_float_or("white", 0.0f);
    bleaching_relative_kernel(image, controller, white, read_mask(params));
}

}  // namespace zel::transformation
