/*
 * Fills the subdriver pool named "transformation_driver" with one instance of each catalogue
 * class. register_transformations does so at once; register_transformations_on_first_use hands the
 * same filler to the pool, to be run when the pool is first used. The order of the adds follows
 * the catalogue order in catalogue.h.
 */
#include <zel/transformation/transformations.h>

#include <memory>

#include "transform/framework/catalogue.h"

namespace zel::transformation {

namespace {

// Default-constructs one instance and moves ownership of it into the pool.
template <typename T>
void add(common_driver::_subdriver_pool& pool) {
    pool.add(std::make_unique<T>());
}

// 43 adds, one per catalogue class, in catalogue order.
void fill_catalogue(common_driver::_subdriver_pool& pool) {
    add<_bleaching_absolute>(pool);
    add<_bleaching_baverage>(pool);
    add<_bleaching_relative>(pool);
    add<_brightness>(pool);
    add<_chroma>(pool);
    add<_colorequalizer>(pool);
    add<_hue>(pool);
    add<_colorcorrection>(pool);
    add<_contrast>(pool);
    add<_crop>(pool);
    add<_gamutclip>(pool);
    add<_gamutmapping>(pool);
    add<_keypoints>(pool);
    add<_local_contrast>(pool);
    add<_local_contrast2>(pool);
    add<_local_contrast3>(pool);
    add<_nr_brightness>(pool);
    add<_nr_chromatic>(pool);
    add<_nr_dark>(pool);
    add<_none>(pool);
    add<_whitepipette>(pool);
    add<_graypipette>(pool);
    add<_blackpipette>(pool);
    add<_resize>(pool);
    add<_rotate_arbitrary>(pool);
    add<_rotate_cw>(pool);
    add<_rotate_ccw>(pool);
    add<_shadow_highlight>(pool);
    add<_shadow_highlight2>(pool);
    add<_shadow_highlight3>(pool);
    add<_shadow_highlight21>(pool);
    add<_shadow_highlight22>(pool);
    add<_shadow_highlight23>(pool);
    add<_toning>(pool);
    add<_wand_contrast>(pool);
    add<_wand_contrast2>(pool);
    add<_wand_contrast3>(pool);
    add<_wand_highlights>(pool);
    add<_wand_shl>(pool);
    add<_wand_shl2>(pool);
    add<_wand_shl3>(pool);
    add<_wb_bradford>(pool);
    add<_wb_locus>(pool);
}

}  // namespace

// The pool name matches the one _transform_driver::kind_name returns.
void register_transformations() { fill_catalogue(common_driver::get_subdriver_pool("transformation_driver")); }

void register_transformations_on_first_use() {
    // Defers the same filling until the pool named "transformation_driver" is first used.
    common_driver::register_on_first_use("transformation_driver", fill_catalogue);
}

}  // namespace zel::transformation
