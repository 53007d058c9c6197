// "rotcw": turns the image a quarter turn clockwise.
#include <zel/transformation/geometry.h>

#include "transform/framework/catalogue.h"
#include "transform/framework/framework.h"
#include "transform/geometry/quarter_turn.h"

namespace zel::transformation {

using namespace framework;

namespace {
// Node name passed to make_node in describe().
constexpr const char* ROTATE_CW_NAME = "rotcw";
}

void rotate_cw_kernel(image::_internal_image* image, _task_controller* controller) {
    // The true flag is the only difference from rotate_ccw_kernel, which hands false to the same
    // quarter_turn.
    quarter_turn(image, controller, true);
}

_config_node _rotate_cw::describe() const {
    _config_node node = make_node(ROTATE_CW_NAME, "Rotate clockwise, -90 degrees rotation");
    return node;
}

// Reads no parameters: the config argument is unnamed, and the controller goes to the kernel as
// given.
void _rotate_cw::apply(image::_internal_image* image, const _config_params&,
                       _task_controller* controller) const {
    rotate_cw_kernel(image, controller);
}

}  // namespace zel::transformation
