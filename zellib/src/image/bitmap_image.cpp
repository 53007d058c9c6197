/*
 * Bitmap images: metadata that owns a colorspace, and a templated image whose flat buffer holds
 * channels x width x height samples, built for byte, 16-bit and float samples. The buffer is sized
 * once at construction from the metadata, after check_image_size has vetted the dimensions. Rows
 * go in and out as float rows through the sample conversion helpers, which scale between the
 * stored samples and floats. Row r of a float row of n values starts at sample r x n, so callers
 * pass rows of channels x width floats.
 */
#include <zel/errors.h>
#include <zel/image/bitmap_image.h>

#include "sample_conversion.h"

namespace zel::image {

_bitmap_image_source::~_bitmap_image_source() = default;
_bitmap_image_dest::~_bitmap_image_dest() = default;

// The default declines: a destination that describes no byte layout gets its rows as floats
// through write_scan.
bool _bitmap_image_dest::byte_pixel_layout(_byte_pixel_layout&) { return false; }

_bitmap_image_meta::_bitmap_image_meta(int width, int height,
                                       std::unique_ptr<color::_colorspace> colorspace)
    : _generic_image_meta(width, height), colorspace_(std::move(colorspace)) {
    // Both get_colorspace overloads dereference colorspace_ without a check, so a null one is
    // refused here.
    ZEL_ASSERT(colorspace_ != nullptr);
}

_bitmap_image_meta::~_bitmap_image_meta() = default;

const color::_colorspace& _bitmap_image_meta::get_colorspace() const { return *colorspace_; }
color::_colorspace& _bitmap_image_meta::get_colorspace() { return *colorspace_; }

namespace {

// channels x width x height of the metadata, after the size checks.
std::int64_t sample_count(const _generic_image_meta& meta) {
    const std::int64_t width = meta.get_width();
    const std::int64_t height = meta.get_height();
    check_image_size(width, height);
    // The product is taken in 64 bits, so 3 channels x 40000 x 40000 = 4.8e9 samples does not wrap
    // as an int would.
    return std::int64_t(meta.get_colorspace().datacount()) * width * height;
}

}  // namespace

template <typename T>
_bitmap_image_common<T>::_bitmap_image_common(std::unique_ptr<_generic_image_meta> meta)
    : _bitmap_image_common(std::move(meta), IMGTYPE_BITMAP) {}

template <typename T>
_bitmap_image_common<T>::_bitmap_image_common(std::unique_ptr<_generic_image_meta> meta, int type)
    : _generic_image(std::move(meta), type), buffer_(sample_count(get_meta())) {}

template <typename T>
_bitmap_image_common<T>::~_bitmap_image_common() = default;

template <typename T>
void _bitmap_image_common<T>::read_scan(int row, _float_row& buffer) const {
    const std::int64_t n = buffer.count();
    // An empty row does nothing. Otherwise the offset assumes the row holds one whole image row:
    // width 100 with 3 channels gives n = 300, and row 2 starts at sample 600.
    if (n <= 0) return;
    detail::samples_to_float(buffer_.data() + std::int64_t(row) * n, buffer.data(), n);
}

template <typename T>
void _bitmap_image_common<T>::write_scan(int row, const _float_row& buffer) {
    const std::int64_t n = buffer.count();
    if (n <= 0) return;
    // The same offset rule as read_scan, converting the other way, floats to stored samples.
    detail::float_to_samples(buffer.data(), buffer_.data() + std::int64_t(row) * n, n);
}

template <typename T>
bool _bitmap_image_common<T>::is_float() const {
    return std::is_same_v<T, float>;
}

// The template's members are defined only in this file, so these three sample types are the only
// ones that link.
template class _bitmap_image_common<unsigned char>;
template class _bitmap_image_common<unsigned short>;
template class _bitmap_image_common<float>;

}  // namespace zel::image
