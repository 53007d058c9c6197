// Writer of OpenEXR files: R, G, B as halves in linear sRGB, the chosen
// compression, and an 8-bit preview of the image in the header.
#include "io/openexr/openexroutput.h"
#include "io/openexr/openexrstreams.h"

#include <zel/cmss/converter.h>
#include <zel/color/colorspace.h>
#include <zel/common_driver/common_driver.h>
#include <zel/config_node.h>
#include <zel/config_params.h>
#include <zel/errors.h>
#include <zel/image/bitmap_image.h>
#include <zel/image/generic_image.h>
#include <zel/io/io_itf.h>
#include <zel/io/thumbnail_image.h>
#include <zel/task_controller.h>
#include <zel/utils/mformat.h>

#include <OpenEXR/ImfHeader.h>
#include <OpenEXR/ImfPreviewImage.h>
#include <OpenEXR/ImfRgbaFile.h>

#include <algorithm>
#include <exception>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

namespace zel::io::openexr_output {

namespace {

const char* const compression_names[] = {"no", "rle", "zips", "zip", "piz", "pxr24", "b44", "b44a"};

// The conversion target: converted rows arrive as floats and are kept as
// halves (round to nearest, ties to even); alpha stays 1.
class _exr_image : public image::_generic_image, public image::_bitmap_image_dest {
public:
    _exr_image(int width, int height)
        : image::_generic_image(std::make_unique<image::_bitmap_image_meta>(width, height,
                                                                            color::make_colorspace_sRGB(false)),
                                image::IMGTYPE_BITMAP),
          width_(width),
          // Left unset: the conversion writes red, green and blue of every
          // pixel, and alpha is never written to the file.
          pixels_(new Imf::Rgba[std::size_t(width) * std::size_t(height)]) {}

    void write_scan(int row, const image::_float_row& buffer) override {
        Imf::Rgba* out = pixels_.get() + std::size_t(row) * width_;
        const float* in = buffer.data();
        for (int x = 0; x < width_; ++x) {
            out[x].r = in[3 * x];
            out[x].g = in[3 * x + 1];
            out[x].b = in[3 * x + 2];
        }
    }
    Imf::Rgba* data() { return pixels_.get(); }

private:
    int width_;
    std::unique_ptr<Imf::Rgba[]> pixels_;
};

class _output_file : public _output_file_itf {
public:
    std::string format_key() const override { return "exr"; }

    void apply_options(const _config_params& options) override {
        const std::wstring none = L"\x01";
        const std::wstring text = options.get_or("compression", none);
        for (int k = 0; k < 8; ++k) {
            const std::string name = compression_names[k];
            if (text == std::wstring(name.begin(), name.end())) {
                compression_ = k;
                return;
            }
        }
    }

    void write(const image::_generic_image& image, std::ostream* out, conversion_context context,
               _task_controller* controller) override {
        _task_controller_dummy dummy;
        _task_controller& progress = controller ? *controller : dummy;
        const int width = image.get_meta().get_width(), height = image.get_meta().get_height();
        _exr_image target(width, height);
        {
            _task_controller_scaled first(progress, 0.0f, 0.5f);
            cmss::convert_from_internal(image, target, first, 0);
        }
        const auto thumb = thumbnail_from_internal(context, image);
        try {
            openexr::prepare_openexr();
            openexr::_imf_ostream stream(*out);
            Imf::Header header(width, height, 1.0f, Imath::V2f(0, 0), 1.0f, Imf::INCREASING_Y,
                               static_cast<Imf::Compression>(compression_));
            const int tw = thumb->get_meta().get_width(), th = thumb->get_meta().get_height();
            Imf::PreviewImage preview(static_cast<unsigned>(tw), static_cast<unsigned>(th));
            const unsigned char* t = thumb->get_buffer().data();
            for (std::size_t k = 0; k < std::size_t(tw) * std::size_t(th); ++k)
                preview.pixels()[k] = Imf::PreviewRgba(t[3 * k], t[3 * k + 1], t[3 * k + 2], 255);
            header.setPreviewImage(preview);
            Imf::RgbaOutputFile file(stream, header, Imf::WRITE_RGB);
            file.setFrameBuffer(target.data(), 1, std::size_t(width));
            _task_controller_scaled second(progress, 0.5f, 1.0f);
            _task_progress_counter counter(second, height);
            // Large blocks of rows (whole chunks of up to 32 rows, about an
            // eighth of the image) let OpenEXR compress many chunks at once on
            // its workers; each call waits for all of its chunks.
            const int block = std::max(256, (height / 8 + 31) / 32 * 32);
            for (int y = 0; y < height; y += block) {
                const int n = std::min(block, height - y);
                file.writePixels(n);
                for (int k = 0; k < n; ++k) counter.step();
            }
        } catch (const _nvserror&) {
            throw;
        } catch (const std::bad_alloc&) {
            throw;
        } catch (const std::exception& e) {
            raise_runtime_error_fmt(ZEL_HERE, utils::mformat(utils::translate("zel_io", "OpenEXR output: {0}")) %
                                                  std::string(e.what()));
        }
        out->flush();
        if (!out->good()) raise_runtime_error_str(ZEL_HERE, utils::translate("zel_io", "OpenEXR output: Error writing OpenEXR data"));
    }

private:
    int compression_ = 3;
};

class _openexr_output_factory : public common_driver::_common_subdriver, public _output_factory_itf {
public:
    _config_node describe() const override {
        _config_node node("exr", utils::translate("zel_io", "OpenEXR output driver"), {});
        node.register_string("compression", utils::translate("zel_io", "compression"), L"zip");
        return node;
    }
    std::unique_ptr<_output_file_itf> create(const image::_generic_image_meta*, bool) const override {
        return std::make_unique<_output_file>();
    }
};

}  // namespace

std::unique_ptr<common_driver::_common_subdriver> make_output_factory() {
    return std::make_unique<_openexr_output_factory>();
}

}  // namespace zel::io::openexr_output
