// "3wand-shl": dynamic range mapping by a shadow/highlight tone curve, fast edge-aware mask.
// Its kernel is not part of the library yet, so apply refuses to run; the
// self-description is complete.
#include "transform/framework/catalogue.h"
#include "transform/framework/framework.h"

namespace zel::transformation {

using namespace framework;

namespace {
constexpr const char* NAME = "3wand-shl";
}

_config_node _wand_shl3::describe() const {
    _config_node node =
        make_node(NAME, "Tone mapping \"Shadow/Highlight\" transformation (based on fast mask)");
    _wand_shl_base::declare_params(node);
    declare_float(node, "maskthreshold",
                  "threshold for using heavy calculation instead of interpolation", 0.1f);
    declare_float(node, "gridradius", "Miniature characteristic radius", 10.0f);
    return node;
}

void _wand_shl3::apply(image::_internal_image*, const _config_params&, _task_controller*) const {
    raise_not_built(ZEL_HERE, NAME);
}

}  // namespace zel::transformation
