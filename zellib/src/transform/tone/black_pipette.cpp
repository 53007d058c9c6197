// "black-pipette": removes white light in proportion to the white content of the picked pixel.
// Its kernel is not part of the library yet, so apply refuses to run; the
// self-description is complete.
#include "transform/framework/catalogue.h"
#include "transform/framework/framework.h"

namespace zel::transformation {

using namespace framework;

namespace {
constexpr const char* NAME = "black-pipette";
}

_config_node _blackpipette::describe() const {
    _config_node node =
        make_node(NAME, "Black pipette - adjust whiteness of the given pixel to minimum");
    declare_float(node, "B", "B coordinate of pixel's Qor color", 0.0f);
    declare_float(node, "e", "e coordinate of pixel's Qor color", 0.0f);
    declare_float(node, "f", "f coordinate of pixel's Qor color", 0.0f);
    return node;
}

void _blackpipette::apply(image::_internal_image*, const _config_params&, _task_controller*) const {
    raise_not_built(ZEL_HERE, NAME);
}

}  // namespace zel::transformation
