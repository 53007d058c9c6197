// Writer of uncompressed little-endian TIFF files with 32-bit float, 8-bit or
// 16-bit samples, one row per strip, an optional embedded ICC profile (8 and
// 16 bits only), the descriptive tags of the image's "TIFF" block, the
// resolution and the EXIF data. The directory is assembled in memory; the
// strips are converted and encoded block by block while the file is written
// in one pass.
#include "io/tiff/tiffoutput.h"
#include "io/iobase/finite_samples.h"

#include "core/runtime/version.h"
#include "image/sample_conversion.h"

#include <zel/cmss/converter.h>
#include <zel/cmss/signatures.h>
#include <zel/color/colorspace.h>
#include <zel/config_node.h>
#include <zel/config_params.h>
#include <zel/errors.h>
#include <zel/image/bitmap_image.h>
#include <zel/image/generic_image.h>
#include <zel/image/meta_tags.h>
#include <zel/io/exif/exif_write.h>
#include <zel/io/io_itf.h>
#include <zel/io/tiff/ifd.h>
#include <zel/io/zelstream.h>
#include <zel/task_controller.h>
#include <zel/utils/charconv.h>
#include <zel/utils/mformat.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <exception>
#include <limits>
#include <ostream>
#include <string>
#include <vector>

namespace zel::io::tiff32_output {

namespace {

// Numbered like the reader's ELEMENT_ constants, so the "data type" words mean the same on both
// sides.
constexpr int SAMPLE_FLOAT = 0;
constexpr int SAMPLE_8BIT = 1;
constexpr int SAMPLE_16BIT = 2;

// Accepts only the exact words the reader stores. Anything else raises, and callers catch it and
// either ignore it or report their own error.
int parse_sample_type(const std::wstring& text) {
    const std::string narrow = zel::utils::wstring_to_utf8(text);
    if (narrow == "float") return SAMPLE_FLOAT;
    if (narrow == "8bit") return SAMPLE_8BIT;
    if (narrow == "16bit") return SAMPLE_16BIT;
    raise_runtime_error(ZEL_HERE, "");
}

// Every type other than 8 and 16 bits takes 4 bytes (float).
int bytes_per_sample(int type) { return type == SAMPLE_8BIT ? 1 : type == SAMPLE_16BIT ? 2 : 4; }

// Raises a bad-argument error whose details are translated in the "zel_io" domain.
[[noreturn]] void raise_save_error(const char* details) {
    raise_bad_argument_fmt(ZEL_HERE, zel::utils::translate("zel_io", "Can't save TIFF"),
                           zel::utils::mformat(zel::utils::translate("zel_io", details)));
}

// Wide text back into a TIFF ASCII value as the reader widened it: one byte
// per character, "?" for a character Latin-1 cannot hold.
std::string to_latin1(const std::wstring& text) {
    // Example: "é" stays the single byte 0xE9, while a euro sign becomes "?".
    std::string out;
    out.reserve(text.size());
    for (wchar_t c : text) out.push_back(static_cast<std::uint32_t>(c) <= 0xFF ? static_cast<char>(c) : '?');
    return out;
}

// Float output ignores any profile and is written as sRGB; for 8 or 16 bits a profile sets the
// file's colour space.
std::unique_ptr<color::_colorspace> make_output_colorspace(int type, const std::string& profile) {
    if (type != SAMPLE_FLOAT && !profile.empty()) return color::make_colorspace_ICC(profile);
    return color::make_colorspace_sRGB(type != SAMPLE_FLOAT);
}

class _output_tiff32_meta : public image::_bitmap_image_meta {
public:
    // With no profile, or with float samples, the defaults below hold: 3 samples, photometric RGB
    // and no inversion.
    _output_tiff32_meta(const image::_generic_image_meta& source, int type, const std::string& profile)
        : image::_bitmap_image_meta(source.get_width(), source.get_height(), make_output_colorspace(type, profile)),
          sample_type(type) {
        image::copy_meta_extras(source, *this);
        if (type != SAMPLE_FLOAT && !profile.empty()) {
            icc_profile = profile;
            const int signature = get_colorspace().get_signature();
            // The profile's data count becomes the sample count, which row_bytes_ and the size
            // check in write() are computed from.
            samples = get_colorspace().datacount();
            switch (signature) {
            case cmss::ICC_CS_LAB: photometric = 9; break;  // ICCLab: the engine's own Lab encoding
            case cmss::ICC_CS_YCBR: photometric = 6; break;
            case cmss::ICC_CS_RGB: photometric = 2; break;
            case cmss::ICC_CS_GRAY: photometric = 1; break;
            // Any other signature, CMYK included, is tagged photometric 5.
            default: photometric = 5; break;
            }
            // TIFF stores ink; the engine's CMYK device values are 1 - ink.
            invert = signature == cmss::ICC_CS_CMYK;
        }
    }
    ~_output_tiff32_meta() override;

