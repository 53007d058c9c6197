// "3shadow-highlight2": shadow/highlight with two thresholds, fast edge-aware mask.
// Its kernel is not part of the library yet, so apply refuses to run; the
// self-description is complete.
#include "transform/framework/catalogue.h"
#include "transform/framework/framework.h"

namespace zel::transformation {

using namespace framework;

namespace {
constexpr const char* NAME = "3shadow-highlight2";
}

_config_node _shadow_highlight23::describe() const {
    _config_node node = make_node(NAME, "Shadow/Highlight transformation (based on fast mask)");
    _shadow_highlight2_base::declare_params(node);
    declare_float(node, "maskthreshold",
                  "threshold for using heavy calculation instead of interpolation", 0.1f);
    declare_float(node, "gridradius", "Miniature characteristic radius", 10.0f);
    declare_float(node, "sigma",
                  "Sigma for fast advanced average - more sigma, more neighbors influence upon "
                  "average @ pixel",
                  3.0f);
    return node;
}

void _shadow_highlight23::apply(image::_internal_image*, const _config_params&,
                                _task_controller*) const {
    raise_not_built(ZEL_HERE, NAME);
}

}  // namespace zel::transformation
