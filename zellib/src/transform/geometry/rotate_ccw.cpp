// "rotccw": turns the image a quarter turn counter-clockwise.
#include <zel/transformation/geometry.h>

#include "transform/framework/catalogue.h"
#include "transform/framework/framework.h"
#include "transform/geometry/quarter_turn.h"

namespace zel::transformation {

using namespace framework;

namespace {
// Node name passed to make_node in describe().
constexpr const char* ROTATE_CCW_NAME = "rotccw";
}

void rotate_ccw_kernel(image::_internal_image* image, _task_controller* controller) {
    // The false flag is the only difference from rotate_cw_kernel, which hands true to the same
    // quarter_turn.
    quarter_turn(image, controller, false);
}

_config_node _rotate_ccw::describe() const {
    _config_node node = make_node(ROTATE_CCW_NAME, "Rotate counter clockwise, +90 degrees rotation");
    return node;
}

// Reads no parameters: the config argument is unnamed, and the controller goes to the kernel as
// given.
void _rotate_ccw::apply(image::_internal_image* image, const _config_params&,
                        _task_controller* controller) const {
    rotate_ccw_kernel(image, controller);
}

}  // namespace zel::transformation
