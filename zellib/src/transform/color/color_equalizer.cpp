// "color-equalizer": scales the chroma by a gain that depends on the hue (six sectors).
#include <zel/config_params.h>
#include <zel/transformation/color.h>
#include <zel/transformation/grid.h>
#include <zel/utils/mformat.h>

#include <cmath>
#include <memory>
#include <vector>

#include "transform/color/locus_chroma_hue.h"
#include "transform/framework/catalogue.h"
#include "transform/framework/framework.h"

namespace zel::transformation {

using namespace framework;

namespace {
constexpr const char* COLOR_EQUALIZER_NAME = "color-equalizer";
}

// Each of the six gains becomes a bend. bends[i] feeds the _chroma_hexapoint sector centred at
// i·pi/3, which blends neighbouring bends by hue, and no hue shift is applied.
void color_equalizer_kernel(image::_internal_image* image, _task_controller* controller,
                            const std::array<float, 6>& gains, const _channel<float>* mask) {
    std::vector<float> bends(6);
    for (int i = 0; i < 6; ++i) bends[i] = chroma_bend(gains[i]);
    const _converter_locus_chroma_hue converter(std::make_unique<_chroma_hexapoint>(bends), 0.0f);
    grid::apply_grid_2d(image, controller, converter, CHROMA_HUE_GRID, mask);
}

_config_node _colorequalizer::describe() const {
    _config_node node = make_node(COLOR_EQUALIZER_NAME, "Chroma transformation");
    // The order of these descriptions ties "gain0" through "gain5" to the hexapoint sectors 0
    // through 5.
    static const char* const descriptions[6] = {
        "gain of red (gain > 0)",  "gain of yellow (gain > 0)", "gain of green (gain > 0)",
        "gain of cyan (gain > 0)", "gain of blue (gain > 0)",   "gain of magenta (gain > 0)"};
    for (int i = 0; i < 6; ++i) {
        const std::string name = (utils::mformat("gain{0}") % i).str();
        declare_float(node, name, descriptions[i], 1.0f);
    }
    return node;
}

void _colorequalizer::apply(image::_internal_image* image, const _config_params& params,
                            _task_controller* controller) const {
    std::array<float, 6> gains{};
    bool neutral = true;
    // Every gain is checked before the neutral test takes effect, so a non-positive or NaN gain
    // raises even when all the other gains are 1.
    for (int i = 0; i < 6; ++i) {
        const std::string name = (utils::mformat("gain{0}") % i).str();
        gains[i] = params.get_float_or(name, 1.0f);
        if (!(gains[i] > 0.0f)) raise_check_failed(ZEL_HERE, "gain values must be positive");
        // The image is neutral only when all six gains are within tolerance of 1. In that case the
        // grid pass is skipped.
        neutral = neutral && is_neutral(gains[i] - 1.0f);
    }
    if (neutral) return;
    color_equalizer_kernel(image, controller, gains, read_mask(params));
}

}  // namespace zel::transformation
