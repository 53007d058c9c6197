// "gamut-mapping": pulls chromaticities outside a device's RGB gamut back to its boundary.
// Its kernel is not part of the library yet, so apply refuses to run; the
// self-description is complete.
#include "transform/framework/catalogue.h"
#include "transform/framework/framework.h"

namespace zel::transformation {

using namespace framework;

namespace {
constexpr const char* NAME = "gamut-mapping";
}

_config_node _gamutmapping::describe() const {
    _config_node node = make_node(NAME, "Map colors outside the device gamut to gamut boundary");
    declare_string(node, "profile", "ICC RGB display profile filename (sRGB if empty)", L"");
    return node;
}

void _gamutmapping::apply(image::_internal_image*, const _config_params&, _task_controller*) const {
    raise_not_built(ZEL_HERE, NAME);
}

}  // namespace zel::transformation
