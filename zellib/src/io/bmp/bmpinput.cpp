// Reader of uncompressed Windows bitmaps with 24 or 32 bits a pixel and the
// 40-byte information header, into an 8-bit RGB bitmap in sRGB. Every size in
// the header is checked against the file's real length before anything is
// allocated; a negative height marks rows stored top-down.
#include "io/bmp/bmpinput.h"

#include <zel/color/colorspace.h>
#include <zel/common_driver/common_driver.h>
#include <zel/config_node.h>
#include <zel/errors.h>
#include <zel/image/bitmap_image.h>
#include <zel/image/generic_image.h>
#include <zel/image/internal_image.h>
#include <zel/image/meta_tag_float.h>
#include <zel/image/meta_tag_int.h>
#include <zel/io/basic_types.h>
#include <zel/io/io_itf.h>
#include <zel/task_controller.h>
#include <zel/utils/mformat.h>

#include <cstdint>
#include <istream>
#include <memory>
#include <string>
#include <vector>

namespace zel::io::bmp_input {

namespace {

// Throws a runtime error whose text is the translated message set inside the translated "Windows
// BMP input: {0}" frame. It never returns, so callers need no code after it.
[[noreturn]] void raise_bmp_error(const char* inner) {
    raise_runtime_error_fmt(ZEL_HERE, zel::utils::mformat(zel::utils::translate("zel_io", "Windows BMP input: {0}")) %
                                          zel::utils::translate("zel_io", inner));
}

// Holds the fields of the file header and the 40-byte information header that the reader keeps.
// read_bmp_header fills and checks them, and both the metadata and the pixel reader take their
// sizes from here.
struct _bmp_header {
    std::uint32_t file_size = 0;
    std::uint32_t data_offset = 0;
    std::int32_t width = 0;
    std::int32_t height = 0;  // negative: rows stored top-down
    std::int32_t x_ppm = 0;
    std::int32_t y_ppm = 0;
    int bits = 0;

