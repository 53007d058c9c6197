// "gamut-clip": pulls chromaticities outside human vision back to the spectral locus.
// Its kernel is not part of the library yet, so apply refuses to run; the
// self-description is complete.
#include "transform/framework/catalogue.h"
#include "transform/framework/framework.h"

namespace zel::transformation {

using namespace framework;

namespace {
constexpr const char* NAME = "gamut-clip";
}

_config_node _gamutclip::describe() const {
    _config_node node = make_node(NAME, "Clip colors outside the human gamut to gamut boundary");
    return node;
}

void _gamutclip::apply(image::_internal_image*, const _config_params&, _task_controller*) const {
    raise_not_built(ZEL_HERE, NAME);
}

}  // namespace zel::transformation
