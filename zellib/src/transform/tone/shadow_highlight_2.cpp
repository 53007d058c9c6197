// "2shadow-highlight": shadow/highlight around one invariant brightness, edge-aware mask.
// Its kernel is not part of the library yet, so apply refuses to run; the
// self-description is complete.
#include "transform/framework/catalogue.h"
#include "transform/framework/framework.h"

namespace zel::transformation {

using namespace framework;

namespace {
constexpr const char* NAME = "2shadow-highlight";
}

_config_node _shadow_highlight2::describe() const {
    _config_node node = make_node(NAME, "Shadow/Highlight transformation (based on advanced mask)");
    _shadow_highlight_base::declare_params(node);
    declare_float(
        node, "sigma",
        "Sigma for advanced average - more sigma, more neighbors influence upon average @ pixel",
        3.0f);
    return node;
}

void _shadow_highlight2::apply(image::_internal_image*, const _config_params&,
                               _task_controller*) const {
    raise_not_built(ZEL_HERE, NAME);
}

}  // namespace zel::transformation
