// "wb-locus": white balance along the locus.
#include <zel/config_params.h>
#include <zel/task_controller.h>
#include <zel/transformation/color.h>

#include <cmath>

#include "transform/color/white_balance.h"
#include "transform/framework/catalogue.h"
#include "transform/framework/framework.h"

namespace zel::transformation {

using namespace framework;

namespace {
constexpr const char* WB_LOCUS_NAME = "wb-locus";
}

void white_balance_locus(image::_internal_image* image, _task_controller* controller, float srce,
                         float srcf, float dste, float dstf, const _channel<float>* mask) {
    // The constructor takes the destination first and the source second, the reverse of this
    // function's parameter order.
    const _converter_locus converter({dste, dstf}, {srce, srcf});
    grid::apply_grid_2d(image, controller, converter, WHITE_BALANCE_GRID, mask);
}

_config_node _wb_locus::describe() const {
    _config_node node = make_node(WB_LOCUS_NAME, "White balance using usual Locus transform");
    declare_float(node, "srce", "e coordinate of color to be made white", 0.0f);
    declare_float(node, "srcf", "f coordinate of color to be made white", 0.0f);
    declare_float(node, "dste", "e coordinate of white color", 0.0f);
    declare_float(node, "dstf", "f coordinate of white color", 0.0f);
    return node;
}

void _wb_locus::apply(image::_internal_image* image, const _config_params& params,
                      _task_controller* controller) const {
    // All four coordinates default to 0, so with no parameters the source equals the destination
    // and apply returns at once.
    const float srce = params.get_float_or("srce", 0.0f);
    const float srcf = params.get_float_or("srcf", 0.0f);
    const float dste = params.get_float_or("dste", 0.0f);
    const float dstf = params.get_float_or("dstf", 0.0f);
    // The comparison is per coordinate, so a shift of NEUTRAL_EPSILON in both e and f still counts
    // as neutral; the neutral case skips the mask read and the gamut clip as well.
    if (std::fabs(srce - dste) <= NEUTRAL_EPSILON && std::fabs(srcf - dstf) <= NEUTRAL_EPSILON)
        return;
    const _channel<float>* mask = read_mask(params);
    _task_controller& progress = controller_or_dummy(controller);
    {
        // The balance reports progress over 0 to 0.9. The block ends that stage before the gamut
        // clip's stage covers the rest.
        _task_controller_scaled stage(progress, 0.0f, 0.9f);
        white_balance_locus(image, &stage, srce, srcf, dste, dstf, mask);
    }
    _task_controller_scaled stage(progress, 0.9f, 1.0f);
    // The gamut clip runs over the whole image: the mask is not passed to it.
    gamut_clip_kernel(image, &stage);
}

}  // namespace zel::transformation
