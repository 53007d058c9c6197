// "color-correction": moves up to five source chromaticities to their targets.
#include <zel/config_params.h>
#include <zel/task_controller.h>
#include <zel/transformation/color.h>
#include <zel/utils/mformat.h>

#include <string>
#include <vector>

#include "transform/color/color_correction_converter.h"
#include "transform/framework/catalogue.h"
#include "transform/framework/framework.h"

namespace zel::transformation {

using namespace framework;

namespace {
constexpr const char* COLOR_CORRECTION_NAME = "color-correction";
}

void color_correction_kernel(image::_internal_image* image, _task_controller* controller,
                             const std::vector<_cc_move>& moves, const _channel<float>* mask) {
    const _converter_cc converter(moves);
    // Without moves the mapping is the identity: skip the grid, whose
    // interpolation would only add rounding.
    if (moves.empty()) return;
    grid::apply_grid_2d(image, controller, converter, COLOR_CORRECTION_GRID, mask);
}

_config_node _colorcorrection::describe() const {
    _config_node node =
        make_node(COLOR_CORRECTION_NAME, "Correction of 5 colors. White color and gamut boundary are not touched");
    // There are five numbered slots, each with a before and an after e and f, and all of them
    // default to 0.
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

void _colorcorrection::apply(image::_internal_image* image, const _config_params& params,
                             _task_controller* controller) const {
    std::vector<_cc_move> moves;
    for (int i = 0; i < 5; ++i) {
        // Builds indexed keys, for example i = 2 turns "e{0}" into "e2" and "e{0}n" into "e2n".
        auto key = [i](const char* name) { return (utils::mformat(name) % i).str(); };
        const _cc_move move{
            params.get_float_or(key("e{0}"), 0.0f), params.get_float_or(key("f{0}"), 0.0f),
            params.get_float_or(key("e{0}n"), 0.0f), params.get_float_or(key("f{0}n"), 0.0f)};
        // Slots whose target equals their source are dropped, so untouched slots left at (0, 0)
        // add no move. A NaN coordinate compares unequal and is kept, and the converter then
        // refuses it. A slot whose source sits at white (0, 0) with any other target gets radius 0
        // and raises in the converter.
        if (move.en != move.e || move.fn != move.f) moves.push_back(move);
    }
    const _channel<float>* mask = read_mask(params);
    // Progress is split in half: the first half covers the correction and the second half covers
    // the gamut clip. The inner scope ends the first scaled stage before the second one is
    // created.
    _task_controller& progress = controller_or_dummy(controller);
    {
        _task_controller_scaled stage(progress, 0.0f, 0.5f);
        color_correction_kernel(image, &stage, moves, mask);
    }
    _task_controller_scaled stage(progress, 0.5f, 1.0f);
    // Always runs after the correction, even with no moves. It pulls any chromaticity pushed
    // outside human vision back to the locus across the whole image, without the mask.
    gamut_clip_kernel(image, &stage);
}

}  // namespace zel::transformation
