// "wand-contrast": dynamic range mapping by a global gamma and local contrast, Gaussian mask.
// Its kernel is not part of the library yet, so apply refuses to run; the
// self-description is complete.
#include "transform/framework/catalogue.h"
#include "transform/framework/framework.h"

namespace zel::transformation {

using namespace framework;

namespace {
constexpr const char* NAME = "wand-contrast";
}

_config_node _wand_contrast::describe() const {
    _config_node node =
        make_node(NAME, "Tone mapping \"Contrast (gamma)\" transformation, based on Gauss mask");
    _wand_contrast_base::declare_params(node);
    return node;
}

void _wand_contrast::apply(image::_internal_image*, const _config_params&,
                           _task_controller*) const {
    raise_not_built(ZEL_HERE, NAME);
}

}  // namespace zel::transformation
