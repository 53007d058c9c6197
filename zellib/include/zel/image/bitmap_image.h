// Bitmaps: interleaved rasters of 8-bit, 16-bit or float samples whose meaning
// is the colour space held in their metadata. File readers fill them and file
// writers empty them row by row through the source and destination
// interfaces.
#pragma once

#include <zel/color/colorspace.h>
#include <zel/image/generic_image.h>
#include <zel/image/meta.h>
#include <zel/image/serializable.h>
#include <zel/utils/autobuf.h>

#include <cstdint>
#include <memory>
#include <string>

namespace zel::image {

// A row of samples as floats: width x channels values.
using _float_row = utils::_autobuf<float>;

// Reads rows as floats (integer samples scaled to 0..1).
class _bitmap_image_source {
public:
    virtual ~_bitmap_image_source();
    // Fills the buffer's count of floats from row `row`. No bounds check: the
    // row lies inside the image and the buffer holds exactly one row.
    virtual void read_scan(int row, _float_row& buffer) const = 0;
    // True for float samples.
    virtual bool is_float() const = 0;
};

// Where a destination of three 8-bit channels keeps its bytes and how it
// makes a code of a float, so a writer that has the floats of single pixels
// can store the codes itself and give the same bytes as write_scan.
struct _byte_pixel_layout {
    // How a float v becomes a code.
    enum rounding_kind {
        // v x 255 clamped to 0..255 and truncated towards zero; NaN gives 0.
        TRUNCATE_NAN_ZERO,
    };
    unsigned char* data = nullptr;  // the first byte of row 0
    std::int64_t row_bytes = 0;     // from one row to the next
    // 3 or 4; a fourth byte of a pixel is always 0.
    int pixel_bytes = 0;
    // Byte j (0..2) of a pixel holds channel channel_of_byte[j].
    int channel_of_byte[3] = {0, 1, 2};
    rounding_kind rounding = TRUNCATE_NAN_ZERO;
};

// Writes rows from floats.
class _bitmap_image_dest {
public:
    virtual ~_bitmap_image_dest();
    // Stores the buffer's count of floats into row `row`. No bounds check.
    virtual void write_scan(int row, const _float_row& buffer) = 0;
    // Fills the layout and answers true when the destination's rows are
    // bytes that a writer may fill as write_scan would (see
    // _byte_pixel_layout); the default answers false.
    virtual bool byte_pixel_layout(_byte_pixel_layout& layout);
};

// Bitmap metadata: "width", "height" and the owned colour space.
class _bitmap_image_meta : public _generic_image_meta {
public:
    // Takes ownership of the colour space, which must not be null.
    _bitmap_image_meta(int width, int height, std::unique_ptr<color::_colorspace> colorspace);
    ~_bitmap_image_meta() override;

    const color::_colorspace& get_colorspace() const override;
    // The held colour space, for changing its state or highlight in place.
    color::_colorspace& get_colorspace();

private:
    std::unique_ptr<color::_colorspace> colorspace_;
};

// An interleaved raster of T (unsigned char, unsigned short or float): the
// channel k of pixel (x, y) is at index (y x width + x) x channels + k, with
// channels = datacount() of the colour space. Samples are not initialised.
//
// Reads scale unsigned char by 1/255 and unsigned short by 1/65535; writes
// multiply by 255 or 65535, round to the nearest code and clamp to the code
// range (a value that is not a number gives the top code), so integer samples
// survive a read and a write unchanged. Float samples are copied both ways.
// Different rows may be read and written from several threads at once.
template <typename T>
class _bitmap_image_common : public _generic_image,
                             public _bitmap_image_source,
                             public _bitmap_image_dest {
public:
    // Takes ownership of the metadata, whose colour space must be set, and
    // allocates channels x width x height samples. Sizes beyond the image
    // limits raise _nvserror_runtime "Image is too large".
    explicit _bitmap_image_common(std::unique_ptr<_generic_image_meta> meta);
    ~_bitmap_image_common() override;

    void read_scan(int row, _float_row& buffer) const override;
    void write_scan(int row, const _float_row& buffer) override;
    bool is_float() const override;

    // The samples, for direct reading and writing (and parking).
    utils::_autobuf<T>& get_buffer() noexcept { return buffer_; }
    const utils::_autobuf<T>& get_buffer() const noexcept { return buffer_; }

protected:
    // For bitmaps that report another image type (the RAW raster).
    _bitmap_image_common(std::unique_ptr<_generic_image_meta> meta, int type);

private:
    utils::_autobuf<T> buffer_;
};

extern template class _bitmap_image_common<unsigned char>;
extern template class _bitmap_image_common<unsigned short>;
extern template class _bitmap_image_common<float>;

// The 8-bit bitmap that can be stored in an object meta tag. Its serialised
// form ("rgb24"): width and height as unsigned 32-bit big-endian numbers, then
// the samples row after row, three bytes per pixel.
class _bitmap_image_uint8 : public _bitmap_image_common<unsigned char>, public _serializable {
public:
    explicit _bitmap_image_uint8(std::unique_ptr<_generic_image_meta> meta);
    ~_bitmap_image_uint8() override;

    // "rgb24".
    std::string get_type_name() const override;
    // Raises _nvserror_runtime "Can't serialize non-24bit image" unless the
    // colour space has exactly 3 channels.
    std::string serialize() const override;
};

}  // namespace zel::image
