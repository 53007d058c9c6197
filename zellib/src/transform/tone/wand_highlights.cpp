// "wand-highlights": dynamic range mapping by compressing the highlights.
// Its kernel is not part of the library yet, so apply refuses to run; the
// self-description is complete.
#include "transform/framework/catalogue.h"
#include "transform/framework/framework.h"

namespace zel::transformation {

using namespace framework;

namespace {
constexpr const char* NAME = "wand-highlights";
}

_config_node _wand_highlights::describe() const {
    _config_node node = make_node(
        NAME, "Dynamic range (tone) mapping transformation via compress highlights contrast");
    _wand_highlights_base::declare_params(node);
    return node;
}

void _wand_highlights::apply(image::_internal_image*, const _config_params&,
                             _task_controller*) const {
    raise_not_built(ZEL_HERE, NAME);
}

}  // namespace zel::transformation
