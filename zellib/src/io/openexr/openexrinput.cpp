// Reader of OpenEXR files (scanline or tiled, any compression) through the
// OpenEXR library's RGBA interface, into a float bitmap in linear sRGB. A
// preview stored in the file becomes the "Thumbnail" tag.
#include "io/openexr/openexrinput.h"
#include "io/openexr/openexrstreams.h"

#include <zel/color/colorspace.h>
#include <zel/common_driver/common_driver.h>
#include <zel/config_node.h>
#include <zel/errors.h>
#include <zel/image/bitmap_image.h>
#include <zel/image/generic_image.h>
#include <zel/image/meta_tag_object.h>
#include <zel/io/io_itf.h>
#include <zel/io/thumbnail_image.h>
#include <zel/task_controller.h>
#include <zel/utils/mformat.h>

#include <OpenEXR/ImfHeader.h>
#include <OpenEXR/ImfPreviewImage.h>
#include <OpenEXR/ImfRgbaFile.h>

#include <algorithm>
#include <exception>
#include <istream>
#include <memory>
#include <string>
#include <vector>

namespace zel::io::openexr_input {

namespace {

[[noreturn]] void raise_openexr_error(const std::exception& e) {
    raise_runtime_error_fmt(ZEL_HERE, utils::mformat(utils::translate("zel_io", "OpenEXR input: {0}")) % std::string(e.what()));
}

// The stream adapter with the file opened on it and the file's data window.
class _openexr_source {
public:
    explicit _openexr_source(std::istream& in) : stream_(in), file_((openexr::prepare_openexr(), stream_)) {
        const Imath::Box2i& dw = file_.dataWindow();
        const std::int64_t w = std::int64_t(dw.max.x) - dw.min.x + 1;
        const std::int64_t h = std::int64_t(dw.max.y) - dw.min.y + 1;
        if (w <= 0 || h <= 0) raise_runtime_error_str(ZEL_HERE, utils::translate("zel_io", "OpenEXR input: Invalid data window"));
        image::check_image_size(w, h);
        width = static_cast<int>(w);
        height = static_cast<int>(h);
        x_min = dw.min.x;
        y_min = dw.min.y;
    }
    Imf::RgbaInputFile& file() { return file_; }

    int width = 0, height = 0, x_min = 0, y_min = 0;

private:
    openexr::_stdistream stream_;
    Imf::RgbaInputFile file_;
};

class _openexr_meta : public image::_bitmap_image_meta {
public:
    explicit _openexr_meta(_openexr_source& source)
        : image::_bitmap_image_meta(source.width, source.height, color::make_colorspace_sRGB(false)) {
        const Imf::Header& header = source.file().header();
        if (!header.hasPreviewImage()) return;
        const Imf::PreviewImage& preview = header.previewImage();
        const int pw = static_cast<int>(preview.width()), ph = static_cast<int>(preview.height());
        if (pw <= 0 || ph <= 0) return;
        image::check_image_size(pw, ph);
        auto meta = std::make_unique<image::_bitmap_image_meta>(pw, ph, color::make_colorspace_sRGB(true));
        image::_bitmap_image_uint8 bitmap(std::move(meta));
        unsigned char* out = bitmap.get_buffer().data();
        const Imf::PreviewRgba* in = preview.pixels();
        for (std::size_t k = 0; k < std::size_t(pw) * std::size_t(ph); ++k) {
            out[3 * k] = in[k].r;
            out[3 * k + 1] = in[k].g;
            out[3 * k + 2] = in[k].b;
        }
        const auto thumb = thumbnail_from_bitmap(bitmap);
        set_tag("Thumbnail", image::object_to_meta_tag(*thumb));
    }
};

// The pixels, read whole at construction as four halves a pixel; rows are
// served as three floats (alpha unused).
class _input_openexr_image : public image::_generic_image, public image::_bitmap_image_source {
public:
    _input_openexr_image(std::unique_ptr<image::_generic_image_meta> meta, _openexr_source& source,
                         _task_controller& controller)
        : image::_generic_image(std::move(meta), image::IMGTYPE_BITMAP),
          width_(source.width),
          pixels_(std::size_t(source.width) * std::size_t(source.height)) {
        Imf::RgbaInputFile& file = source.file();
        const std::ptrdiff_t origin = std::ptrdiff_t(source.y_min) * width_ + source.x_min;
        file.setFrameBuffer(pixels_.data() - origin, 1, std::size_t(width_));
        _task_progress_counter counter(controller, source.height);
        // Blocks of rows let OpenEXR decode its line blocks on its workers.
        constexpr int block = 256;
        for (int i = 0; i < source.height; i += block) {
            const int n = std::min(block, source.height - i);
            file.readPixels(source.y_min + i, source.y_min + i + n - 1);
            for (int k = 0; k < n; ++k) counter.step();
        }
    }

    void read_scan(int row, image::_float_row& buffer) const override {
        const Imf::Rgba* in = pixels_.data() + std::size_t(row) * width_;
        float* out = buffer.data();
        for (int x = 0; x < width_; ++x) {
            out[3 * x] = in[x].r;
            out[3 * x + 1] = in[x].g;
            out[3 * x + 2] = in[x].b;
        }
    }
    bool is_float() const override { return true; }

private:
    int width_;
    std::vector<Imf::Rgba> pixels_;
};

class _input_openexr_file : public _input_file_itf {
public:
    explicit _input_openexr_file(std::istream& in) : source_(in) {}
    std::string format_key() const override { return "exr"; }

    std::unique_ptr<image::_generic_image_meta> create_meta() override {
        try {
            return std::make_unique<_openexr_meta>(source_);
        } catch (const _nvserror&) {
            throw;
        } catch (const std::bad_alloc&) {
            throw;
        } catch (const std::exception& e) {
            raise_openexr_error(e);
        }
    }

    std::unique_ptr<image::_generic_image> create_image(_task_controller& controller) override {
        auto meta = create_meta();
        try {
            return std::make_unique<_input_openexr_image>(std::move(meta), source_, controller);
        } catch (const _nvserror&) {
            throw;
        } catch (const std::bad_alloc&) {
            throw;
        } catch (const std::exception& e) {
            raise_openexr_error(e);
        }
    }

private:
    _openexr_source source_;
};

class _input_openexr_factory : public _input_factory_itf, public common_driver::_common_subdriver {
public:
    _config_node describe() const override {
        return _config_node("exr", utils::translate("zel_io", "OpenEXR input driver"), {});
    }
    std::unique_ptr<_input_file_itf> open(std::istream& in) const override {
        try {
            return std::make_unique<_input_openexr_file>(in);
        } catch (const _nvserror&) {
            throw;
        } catch (const std::bad_alloc&) {
            throw;
        } catch (const std::exception& e) {
            raise_openexr_error(e);
        }
    }
};

}  // namespace

std::unique_ptr<common_driver::_common_subdriver> make_input_factory() {
    return std::make_unique<_input_openexr_factory>();
}

}  // namespace zel::io::openexr_input
