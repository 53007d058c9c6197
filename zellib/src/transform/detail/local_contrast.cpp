// "local-contrast": local contrast around the Gaussian average of the brightness.
// Its kernel is not part of the library yet, so apply refuses to run; the
// self-description is complete.
#include "transform/framework/catalogue.h"
#include "transform/framework/framework.h"

namespace zel::transformation {

using namespace framework;

namespace {
constexpr const char* NAME = "local-contrast";
}

_config_node _local_contrast::describe() const {
    _config_node node = make_node(NAME, "Local Contrast using Gaussian average");
    _local_contrast_base::declare_params(node);
    return node;
}

void _local_contrast::apply(image::_internal_image*, const _config_params&,
                            _task_controller*) const {
    raise_not_built(ZEL_HERE, NAME);
}

}  // namespace zel::transformation