    // Gives the row count as a positive 64-bit number, so negating the smallest int32 height
    // cannot overflow.
    std::int64_t rows() const { return height < 0 ? -std::int64_t(height) : std::int64_t(height); }
    std::size_t pixel_bytes() const { return std::size_t(bits / 8); }
    // Bytes of pixel data in one row, without fill. For width 5 at 24 bits this is 15.
    std::uint64_t row_bytes() const { return std::uint64_t(width) * (bits / 8); }
    // Row length rounded up to a multiple of 4 bytes, as stored in the file: 15 becomes 16, and 20
    // stays 20.
    std::uint64_t row_stride() const { return (row_bytes() + 3) / 4 * 4; }
};

// Reads the headers from the stream's current position and checks them in file order. Any failure
// raises, so a returned header always has 24 or 32 bits, a positive width, a nonzero height and
// rows that fit inside the declared file size.
_bmp_header read_bmp_header(std::istream& in) {
    basic_types::_reader_le r(in);
    _bmp_header h;

    char signature[2] = {};
    r.read_int8_array(signature, 2);
    if (signature[0] != 'B' || signature[1] != 'M') raise_bmp_error("Signature mismatch");

    h.file_size = r.read_uint32();
    // Read as signed, sizes of 2^31 and above are refused together with zero.
    if (static_cast<std::int32_t>(h.file_size) < 1) raise_bmp_error("Illegal filesize (<1)");

    // The declared size must be the real length: its last byte is there and
    // nothing follows it.
    const std::streampos after_size = in.tellg();
    // Seeks to the last byte the size claims, so a short file fails this read. If a second read
    // yields a byte, the file goes on past the declared size.
    in.seekg(std::streamoff(h.file_size) - 1, std::ios::beg);
    char probe = 0;
    in.read(&probe, 1);
    if (!in) raise_bmp_error("Illegal filesize (less than file length)");
    in.read(&probe, 1);
    if (in.gcount() == 1) raise_bmp_error("Trailing data");
    // The EOF and fail state left by the probe must be cleared before seeking back, or every later
    // read would fail.
    in.clear();
    in.seekg(after_size);

    // Two reserved 16-bit fields, read and skipped.
    r.read_uint16();
    r.read_uint16();
    h.data_offset = r.read_uint32();

    const std::streampos info_start = in.tellg();
    const std::uint32_t info_size = r.read_uint32();
    h.width = r.read_int32();
    h.height = r.read_int32();
    // The plane count must be 1.
    if (r.read_uint16() != 1) raise_bmp_error("Only single plane images are supported");
    h.bits = r.read_uint16();
    if (h.bits != 24 && h.bits != 32) raise_bmp_error("Unsupported bit depth");
    // The compression field must be 0, meaning uncompressed.
    if (r.read_uint32() != 0) raise_bmp_error("Compressed data is not supported");
    if (h.width <= 0 || h.height == 0) raise_bmp_error("Illegal image size");
    image::check_image_size(h.width, h.rows());

    // The image size field, if given, must cover the rows at 3 bytes a pixel
    // (weaker than the real row for 32 bits, so it never refuses a good file).
    const std::uint32_t image_size = r.read_uint32();
    if (image_size != 0) {
        // Example: width 5 gives 15 packed bytes and a 16-byte stride. With 2 rows the field must
        // be at least 2 × 16 − 1 = 31, the last row counted without its fill.
        const std::uint64_t packed = std::uint64_t(h.width) * 3;
        const std::uint64_t stride = (packed + 3) / 4 * 4;
        if (std::uint64_t(image_size) < std::uint64_t(h.rows()) * stride - (stride - packed))
            raise_bmp_error("Incorrect sizeimage");
    }

    h.x_ppm = r.read_int32();
    h.y_ppm = r.read_int32();
    // The number of palette colours must be 0. The next field, important colours, is read and
    // ignored.
    if (r.read_uint32() != 0) raise_bmp_error("Only truecolor images are supported");
    r.read_uint32();

    const std::streampos here = in.tellg();
    // The fields read since info_start add up to 40 bytes, so only a header whose size field says
    // 40 passes.
    if (here - info_start != std::streamoff(info_size)) raise_bmp_error("Unsupported BITMAPINFO header type");
    // Pixel data may not start inside the headers just read.
    if (std::streamoff(h.data_offset) < std::streamoff(here)) raise_bmp_error("Illegal bitmap data offset");

    // Every row must lie inside the file (the last one may lack its fill).
    const std::uint64_t end =
        std::uint64_t(h.data_offset) + std::uint64_t(h.rows() - 1) * h.row_stride() + h.row_bytes();
    // Example: offset 54 with 2 rows of width 5 at 24 bits gives 54 + 16 + 15 = 85, so a file size
    // of 85 or more passes.
    if (end > h.file_size) raise_bmp_error("Bitmap data exceeds file size");
    return h;
}

// Metadata of the bitmap as read: an sRGB colour space, the raw header values in a "BMP" block,
// and a DPI tag.
class _bmp_meta : public image::_bitmap_image_meta {
public:
    explicit _bmp_meta(const _bmp_header& h)
        : image::_bitmap_image_meta(h.width, static_cast<int>(h.rows()), color::make_colorspace_sRGB(true)), header_(h) {
        auto& block = get_external_map()["BMP"];
        block.set_tag("Depth", image::int_to_meta_tag(h.bits));
        block.set_tag("Width", image::int_to_meta_tag(h.width));
        // The signed height is kept, so the block still shows whether rows were stored top-down.
        block.set_tag("Height", image::int_to_meta_tag(h.height));
        block.set_tag("File size", image::int_to_meta_tag(static_cast<int>(h.file_size)));
        block.set_tag("Horizontal resolution", image::int_to_meta_tag(h.x_ppm));
        block.set_tag("Vertical resolution", image::int_to_meta_tag(h.y_ppm));
        // Converts pixels per metre to dots per inch: 2835 × 25.4 / 1000 ≈ 72.0. A zero or
        // negative resolution gives the default of 72.
        const float dpi = static_cast<float>(h.x_ppm / 1000.0 * double(25.4f));
        set_tag("DPI", image::float_to_meta_tag(dpi > 0 ? dpi : 72.0f));
        set_tag(image::b0_tag_name(), image::float_to_meta_tag(0.0075539835f));
    }

