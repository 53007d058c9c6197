/*
 * An RGB bitmap stored as four bytes per pixel: three channel bytes in one of three orders, then a
 * zero pad byte. Rows are filled from float rows through write_scan, with values clamped and
 * truncated to 0..255. The pixel memory is taken from and given back to spare_pixel_buffer. The
 * copy constructor, serialize and deserialize carry the width, height, exposure and raw bytes.
 */
#include "helpers/image/bitmap_image_rgb32.h"

#include <zel/color/colorspace.h>
#include <zel/errors.h>

#include <cmath>
#include <algorithm>
#include <cstring>
#include <new>

#include "helpers/image/parallel_copy.h"
#include "helpers/image/spare_pixel_buffer.h"

namespace {

// Byte positions p0, p1, p2 of the three channel orders: byte k holds source
// channel p_k.
constexpr int channel_positions[3][3] = {{0, 1, 2}, {2, 1, 0}, {2, 0, 1}};

inline unsigned char to_byte(float value) {
    float v = value * 255.0f;
    v = v >= 0.0f ? v : 0.0f;      // negative and NaN give 0
    v = v > 255.0f ? 255.0f : v;
    return static_cast<unsigned char>(static_cast<int>(v));  // truncation towards zero
}

// One row in a fixed channel order, so the compiler sees constant positions.
template <int P0, int P1, int P2>
void write_pixels(const float* src, unsigned char* dst, std::int64_t pixels) {
    // src advances three floats and dst four bytes per pixel, and the pad byte is always written
    // as 0.
    for (std::int64_t x = 0; x < pixels; ++x, src += 3, dst += 4) {
        dst[0] = to_byte(src[P0]);
        dst[1] = to_byte(src[P1]);
        dst[2] = to_byte(src[P2]);
        dst[3] = 0;
    }
}

// Raises the library's error type, so create and deserialize report a failed allocation in the
// same way.
[[noreturn]] void raise_out_of_memory() {
    throw zel::_nvserror("Out of memory", "", "", 0);
}

}  // namespace

_bitmap_image_rgb32::_bitmap_image_rgb32(std::unique_ptr<zel::image::_bitmap_image_meta> meta,
                                         int channel_order)
    : zel::image::_generic_image(std::move(meta), zel::image::IMGTYPE_BITMAP), order_(channel_order) {
    // The order indexes channel_positions, which has rows 0 to 2 only.
    ZEL_ASSERT(channel_order >= 0 && channel_order <= 2);
    width_ = get_meta().get_width();
    height_ = get_meta().get_height();
    // The size passes the library's check before the buffer is requested.
    zel::image::check_image_size(width_, height_);
    allocate();
}

_bitmap_image_rgb32::_bitmap_image_rgb32(const _bitmap_image_rgb32& other)
    : zel::image::_generic_image(
          std::make_unique<zel::image::_bitmap_image_meta>(other.width_, other.height_,
                                                           other.get_meta().get_colorspace().clone()),
          zel::image::IMGTYPE_BITMAP),
      zel::image::_bitmap_image_dest(),
      _file_serializer(),
      width_(other.width_),
      height_(other.height_),
      exposure_(other.exposure_),
      order_(other.order_) {
    // A source without data, for example after free_data, gives a copy with no buffer. Otherwise
    // the bytes are copied with parallel_copy_bytes.
    if (other.data_) {
        allocate();
        parallel_copy_bytes(data_.get(), other.data_.get(), static_cast<std::size_t>(byte_count()));
    }
}

// The buffer and its byte count are handed to spare_pixel_buffer::give.
_bitmap_image_rgb32::~_bitmap_image_rgb32() { spare_pixel_buffer::give(std::move(data_), std::size_t(byte_count())); }

void _bitmap_image_rgb32::allocate() { data_ = spare_pixel_buffer::take(std::size_t(byte_count())); }

// Turns std::bad_alloc from construction into the library's "Out of memory" error; other
// exceptions pass through unchanged.
std::unique_ptr<_bitmap_image_rgb32> _bitmap_image_rgb32::create(
    std::unique_ptr<zel::image::_bitmap_image_meta> meta, int channel_order) {
    try {
        return std::make_unique<_bitmap_image_rgb32>(std::move(meta), channel_order);
    } catch (const std::bad_alloc&) {
        raise_out_of_memory();
    }
}

// These static accessors accept a null bitmap and then answer nullptr or 0.
unsigned char* _bitmap_image_rgb32::get_data(const _bitmap_image_rgb32* bitmap) {
    return bitmap ? const_cast<unsigned char*>(bitmap->data_.get()) : nullptr;
}

