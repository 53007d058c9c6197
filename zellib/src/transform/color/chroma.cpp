// "chroma": scales the chroma of every colour by one gain, keeping the gamut boundary.
#include <zel/config_params.h>
#include <zel/transformation/color.h>
#include <zel/transformation/grid.h>

#include <cmath>
#include <memory>

#include "transform/color/locus_chroma_hue.h"
#include "transform/framework/catalogue.h"
#include "transform/framework/framework.h"

namespace zel::transformation {

using namespace framework;

namespace {
constexpr const char* CHROMA_NAME = "chroma";
}

// The gain becomes a bend through chroma_bend, for example gain 3 gives (3 - 1)/(3 + 1) = 0.5.
// _chroma_constant applies that bend to every hue with a hue shift of 0, and the converter is
// sampled on a CHROMA_HUE_GRID grid with the mask passed on.
void chroma_kernel(image::_internal_image* image, _task_controller* controller, float gain,
                   const _channel<float>* mask) {
    const _converter_locus_chroma_hue converter(
        std::make_unique<_chroma_constant>(chroma_bend(gain)), 0.0f);
    grid::apply_grid_2d(image, controller, converter, CHROMA_HUE_GRID, mask);
}

_config_node _chroma::describe() const {
    _config_node node = make_node(CHROMA_NAME, "Chroma transformation");
    declare_float(node, "gain", "chroma gain (gain > 0)", 1.0f);
    return node;
}

void _chroma::apply(image::_internal_image* image, const _config_params& params,
                    _task_controller* controller) const {
    const float gain = params.get_float_or("gain", 1.0f);
    // Written as !(gain > 0) so that a NaN gain raises as well as zero or a negative gain.
    if (!(gain > 0.0f)) raise_check_failed(ZEL_HERE, "chroma gain must be positive");
    // A gain within NEUTRAL_EPSILON of 1 is treated as no change, so the grid pass and its
    // interpolation error are skipped.
    if (std::fabs(gain - 1.0f) < NEUTRAL_EPSILON) return;
    chroma_kernel(image, controller, gain, read_mask(params));
}

}  // namespace zel::transformation