    // 0 means little-endian; write_exif receives byte_order != 0 as its byte-order flag.
    int byte_order = 0;  // little-endian
    int sample_type;
    int samples = 3;
    int photometric = 2;
    std::string icc_profile;
    bool invert = false;
};

_output_tiff32_meta::~_output_tiff32_meta() = default;

// Adds the tag and returns it, so the caller can hand the empty strip offsets and counts tags on
// to the strip-source tag.
tiff::_tag_uint* tiff_add_uint(tiff::_ifd& ifd, std::uint32_t id, int type, std::vector<std::uint32_t> values) {
    auto* tag = static_cast<tiff::_tag_uint*>(ifd.add_tag(std::make_unique<tiff::_tag_uint>(id, type)));
    tag->as_unsigned() = std::move(values);
    return tag;
}

// Adds an ASCII tag holding the one string.
void tiff_add_ascii(tiff::_ifd& ifd, std::uint32_t id, const std::string& text) {
    auto* tag = ifd.add_tag(std::make_unique<tiff::_tag_string>(id, tiff::TYPE_ASCII));
    tag->as_string() = {text};
}

void tiff_add_rational(tiff::_ifd& ifd, std::uint32_t id, const tiff::_rational& value) {
    auto* tag = ifd.add_tag(std::make_unique<tiff::_tag_rational>(id, tiff::TYPE_RATIONAL));
    tag->as_rational() = {value};
}

// The file's directory and its strips, one a row, made from the working
// image while the file is written: a block of rows at a time is converted
// (rows in parallel, through the one converter of the save) and encoded
// straight into the block the container writes next.
class _output_tiff32_image : public image::_generic_image, public tiff::_strip_source_itf {
public:
    // The source must outlive this object, which keeps a pointer to it and reads it during
    // file().write. Progress counts the rows converted.
    _output_tiff32_image(std::unique_ptr<_output_tiff32_meta> meta, const image::_generic_image& source,
                         _task_controller& controller)
        : image::_generic_image(std::move(meta), image::IMGTYPE_BITMAP), source_(&source),
          rows_(controller, get_meta().get_height()) {
        auto& m = static_cast<_output_tiff32_meta&>(get_meta());
        const int w = m.get_width(), h = m.get_height();
        // clang-format off
        if (!(( w > 0 ) && ( h > 0 ))) raise_assertion_failure(ZEL_HERE, "Assertion '( get_width() > 0 ) && ( get_height() > 0 )'");
        // clang-format on
        row_bytes_ = std::uint64_t(w) * std::uint64_t(m.samples) * std::uint64_t(bytes_per_sample(m.sample_type));
        // Creates the file's only directory in place in the container to be written.
        tiff::_ifd& ifd = *file_.get_ifds().emplace_back(std::make_unique<tiff::_ifd>());
        // One BitsPerSample and one SampleFormat entry is written per sample; SampleFormat 3 marks
        // float and 1 marks unsigned integers.
        const auto n = static_cast<std::uint32_t>(m.samples);
        const std::uint32_t bits = m.sample_type == SAMPLE_8BIT ? 8 : m.sample_type == SAMPLE_16BIT ? 16 : 32;
        tiff_add_uint(ifd, 256, tiff::TYPE_LONG, {std::uint32_t(w)});
        tiff_add_uint(ifd, 257, tiff::TYPE_LONG, {std::uint32_t(h)});
        // Orientation 1, no compression, interleaved samples and one row per strip: the layout
        // that strip_count and fill produce.
        tiff_add_uint(ifd, 274, tiff::TYPE_SHORT, {1});
        tiff_add_uint(ifd, 277, tiff::TYPE_SHORT, {n});
        tiff_add_uint(ifd, 258, tiff::TYPE_SHORT, std::vector<std::uint32_t>(n, bits));
        tiff_add_uint(ifd, 339, tiff::TYPE_SHORT,
                      std::vector<std::uint32_t>(n, m.sample_type == SAMPLE_FLOAT ? 3u : 1u));
        tiff_add_uint(ifd, 259, tiff::TYPE_SHORT, {1});
        tiff_add_uint(ifd, 284, tiff::TYPE_SHORT, {1});
        tiff_add_uint(ifd, 278, tiff::TYPE_LONG, {1});
        // The strip offsets and counts start empty and are handed, with this object as the strip
        // supplier, to the strip-source tag.
        auto* offsets = tiff_add_uint(ifd, 273, tiff::TYPE_LONG, {});
        auto* counts = tiff_add_uint(ifd, 279, tiff::TYPE_LONG, {});
        ifd.add_tag(std::make_unique<tiff::_tag_strip_source>(offsets, counts, *this));
        tiff_add_uint(ifd, 262, tiff::TYPE_SHORT, {std::uint32_t(m.photometric)});
        if (m.photometric == 6) tiff_add_uint(ifd, 530, tiff::TYPE_SHORT, {1, 1});  // samples are not subsampled
        // Float meta never holds a profile, so only 8- and 16-bit files get tag 34675.
        if (!m.icc_profile.empty()) {
            auto* profile = ifd.add_tag(std::make_unique<tiff::_tag_undefined>(34675, tiff::TYPE_UNDEFINED));
            profile->as_undefined() = m.icc_profile;
        }
        // Adds the descriptive and resolution tags from the "TIFF" block and the DPI.
        add_tiff_meta_tags(ifd, m);
        // The size of a TIFF is ImageWidth and ImageLength; EXIF's pixel
        // dimensions belong to compressed images (exiftool flags them in a
        // TIFF), so a block read from a JPEG file does not carry them here.
        auto& blocks = m.get_external_map();
        if (const auto it = blocks.find("EXIF"); it != blocks.end()) {
            it->second.get_tag_map().erase("PixelXDimension");
            it->second.get_tag_map().erase("PixelYDimension");
        }
        // EXIF that cannot be written is left out, and the file is still written.
        try {
            exif::write_exif(ifd, m, m.byte_order != 0, exif::exif_container::tiff);
        } catch (const std::exception&) {
        }
        // One converter for the whole save, as convert_from_internal builds
        // it: from the working image into the file's colour space.
        color::_colorspace& space = m.get_colorspace();
        // A colour space of unknown state is set to device state before the converter is built
        // from it.
        if (space.get_state() == color::_colorspace::STATE_UNKNOWN) space.set_state(color::_colorspace::STATE_DEVICE);
        // The one converter built here serves every fill call, converting from the Qor colour
        // space into the file's.
        converter_ = std::make_unique<cmss::_converter>(*color::make_colorspace_Qor(), space, 0, true);
    }

