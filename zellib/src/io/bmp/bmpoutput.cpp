// Writer of uncompressed Windows bitmaps: 24 or 32 bits a pixel, rows
// bottom-up, in sRGB or in the colour space of an ICC profile named by an
// option (the profile itself is not stored in the file).
#include "io/bmp/bmpoutput.h"

#include <zel/cmss/converter.h>
#include <zel/color/colorspace.h>
#include <zel/common_driver/common_driver.h>
#include <zel/config_node.h>
#include <zel/config_params.h>
#include <zel/errors.h>
#include <zel/image/bitmap_image.h>
#include <zel/image/generic_image.h>
#include <zel/image/meta.h>
#include <zel/image/meta_tag_float.h>
#include <zel/image/meta_tag_int.h>
#include <zel/io/basic_types.h>
#include <zel/io/io_itf.h>
#include <zel/io/zelstream.h>
#include <zel/task_controller.h>
#include <zel/utils/mformat.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace zel::io::bmp_output {

namespace {

// An integer tag of a block, or nothing when the block or tag is missing or
// is no integer.
std::optional<int> block_int(const image::_generic_image_meta& meta, const char* block, const char* tag) {
    // Looks up the block, then the tag within it. A tag that meta_tag_to_int cannot convert raises
    // _nvserror, which becomes an empty result here.
    const auto& blocks = meta.get_external_map();
    const auto b = blocks.find(block);
    if (b == blocks.end()) return std::nullopt;
    const auto t = b->second.get_tag_map().find(tag);
    if (t == b->second.get_tag_map().end()) return std::nullopt;
    try {
        return image::meta_tag_to_int(t->second);
    } catch (const _nvserror&) {
        return std::nullopt;
    }
}

// Same lookup for a tag on the metadata itself, read as a float, with the same empty result on a
// failed conversion.
std::optional<float> tag_float(const image::_generic_image_meta& meta, const char* tag) {
    const auto t = meta.get_tag_map().find(tag);
    if (t == meta.get_tag_map().end()) return std::nullopt;
    try {
        return image::meta_tag_to_float(t->second);
    } catch (const _nvserror&) {
        return std::nullopt;
    }
}

// The metadata of the 8-bit bitmap to be written.
class _bmp_image_meta : public image::_bitmap_image_meta {
public:
    // Takes its size from the source and copies the source's extra metadata. The colour space is
    // the one the file will be written in.
    _bmp_image_meta(const image::_generic_image_meta& source, std::unique_ptr<color::_colorspace> space)
        : image::_bitmap_image_meta(source.get_width(), source.get_height(), std::move(space)) {
        image::copy_meta_extras(source, *this);
    }
};

// Sets the stream to throw on failure and puts its old mask back.
class _stream_exceptions {
public:
    // Keeps the old mask and turns on exceptions for failbit and badbit, so every later write on
    // the stream throws instead of failing silently.
    explicit _stream_exceptions(std::ostream& out) : out_(out), old_(out.exceptions()) {
        out.exceptions(std::ios::failbit | std::ios::badbit);
    }
    // Restores the old mask when the guard goes out of scope, whether on return or while an
    // exception unwinds.
    ~_stream_exceptions() {
        try {
            out_.exceptions(old_);
        } catch (...) {
            // A failed stream throws again on restoring; the write's own
            // exception is already on its way.
        }
    }

private:
    std::ostream& out_;
    std::ios::iostate old_;
};

// Writes one BMP: apply_options sets the profile and depth, then write converts the image and
// emits the headers and rows.
class _bmp_output_file : public _output_file_itf {
public:
    // A source depth is kept only when the image is written as the original and its metadata has a
    // "BMP" block with Depth 24 or 32. Otherwise the default of 24 stays until the options change
    // it.
    _bmp_output_file(const image::_generic_image_meta* meta, bool original) {
        if (!original || !meta) return;
        // A depth this writer cannot write (metadata from elsewhere) is no
        // depth to keep.
        const auto depth = block_int(*meta, "BMP", "Depth");
        if (depth && (*depth == 24 || *depth == 32)) {
            depth_ = *depth;
            depth_from_source_ = true;
        }
    }

