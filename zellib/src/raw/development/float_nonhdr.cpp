/*
 * Gives the developed RAW bitmap's constructor and destructor, which only hand the metadata to the
 * float bitmap, and the three-component assertion the row operations run first.
 */
#include "raw/development/float_nonhdr.h"

#include <zel/color/colorspace.h>
#include <zel/errors.h>

namespace zel::raw {

_bitmap_image_float_nonhdr::_bitmap_image_float_nonhdr(std::unique_ptr<image::_generic_image_meta> meta)
    : image::_bitmap_image_common<float>(std::move(meta)) {}

_bitmap_image_float_nonhdr::~_bitmap_image_float_nonhdr() = default;

void check_three_components(const image::_bitmap_image_common<float>& bitmap) {
    ZEL_ASSERT(bitmap.get_meta().get_colorspace().datacount() == 3);
}

}  // namespace zel::raw
