// "nr-dark": removes colour from the darkest pixels.
// Its kernel is not part of the library yet, so apply refuses to run; the
// self-description is complete.
#include "transform/framework/catalogue.h"
#include "transform/framework/framework.h"

namespace zel::transformation {

using namespace framework;

namespace {
constexpr const char* NAME = "nr-dark";
}

_config_node _nr_dark::describe() const {
    _config_node node = make_node(NAME, "Color noise reduction in darks (decolorizing)");
    declare_float(node, "Bmon", "B coordinate of monitor most bright white", 1.41637f);
    declare_float(node, "threshold", "Threshold of decolorizing, relative to Bmon", 0.0078125f);
    return node;
}

void _nr_dark::apply(image::_internal_image*, const _config_params&, _task_controller*) const {
    raise_not_built(ZEL_HERE, NAME);
}

}  // namespace zel::transformation
