// "3shadow-highlight": shadow/highlight around one invariant brightness, fast edge-aware average.
#include <zel/config_params.h>
#include <zel/image/internal_image.h>
#include <zel/transformation/shadow_highlight.h>

#include "transform/framework/catalogue.h"
#include "transform/framework/framework.h"

namespace zel::transformation {

using namespace framework;

namespace {
constexpr const char* SHADOW_HIGHLIGHT_3_NAME = "3shadow-highlight";
}

void shadow_highlight_fast(image::_internal_image* image, _task_controller* controller,
                           float radius, float shadow, float highlight, float Binvariant,
                           float lcntr_adj, float maskthreshold, float gridradius, float sigma,
                           const _channel<float>* mask) {
    // Progress goes through this reference, so both scaled phases below share one controller even
    // when the caller passes none.
    _task_controller& progress = controller_or_dummy(controller);
    const _channel<float>& plane = image->get_channel_B();
    // The mask is checked against the B plane before the costly average is built.
    check_mask(mask, plane);
    // Starts empty and is filled by fast_advanced_average; the tone kernel asserts its size
    // matches the B plane's.
    _channel<float> average(0, 0);
    {
        _task_controller_scaled phase(progress, 0.0f, 0.5f);
        average.fast_advanced_average(plane, phase, radius, sigma, maskthreshold, gridradius, mask);
    }
    _task_controller_scaled phase(progress, 0.5f, 1.0f);
    // One level, Binvariant: averages below it follow the shadow slope, and averages at or above
    // it follow the highlight slope.
    shadow_highlight_tone_kernel(image, &phase, average, shadow, highlight, Binvariant, lcntr_adj,
                                 mask);
}

// The defaults declared here must stay equal to the fallbacks read in apply.
_config_node _shadow_highlight3::describe() const {
    _config_node node = make_node(SHADOW_HIGHLIGHT_3_NAME, "Shadow/Highlight transformation (based on fast mask)");
    _shadow_highlight_base::declare_params(node);
    declare_float(node, "maskthreshold",
                  "threshold for using heavy calculation instead of interpolation", 0.1f);
    declare_float(node, "gridradius", "Miniature characteristic radius", 10.0f);
    declare_float(node, "sigma",
                  "Sigma for fast advanced average - more sigma, more neighbors influence upon "
                  "average @ pixel",
                  3.0f);
    return node;
}

void _shadow_highlight3::apply(image::_internal_image* image, const _config_params& params,
                               _task_controller* controller) const {
    const float radius = params.get_float_or("radius", 20.0f);
    const float shadow = params.get_float_or("shadow", 1.0f);
    const float highlight = params.get_float_or("highlight", 1.0f);
    const float Binvariant = params.get_float_or("Binvariant", 0.4f);
    // The key is "lcntr-adj" with a hyphen, unlike the variable name.
    const float lcntr_adj = params.get_float_or("lcntr-adj", 1.0f);
    const float maskthreshold = params.get_float_or("maskthreshold", 0.1f);
    const float gridradius = params.get_float_or("gridradius", 10.0f);
    const float sigma = params.get_float_or("sigma", 3.0f);
    // Written so that NaN fails every check.
    if (!(maskthreshold >= 0.0f))
        raise_check_failed(ZEL_HERE, "maskthreshold should be non-negative");
    if (!(gridradius > 0.0f)) raise_check_failed(ZEL_HERE, "gridradius should be positive");
    if (!(sigma > 0.0f)) raise_check_failed(ZEL_HERE, "sigma should be positive");
    // Runs after this file's own checks, so a bad maskthreshold, gridradius or sigma raises first;
    // a false result returns with the image unchanged.
    if (!_shadow_highlight_base::check_params(*image, params)) return;
    // When read_mask gives no mask, the tone runner writes every pixel unblended.
    shadow_highlight_fast(image, controller, radius, shadow, highlight, Binvariant, lcntr_adj,
                          maskthreshold, gridradius, sigma, read_mask(params));
}

}  // namespace zel::transformation
