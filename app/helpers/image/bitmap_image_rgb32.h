// The display bitmap of an image state: width x height pixels of four bytes,
// rows from top to bottom without padding, in the display colour space. Bytes
// 0 to 2 of a pixel carry the three colour channels in the positions that the
// channel order gives, byte 3 is always 0:
//
//   order 0: channel 0, 1, 2 (R, G, B; OpenGL RGBA upload)
//   order 1: channel 2, 1, 0 (B, G, R; the memory of a 32-bit RGB QImage)
//   order 2: channel 2, 0, 1
//
// The library's converter fills it row by row through write_scan, from
// several worker threads at once (each with its own rows). Its pixels can be
// parked in its own temporary file: serialize writes width (int32), height
// (int32), the display exposure (float) and the pixel buffer from offset 0;
// deserialize reads them back into a new buffer.
#pragma once

#include <zel/image/bitmap_image.h>
#include <zel/image/generic_image.h>

#include <cstdint>
#include <memory>

#include "core/file_serializer.h"

class _bitmap_image_rgb32 : public zel::image::_generic_image,
                            public zel::image::_bitmap_image_dest,
                            public _file_serializer {
public:
    // Takes the metadata over, sizes the bitmap by its "width" and "height"
    // and allocates the (uninitialised) pixel buffer; display exposure 0.
    // Pixel buffers come from and go back to the spare buffer
    // (spare_pixel_buffer.h): a large one given back is kept for the next
    // bitmap of that size or freed on the background thread.
    // Sizes beyond the image limits raise "Image is too large"; an order
    // outside 0..2 is a logic error.
    _bitmap_image_rgb32(std::unique_ptr<zel::image::_bitmap_image_meta> meta, int channel_order);
    // New metadata with the source's width, height and a clone of its colour
    // space (no other tag), a copy of the pixels, the same exposure and order.
    _bitmap_image_rgb32(const _bitmap_image_rgb32& other);
    ~_bitmap_image_rgb32() override;

    _bitmap_image_rgb32& operator=(const _bitmap_image_rgb32&) = delete;

    // As the constructor; a failed allocation raises zel::_nvserror "Out of
    // memory".
    static std::unique_ptr<_bitmap_image_rgb32> create(std::unique_ptr<zel::image::_bitmap_image_meta> meta,
                                                       int channel_order);

    // The pixel buffer, width and height; null and 0 for a null bitmap.
    static unsigned char* get_data(const _bitmap_image_rgb32* bitmap);
    static int get_width(const _bitmap_image_rgb32* bitmap);
    static int get_height(const _bitmap_image_rgb32* bitmap);
    unsigned char* get_data() { return data_.get(); }
    const unsigned char* get_data() const { return data_.get(); }
    int get_width() const { return width_; }
    int get_height() const { return height_; }
    int get_channel_order() const { return order_; }
    // Bytes of the pixel buffer: width x height x 4.
    std::int64_t byte_count() const { return std::int64_t(width_) * height_ * 4; }

    float get_display_exposure() const { return exposure_; }
    void set_display_exposure(float exposure) { exposure_ = exposure; }

    // Channels 0, 1, 2 of pixel (x, y) through the channel order; does nothing
    // outside the bitmap.
    void get_pixel(int x, int y, unsigned char& r, unsigned char& g, unsigned char& b) const;

    // Releases the pixel buffer and sets width and height to 0.
    void free_data();

    // Three floats per pixel; each becomes float x 255, clamped to 0..255 and
    // truncated towards zero (254.99 -> 254); NaN gives 0.
    void write_scan(int row, const zel::image::_float_row& buffer) override;
    // The pixel buffer as rows of four bytes a pixel in the channel order,
    // with write_scan's truncation, so the converter can store codes
    // directly; false without a buffer.
    bool byte_pixel_layout(zel::image::_byte_pixel_layout& layout) override;

    // Three channels.
    int get_channels() const override;

    // The swap payload (see above). Errors of the file access propagate.
    void serialize() override;
    // Expects a bitmap whose buffer was released (free_data).
    void deserialize() override;

private:
    void allocate();

    int width_ = 0;
    int height_ = 0;
    std::unique_ptr<unsigned char[]> data_;
    float exposure_ = 0.0f;
    int order_ = 0;
};
