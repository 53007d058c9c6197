// "gamut-clip": pulls chromaticities outside human vision back to the spectral locus.
#include <zel/transformation/color.h>
#include <zel/utils/locus.h>

#include "transform/color/radial_clip.h"
#include "transform/framework/catalogue.h"
#include "transform/framework/framework.h"

namespace zel::transformation {

using namespace framework;

namespace {
constexpr const char* GAMUT_CLIP_NAME = "gamut-clip";
}

// The hue table is fetched once here and then read by every call to convert.
_converter_gamut_clip::_converter_gamut_clip() : table_(utils::locus::get_hue_table()) {}

grid::_point_2d _converter_gamut_clip::convert(const grid::_point_2d& in) const {
    // Uses the locus's largest chroma at each hue as the radius that radial_clip pulls outlying
    // points onto.
    return radial_clip(in, [this](float h) { return table_.max_chroma(h); });
}

void gamut_clip_kernel(image::_internal_image* image, _task_controller* controller) {
    const _converter_gamut_clip converter;
    // No mask is passed, so the whole image is clipped.
    grid::apply_grid_2d(image, controller, converter, GAMUT_CLIP_GRID, nullptr);
}

_config_node _gamutclip::describe() const {
    _config_node node = make_node(GAMUT_CLIP_NAME, "Clip colors outside the human gamut to gamut boundary");
    return node;
}

// The parameters are ignored because "gamut-clip" declares no options.
void _gamutclip::apply(image::_internal_image* image, const _config_params&,
                       _task_controller* controller) const {
    gamut_clip_kernel(image, controller);
}

}  // namespace zel::transformation
