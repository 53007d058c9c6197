// Writer of OpenEXR files: R, G, B as halves in linear sRGB, the chosen
// compression, and an 8-bit preview of the image in the header.
#include "io/openexr/openexroutput.h"
#include "io/openexr/openexrhalves.h"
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
#include <future>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

namespace zel::io::openexr_output {

namespace {

const char* const compression_names[] = {"no", "rle", "zips", "zip", "piz", "pxr24", "b44", "b44a"};

// Rows converted and written at a time: a multiple of 32 (every
// compression's chunk height divides it), about an eighth of the image, at
// least 64 rows. Each library call waits for all of its chunks, so fewer,
// larger calls leave its workers idle less often.
int block_rows(int height) { return std::max(64, (height / 8 + 31) / 32 * 32); }

// One block of converted rows: rows [first, first + rows) of the image
// arrive as floats and are kept as halves (round to nearest, ties to even);
// alpha is 1 but never goes to the file.
class _exr_block : public image::_bitmap_image_dest {
public:
    _exr_block(int width, int rows)
        : width_(width), pixels_(new Imf::Rgba[std::size_t(width) * std::size_t(rows)]) {}

    void set_first(int first) { first_ = first; }
    void write_scan(int row, const image::_float_row& buffer) override {
        openexr::rgb_to_halves(buffer.data(), pixels_.get() + std::size_t(row - first_) * width_, width_);
    }
    // The frame buffer origin for the library: pixel (0, first) is the
    // block's first pixel.
    Imf::Rgba* origin() { return pixels_.get() - std::ptrdiff_t(first_) * width_; }

private:
    int width_;
    int first_ = 0;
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
            // The image is converted block by block: while the library
            // compresses and writes one block on its workers, the next is
            // converted on ours, so no half copy of the whole image is made.
            const auto qor = color::make_colorspace_Qor();
            auto srgb = color::make_colorspace_sRGB(false);
            if (srgb->get_state() == color::_colorspace::STATE_UNKNOWN)
                srgb->set_state(color::_colorspace::STATE_DEVICE);
            const cmss::_converter converter(*qor, *srgb, 0, true);
            const int block = block_rows(height);
            _exr_block blocks[2] = {_exr_block(width, std::min(block, height)),
                                    _exr_block(width, std::min(block, height))};
            _task_progress_counter counter(progress, 2 * std::int64_t(height));
            const auto convert = [&](int slot, int y) {
                blocks[slot].set_first(y);
                converter.convert_rows_from_internal(image, y, std::min(height, y + block), blocks[slot], counter);
            };
            convert(0, 0);
            for (int y = 0, slot = 0; y < height; y += block, slot ^= 1) {
                const int n = std::min(block, height - y);
                std::future<void> next;
                if (y + n < height) next = std::async(std::launch::async, convert, slot ^ 1, y + n);
                file.setFrameBuffer(blocks[slot].origin(), 1, std::size_t(width));
                file.writePixels(n);
                for (int k = 0; k < n; ++k) counter.step();
                if (next.valid()) next.get();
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
