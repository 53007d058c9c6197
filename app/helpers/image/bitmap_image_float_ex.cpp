#include "helpers/image/bitmap_image_float_ex.h"

#include <zel/color/colorspace.h>
#include <zel/image/meta.h>

_bitmap_image_float_ex::_bitmap_image_float_ex(std::unique_ptr<zel::image::_generic_image_meta> meta)
    : _bitmap_image_common<float>(std::move(meta)) {}

_bitmap_image_float_ex::~_bitmap_image_float_ex() = default;

std::unique_ptr<_bitmap_image_float_ex> copy_to_bitmap_image_float_ex(
    const zel::image::_bitmap_image_common<float>& source) {
    const zel::image::_generic_image_meta& from = source.get_meta();
    const int width = from.get_width();
    const int height = from.get_height();
    auto meta = std::make_unique<zel::image::_bitmap_image_meta>(width, height, from.get_colorspace().clone());
    zel::image::copy_meta_extras(from, *meta);
    auto copy = std::make_unique<_bitmap_image_float_ex>(std::move(meta));
    copy->set_hdr(source.is_float());
    zel::image::_float_row row(static_cast<std::size_t>(width) * source.get_channels());
    for (int y = 0; y < height; ++y) {
        source.read_scan(y, row);
        copy->write_scan(y, row);
    }
    return copy;
}
