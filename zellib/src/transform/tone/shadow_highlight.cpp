// "shadow-highlight": shadow/highlight around one invariant brightness, Gaussian average.
#include <zel/config_params.h>
#include <zel/image/internal_image.h>
#include <zel/transformation/shadow_highlight.h>

#include "transform/framework/catalogue.h"
#include "transform/framework/framework.h"

namespace zel::transformation {

using namespace framework;

namespace {
constexpr const char* SHADOW_HIGHLIGHT_NAME = "shadow-highlight";
}

// Two phases split the progress evenly. The first builds a Gaussian average of the B plane with
// the given radius and mask. The second passes that average, with the tone parameters, to
// shadow_highlight_tone_kernel.
void shadow_highlight_gauss(image::_internal_image* image, _task_controller* controller,
                            float radius, float shadow, float highlight, float Binvariant,
                            float lcntr_adj, const _channel<float>* mask) {
    _task_controller& progress = controller_or_dummy(controller);
    const _channel<float>& plane = image->get_channel_B();
    check_mask(mask, plane);
    // Starts as a 0 by 0 channel; gauss_average fills it from plane.
    _channel<float> average(0, 0);
    {
        _task_controller_scaled phase(progress, 0.0f, 0.5f);
        average.gauss_average(plane, phase, radius, mask);
    }
    _task_controller_scaled phase(progress, 0.5f, 1.0f);
    shadow_highlight_tone_kernel(image, &phase, average, shadow, highlight, Binvariant, lcntr_adj,
                                 mask);
}

_config_node _shadow_highlight::describe() const {
    _config_node node = make_node(SHADOW_HIGHLIGHT_NAME, "Shadow/Highlight transformation (based on Gauss mask)");
    _shadow_highlight_base::declare_params(node);
    return node;
}

void _shadow_highlight::apply(image::_internal_image* image, const _config_params& params,
                              _task_controller* controller) const {
    // Each parameter falls back to its default when absent. The defaults for shadow and highlight
    // are both 1.
    const float radius = params.get_float_or("radius", 20.0f);
    const float shadow = params.get_float_or("shadow", 1.0f);
    const float highlight = params.get_float_or("highlight", 1.0f);
    const float Binvariant = params.get_float_or("Binvariant", 0.4f);
    const float lcntr_adj = params.get_float_or("lcntr-adj", 1.0f);
    // When check_params returns false, apply returns without error and the image is left
    // unchanged.
    if (!_shadow_highlight_base::check_params(*image, params)) return;
    shadow_highlight_gauss(image, controller, radius, shadow, highlight, Binvariant, lcntr_adj,
                           read_mask(params));
}

}  // namespace zel::transformation
