// "none": the identity; it only reports that it is finished.
#include "transform/framework/catalogue.h"
#include "transform/framework/framework.h"

namespace zel::transformation {

using namespace framework;

namespace {
constexpr const char* NONE_NAME = "none";
}

_config_node _none::describe() const { return make_node(NONE_NAME, "null transformation"); }

void _none::apply(image::_internal_image*, const _config_params&,
                  _task_controller* controller) const {
    controller_or_dummy(controller).set_progress(1.0f);
}

}  // namespace zel::transformation
