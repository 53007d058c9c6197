// "3local-contrast": local contrast around the fast edge-aware average of the brightness.
// Its kernel is not part of the library yet, so apply refuses to run; the
// self-description is complete.
#include "transform/framework/catalogue.h"
#include "transform/framework/framework.h"

namespace zel::transformation {

using namespace framework;

namespace {
constexpr const char* NAME = "3local-contrast";
}

_config_node _local_contrast3::describe() const {
    _config_node node = make_node(NAME, "Local Contrast using fast advanced average");
    _local_contrast_base::declare_params(node);
    declare_float(node, "maskthreshold",
                  "Threshold for using heavy calculation instead of interpolation", 0.1f);
    declare_float(node, "gridradius", "Miniature characteristic radius", 10.0f);
    declare_float(node, "sigma",
                  "Sigma for fast advanced average - more sigma, more neighbors influence upon "
                  "average @ pixel",
                  1.07f);
    return node;
}

void _local_contrast3::apply(image::_internal_image*, const _config_params&,
                             _task_controller*) const {
    raise_not_built(ZEL_HERE, NAME);
}

}  // namespace zel::transformation
