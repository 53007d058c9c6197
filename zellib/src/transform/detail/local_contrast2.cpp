// "2local-contrast": local contrast around the edge-aware average of the brightness.
#include <zel/config_params.h>
#include <zel/image/internal_image.h>
#include <zel/transformation/local_contrast.h>

#include "transform/framework/catalogue.h"
#include "transform/framework/framework.h"

namespace zel::transformation {

using namespace framework;

namespace {
constexpr const char* LOCAL_CONTRAST2_NAME = "2local-contrast";
}

// Takes the edge-aware average of the brightness plane and hands it, with the same mask, to the
// shared tone pass. The averaging reports progress up to 0.95 and the tone pass the rest.
void local_contrast2_kernel(image::_internal_image* image, _task_controller* controller,
                            float radius, float gamma, float threshold, const _channel<float>* mask,
                            float sigma) {
    _task_controller& progress = controller_or_dummy(controller);
    const _channel<float>& plane = image->get_channel_B();
    check_mask(mask, plane);
    // Starts empty and is filled by advanced_average; local_contrast_apply_average asserts that it
    // then has the plane's size.
    _channel<float> average(0, 0);
    {
        // The block ends the averaging stage before the tone stage is made.
        _task_controller_scaled phase(progress, 0.0f, 0.95f);
        average.advanced_average(plane, phase, radius, sigma, mask);
    }
    _task_controller_scaled phase(progress, 0.95f, 1.0f);
    local_contrast_apply_average(image, &phase, average, gamma, threshold, mask);
}

_config_node _local_contrast2::describe() const {
    _config_node node = make_node(LOCAL_CONTRAST2_NAME, "Local Contrast using advanced average");
    _local_contrast_base::declare_params(node);
    declare_float(
        node, "sigma",
        "Sigma for advanced average - more sigma, more neighbors influence upon average @ pixel",
        1.07f);
    return node;
}

void _local_contrast2::apply(image::_internal_image* image, const _config_params& params,
                             _task_controller* controller) const {
    const float radius = params.get_float_or("radius", 0.5f);
    const float gamma = params.get_float_or("gamma", 1.0f);
    const float threshold = params.get_float_or("threshold", 0.0f);
    // The defaults are the ones declared in describe.
    const float sigma = params.get_float_or("sigma", 1.07f);
    // Written so that NaN fails. Sigma is checked before check(), so a bad sigma is refused even
    // when gamma is neutral.
    if (!(sigma > 0.0f)) raise_check_failed(ZEL_HERE, "sigma should be positive");
    // check raises on a bad radius, gamma or threshold. It returns false for a neutral gamma, and
    // then the image is left as it is.
    if (!check(params)) return;
    local_contrast2_kernel(image, controller, radius, gamma, threshold, read_mask(params), sigma);
}

}  // namespace zel::transformation
