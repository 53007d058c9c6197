// Opening a camera RAW file as a document state: the RAW driver reads the
// raster, RAW development makes a float bitmap of it, which is white-balanced
// and converted into the working image.
#include <QFile>

#include <zel/cmss/converter.h>
#include <zel/color/color.h>
#include <zel/config_params.h>
#include <zel/errors.h>
#include <zel/image/internal_image.h>
#include <zel/image/meta.h>
#include <zel/image/meta_tag_float.h>
#include <zel/io/io_driver.h>
#include <zel/raw/development.h>
#include <zel/raw/raw_image.h>

#include <boost/iostreams/stream_buffer.hpp>

#include <algorithm>
#include <atomic>
#include <istream>

#include "core/historic_image.h"
#include "core/zelinstance.h"
#include "helpers/image/bitmap_image_float_ex.h"
#include "helpers/image/display_bitmap.h"
#include "helpers/image/io_device_device.h"
#include "helpers/image/power.h"
#include "task/progress_reporter.h"

namespace {

// The desktop size for manual-mode RAW opening, written by the GUI thread
// and read by the task thread; 0 x 0 while unset.
std::atomic<int> desktop_width{0};
std::atomic<int> desktop_height{0};

// The blend level of clipped highlights on opening, as an exposure value.
constexpr float kRawOverlightLevel = -1.5f;

// The as-shot white (e, f) of the developed bitmap's "LibRaw" block; (0, 0)
// when it is missing or malformed.
void shot_white(const zel::image::_bitmap_image_common<float>& raw, float& e, float& f) {
    e = 0.0f;
    f = 0.0f;
    try {
        const auto tone = zel::image::meta_tag_to_float_vector(
            raw.get_meta().get_external("LibRaw").get_tag("Shot White Tone"));
        if (tone.size() >= 2) {
            e = tone[0];
            f = tone[1];
        }
    } catch (const std::exception&) {
        e = 0.0f;
        f = 0.0f;
    }
}

}  // namespace

void _historic_image::set_desktop_size(int width, int height) {
    desktop_width.store(std::max(width, 0));
    desktop_height.store(std::max(height, 0));
}

float _historic_image::manual_raw_factor(int raw_width, int raw_height) {
    const int dw = desktop_width.load();
    const int dh = desktop_height.load();
    if (dw <= 0 || dh <= 0 || raw_width <= 0 || raw_height <= 0) return 1.0f;
    // The copy fits the desktop, but is never larger than the RAW data: a
    // RAW smaller than the screen keeps its own size.
    return std::min(1.0f, std::min(float(dw) / float(raw_width), float(dh) / float(raw_height)));
}

void _historic_image::load_raw(const QString& path, int raw_mode) {
    zel::_config_params params;
    params.set("file", path.toStdWString());
    params.set("format", _zelinstance::get_instance()->file_type_of(path).toStdWString());
    // Our own development, not LibRaw's.
    params.set_bool("raw.libraw", false);

    // Two passes: reading the raster, then the conversion. The code that
    // starts the job has reset the reporter.
    _progress_reporter* reporter = _progress_reporter::get_instance();
    reporter->set_steps(2);

    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        zel::raise_runtime_error_str(ZEL_HERE, "Input file '" + path.toStdString() + "' can't be opened");
    boost::iostreams::stream_buffer<IoDeviceDevice> buffer{IoDeviceDevice(&file)};
    std::istream in(&buffer);
    auto input = zel::io::input_driver_open(params, in);
    if (!input) zel::raise_runtime_error(ZEL_HERE, "Unsupported file type");
    std::unique_ptr<zel::image::_generic_image> read = input->create_image(*reporter);

    std::unique_ptr<zel::image::_generic_image> conversion_source;
    if (auto* raster = dynamic_cast<zel::raw::_raw_image*>(read.get())) {
        read.release();
        std::unique_ptr<raw_bitmap> developed;
        {
            zel::raw::_processor processor{std::unique_ptr<zel::raw::_raw_image>(raster)};
            developed = processor.create_bitmap(*reporter);
        }
        float e = 0.0f, f = 0.0f;
        shot_white(*developed, e, f);
        const bool has = zel::raw::has_overlights(*developed);
        const float level = has ? kRawOverlightLevel : 0.0f;
        if (raw_mode == 0 || raw_mode == 1) {
            const zel::color::_color white(zel::color::CCS_ef, raw_mode == 1 ? e : 0.0f, raw_mode == 1 ? f : 0.0f);
            zel::raw::apply_wb(*developed, white);
            if (has || level < 0.0f) zel::raw::blend_overlights(*developed, glinmere::pow2(level));
            conversion_source = std::move(developed);
        } else {
            auto scaled = zel::raw::scale_bitmap(*developed, manual_raw_factor(
                developed->get_meta().get_width(), developed->get_meta().get_height()));
            std::unique_ptr<zel::image::_generic_image> corrected = copy_to_bitmap_image_float_ex(*scaled);
            auto& bitmap = static_cast<_bitmap_image_float_ex&>(*corrected);
            zel::raw::apply_wb(bitmap, zel::color::_color(zel::color::CCS_ef, e, f));
            if (has) zel::raw::blend_overlights(bitmap, glinmere::pow2(kRawOverlightLevel));
            params_.set_float("tone_e", e);
            params_.set_float("tone_f", f);
            params_.set_bool("has_overlights", has);
            set_scaled_raw_image(std::move(scaled));
            raw_image_ = std::move(developed);
            conversion_source = std::move(corrected);
        }
    } else {
        // The driver handed out an ordinary bitmap (LibRaw's own output for a
        // file our development does not take): convert it as it is.
        conversion_source = std::move(read);
    }

    image_ = zel::cmss::convert_to_internal(std::move(conversion_source), *reporter, 0);
    bitmap_ = make_display_bitmap(*image_, 0, reporter);
    input.reset();
    file.close();
}
