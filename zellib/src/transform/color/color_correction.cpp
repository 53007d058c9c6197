// "color-correction": moves up to five source chromaticities to their targets.
// Its kernel is not part of the library yet, so apply refuses to run; the
// self-description is complete.
#include "transform/framework/catalogue.h"
#include "transform/framework/framework.h"

namespace zel::transformation {

using namespace framework;

namespace {
constexpr const char* NAME = "color-correction";
}

_config_node _colorcorrection::describe() const {
    _config_node node =
        make_node(NAME, "Correction of 5 colors. White color and gamut boundary are not touched");
    for (int i = 0; i < 5; ++i) {
        declare_float_indexed(node, "e{0}", "e coordinate of color number {0} before correction", i,
                              0.0f);
        declare_float_indexed(node, "e{0}n", "e coordinate of color number {0} after correction", i,
                              0.0f);
        declare_float_indexed(node, "f{0}", "f coordinate of color number {0} before correction", i,
                              0.0f);
        declare_float_indexed(node, "f{0}n", "f coordinate of color number {0} after correction", i,
                              0.0f);
    }
    return node;
}

void _colorcorrection::apply(image::_internal_image*, const _config_params&,
                             _task_controller*) const {
    raise_not_built(ZEL_HERE, NAME);
}

}  // namespace zel::transformation
