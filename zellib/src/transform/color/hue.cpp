// "hue": rotates every hue by an angle.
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
constexpr const char* HUE_NAME = "hue";
}

void hue_kernel(image::_internal_image* image, _task_controller* controller, float angle,
                const _channel<float>* mask) {
    const _converter_locus_chroma_hue converter(std::make_unique<_chroma_constant>(0.0f), angle);
    grid::apply_grid_2d(image, controller, converter, CHROMA_HUE_GRID, mask);
}

_config_node _hue::describe() const {
    _config_node node = make_node(HUE_NAME, "Hue transformation");
    declare_float(node, "angle", "angle of Hue rotation in degrees", 0.0f);
    return node;
}

void _hue::apply(image::_internal_image* image, const _config_params& params,
                 _task_controller* controller) const {
    float angle = params.get_float_or("angle", 0.0f);
    // A NaN or infinite angle leaves the image unchanged.
    if (!std::isfinite(angle)) return;             // no direction to turn by
    // Wraps any angle into [0, 360). For example, -90 becomes -90 - floor(-0.25)·360 = 270.
    angle -= std::floor(angle / 360.0f) * 360.0f;  // [0, 360)
    // A tiny negative angle such as -1e-6 wraps to a value that rounds to 360.0f, so it is reset
    // to 0.
    if (angle >= 360.0f) angle = 0.0f;             // rounding of tiny negatives
    // A rotation at or near 0 skips the grid pass.
    if (is_neutral(angle)) return;
    const float pi = std::acos(-1.0f);
    // The angle is converted to radians. The bend of 0 makes chroma_curve the identity, so only
    // the hue turns.
    hue_kernel(image, controller, angle * (pi / 180.0f), read_mask(params));
}

}  // namespace zel::transformation
