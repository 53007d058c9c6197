// "wb-locus": white balance along the locus.
// Its kernel is not part of the library yet, so apply refuses to run; the
// self-description is complete.
#include "transform/framework/catalogue.h"
#include "transform/framework/framework.h"

namespace zel::transformation {

using namespace framework;

namespace {
constexpr const char* NAME = "wb-locus";
}

_config_node _wb_locus::describe() const {
    _config_node node = make_node(NAME, "White balance using usual Locus transform");
    declare_float(node, "srce", "e coordinate of color to be made white", 0.0f);
    declare_float(node, "srcf", "f coordinate of color to be made white", 0.0f);
    declare_float(node, "dste", "e coordinate of white color", 0.0f);
    declare_float(node, "dstf", "f coordinate of white color", 0.0f);
    return node;
}

void _wb_locus::apply(image::_internal_image*, const _config_params&, _task_controller*) const {
    raise_not_built(ZEL_HERE, NAME);
}

}  // namespace zel::transformation
