// "wand-contrast": dynamic range mapping by a global gamma and local contrast around the Gaussian
// average.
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
constexpr const char* WAND_CONTRAST_NAME = "wand-contrast";
}

// Progress is split at 0.25, 0.5 and 0.75, so each of the four stages gets a quarter.
void wand_contrast_kernel(image::_internal_image* image, _task_controller* controller,
                          float contrast, float Bmax) {
    // Captures nothing. Each pass uses the Gaussian-based local_contrast_kernel with the radius
    // and gamma chosen by run_contrast_family, a fixed 0.0f and no mask.
    const wand::local_contrast_pass pass = [](image::_internal_image* im, _task_controller* c,
                                              float radius, float gamma) {
        local_contrast_kernel(im, c, radius, gamma, 0.0f, nullptr);
    };
    wand::run_contrast_family(image, controller, contrast, Bmax, pass, 0.25f, 0.5f, 0.75f);
}

_config_node _wand_contrast::describe() const {
    _config_node node =
        make_node(WAND_CONTRAST_NAME, "Tone mapping \"Contrast (gamma)\" transformation, based on Gauss mask");
    _wand_contrast_base::declare_params(node);
    return node;
}

// check_params raises on contrast below 175 or non-positive Bmax before any value is read. The
// fallbacks below repeat those of _wand_contrast_base.
void _wand_contrast::apply(image::_internal_image* image, const _config_params& params,
                           _task_controller* controller) const {
    check_params(params);
    const float contrast = params.get_float_or("contrast", 1000.0f);
    const float Bmax = params.get_float_or("Bmax", 1.416372f);
    wand_contrast_kernel(image, controller, contrast, Bmax);
}

}  // namespace zel::transformation