int _bitmap_image_rgb32::get_width(const _bitmap_image_rgb32* bitmap) { return bitmap ? bitmap->width_ : 0; }

int _bitmap_image_rgb32::get_height(const _bitmap_image_rgb32* bitmap) { return bitmap ? bitmap->height_ : 0; }

void _bitmap_image_rgb32::get_pixel(int x, int y, unsigned char& r, unsigned char& g, unsigned char& b) const {
    // Coordinates outside the image, or a freed buffer, leave r, g and b unchanged.
    if (x < 0 || y < 0 || x >= width_ || y >= height_ || !data_) return;
    const unsigned char* p = data_.get() + (std::int64_t(y) * width_ + x) * 4;
    // With order 2, the bytes (10, 20, 30) hold channels 2, 0 and 1, so r = 20, g = 30 and b = 10.
    const int* pos = channel_positions[order_];
    // Byte k holds channel p_k; channel c therefore sits at the byte whose
    // position entry is c.
    unsigned char channel[3];
    for (int k = 0; k < 3; ++k) channel[pos[k]] = p[k];
    r = channel[0];
    g = channel[1];
    b = channel[2];
}

// The byte count is taken before the dimensions are zeroed; afterwards get_width and get_height
// report 0 and byte_pixel_layout fails.
void _bitmap_image_rgb32::free_data() {
    if (!data_) return;
    const auto bytes = std::size_t(byte_count());
    width_ = 0;
    height_ = 0;
    spare_pixel_buffer::give(std::move(data_), bytes);
}

void _bitmap_image_rgb32::write_scan(int row, const zel::image::_float_row& buffer) {
    const float* src = buffer.data();
    // Precondition: row lies in 0..height-1 and the buffer is allocated.
    unsigned char* dst = data_.get() + std::int64_t(row) * width_ * 4;
    // Three floats per pixel; a shorter row fills only the pixels it holds.
    const std::int64_t pixels = std::min<std::int64_t>(width_, buffer.count() / 3);
    // Each case matches one row of channel_positions; any order other than 0 or 1 takes the third.
    switch (order_) {
    case 0: write_pixels<0, 1, 2>(src, dst, pixels); break;
    case 1: write_pixels<2, 1, 0>(src, dst, pixels); break;
    default: write_pixels<2, 0, 1>(src, dst, pixels); break;
    }
}

// Describes the buffer for writers that work in bytes: 4-byte pixels, rows of width × 4 bytes, and
// byte k carrying channel channel_positions[order_][k]. Answers false once the buffer is gone.
bool _bitmap_image_rgb32::byte_pixel_layout(zel::image::_byte_pixel_layout& layout) {
    if (!data_) return false;
    layout.data = data_.get();
    layout.row_bytes = std::int64_t(width_) * 4;
    layout.pixel_bytes = 4;
    for (int k = 0; k < 3; ++k) layout.channel_of_byte[k] = channel_positions[order_][k];
    layout.rounding = zel::image::_byte_pixel_layout::TRUNCATE_NAN_ZERO;
    return true;
}

// Three colour channels; the stored pad byte is not counted.
int _bitmap_image_rgb32::get_channels() const { return 3; }

// Writes width, height and exposure as native-size fields, followed by the pixel bytes at
// consecutive offsets; deserialize reads them back in the same order.
void _bitmap_image_rgb32::serialize() {
    qint64 offset = 0;
    write(&width_, sizeof width_, offset);
    write(&height_, sizeof height_, offset);
    write(&exposure_, sizeof exposure_, offset);
    if (byte_count() > 0) write(data_.get(), byte_count(), offset);
}

void _bitmap_image_rgb32::deserialize() {
    qint64 offset = 0;
    int width = 0;
    int height = 0;
    float exposure = 0.0f;
    read(&width, sizeof width, offset);
    read(&height, sizeof height, offset);
    read(&exposure, sizeof exposure, offset);
    // The dimensions are checked before the buffer of width × height × 4 bytes is taken; for
    // example, 100 × 50 needs 20000 bytes. All values are read into locals first.
    zel::image::check_image_size(width, height);
    const std::int64_t bytes = std::int64_t(width) * height * 4;
    std::unique_ptr<unsigned char[]> data;
    try {
        data = spare_pixel_buffer::take(std::size_t(bytes));
    } catch (const std::bad_alloc&) {
        raise_out_of_memory();
    }
    // An image with no pixels reads no pixel bytes.
    if (bytes > 0) read(data.get(), bytes, offset);
    // Only a complete read replaces the state.
    width_ = width;
    height_ = height;
    exposure_ = exposure;
    data_ = std::move(data);
}