    // One strip per row, matching RowsPerStrip 1.
    std::size_t strip_count() const override { return static_cast<std::size_t>(get_meta().get_height()); }
    // Every strip has the same unpadded length; the cast fits because write() refuses any file
    // over 32-bit size.
    std::uint32_t strip_bytes(std::size_t) const override { return static_cast<std::uint32_t>(row_bytes_); }

    // Rows [first, last) converted into the block, each row at its padded
    // place; called for one block at a time.
    void fill(std::size_t first, std::size_t last, char* out) override {
        // Example: 3 pixels of 3 8-bit samples make 9-byte rows, placed 12 bytes apart in the
        // block, and write_scan zeroes the 3 padding bytes.
        _row_encoder encoder(static_cast<const _output_tiff32_meta&>(get_meta()), out, static_cast<int>(first),
                             static_cast<std::size_t>((row_bytes_ + 3) & ~std::uint64_t(3)));
        converter_->convert_rows_from_internal(*source_, static_cast<int>(first), static_cast<int>(last), encoder,
                                               rows_);
    }

    tiff::_wtifffile& file() { return file_; }

private:
    // Encodes converted rows into a block: several rows may arrive at once
    // from the conversion's threads, each writing only its own bytes.
    class _row_encoder : public image::_bitmap_image_dest {
    public:
        // stride is the padded distance between rows in the block, and first turns row numbers
        // into block positions.
        _row_encoder(const _output_tiff32_meta& meta, char* block, int first, std::size_t stride)
            : meta_(&meta), block_(block), first_(first), stride_(stride) {}
        void write_scan(int row, const image::_float_row& buffer) override {
            const _output_tiff32_meta& m = *meta_;
            const std::size_t count = static_cast<std::size_t>(buffer.count());
            const float* in = buffer.data();
            // Example: with first 100 and stride 12, row 103 starts at byte 36 of the block.
            char* strip = block_ + std::size_t(row - first_) * stride_;
            const std::size_t bytes = count * std::size_t(bytes_per_sample(m.sample_type));
            // Zeroes the padding after the row's samples.
            std::memset(strip + bytes, 0, stride_ - bytes);
            // For CMYK, each value becomes 1 - x before it is encoded.
            auto value = [&](std::size_t i) { return m.invert ? 1.0f - in[i] : in[i]; };
            if (m.sample_type == SAMPLE_FLOAT) {
                for (std::size_t i = 0; i < count; ++i) {
                    // Float samples pass clamped_write_sample, with the largest finite float as
                    // the bound, before their bytes are copied.
                    const float v = io::detail::clamped_write_sample(value(i), std::numeric_limits<float>::max());
                    std::memcpy(strip + 4 * i, &v, 4);  // little-endian, as the machine
                }
            } else if (m.sample_type == SAMPLE_8BIT) {
                // The bulk conversion is used only without inversion; inverted samples are encoded
                // one at a time on a 255 scale.
                if (!m.invert)
                    image::detail::float_to_samples(in, reinterpret_cast<unsigned char*>(strip), std::int64_t(count));
                else
                    for (std::size_t i = 0; i < count; ++i)
                        strip[i] = static_cast<char>(image::detail::to_code<std::uint8_t>(value(i), 255.0f));
            } else if (!m.invert && std::endian::native == std::endian::little) {
                // The block is aligned and rows are padded to 4 bytes, so
                // every row starts on a sample.
                image::detail::float_to_samples(in, reinterpret_cast<unsigned short*>(strip), std::int64_t(count));
            } else {
                // Encodes little-endian by hand on a big-endian machine or when inverting; for
                // example, 0x1234 is stored as 0x34, then 0x12.
                for (std::size_t i = 0; i < count; ++i) {
                    const std::uint16_t v = image::detail::to_code<std::uint16_t>(value(i), 65535.0f);
                    strip[2 * i] = static_cast<char>(v & 0xFF);
                    strip[2 * i + 1] = static_cast<char>(v >> 8);
                }
            }
        }