    // Keeps the header so the pixel reader can find the data offset and the row layout.
    const _bmp_header& header() const { return header_; }

private:
    _bmp_header header_;
};

// The pixels, read whole at construction: file rows bottom-up (or top-down
// for a negative height), blue, green, red (and an unused fourth byte).
class _input_bmp_image : public image::_bitmap_image_uint8 {
public:
    _input_bmp_image(std::unique_ptr<_bmp_meta> meta, std::istream& in, _task_controller& controller)
        : image::_bitmap_image_uint8(std::move(meta)) {
        // The meta passed to the base is the _bmp_meta built by _input_bmp_file, so this cast
        // finds the header again.
        const _bmp_header& h = static_cast<const _bmp_meta&>(get_meta()).header();
        // Seeks from the start with a cleared state, so the position and flags left by earlier
        // reads of the stream do not matter.
        in.clear();
        in.seekg(std::streamoff(h.data_offset), std::ios::beg);
        basic_types::_reader_le r(in);
        const int rows = static_cast<int>(h.rows());
        const std::size_t b = h.pixel_bytes(), w = std::size_t(h.width);
        // Buffer for one file row, including its fill.
        std::vector<unsigned char> line(static_cast<std::size_t>(h.row_stride()));
        unsigned char* out = get_buffer().data();
        _task_progress_counter counter(controller, rows);
        for (int k = 0; k < rows; ++k) {
            counter.step();
            const bool last = k == rows - 1;
            // The last row is read without its fill, because the header check allowed the file to
            // end right after its pixels.
            r.read_int8_array(line.data(), last ? b * w : line.size());
            // For a positive height the first stored row is the bottom one: with 3 rows, k = 0
            // goes to y = 2.
            const int y = h.height > 0 ? rows - 1 - k : k;
            unsigned char* row = out + std::size_t(y) * w * 3;
            const unsigned char* p = line.data();
            for (std::size_t x = 0; x < w; ++x, p += b) {
                // The file stores blue, green, red, while the output buffer holds red, green, blue
                // at 3 bytes a pixel. For 32-bit pixels, p steps over the fourth byte.
                row[3 * x] = p[2];
                row[3 * x + 1] = p[1];
                row[3 * x + 2] = p[0];
            }
        }
    }
};

class _input_bmp_file : public _input_file_itf {
public:
    // The header is read and checked when the file is opened, so a bad file raises here, before
    // any meta or image is made.
    explicit _input_bmp_file(std::istream& in) : in_(in), header_(read_bmp_header(in)) {}

    std::string format_key() const override { return "bmp"; }

    // Each call builds a new meta from the stored header.
    std::unique_ptr<image::_generic_image_meta> create_meta() override { return std::make_unique<_bmp_meta>(header_); }

    std::unique_ptr<image::_generic_image> create_image(_task_controller& controller) override {
        // The image gets its own meta copy and rereads the pixels from the stream, so the stream
        // must still be open.
        return std::make_unique<_input_bmp_image>(std::make_unique<_bmp_meta>(header_), in_, controller);
    }

private:
    std::istream& in_;
    _bmp_header header_;
};

class _input_bmp_factory : public _input_factory_itf, public common_driver::_common_subdriver {
public:
    _config_node describe() const override {
        return _config_node("bmp", zel::utils::translate("zel_io", "24/32-bit Windows BMP input driver"), {});
    }
    std::unique_ptr<_input_file_itf> open(std::istream& in) const override {
        return std::make_unique<_input_bmp_file>(in);
    }
    // Recognition looks only at the first two bytes.
    bool recognises(std::istream& in) const override { return read_signature(in, 2) == "BM"; }
};

}  // namespace

// Returns a new reader factory on each call, owned by the caller.
std::unique_ptr<common_driver::_common_subdriver> make_input_factory() {
    return std::make_unique<_input_bmp_factory>();
}

}  // namespace zel::io::bmp_input
