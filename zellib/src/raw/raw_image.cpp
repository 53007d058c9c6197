/*
 * Wraps a bitmap of unsigned 16-bit samples, built from the given meta, as an IMGTYPE_RAW image.
 */
#include <zel/image/generic_image.h>
#include <zel/raw/raw_image.h>

namespace zel::raw {

_raw_image::_raw_image(std::unique_ptr<image::_generic_image_meta> meta)
    : image::_bitmap_image_common<unsigned short>(std::move(meta), image::IMGTYPE_RAW) {}

_raw_image::~_raw_image() = default;

}  // namespace zel::raw
