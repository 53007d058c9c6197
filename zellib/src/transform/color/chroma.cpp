// "chroma": scales the chroma of every colour by one gain, keeping the gamut boundary.
// Its kernel is not part of the library yet, so apply refuses to run; the
// self-description is complete.
#include "transform/framework/catalogue.h"
#include "transform/framework/framework.h"

namespace zel::transformation {

using namespace framework;

namespace {
constexpr const char* NAME = "chroma";
}

_config_node _chroma::describe() const {
    _config_node node = make_node(NAME, "Chroma transformation");
    declare_float(node, "gain", "chroma gain (gain > 0)", 1.0f);
    return node;
}

void _chroma::apply(image::_internal_image*, const _config_params&, _task_controller*) const {
    raise_not_built(ZEL_HERE, NAME);
}

}  // namespace zel::transformation
