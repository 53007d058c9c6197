// "shadow-highlight2": shadow/highlight with two thresholds, Gaussian mask.
// Its kernel is not part of the library yet, so apply refuses to run; the
// self-description is complete.
#include "transform/framework/catalogue.h"
#include "transform/framework/framework.h"

namespace zel::transformation {

using namespace framework;

namespace {
constexpr const char* NAME = "shadow-highlight2";
}

_config_node _shadow_highlight21::describe() const {
    _config_node node = make_node(NAME, "Shadow/Highlight transformation (based on Gauss mask)");
    _shadow_highlight2_base::declare_params(node);
    return node;
}

void _shadow_highlight21::apply(image::_internal_image*, const _config_params&,
                                _task_controller*) const {
    raise_not_built(ZEL_HERE, NAME);
}

}  // namespace zel::transformation
