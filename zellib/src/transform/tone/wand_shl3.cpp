// "3wand-shl": dynamic range mapping by a shadow/highlight tone curve on the fast edge-aware
// average.
#include <zel/config_params.h>
#include <zel/image/internal_image.h>
#include <zel/transformation/wand.h>

#include "transform/framework/catalogue.h"
#include "transform/framework/framework.h"

namespace zel::transformation {

using namespace framework;

namespace {
// Identifies the transformation in the node that describe builds and in apply's not-built path is
// absent here; this name is the only one the node is registered under.
constexpr const char* WAND_SHL3_NAME = "3wand-shl";
}

void wand_shl3_kernel(image::_internal_image* image, _task_controller* controller, float contrast,
                      float Bmax, float maskthreshold, float gridradius) {
    _task_controller& progress = controller_or_dummy(controller);
    // One radius serves both the black point and the edge-aware average, so the two stages work at
    // the same scale.
    const float R = wand_mask_radius(*image);
    {
        _task_controller_scaled stage(progress, 0.0f, 0.1f);
        // The black point runs before the B plane is read, so the average is built from the plane
        // it leaves.
        wand_black_point(image, &stage, R);
    }
    const _channel<float>& plane = image->get_channel_B();
    // The tone kernel asserts that the average has the plane's width and height, so the call below
    // must give it those dimensions.
    _channel<float> average(0, 0);
    {
        _task_controller_scaled stage(progress, 0.1f, 0.7f);
        average.fast_advanced_average(plane, stage, R, 3.0f, maskthreshold, gridradius);
    }
    // Not scoped, so this last stage lives until the function returns and covers the remaining 0.7
    // to 1.0 of progress.
    _task_controller_scaled stage(progress, 0.7f, 1.0f);
    wand_shl_tone_kernel(image, &stage, average, contrast, Bmax);
}

_config_node _wand_shl3::describe() const {
    _config_node node =
        make_node(WAND_SHL3_NAME, "Tone mapping \"Shadow/Highlight\" transformation (based on fast mask)");
    _wand_shl_base::declare_params(node);
    declare_float(node, "maskthreshold",
                  "threshold for using heavy calculation instead of interpolation", 0.1f);
    declare_float(node, "gridradius", "Miniature characteristic radius", 10.0f);
    return node;
}

void _wand_shl3::apply(image::_internal_image* image, const _config_params& params,
                       _task_controller* controller) const {
    check_params(params);
    const float contrast = params.get_float_or("contrast", 1000.0f);
    const float Bmax = params.get_float_or("Bmax", 1.416372f);
    // These two defaults repeat the ones describe declares; keep them in step.
    const float maskthreshold = params.get_float_or("maskthreshold", 0.1f);
    const float gridradius = params.get_float_or("gridradius", 10.0f);
    // Written so that NaN fails.
    if (!(maskthreshold >= 0.0f))
        raise_check_failed(ZEL_HERE, "maskthreshold should be non-negative");
    if (!(gridradius > 0.0f)) raise_check_failed(ZEL_HERE, "gridradius should be positive");
    // Reached only once both checks have passed.
    wand_shl3_kernel(image, controller, contrast, Bmax, maskthreshold, gridradius);
}

}  // namespace zel::transformation
