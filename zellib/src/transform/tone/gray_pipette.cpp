// "gray-pipette": sets the exposure so that the picked pixel reaches a fraction of the monitor's
// white. Its kernel is not part of the library yet, so apply refuses to run; the self-description
// is complete.
#include "transform/framework/catalogue.h"
#include "transform/framework/framework.h"

namespace zel::transformation {

using namespace framework;

namespace {
constexpr const char* NAME = "gray-pipette";
}

_config_node _graypipette::describe() const {
    _config_node node = make_node(
        NAME, "Gray pipette - adjust brightness of the given pixel to scale * monitor maximum");
    declare_float(node, "B", "B coordinate of pixel's Qor color", 1.0f);
    declare_float(node, "e", "e coordinate of pixel's Qor color", 0.0f);
    declare_float(node, "f", "f coordinate of pixel's Qor color", 0.0f);
    declare_float(node, "Bmon", "B coordinate of monitor most bright white", 1.416372f);
    declare_float(node, "scale", "scale of specified color. E.g to specify 18% gray set 0.18",
                  0.18f);
    return node;
}

void _graypipette::apply(image::_internal_image*, const _config_params&, _task_controller*) const {
    raise_not_built(ZEL_HERE, NAME);
}

}  // namespace zel::transformation
