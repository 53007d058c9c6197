// "3wand-contrast": dynamic range mapping by a global gamma and local contrast around the fast
// edge-aware average.
#include <zel/config_params.h>
#include <zel/image/internal_image.h>
#include <zel/transformation/local_contrast.h>
#include <zel/transformation/wand.h>

#include "transform/framework/catalogue.h"
#include "transform/framework/framework.h"
#include "transform/tone/wand_contrast_stages.h"

namespace zel::transformation {

using namespace framework;

namespace {
constexpr const char* WAND_CONTRAST3_NAME = "3wand-contrast";
}

// The split 0.1, 0.6, 0.8 gives the two edge-aware passes half and a fifth of the progress,
// against a tenth for the global gamma.
void wand_contrast3_kernel(image::_internal_image* image, _task_controller* controller,
                           float contrast, float Bmax, float maskthreshold, float gridradius) {
    // [=] copies maskthreshold and gridradius into the std::function. Sigma is fixed at 3.0f and
    // no mask is passed.
    const wand::local_contrast_pass pass = [=](image::_internal_image* im, _task_controller* c,
                                               float radius, float gamma) {
        local_contrast3_kernel(im, c, radius, gamma, 0.0f, maskthreshold, gridradius, nullptr,
                               3.0f);
    };
    wand::run_contrast_family(image, controller, contrast, Bmax, pass, 0.1f, 0.6f, 0.8f);
}

_config_node _wand_contrast3::describe() const {
    _config_node node = make_node(
        WAND_CONTRAST3_NAME, "Tone mapping \"Contrast (gamma)\" transformation, based on addvanced mask");
    _wand_contrast_base::declare_params(node);
    // The defaults of the two extra parameters match the fallbacks read in apply.
    declare_float(node, "maskthreshold",
                  "threshold for using heavy calculation instead of interpolation", 0.1f);
    declare_float(node, "gridradius", "Miniature characteristic radius", 10.0f);
    return node;
}

void _wand_contrast3::apply(image::_internal_image* image, const _config_params& params,
                            _task_controller* controller) const {
    // The shared contrast and Bmax checks run before this file's own two checks.
    check_params(params);
    const float contrast = params.get_float_or("contrast", 1000.0f);
    const float Bmax = params.get_float_or("Bmax", 1.416372f);
    const float maskthreshold = params.get_float_or("maskthreshold", 0.1f);
    const float gridradius = params.get_float_or("gridradius", 10.0f);
    // Written so that NaN fails.
    if (!(maskthreshold >= 0.0f))
        raise_check_failed(ZEL_HERE, "maskthreshold should be non-negative");
    // NaN fails this comparison as well.
    if (!(gridradius > 0.0f)) raise_check_failed(ZEL_HERE, "gridradius should be positive");
    wand_contrast3_kernel(image, controller, contrast, Bmax, maskthreshold, gridradius);
}

}  // namespace zel::transformation
