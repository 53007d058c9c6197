/*
 * Implements the pasted-image row source: set_image fixes the pixel layout once, and read_scan
 * then turns each row of that layout into red, green and blue floats for the conversion.
 */
#include "qtbridge/bitmap_clibpoard.h"

#include <algorithm>
#include <cstdint>
#include <stdexcept>

_bitmap_clibpoard::_bitmap_clibpoard(std::unique_ptr<zel::image::_bitmap_image_meta> meta)
    : zel::image::_generic_image(std::move(meta), zel::image::IMGTYPE_BITMAP) {}

_bitmap_clibpoard::~_bitmap_clibpoard() = default;

void _bitmap_clibpoard::set_image(const QImage& image) {
    if (image.format() == QImage::Format_RGB32 || image.format() == QImage::Format_ARGB32)
        image_ = image;
    else
        image_ = image.convertToFormat(QImage::Format_RGB32);
}

void _bitmap_clibpoard::read_scan(int row, zel::image::_float_row& buffer) const {
    // The row is checked against both the metadata's height and the image's own, so a metadata
    // taller than the image cannot read past its last row.
    if (row < 0 || row >= get_meta().get_height() || row >= image_.height())
        throw std::out_of_range("in _bitmap_clibpoard::read_scan");
    constexpr float scale = 0.003921569f;  // 1 / 255 in single precision
    const uchar* line = image_.constScanLine(row);
    float* out = buffer.data();
    // Only whole pixels are written, up to the smaller of the image width and the buffer: a buffer
    // of 10 floats takes 3 pixels.
    const std::int64_t pixels = std::min<std::int64_t>(image_.width(), buffer.count() / 3);
    for (std::int64_t x = 0; x < pixels; ++x, line += 4, out += 3) {
        // The bytes lie blue, green, red in memory, so they are read back to front.
        out[0] = float(line[2]) * scale;
        out[1] = float(line[1]) * scale;
        out[2] = float(line[0]) * scale;
    }
}
