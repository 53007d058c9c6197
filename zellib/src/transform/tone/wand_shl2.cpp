// "2wand-shl": dynamic range mapping by a shadow/highlight tone curve on the edge-aware average.
#include <zel/config_params.h>
#include <zel/image/internal_image.h>
#include <zel/transformation/wand.h>

#include "transform/framework/catalogue.h"
#include "transform/framework/framework.h"

namespace zel::transformation {

using namespace framework;

namespace {
constexpr const char* WAND_SHL2_NAME = "2wand-shl";
}

// Progress stages are black point 0 to 0.1, edge-aware average 0.1 to 0.7 and tone curve 0.7 to 1.
// Both of the first two stages use the size-dependent radius R.
void wand_shl2_kernel(image::_internal_image* image, _task_controller* controller, float contrast,
                      float Bmax) {
    _task_controller& progress = controller_or_dummy(controller);
    const float R = wand_mask_radius(*image);
    {
        _task_controller_scaled stage(progress, 0.0f, 0.1f);
        wand_black_point(image, &stage, R);
    }
    // Taken after the black point, so the average is built from the bleached plane.
    const _channel<float>& plane = image->get_channel_B();
    _channel<float> average(0, 0);
    {
        _task_controller_scaled stage(progress, 0.1f, 0.7f);
        // Sigma is fixed at 3, and no mask is passed.
        average.advanced_average(plane, stage, R, 3.0f);
    }
    _task_controller_scaled stage(progress, 0.7f, 1.0f);
    wand_shl_tone_kernel(image, &stage, average, contrast, Bmax);
}

_config_node _wand_shl2::describe() const {
    _config_node node = make_node(
        WAND_SHL2_NAME, "Tone mapping \"Shadow/Highlight\" transformation (based on advanved mask)");
    _wand_shl_base::declare_params(node);
    return node;
}

void _wand_shl2::apply(image::_internal_image* image, const _config_params& params,
                       _task_controller* controller) const {
    // Runs before any parameter is read, so invalid values stop the work before the image changes.
    check_params(params);
    const float contrast = params.get_float_or("contrast", 1000.0f);
    const float Bmax = params.get_float_or("Bmax", 1.416372f);
    wand_shl2_kernel(image, controller, contrast, Bmax);
}

}  // namespace zel::transformation
