// Reader of single-image TIFF files: 8- or 16-bit unsigned or 32-bit float
// samples in uncompressed, LZW or PackBits strips, chunky, top-left; RGB
// (sRGB without a profile) or whatever an embedded ICC profile declares. The
// raster keeps the first C samples of each pixel and drops extra samples.
#include "io/tiff/tiffinput.h"
#include "io/iobase/finite_samples.h"
#include "io/tiff/tiff32_decompressor.h"

#include <zel/color/colorspace.h>
#include <zel/config_node.h>
#include <zel/errors.h>
#include <zel/image/bitmap_image.h>
#include <zel/image/generic_image.h>
#include <zel/image/internal_image.h>
#include <zel/image/meta_tag_float.h>
#include <zel/image/meta_tag_rational.h>
#include <zel/image/meta_tag_string.h>
#include <zel/io/io_itf.h>
#include <zel/task_controller.h>
#include <zel/utils/mformat.h>

#include <cmath>
#include <cstdint>
#include <istream>
#include <memory>
#include <string>

namespace zel::io::tiff32_input {

namespace {

// The reference brightness given to 8-bit images.
constexpr float b0_8bit = 0.0075539834797382355f;

std::unique_ptr<color::_colorspace> make_input_colorspace(const _tiff32_decompressor& d) {
    if (!d.icc_profile.empty()) return color::make_colorspace_ICC(d.icc_profile);
    return color::make_colorspace_sRGB(d.element_type() != ELEMENT_FLOAT);
}

// DPI from the "TIFF" block: XResolution in inches or centimetres. A missing,
// unreadable, non-finite or non-positive resolution gives no DPI.
void set_dpi(image::_generic_image_meta& meta, const image::_meta_collection& tiff_block) {
    const auto& tags = tiff_block.get_tag_map();
    const auto unit_it = tags.find("ResolutionUnit");
    const auto x_it = tags.find("XResolution");
    if (unit_it == tags.end() || x_it == tags.end()) return;
    float x;
    std::string unit;
    try {
        x = image::meta_tag_to_rational(x_it->second).to_float();
        unit = image::meta_tag_to_string(unit_it->second);
    } catch (const _nvserror_runtime&) {
        return;
    }
    if (unit == "Centimeter")
        x = x * 25.4f / 10;
    else if (unit != "Inch")
        return;
    if (std::isfinite(x) && x > 0) meta.set_tag("DPI", image::float_to_meta_tag(x));
}

// The sides of the first directory; a side of 0 is refused here, so that
// the roads that read only the metadata refuse what the full read refuses.
int checked_side(std::uint32_t side) {
    if (side == 0) raise_tiff_input_error("non-positive width or height");
    return static_cast<int>(side);
}

class _input_tiff32_meta : public image::_bitmap_image_meta {
public:
    explicit _input_tiff32_meta(_tiff32_decompressor& d)
        : image::_bitmap_image_meta(checked_side(d.width), checked_side(d.height), make_input_colorspace(d)),
          decompressor_(&d) {
        for (const auto& [name, block] : d.blocks) get_external_map()[name] = block;
        if (const auto it = d.blocks.find("TIFF"); it != d.blocks.end()) set_dpi(*this, it->second);
        if (d.element_type() == ELEMENT_UINT8) set_tag(image::b0_tag_name(), image::float_to_meta_tag(b0_8bit));
    }
    ~_input_tiff32_meta() override;

    // The file the images read their pixels from; only valid while the
    // image is being built.
    _tiff32_decompressor& decompressor() const { return *decompressor_; }

private:
    _tiff32_decompressor* decompressor_;
};

_input_tiff32_meta::~_input_tiff32_meta() = default;

class _input_tiff8_image : public image::_bitmap_image_uint8 {
public:
    _input_tiff8_image(std::unique_ptr<_input_tiff32_meta> meta, _task_controller& controller)
        : image::_bitmap_image_uint8(std::move(meta)) {
        auto& m = static_cast<_input_tiff32_meta&>(get_meta());
        m.decompressor().read_pixels(get_buffer().data(), controller);
    }
};

class _input_tiff16_image : public image::_bitmap_image_common<unsigned short> {
public:
    _input_tiff16_image(std::unique_ptr<_input_tiff32_meta> meta, _task_controller& controller)
        : image::_bitmap_image_common<unsigned short>(std::move(meta)) {
        auto& m = static_cast<_input_tiff32_meta&>(get_meta());
        m.decompressor().read_pixels(get_buffer().data(), controller);
    }
};

// Float samples in one contiguous raster, like every other float bitmap of
// the library.
class _input_tiff32_image : public image::_bitmap_image_common<float> {
public:
    _input_tiff32_image(std::unique_ptr<_input_tiff32_meta> meta, _task_controller& controller)
        : image::_bitmap_image_common<float>(check_size(std::move(meta))) {
        auto& m = static_cast<_input_tiff32_meta&>(get_meta());
        m.decompressor().read_pixels(get_buffer().data(), controller);
        io::detail::make_read_samples_finite(get_buffer().data(), static_cast<std::size_t>(get_buffer().count()));
    }

private:
    static std::unique_ptr<_input_tiff32_meta> check_size(std::unique_ptr<_input_tiff32_meta> meta) {
        if (meta->get_width() <= 0 || meta->get_height() <= 0)
            raise_tiff_input_error("non-positive width or height");
        return meta;
    }
};

class _input_tiff32_file : public _input_file_itf {
public:
    explicit _input_tiff32_file(std::istream& in) : decompressor_(in) {}
    ~_input_tiff32_file() override;

    std::string format_key() const override { return "tiff"; }

    std::unique_ptr<image::_generic_image_meta> create_meta() override {
        return std::make_unique<_input_tiff32_meta>(decompressor_);
    }

    std::unique_ptr<image::_generic_image> create_image(_task_controller& controller) override {
        auto meta = std::make_unique<_input_tiff32_meta>(decompressor_);
        switch (decompressor_.element_type()) {
        case ELEMENT_FLOAT: return std::make_unique<_input_tiff32_image>(std::move(meta), controller);
        case ELEMENT_UINT8: return std::make_unique<_input_tiff8_image>(std::move(meta), controller);
        default: return std::make_unique<_input_tiff16_image>(std::move(meta), controller);
        }
    }

private:
    _tiff32_decompressor decompressor_;
};

_input_tiff32_file::~_input_tiff32_file() = default;

class _input_tiff32_factory : public _input_factory_itf, public common_driver::_common_subdriver {
public:
    _config_node describe() const override {
        return _config_node("tiff", zel::utils::translate("zel_io", "TIFF32 input driver"), {"tif"});
    }
    std::unique_ptr<_input_file_itf> open(std::istream& in) const override {
        return std::make_unique<_input_tiff32_file>(in);
    }
    bool recognises(std::istream& in) const override {
        const std::string head = read_signature(in, 4);
        return head == std::string("II*\0", 4) || head == std::string("MM\0*", 4);
    }
};

}  // namespace

std::unique_ptr<common_driver::_common_subdriver> make_input_factory() {
    return std::make_unique<_input_tiff32_factory>();
}

}  // namespace zel::io::tiff32_input
