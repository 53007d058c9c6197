// "2wand-shl": dynamic range mapping by a shadow/highlight tone curve, edge-aware mask.
// Its kernel is not part of the library yet, so apply refuses to run; the
// self-description is complete.
#include "transform/framework/catalogue.h"
#include "transform/framework/framework.h"

namespace zel::transformation {

using namespace framework;

namespace {
constexpr const char* NAME = "2wand-shl";
}

_config_node _wand_shl2::describe() const {
    _config_node node = make_node(
        NAME, "Tone mapping \"Shadow/Highlight\" transformation (based on advanved mask)");
    _wand_shl_base::declare_params(node);
    return node;
}

void _wand_shl2::apply(image::_internal_image*, const _config_params&, _task_controller*) const {
    raise_not_built(ZEL_HERE, NAME);
}

}  // namespace zel::transformation