    private:
        const _output_tiff32_meta* meta_;
        char* block_;
        int first_;
        std::size_t stride_;
    };

    // The writable container that holds the directory; file() exposes it to write().
    tiff::_wtifffile file_;
    const image::_generic_image* source_;
    // Progress per converted row, shared by all fill calls.
    _task_progress_counter rows_;
    std::uint64_t row_bytes_ = 0;
    std::unique_ptr<cmss::_converter> converter_;
};

class _tiff32_output_file : public _output_file_itf {
public:
    // Settings are carried over only for an original image that comes with its meta: the data type
    // word of its "TIFF" block and the profile of its external colour space. A missing or
    // unreadable entry leaves float and no profile.
    _tiff32_output_file(const image::_generic_image_meta* meta, bool original) {
        if (!original || !meta) return;
        try {
            sample_type_ = parse_sample_type(image::meta_tag_to_wstring(meta->get_external("TIFF").get_tag("data type")));
        } catch (const std::exception&) {
        }
        try {
            const auto space = color::colorspace_from_meta(meta->get_external("External Colorspace"));
            // Only an ICC colour space yields a profile; any other kind leaves icc_profile_ as it
            // was.
            if (const auto* icc = dynamic_cast<const color::_colorspace_ICC*>(space.get())) icc_profile_ = icc->get_profile();
        } catch (const std::exception&) {
        }
    }
    ~_tiff32_output_file() override;

