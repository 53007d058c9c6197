// "white-pipette": sets the exposure so that the picked pixel reaches the monitor's white.
// Its kernel is not part of the library yet, so apply refuses to run; the
// self-description is complete.
#include "transform/framework/catalogue.h"
#include "transform/framework/framework.h"

namespace zel::transformation {

using namespace framework;

namespace {
constexpr const char* NAME = "white-pipette";
}

_config_node _whitepipette::describe() const {
    _config_node node =
        make_node(NAME, "White pipette - adjust brightness of the given pixel to monitor maximum");
    declare_float(node, "B", "B coordinate of pixel's Qor color", 1.0f);
    declare_float(node, "e", "e coordinate of pixel's Qor color", 0.0f);
    declare_float(node, "f", "f coordinate of pixel's Qor color", 0.0f);
    declare_float(node, "Bmon", "B coordinate of monitor most bright white", 1.416372f);
    return node;
}

void _whitepipette::apply(image::_internal_image*, const _config_params&, _task_controller*) const {
    raise_not_built(ZEL_HERE, NAME);
}

}  // namespace zel::transformation
