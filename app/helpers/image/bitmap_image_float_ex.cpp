#include "helpers/image/bitmap_image_float_ex.h"

#include <zel/color/colorspace.h>
#include <zel/errors.h>
#include <zel/image/meta.h>

#include <cstdint>

#include "helpers/image/parallel_copy.h"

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
    // Float rows are read and written unchanged, so the whole sample buffer
    // (rows of width x channels floats, one after the other) is copied at
    // once, on the worker threads.
    const std::int64_t samples = source.get_buffer().count();
    ZEL_ASSERT(samples == copy->get_buffer().count());
    if (samples > 0)
        parallel_copy_bytes(copy->get_buffer().data(), source.get_buffer().data(),
                            static_cast<std::size_t>(samples) * sizeof(float));
    return copy;
}
