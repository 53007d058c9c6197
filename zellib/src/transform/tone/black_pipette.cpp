// "black-pipette": removes white light from every pixel in proportion to the
// white content D of the picked colour.
#include <zel/color/color.h>
#include <zel/config_params.h>
#include <zel/errors.h>
#include <zel/image/internal_image.h>
#include <zel/transformation/bleaching.h>
#include <zel/transformation/pipette.h>

#include "transform/framework/catalogue.h"
#include "transform/framework/framework.h"

namespace zel::transformation {

using namespace framework;

namespace {
// Node name passed to make_node in describe().
constexpr const char* BLACK_PIPETTE_NAME = "black-pipette";
}

void black_pipette_kernel(image::_internal_image* image, _task_controller* controller, float x,
                          const _channel<float>* mask) {
    // The sign is flipped, so a positive white content x removes that much white through the
    // absolute bleaching kernel. The mask is passed on as read.
    bleaching_absolute_kernel(image, controller, -x, mask);
}

_config_node _blackpipette::describe() const {
    _config_node node =
        make_node(BLACK_PIPETTE_NAME, "Black pipette - adjust whiteness of the given pixel to minimum");
    declare_float(node, "B", "B coordinate of pixel's Qor color", 0.0f);
    declare_float(node, "e", "e coordinate of pixel's Qor color", 0.0f);
    declare_float(node, "f", "f coordinate of pixel's Qor color", 0.0f);
    return node;
}

void _blackpipette::apply(image::_internal_image* image, const _config_params& params,
                          _task_controller* controller) const {
    // All three default to 0, but B must be positive, so a call without B fails the assertion
    // below.
    const float B = params.get_float_or("B", 0.0f);
    const float e = params.get_float_or("e", 0.0f);
    const float f = params.get_float_or("f", 0.0f);
    ZEL_ASSERT(B > 0.0f);
    // components[0] of this colour is the picked colour's white content D.
    const color::_color def =
        color::_color::init_DEF(color::_color(color::CCS_Qor, B, e, f), -1.0f);
    // The product is formed in double and rounded back to float. For D = 0.5, x is about 0.35, and
    // the kernel receives about -0.35.
    const float x =
        static_cast<float>(static_cast<double>(def.components[0]) * static_cast<double>(0.7f));
    // No shortcut for x = 0: the pass over the rows still runs.
    black_pipette_kernel(image, controller, x, read_mask(params));
}

}  // namespace zel::transformation
