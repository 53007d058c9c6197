// "crop": keeps a rectangle of the image.
// Its kernel is not part of the library yet, so apply refuses to run; the
// self-description is complete.
#include "transform/framework/catalogue.h"
#include "transform/framework/framework.h"

namespace zel::transformation {

using namespace framework;

namespace {
constexpr const char* NAME = "crop";
}

_config_node _crop::describe() const {
    _config_node node =
        make_node(NAME, "Image cropping transformation, left <= x < right, top <= y < bottom");
    declare_int(node, "left", "Left bound of crop area, if negative 0 is assumed", 0);
    declare_int(node, "right", "Right bound of crop area, if negative width is assumed", -1);
    declare_int(node, "bottom", "Bottom bound of crop area, if negative height is assumed", -1);
    declare_int(node, "top", "Top bound of crop area, if negative 0 is assumed", 0);
    return node;
}

void _crop::apply(image::_internal_image*, const _config_params&, _task_controller*) const {
    raise_not_built(ZEL_HERE, NAME);
}

}  // namespace zel::transformation