    std::string format_key() const override { return "tiff"; }

    // Options override whatever was taken from the source meta.
    void apply_options(const _config_params& options) override {
        if (options.has("type")) {
            try {
                // An unknown type word is reported as a save error, not as the error
                // parse_sample_type raises.
                sample_type_ = parse_sample_type(options.get("type"));
            } catch (const std::exception&) {
                raise_save_error("Bad output type specified");
            }
        }
        if (options.has("profile") && !options.get("profile").empty()) {
            // The check sees the type after the "type" option is applied, so a float type with a
            // profile is refused even if the source was 8-bit.
            if (sample_type_ != SAMPLE_8BIT && sample_type_ != SAMPLE_16BIT)
                raise_save_error("ICC Profile can be used for 8bit/channel or 16bit/channel images only");
            try {
                // The option names a file, and any failure to get its contents is reported as
                // failing to open the profile file.
                icc_profile_ = filed_string(options.get("profile"));
            } catch (const std::exception&) {
                raise_bad_argument_str(ZEL_HERE, zel::utils::translate("zel_io", "Can't open ICC profile data file"));
            }
        }
    }

    void write(const image::_generic_image& image, std::ostream* out, conversion_context,
               _task_controller* controller) override {
        // A dummy controller stands in when the caller passes none.
        _task_controller_dummy dummy;
        _task_controller& progress = controller ? *controller : dummy;
        auto meta = std::make_unique<_output_tiff32_meta>(image.get_meta(), sample_type_, icc_profile_);
        // TIFF offsets are 32-bit: refuse a file that cannot fit before
        // converting anything (samples, the profile, two offsets per row and
        // room for the tags and EXIF).
        const std::uint64_t size = std::uint64_t(meta->get_width()) * std::uint64_t(meta->get_height()) *
                                       std::uint64_t(meta->samples) * std::uint64_t(bytes_per_sample(sample_type_)) +
                                   meta->icc_profile.size() + std::uint64_t(meta->get_height()) * 8 + (std::uint64_t(1) << 20);
        // Example: 10,000 x 10,000 pixels of 3 float samples need 1,200,000,000 bytes plus 80,000
        // for offsets and 1 MiB, which fits; 20,000 x 20,000 needs 4,800,000,000 bytes and is
        // refused.
        if (size > 0xFFFFFFFFull)
            raise_runtime_error_str(ZEL_HERE, zel::utils::translate("zel_core", "Image is too large"));
        // The target converts from the library's internal image, so any other image type stops
        // here.
        ZEL_ASSERT(image.get_type() == image::IMGTYPE_INTERNAL);
        // Progress follows the rows converted; the directory around them
        // takes no time worth reporting.
        _output_tiff32_image target(std::move(meta), image, progress);
        basic_types::_writer writer(*out, false);
        // The container's own progress is discarded; progress comes from the rows converted inside
        // fill.
        _task_controller_dummy container;
        target.file().write(writer, container);
    }

private:
    // Float with no profile unless the source meta or the options set otherwise.
    int sample_type_ = SAMPLE_FLOAT;
    std::string icc_profile_;
};

_tiff32_output_file::~_tiff32_output_file() = default;

class _tiff32_output_factory : public _output_factory_itf, public common_driver::_common_subdriver {
public:
    // Registers two options: "type", defaulting to float, and "profile", defaulting to empty.
    _config_node describe() const override {
        _config_node node("tiff", zel::utils::translate("zel_io", "TIFF32 output driver"), {"tif"});
        node.register_string("type", zel::utils::translate("zel_io", "RGB sample type, one of 8bit, 16bit, float"),
                             L"float");
        node.register_string(
            "profile",
            zel::utils::translate("zel_io", "Name of file holding ICC profile, for 8 or 16 bit/channel images"), L"");
        return node;
    }
    std::unique_ptr<_output_file_itf> create(const image::_generic_image_meta* meta, bool original) const override {
        return std::make_unique<_tiff32_output_file>(meta, original);
    }
};

}  // namespace

// Adds the descriptive ASCII tags of the meta's "TIFF" block, a Software tag naming this library's
// version, and ResolutionUnit, XResolution and YResolution, which are written in every case.
void add_tiff_meta_tags(tiff::_ifd& ifd, const image::_generic_image_meta& meta) {
    const image::_meta_collection* block = nullptr;
    if (const auto it = meta.get_external_map().find("TIFF"); it != meta.get_external_map().end()) block = &it->second;
    // A name missing from the block, or no block at all, writes nothing for that id.
    auto text_tag = [&](std::uint32_t id, const char* name) {
        if (!block) return;
        try {
            tiff_add_ascii(ifd, id, to_latin1(image::meta_tag_to_wstring(block->get_tag(name))));
        } catch (const std::exception&) {
        }
    };
    text_tag(269, "DocumentName");
    text_tag(270, "ImageDescription");
    text_tag(271, "Make");
    text_tag(272, "Model");
    text_tag(306, "DateTime");
    // Software is always this library's version string, never the block's own Software entry.
    tiff_add_ascii(ifd, 305, (zel::utils::mformat("ZELLib version {0}") % get_version()).str());
    text_tag(285, "PageName");
    text_tag(33432, "Copyright");

    // The defaults are 72 by 72 per inch (unit 2).
    std::uint32_t unit = 2;
    tiff::_rational x(72, 1), y(72, 1);
    // Splits the sign from the numerator for tiff::_rational: -3/2 becomes sign -1, magnitude 3
    // and denominator 2.
    auto from_rational = [](const image::_rational& r) {
        const std::int64_t n = r.numerator;
        return tiff::_rational(n < 0 ? -1 : 1, static_cast<std::uint32_t>(n < 0 ? -n : n), r.denominator);
    };
    bool dpi_used = false;
    // A finite DPI wins over the block's resolution. It is truncated and clamped to [1,
    // 4294967295], so 299.7 gives 299/1 and 0.4 gives 1/1 on both axes, per inch.
    if (const auto it = meta.get_tag_map().find("DPI"); it != meta.get_tag_map().end()) {
        try {
            const float dpi = image::meta_tag_to_float(it->second);
            if (std::isfinite(dpi)) {
                const double whole = std::clamp(std::trunc(double(dpi)), 1.0, 4294967295.0);
                x = y = tiff::_rational(1, static_cast<std::uint32_t>(whole), 1);
                unit = 2;
                dpi_used = true;
            }
        } catch (const std::exception&) {
        }
    }
    // Without a usable DPI, the block's unit words map back to TIFF units 1, 2 and 3; any other
    // word, or a failed read, keeps 2. Each resolution falls back to 72/1 on its own.
    if (!dpi_used && block) {
        try {
            const std::string u = image::meta_tag_to_string(block->get_tag("ResolutionUnit"));
            if (u == "Non-absolute") unit = 1;
            else if (u == "Inch") unit = 2;
            else if (u == "Centimeter") unit = 3;
        } catch (const std::exception&) {
        }
        try {
            x = from_rational(image::meta_tag_to_rational(block->get_tag("XResolution")));
        } catch (const std::exception&) {
        }
        try {
            y = from_rational(image::meta_tag_to_rational(block->get_tag("YResolution")));
        } catch (const std::exception&) {
        }
    }
    tiff_add_uint(ifd, 296, tiff::TYPE_SHORT, {unit});
    tiff_add_rational(ifd, 282, x);
    tiff_add_rational(ifd, 283, y);
}

// The writer "tiff", for the driver table.
std::unique_ptr<common_driver::_common_subdriver> make_output_factory() {
    return std::make_unique<_tiff32_output_factory>();
}

}  // namespace zel::io::tiff32_output
