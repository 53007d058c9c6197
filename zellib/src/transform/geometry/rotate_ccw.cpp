// "rotccw": turns the image a quarter turn counter-clockwise.
// Its kernel is not part of the library yet, so apply refuses to run; the
// self-description is complete.
#include "transform/framework/catalogue.h"
#include "transform/framework/framework.h"

namespace zel::transformation {

using namespace framework;

namespace {
constexpr const char* NAME = "rotccw";
}

_config_node _rotate_ccw::describe() const {
    _config_node node = make_node(NAME, "Rotate counter clockwise, +90 degrees rotation");
    return node;
}

void _rotate_ccw::apply(image::_internal_image*, const _config_params&, _task_controller*) const {
    raise_not_built(ZEL_HERE, NAME);
}

}  // namespace zel::transformation
