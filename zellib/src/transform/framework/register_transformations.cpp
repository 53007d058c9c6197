#include <zel/transformation/transformations.h>

#include <memory>

#include "transform/framework/catalogue.h"

namespace zel::transformation {

namespace {

template <typename T>
void add() {
    common_driver::register_subdriver("transformation_driver", std::make_unique<T>());
}

}  // namespace

void register_transformations() {
    add<_bleaching_absolute>();
    add<_bleaching_baverage>();
    add<_bleaching_relative>();
    add<_brightness>();
    add<_chroma>();
    add<_colorequalizer>();
    add<_hue>();
    add<_colorcorrection>();
    add<_contrast>();
    add<_crop>();
    add<_gamutclip>();
    add<_gamutmapping>();
    add<_keypoints>();
    add<_local_contrast>();
    add<_local_contrast2>();
    add<_local_contrast3>();
    add<_nr_brightness>();
    add<_nr_chromatic>();
    add<_nr_dark>();
    add<_none>();
    add<_whitepipette>();
    add<_graypipette>();
    add<_blackpipette>();
    add<_resize>();
    add<_rotate_arbitrary>();
    add<_rotate_cw>();
    add<_rotate_ccw>();
    add<_shadow_highlight>();
    add<_shadow_highlight2>();
    add<_shadow_highlight3>();
    add<_shadow_highlight21>();
    add<_shadow_highlight22>();
    add<_shadow_highlight23>();
    add<_toning>();
    add<_wand_contrast>();
    add<_wand_contrast2>();
    add<_wand_contrast3>();
    add<_wand_highlights>();
    add<_wand_shl>();
    add<_wand_shl2>();
    add<_wand_shl3>();
    add<_wb_bradford>();
    add<_wb_locus>();
}

}  // namespace zel::transformation
