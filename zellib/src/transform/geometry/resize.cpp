// "resize": resamples the image to a new size.
// Its kernel is not part of the library yet, so apply refuses to run; the
// self-description is complete.
#include "transform/framework/catalogue.h"
#include "transform/framework/framework.h"

namespace zel::transformation {

using namespace framework;

namespace {
constexpr const char* NAME = "resize";
}

_config_node _resize::describe() const {
    _config_node node = make_node(NAME, "Resize transformation");
    declare_int(node, "width",
                "Width of new image in pixels, if non-positive current width is assumed", 0);
    declare_int(node, "height",
                "Height of new image in pixels, if non-positive current height is assumed", 0);
    return node;
}

void _resize::apply(image::_internal_image*, const _config_params&, _task_controller*) const {
    raise_not_built(ZEL_HERE, NAME);
}

}  // namespace zel::transformation
