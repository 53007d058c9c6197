// "bleaching-absolute": adds a fixed amount of white (D65) to every colour's
// D coordinate; a negative amount removes white down to the boundary of
// human vision at the pixel's hue.
#include <zel/config_params.h>
#include <zel/image/internal_image.h>
#include <zel/transformation/bleaching.h>

#include "transform/framework/catalogue.h"
#include "transform/framework/framework.h"
#include "transform/tone/bleaching_runners.h"

namespace zel::transformation {

using namespace framework;

namespace {
constexpr const char* BLEACHING_ABSOLUTE_NAME = "bleaching-absolute";
}

void bleaching_absolute_kernel(image::_internal_image* image, _task_controller* controller,
                               float amount, const _channel<float>* mask) {
    const _channel<float>& plane = image->get_channel_B();
    if (plane.width() == 0 || plane.height() == 0) return;
    bleaching::run_add(*image, controller_or_dummy(controller), amount, mask);
}

_config_node _bleaching_absolute::describe() const {
    _config_node node = make_node(BLEACHING_ABSOLUTE_NAME, "Bleaching - add white to each color's D coordinate");
    declare_float(node, "white", "value of white (D65) addition to each color", 0.0f);
    return node;
}

void _bleaching_absolute::apply(image::_internal_image* image, const _config_params& params,
                                _task_controller* controller) const {
    const float white = params.get_float_or("white", 0.0f);
    const _channel<float>* mask = read_mask(params);
    if (is_neutral(white)) return;
    bleaching_absolute_kernel(image, controller, white, mask);
}

}  // namespace zel::transformation
