// "rotate": rotates the image by any angle on an enlarged canvas.
// Its kernel is not part of the library yet, so apply refuses to run; the
// self-description is complete.
#include "transform/framework/catalogue.h"
#include "transform/framework/framework.h"

namespace zel::transformation {

using namespace framework;

namespace {
constexpr const char* NAME = "rotate";
}

_config_node _rotate_arbitrary::describe() const {
    _config_node node = make_node(NAME, "Arbitrary image rotation by given angle");
    declare_float(node, "angle",
                  "Angle of rotation (degrees). Negative value corresponds clockwise rotation",
                  0.0f);
    return node;
}

void _rotate_arbitrary::apply(image::_internal_image*, const _config_params&,
                              _task_controller*) const {
    raise_not_built(ZEL_HERE, NAME);
}

}  // namespace zel::transformation
