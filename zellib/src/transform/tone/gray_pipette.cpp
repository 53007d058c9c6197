// "gray-pipette": sets the exposure so that the picked pixel reaches a share
// (for example 18 %) of the monitor's white.
#include <zel/config_params.h>
#include <zel/errors.h>
#include <zel/image/internal_image.h>
#include <zel/transformation/pipette.h>

#include "transform/framework/catalogue.h"
#include "transform/framework/framework.h"

namespace zel::transformation {

using namespace framework;

namespace {
constexpr const char* GRAY_PIPETTE_NAME = "gray-pipette";
}

// Five float parameters with defaults; describe itself reads no values.
_config_node _graypipette::describe() const {
    _config_node node = make_node(
        GRAY_PIPETTE_NAME, "Gray pipette - adjust brightness of the given pixel to scale * monitor maximum");
    declare_float(node, "B", "B coordinate of pixel's Qor color", 1.0f);
    declare_float(node, "e", "e coordinate of pixel's Qor color", 0.0f);
    declare_float(node, "f", "f coordinate of pixel's Qor color", 0.0f);
    declare_float(node, "Bmon", "B coordinate of monitor most bright white", 1.416372f);
    declare_float(node, "scale", "scale of specified color. E.g to specify 18% gray set 0.18",
                  0.18f);
    return node;
}

void _graypipette::apply(image::_internal_image* image, const _config_params& params,
                         _task_controller* controller) const {
    const float B = params.get_float_or("B", 1.0f);
    params.get_float_or("e", 0.0f);  // read, not used
    params.get_float_or("f", 0.0f);
    const float Bmon = params.get_float_or("Bmon", 1.416372f);
    const float scale = params.get_float_or("scale", 0.18f);
    // B divides and Bmon and scale multiply in k, so all three must be positive.
    ZEL_ASSERT(B > 0.0f);
    ZEL_ASSERT(Bmon > 0.0f);
    ZEL_ASSERT(scale > 0.0f);
    // For example, B 0.36, Bmon 1 and scale 0.18 give k = 0.5, which halves the picked pixel's
    // brightness to 0.18 of the monitor white.
    const float k = scale * (Bmon / B);
    // When B already equals scale * Bmon, k is 1 and the image is left unchanged.
    if (is_neutral(k - 1.0f)) return;
    // The mask from the params goes to the kernel unchanged.
    white_pipette_kernel(image, controller, k, read_mask(params));
}

}  // namespace zel::transformation
