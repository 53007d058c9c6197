// Writer of OpenEXR files: R, G, B as halves in linear sRGB, the chosen
// compression, and an 8-bit preview of the image in the header.
#include "io/openexr/openexroutput.h"
#include "io/openexr/openexrhalves.h"
#include "io/openexr/openexrchunks.h"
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

#include <algorithm>
#include <cstdint>
#include <exception>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

namespace zel::io::openexr_output {

namespace {

// A name's position here is the number apply_options stores and the writer receives, so "zip" is
// 3, the default below.
const char* const compression_names[] = {"no", "rle", "zips", "zip", "piz", "pxr24", "b44", "b44a"};

// Converted rows kept as the bits of halves (round to nearest, ties to even)
// in the planes the file writer gives for a chunk whose first row is
// `first`.
class _chunk_planes : public cmss::_float_planes_recipient {
public:
    // Borrows the writer's buffer for one chunk; rows are rebased on first, so the buffer holds
    // only that chunk's rows.
    _chunk_planes(std::uint16_t* planes, int first, int width) : planes_(planes), first_(first), width_(width) {}
    // Stores n converted pixels from column x of image row `row`. Each row takes 3 * width halves,
    // with the R, G and B planes back to back. For width 100, first 64, row 65 and x 10, R starts
    // at 310, G at 410 and B at 510.
    void put(int row, int x, int n, const float* const planes[3]) override {
        std::uint16_t* r = planes_ + std::size_t(row - first_) * 3 * std::size_t(width_) + std::size_t(x);
        for (int c = 0; c < 3; ++c) openexr::floats_to_halves(planes[c], r + std::size_t(c) * std::size_t(width_), n);
    }

private:
    std::uint16_t* planes_;
    int first_;
    int width_;
};

// Keeps only the chosen compression between apply_options and write; each write converts and
// encodes the whole image in one call.
class _output_file : public _output_file_itf {
public:
    std::string format_key() const override { return "exr"; }

    // The option text must match a name exactly, so "Zip" matches nothing. Text that matches no
    // name leaves the current compression unchanged.
    void apply_options(const _config_params& options) override {
        // A fallback equal to no name, so a missing option also keeps the current value.
        const std::wstring none = L"\x01";
        const std::wstring text = options.get_or("compression", none);
        for (int k = 0; k < 8; ++k) {
            const std::string name = compression_names[k];
            // Widens the ASCII name byte by byte to compare it with the wide option text.
            if (text == std::wstring(name.begin(), name.end())) {
                compression_ = k;
                return;
            }
        }
    }

    // Library failures other than _nvserror and bad_alloc come out as a runtime error with the
    // library's message. Stream failures are found after the write by checking the stream.
    void write(const image::_generic_image& image, std::ostream* out, conversion_context context,
               _task_controller* controller) override {
        _task_controller_dummy dummy;
        // A null controller is replaced by a local dummy, so later progress calls need no null
        // checks.
        _task_controller& progress = controller ? *controller : dummy;
        const int width = image.get_meta().get_width(), height = image.get_meta().get_height();
        try {
            openexr::prepare_openexr();
            openexr::_rgb_half_file file;
            file.width = width;
            file.height = height;
            file.compression = compression_;
            // Runs only when called. It expands the thumbnail's packed RGB bytes to opaque RGBA:
            // pixel 2 moves from bytes 6 to 8 to bytes 8 to 10, and byte 11 becomes 255.
            const auto preview = [&] {
                const auto thumb = thumbnail_from_internal(context, image);
                openexr::_rgba_preview made;
                made.width = thumb->get_meta().get_width();
                made.height = thumb->get_meta().get_height();
                made.rgba.resize(std::size_t(made.width) * std::size_t(made.height) * 4);
                const unsigned char* t = thumb->get_buffer().data();
                for (std::size_t k = 0; k < std::size_t(made.width) * std::size_t(made.height); ++k) {
                    std::copy(t + 3 * k, t + 3 * k + 3, made.rgba.data() + 4 * k);
                    made.rgba[4 * k + 3] = 255;
                }
                return made;
            };
            // Each chunk's rows are converted on the worker that compresses
            // it, so no half copy of the whole image is made.
            const auto qor = color::make_colorspace_Qor();
            auto srgb = color::make_colorspace_sRGB(false);
            if (srgb->get_state() == color::_colorspace::STATE_UNKNOWN)
                srgb->set_state(color::_colorspace::STATE_DEVICE);
            // One converter from the Qor colorspace to sRGB serves every chunk callback, whichever
            // worker runs it.
            const cmss::_converter converter(*qor, *srgb, 0, true);
            // Two units per image row; the counter is shared by each chunk's conversion and by
            // write_rgb_halves.
            _task_progress_counter counter(progress, 2 * std::int64_t(height));
            openexr::write_rgb_halves(
                *out, file, preview,
                [&](int first, int last, std::uint16_t* planes) {
                    // Each call receives the planes for rows first to last of one chunk;
                    // _chunk_planes maps image rows into that buffer.
                    _chunk_planes rows(planes, first, width);
                    converter.convert_rows_to_planes(image, first, last, rows, counter);
                },
                counter);
        } catch (const _nvserror&) {
            // Errors already of the library's own types pass through unchanged; only other
            // standard exceptions get the "OpenEXR output" prefix.
            throw;
        } catch (const std::bad_alloc&) {
            throw;
        } catch (const std::exception& e) {
            raise_runtime_error_fmt(
                ZEL_HERE,
                zel::utils::mformat(zel::utils::translate("zel_io", "OpenEXR output: {0}")) % std::string(e.what()));
        }
        // The flush after the try block pushes buffered bytes to the stream, so a write failure
        // the writer did not report shows up here as a bad stream.
        out->flush();
        if (!out->good())
            raise_runtime_error_str(ZEL_HERE,
                                    zel::utils::translate("zel_io", "OpenEXR output: Error writing OpenEXR data"));
    }

private:
    // Index into compression_names; 3 is "zip", the same default that describe() lists.
    int compression_ = 3;
};

class _openexr_output_factory : public common_driver::_common_subdriver, public _output_factory_itf {
public:
    // Describes the driver and its one option; the names listed are the ones apply_options
    // accepts.
    _config_node describe() const override {
        _config_node node("exr", zel::utils::translate("zel_io", "OpenEXR output driver"), {});
        node.register_string(
            "compression",
            zel::utils::translate("zel_io", "Compression type -  no, rle, zips, zip, piz, pxr24, b44, b44a"), L"zip");
        return node;
    }
    // The image meta and the flag are ignored: every writer starts with the default compression
    // until options are applied.
    std::unique_ptr<_output_file_itf> create(const image::_generic_image_meta*, bool) const override {
        return std::make_unique<_output_file>();
    }
};

}  // namespace

// Returns the OpenEXR output factory as a common subdriver.
std::unique_ptr<common_driver::_common_subdriver> make_output_factory() {
    return std::make_unique<_openexr_output_factory>();
}

}  // namespace zel::io::openexr_output