    std::string format_key() const override { return "bmp"; }

    void apply_options(const _config_params& options) override {
        // The profile file is read and parsed here, so a missing file or a profile without 3
        // channels fails before writing starts. Only its bytes are kept.
        if (options.has("profile")) {
            std::string bytes;
            try {
                bytes = filed_string(options.get("profile"));
            } catch (const _nvserror&) {
                raise_bad_argument_str(ZEL_HERE, zel::utils::translate("zel_io", "Can't open ICC profile data file"));
            }
            const auto space = color::make_colorspace_ICC(bytes);
            if (space->datacount() != 3)
                raise_runtime_error_fmt3(
                    ZEL_HERE,
                    zel::utils::mformat(
                        zel::utils::translate("zel_io", "BMP output profile should have 3 channels but has {0}")) %
                        space->datacount(),
                    zel::utils::translate("zel_io", "You chould specify RGB 3-component ICC profile"));
            profile_ = std::move(bytes);
        }
        // A depth taken from the source wins over the "bits" option, which is then not even
        // checked.
        if (!depth_from_source_ && options.has_int("bits")) {
            const int bits = options.get_int("bits");
            if (bits != 24 && bits != 32)
                raise_bad_argument_str(ZEL_HERE, zel::utils::translate("zel_io", "BMP bit depth should be 24 or 32"));
            depth_ = bits;
        }
    }

