// Reader of baseline, progressive and arithmetic-coded JPEG files through
// libjpeg into an 8-bit bitmap: RGB (labelled sRGB) unless the file embeds an
// ICC profile, which then decides the output colour space (grey, RGB,
// YCbCr or CMYK samples as the profile reads them). The metadata carries the
// "EXIF", "TIFF" and "JPEG" blocks and the resolution.
#include "io/jpeg/jpeginput.h"
#include "io/jpeg/jpeg_decompressor.h"

#include <zel/cmss/signatures.h>
#include <zel/color/colorspace.h>
#include <zel/config_node.h>
#include <zel/config_params.h>
#include <zel/errors.h>
#include <zel/image/bitmap_image.h>
#include <zel/image/meta_tag_float.h>
#include <zel/image/meta_tag_rational.h>
#include <zel/image/meta_tag_string.h>
#include <zel/io/io_itf.h>
#include <zel/task_controller.h>
#include <zel/utils/mformat.h>

#include <cmath>
#include <exception>
#include <string>

namespace zel::io::jpeg_input {

namespace {

// The reference brightness of an 8-bit sRGB picture.
constexpr float jpeg_reference_brightness = 0.022661950f;

// Made on the first create_meta: decompression has started.
struct _jpeg_decode_state {
    _jpeg_decompressor* decompressor;
    bool use_srgb;
};

std::unique_ptr<color::_colorspace> colorspace_of(const _jpeg_decode_state& state) {
    if (state.use_srgb) return color::make_colorspace_sRGB(true);
    return color::make_colorspace_ICC(state.decompressor->icc_profile);
}

// The resolution in dots per inch that the "TIFF" block gives, when it gives
// a usable one (finite and above 0).
bool tiff_resolution(const image::_meta_collection& tiff, float& dpi) {
    try {
        const std::string unit = image::meta_tag_to_string(tiff.get_tag("ResolutionUnit"));
        const float value = image::meta_tag_to_rational(tiff.get_tag("XResolution")).to_float();
        float result;
        if (unit == "Inch")
            result = value;
        else if (unit == "Centimeter")
            result = static_cast<float>(double(value) * double(25.4f) / 10.0);
        else
            return false;
        // An EXIF n/0 gives infinity: such a resolution is dropped.
        if (!(result > 0) || !std::isfinite(result)) return false;
        dpi = result;
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

class _input_jpeg_meta : public image::_bitmap_image_meta {
public:
    explicit _input_jpeg_meta(_jpeg_decode_state& state)
        : image::_bitmap_image_meta(static_cast<int>(state.decompressor->cinfo()->image_width),
                                    static_cast<int>(state.decompressor->cinfo()->image_height),
                                    colorspace_of(state)) {
        _jpeg_decompressor& d = *state.decompressor;
        auto& blocks = get_external_map();
        if (d.exif) blocks["EXIF"] = *d.exif;
        if (d.jpegmeta) blocks["JPEG"] = *d.jpegmeta;
        if (d.tiff) blocks["TIFF"] = *d.tiff;
        float dpi = d.dpi;
        if (d.tiff) tiff_resolution(*d.tiff, dpi);
        set_tag("DPI", image::float_to_meta_tag(dpi > 1.0f ? dpi : 72.0f));
        set_tag("NVS::B0", image::float_to_meta_tag(jpeg_reference_brightness));
    }
};

class _input_jpeg_image : public image::_bitmap_image_uint8 {
public:
    explicit _input_jpeg_image(std::unique_ptr<image::_generic_image_meta> meta)
        : image::_bitmap_image_uint8(std::move(meta)) {}

    // Decodes every row straight into the pixels, progress 0..1.
    void decode(_jpeg_decompressor& decompressor, _task_controller& controller) {
        const int width = get_meta().get_width(), height = get_meta().get_height();
        if (!((width > 0) && (height > 0)))
            raise_assertion_failure(ZEL_HERE, "Assertion '( get_width() > 0 ) && ( get_height() > 0 )'");
        const std::size_t row_length = std::size_t(width) * std::size_t(get_meta().get_colorspace().datacount());
        unsigned char* pixels = get_buffer().data();
        _task_progress_counter counter(controller, height);
        for (int y = 0; y < height; ++y) {
            counter.step();
            decompressor.read_row(pixels + std::size_t(y) * row_length);
        }
    }
};

class _input_jpeg_file : public _input_file_itf {
public:
    explicit _input_jpeg_file(std::istream& in) : decompressor_(std::make_unique<_jpeg_decompressor>(in)) {}

    // Ends the decoding; a damaged tail must not keep the file from closing.
    ~_input_jpeg_file() override { decompressor_->finish(); }

    std::string format_key() const override { return "jpeg"; }

    void apply_options(const _config_params& options) override {
        noprofile_ = options.get_bool_or("noprofile", false);
    }

    std::unique_ptr<image::_generic_image_meta> create_meta() override {
        if (!state_) state_ = make_decode_state();
        return std::make_unique<_input_jpeg_meta>(*state_);
    }

    std::unique_ptr<image::_generic_image> create_image(_task_controller& controller) override {
        // The decoder reads the rows once: a second image would find it at
        // the end of the data.
        if (image_made_)
            raise_runtime_error_str(ZEL_HERE, zel::utils::translate("zel_io", "JPEG: the image was already read"));
        auto meta = create_meta();
        image_made_ = true;
        auto image = std::make_unique<_input_jpeg_image>(std::move(meta));
        image->decode(*decompressor_, controller);
        return image;
    }

private:
    std::unique_ptr<_jpeg_decode_state> make_decode_state() {
        auto state = std::make_unique<_jpeg_decode_state>();
        state->decompressor = decompressor_.get();
        state->use_srgb = noprofile_ || decompressor_->icc_profile.empty();
        j_decompress_ptr cinfo = decompressor_->cinfo();
        J_COLOR_SPACE out = JCS_RGB;
        int channels = 3;
        if (!state->use_srgb) {
            const auto space = color::make_colorspace_ICC(decompressor_->icc_profile);
            switch (space->get_signature()) {
                case cmss::ICC_CS_YCBR: out = JCS_YCbCr; break;
                case cmss::ICC_CS_RGB: out = JCS_RGB; break;
                case cmss::ICC_CS_GRAY: out = JCS_GRAYSCALE; break;
                case cmss::ICC_CS_CMYK: out = JCS_CMYK; break;
                default: out = JCS_UNKNOWN; break;
            }
            channels = space->datacount();
        }
        cinfo->out_color_space = out;
        decompressor_->start();
        if (state->use_srgb && cinfo->out_color_space != JCS_RGB)
            raise_runtime_error_str(ZEL_HERE, zel::utils::translate("zel_io", "JPEG: Can't get RGB components"));
        // A row of the bitmap must be exactly what libjpeg delivers.
        if (cinfo->output_components != channels || cinfo->output_width != cinfo->image_width ||
            cinfo->output_height != cinfo->image_height)
            raise_runtime_error_str(ZEL_HERE,
                                    zel::utils::translate("zel_io", "JPEG: unsupported number of components"));
        return state;
    }

    std::unique_ptr<_jpeg_decompressor> decompressor_;
    bool noprofile_ = false;
    std::unique_ptr<_jpeg_decode_state> state_;
    bool image_made_ = false;
};

class _input_jpeg_factory : public _input_factory_itf, public common_driver::_common_subdriver {
public:
    _config_node describe() const override {
        _config_node node("jpeg", zel::utils::translate("zel_io", "IJG JPEG input driver"), {"jpg"});
        node.register_bool("noprofile", zel::utils::translate("zel_io", "Ignore embedded ICC profile"), false);
        return node;
    }
    std::unique_ptr<_input_file_itf> open(std::istream& in) const override {
        return std::make_unique<_input_jpeg_file>(in);
    }
    // The start-of-image marker and the start of the next marker.
    bool recognises(std::istream& in) const override { return read_signature(in, 3) == "\xFF\xD8\xFF"; }
};

}  // namespace

std::unique_ptr<common_driver::_common_subdriver> make_input_factory() {
    return std::make_unique<_input_jpeg_factory>();
}

}  // namespace zel::io::jpeg_input
