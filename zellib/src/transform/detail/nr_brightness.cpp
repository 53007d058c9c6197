// "nr-brightness": edge-preserving smoothing of the brightness plane.
// Its kernel is not part of the library yet, so apply refuses to run; the
// self-description is complete.
#include "transform/framework/catalogue.h"
#include "transform/framework/framework.h"

namespace zel::transformation {

using namespace framework;

namespace {
constexpr const char* NAME = "nr-brightness";
}

_config_node _nr_brightness::describe() const {
    _config_node node = make_node(NAME, "Color noise reduction");
    declare_float(node, "radius", "neigbourhoud radius, pixels, radius > 0", 3.0f);
    declare_float(node, "sigma", "color noise level, in MacAdam units, sigma > 0", 8.0f);
    return node;
}

void _nr_brightness::apply(image::_internal_image*, const _config_params&,
                           _task_controller*) const {
    raise_not_built(ZEL_HERE, NAME);
}

}  // namespace zel::transformation
