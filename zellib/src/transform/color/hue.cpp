// "hue": rotates every hue by an angle.
// Its kernel is not part of the library yet, so apply refuses to run; the
// self-description is complete.
#include "transform/framework/catalogue.h"
#include "transform/framework/framework.h"

namespace zel::transformation {

using namespace framework;

namespace {
constexpr const char* NAME = "hue";
}

_config_node _hue::describe() const {
    _config_node node = make_node(NAME, "Hue transformation");
    declare_float(node, "angle", "angle of Hue rotation in degrees", 0.0f);
    return node;
}

void _hue::apply(image::_internal_image*, const _config_params&, _task_controller*) const {
    raise_not_built(ZEL_HERE, NAME);
}

}  // namespace zel::transformation