    void write(const image::_generic_image& image, std::ostream* out, conversion_context,
               _task_controller* controller) override {
        _task_controller_dummy dummy;
        _task_controller& progress = controller ? *controller : dummy;
        const image::_generic_image_meta& source = image.get_meta();
        const int width = source.get_width(), height = source.get_height();

        // Example: width 5 at 24 bits gives a row of 15 and a fill of 1, so each row takes 16
        // bytes and image_size is 16 × height.
        const std::uint64_t row = std::uint64_t(width) * std::uint64_t(depth_ / 8);
        const std::uint64_t fill = (4 - row % 4) % 4;
        const std::uint64_t image_size = std::uint64_t(height) * (row + fill);
        // Every size field of the file is 32 bits.
        if (54 + image_size > std::numeric_limits<std::uint32_t>::max())
            raise_runtime_error_str(ZEL_HERE, zel::utils::translate("zel_io", "Image is too large"));

        // The bitmap's colour space is sRGB or the space of the stored profile. The conversion
        // fills the bitmap with 8-bit RGB in that space.
        auto meta = std::make_unique<_bmp_image_meta>(
            source, profile_.empty() ? color::make_colorspace_sRGB(true) : color::make_colorspace_ICC(profile_));
        image::_bitmap_image_uint8 bitmap(std::move(meta));
        {
            // Conversion reports the first half of the progress; writing the rows reports the
            // second half.
            _task_controller_scaled first(progress, 0.0f, 0.5f);
            cmss::convert_from_internal(image, bitmap, first, 0);
        }

        std::int32_t x_ppm = 0, y_ppm = 0;
        const auto dpi = tag_float(source, "DPI");
        // Converts dots per inch to pixels per metre, truncated: 72 DPI gives 72 × 1000 / 25.4 ≈
        // 2834.6, so 2834. A missing, non-numeric or non-finite DPI gives 0.
        const double ppm = dpi && std::isfinite(*dpi) ? std::trunc(double(*dpi) * 1000.0 / double(25.4f)) : 0.0;
        if (ppm != 0.0) {
            // The same value goes to both axes, clamped to the int32 range.
            x_ppm = y_ppm = static_cast<std::int32_t>(
                std::clamp(ppm, double(std::numeric_limits<std::int32_t>::min()),
                           double(std::numeric_limits<std::int32_t>::max())));
        } else {
            // Without a usable DPI, the resolutions recorded in a "BMP" block of the source are
            // used, each 0 if absent.
            x_ppm = block_int(source, "BMP", "Horizontal resolution").value_or(0);
            if (y_ppm == 0) y_ppm = block_int(source, "BMP", "Vertical resolution").value_or(0);
        }

        _task_controller_scaled second(progress, 0.5f, 1.0f);
        // From here on any failed write throws. The guard restores the mask when write returns or
        // unwinds.
        _stream_exceptions guard(*out);
        basic_types::_writer_le w(*out);
        w.write_int8('B').write_int8('M');
        // 54 bytes of headers (14 for the file header, 40 for the information header) precede the
        // pixels. So the file size is 54 + image_size and the data offset is 54.
        w.write_uint32(static_cast<std::uint32_t>(54 + image_size));
        w.write_int16(0).write_int16(0);
        w.write_uint32(54);
        // Information header size, 40.
        w.write_uint32(40);
        // A positive height means the rows are stored bottom-up.
        w.write_int32(width).write_int32(height);
        // One plane, then the bit depth.
        w.write_int16(1).write_int16(depth_);
        // Compression 0, meaning uncompressed.
        w.write_uint32(0);
        w.write_uint32(static_cast<std::uint32_t>(image_size));
        w.write_int32(x_ppm).write_int32(y_ppm);
        // No palette colours and no important colours.
        w.write_uint32(0).write_uint32(0);

        const std::size_t b = std::size_t(depth_ / 8);
        // The fill bytes at the end of the row stay 0. The pixel bytes are set to 255 once, so for
        // 32 bits the fourth byte of each pixel, never overwritten, is 255.
        std::vector<unsigned char> line(static_cast<std::size_t>(row + fill), 0);
        std::fill_n(line.begin(), static_cast<std::size_t>(row), 255);
        const unsigned char* pixels = bitmap.get_buffer().data();
        _task_progress_counter counter(second, height);
        // Rows go out bottom-up, last bitmap row first, to match the positive height in the
        // header.
        for (int y = height - 1; y >= 0; --y) {
            counter.step();
            const unsigned char* in = pixels + std::size_t(y) * std::size_t(width) * 3;
            unsigned char* p = line.data();
            for (int x = 0; x < width; ++x, in += 3, p += b) {
                // The bitmap holds red, green, blue; the file takes blue, green, red.
                p[0] = in[2];
                p[1] = in[1];
                p[2] = in[0];
            }
            // Writes the whole row with its fill; a failed write throws through the guard.
            w.write_int8_array(line.data(), line.size());
        }
    }

private:
    // The bytes of the ICC profile. Empty means sRGB.
    std::string profile_;
    // Only 24 or 32 is ever stored here.
    int depth_ = 24;
    // Set when the depth came from the source metadata; it blocks the "bits" option.
    bool depth_from_source_ = false;
};

class _bmp_output_factory : public common_driver::_common_subdriver, public _output_factory_itf {
public:
    _config_node describe() const override {
        _config_node node("bmp", zel::utils::translate("zel_io", "24/32-bit Windows BMP output driver"), {});
        // The profile option defaults to empty and the bits option to 24.
        node.register_string("profile", zel::utils::translate("zel_io", "Name of file holding ICC profile"), L"");
        node.register_int("bits", zel::utils::translate("zel_io", "BMP bit depth, 24 or 32"), 24);
        return node;
    }
    std::unique_ptr<_output_file_itf> create(const image::_generic_image_meta* meta, bool original) const override {
        // Every call makes a new writer. meta may be null, in which case no source depth is kept.
        return std::make_unique<_bmp_output_file>(meta, original);
    }
};

}  // namespace

// Returns a new writer factory on each call, owned by the caller.
std::unique_ptr<common_driver::_common_subdriver> make_output_factory() {
    return std::make_unique<_bmp_output_factory>();
}

}  // namespace zel::io::bmp_output
