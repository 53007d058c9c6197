// The camera RAW reader: LibRaw opens, decodes and demosaics the file; this
// driver sets LibRaw's processing parameters, supplies camera white levels,
// relays progress and cancellation, and hands the samples over either as an
// ordinary 16-bit bitmap (LibRaw's white balance and clipping) or as the
// linear _raw_image of the library's own RAW development.
#include "raw/rawinput/rawinput.h"

#include <zel/config_node.h>
#include <zel/config_params.h>
#include <zel/errors.h>
#include <zel/image/bitmap_image.h>
#include <zel/raw/raw_image.h>
#include <zel/task_controller.h>
#include <zel/utils/mformat.h>

#include <libraw/libraw.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>

#include "raw/rawinput/libraw_processor.h"
#include "raw/rawinput/rawfile.h"

namespace zel::io::raw_input {

namespace {

struct _white_row {
    const char* make;
    const char* model;
    float iso;  // 0: every ISO not listed before it in the row group
    unsigned maximum;
};

// Camera white levels, in lookup order; a camera's rows are tried in turn
// and the first one whose ISO matches wins.
constexpr _white_row white_levels[] = {
    {"Canon", "PowerShot S60", 0, 3963},
    {"Canon", "EOS-1D Mark IV", 160, 13322},
    {"Canon", "EOS-1D Mark IV", 320, 13322},
    {"Canon", "EOS-1D Mark IV", 640, 13322},
    {"Canon", "EOS-1D Mark IV", 1250, 13322},
    {"Canon", "EOS-1D Mark IV", 2500, 13322},
    {"Canon", "EOS-1D Mark IV", 5000, 13322},
    {"Canon", "EOS 30D", 100, 3398},
    {"Canon", "EOS 30D", 160, 3168},
    {"Canon", "EOS 30D", 320, 3168},
    {"Canon", "EOS 30D", 640, 3168},
    {"Canon", "EOS 30D", 1250, 3168},
    {"Canon", "EOS 30D", 200, 4071},
    {"Canon", "EOS 30D", 400, 4071},
    {"Canon", "EOS 30D", 800, 4071},
    {"Canon", "EOS 30D", 1600, 4071},
    {"Canon", "EOS 40D", 100, 13824},
    {"Canon", "EOS 40D", 160, 12743},
    {"Canon", "EOS 40D", 200, 16227},
    {"Canon", "EOS 40D", 320, 12743},
    {"Canon", "EOS 40D", 640, 12743},
    {"Canon", "EOS 40D", 1250, 12662},
    {"Canon", "EOS 50D", 200, 13433},
    {"Canon", "EOS 5D Mark II", 100, 15760},
    {"Canon", "EOS 5D Mark II", 160, 12810},
    {"Canon", "EOS 5D Mark II", 320, 12811},
    {"Canon", "EOS 5D Mark II", 640, 12811},
    {"Canon", "EOS 5D Mark II", 1250, 12811},
    {"Canon", "EOS 5D Mark II", 0, 12810},
};

}  // namespace

std::optional<unsigned> camera_white_level(const std::string& make, const std::string& model, float iso) {
    for (const _white_row& row : white_levels) {
        if (make != row.make || model != row.model) continue;
        if (row.iso == 0 || std::fabs(iso - row.iso) < 1.0f) return row.maximum;
    }
    return std::nullopt;
}

int progress_callback(void* data, int stage, int iteration, int expected) {
    auto* controller = static_cast<_task_controller*>(data);
    // Each stage is one bit; its index orders the stages over 0..1.
    const float step = stage > 0 ? std::log(static_cast<float>(stage)) / std::log(2.0f) : 0.0f;
    const float within = expected > 0 ? static_cast<float>(iteration) / static_cast<float>(expected) : 0.0f;
    try {
        controller->set_progress((within + step) / 31.0f);
    } catch (const std::exception&) {
        return 1;
    }
    return 0;
}

namespace {

int libraw_progress(void* data, LibRaw_progress stage, int iteration, int expected) {
    return progress_callback(data, static_cast<int>(stage), iteration, expected);
}

}  // namespace

void check_libraw(int code) {
    if (code != 0) raise_runtime_error(ZEL_HERE, libraw_strerror(code));
}

_input_raw_file::_input_raw_file(std::istream& in) : datastream_(std::make_unique<_istream_datastream>(in)) {
    auto processor = make_processor();
    check_libraw(processor->open_datastream(datastream_.get()));
    shot_count_ = static_cast<std::int32_t>(processor->imgdata.idata.raw_count);
    processor->recycle();
}

_input_raw_file::~_input_raw_file() = default;

std::string _input_raw_file::format_key() const { return "raw"; }

void _input_raw_file::apply_options(const _config_params& options) {
    const int shot = options.get_int_or("shot", 0);
    if (shot < 0 || shot >= shot_count_)
        raise_bad_argument_fmt(ZEL_HERE, utils::translate("zel_io", "Illegal shot number"),
                               utils::mformat(utils::translate(
                                   "zel_io", "Shot number should be nonnegative and less than {0}")) %
                                   shot_count_);
    shot_ = shot;
    camwb_ = options.get_bool_or("camwb", false);
    libraw_ = options.get_bool_or("libraw", true);
}

std::unique_ptr<_libraw_processor> _input_raw_file::make_processor() {
    // Every processor reads from the start of a clean stream: an end-of-file
    // left by an earlier read would make the stream invalid for LibRaw.
    datastream_->stream().clear();
    datastream_->seek(0, SEEK_SET);
    auto processor = std::make_unique<_libraw_processor>();
    // LibRaw's default reports damaged data on standard error; the library
    // reports through its errors only.
    processor->set_dataerror_handler(nullptr, nullptr);
    return processor;
}

std::unique_ptr<image::_generic_image> _input_raw_file::create_image(_task_controller& controller) {
    // The meta first: its processor is gone before this one is made.
    std::unique_ptr<image::_bitmap_image_meta> meta = create_bitmap_meta();
    const int width = meta->get_width();
    const int height = meta->get_height();
    const int channels = meta->get_colorspace().datacount();

    auto processor = make_processor();
    auto& params = processor->imgdata.params;
    params.shot_select = static_cast<unsigned>(shot_);
    params.use_camera_wb = camwb_ ? 1 : 0;
    processor->set_progress_handler(&libraw_progress, &controller);

    int r = processor->open_datastream(datastream_.get());
    const bool three_colours = processor->imgdata.idata.colors == 3;
    const bool own = three_colours && !libraw_;
    params.gamm[0] = 1.0;
    params.gamm[1] = 1.0;
    params.output_bps = 16;
    params.no_auto_bright = 1;
    params.user_qual = 0;
    params.output_color = three_colours ? 0 : 5;
    // The white level always maps to the top code, so the exposures of a
    // bracket scale alike.
    params.adjust_maximum_thr = 0.0f;
    if (r == 0) r = processor->unpack();

    if (const auto white = camera_white_level(processor->imgdata.idata.make, processor->imgdata.idata.model,
                                              processor->imgdata.other.iso_speed)) {
        // LibRaw restores its colour data from the unpacked copy when
        // processing starts; the user saturation level survives that.
        processor->imgdata.color.maximum = *white;
        params.user_sat = static_cast<int>(*white);
    }
    if (own) {
        for (int c = 0; c < 4; ++c) params.user_mul[c] = 1.0f;
        params.highlight = 1;
        params.no_auto_bright = 1;
    }

    if (r == 0) r = processor->dcraw_process();
    if (r == LIBRAW_CANCELLED_BY_CALLBACK) raise_cancelled();
    check_libraw(r);

    // The meta and the processed image come from the same size computation;
    // a file for which they differ is refused rather than copied past either
    // buffer.
    int out_width = 0, out_height = 0, out_colors = 0, out_bits = 0;
    processor->get_mem_image_format(&out_width, &out_height, &out_colors, &out_bits);
    if (out_bits != 16 || out_width != width || out_height != height || out_colors != channels)
        raise_runtime_error_str(ZEL_HERE,
                                utils::translate("zel_io", "RAW image size does not match its metadata"));

    std::unique_ptr<image::_bitmap_image_common<unsigned short>> result;
    if (own)
        result = std::make_unique<raw::_raw_image>(std::move(meta));
    else
        result = std::make_unique<image::_bitmap_image_common<unsigned short>>(std::move(meta));
    // LibRaw's 16-bit image straight into the bitmap: the samples
    // dcraw_make_mem_image would give, without its intermediate copy, rows
    // in parallel.
    const int stride = width * channels * static_cast<int>(sizeof(unsigned short));
    check_libraw(processor->copy_image_rows(result->get_buffer().data(), stride));
    processor->recycle();
    return result;
}

std::unique_ptr<image::_generic_image_meta> _input_raw_file::create_meta() { return create_bitmap_meta(); }

namespace {

class _input_raw_factory : public _input_factory_itf, public common_driver::_common_subdriver {
public:
    _config_node describe() const override {
        _config_node node("raw", utils::translate("zel_io", "Camera raw data input, LibRaw based"), {});
        node.register_int("shot", utils::translate("zel_io", "Select specific shot from raw file, started from 0"),
                          0);
        node.register_bool("camwb", utils::translate("zel_io", "Use camera white balance"), false);
        node.register_bool("libraw", utils::translate("zel_io", "Use standard libraw processing, NVS otherwise"),
                           true);
        return node;
    }
    std::unique_ptr<_input_file_itf> open(std::istream& in) const override {
        return std::make_unique<_input_raw_file>(in);
    }
};

}  // namespace

std::unique_ptr<common_driver::_common_subdriver> make_input_factory() {
    return std::make_unique<_input_raw_factory>();
}

}  // namespace zel::io::raw_input
