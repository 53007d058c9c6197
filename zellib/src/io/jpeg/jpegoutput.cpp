// Writer of 8-bit JPEG files through libjpeg: the working image is converted
// by the colour engine into the output colour space (sRGB, the "profile"
// option's ICC profile, or with "original" the source file's space), then
// encoded row by row; a large baseline picture is encoded in strips side by
// side and joined at restart markers. With "original" the encoding (colour space, components,
// sampling, quantisation tables, progression) is copied from the "JPEG"
// block the reader left, when it can be.
#include "io/jpeg/jpegoutput.h"
#include "io/jpeg/jpeg_compressor.h"
#include "io/jpeg/jpeg_strip_joiner.h"

#include <zel/cmss/converter.h>
#include <zel/cmss/signatures.h>
#include <zel/color/colorspace.h>
#include <zel/config_node.h>
#include <zel/config_params.h>
#include <zel/errors.h>
#include <zel/image/bitmap_image.h>
#include <zel/image/meta_tag_float.h>
#include <zel/image/meta_tag_int.h>
#include <zel/image/meta_tag_string.h>
#include <zel/io/io_itf.h>
#include <zel/io/zelstream.h>
#include <zel/task_controller.h>
#include <zel/threads.h>
#include <zel/utils/charconv.h>
#include <zel/utils/mformat.h>

#include <oneapi/tbb/task.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cmath>
#include <exception>
#include <future>
#include <mutex>
#include <new>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace zel::io::jpeg_output {

namespace {

J_COLOR_SPACE jpeg_color_space_of(int kind) {
    switch (kind) {
        case cmss::ICC_CS_YCBR: return JCS_YCbCr;
        case cmss::ICC_CS_RGB: return JCS_RGB;
        case cmss::ICC_CS_GRAY: return JCS_GRAYSCALE;
        case cmss::ICC_CS_CMYK: return JCS_CMYK;
        default: return JCS_UNKNOWN;
    }
}

std::unique_ptr<color::_colorspace> output_colorspace(const image::_generic_image_meta& source,
                                                      const std::string& profile, bool as_source) {
    if (as_source) {
        try {
            return color::colorspace_from_meta(source.get_external("External Colorspace"));
        } catch (const std::bad_alloc&) {
            throw;
        } catch (const std::exception&) {
            return color::make_colorspace_sRGB(true);
        }
    }
    if (!profile.empty()) return color::make_colorspace_ICC(profile);
    return color::make_colorspace_sRGB(true);
}

// Whether libjpeg converts input samples of one space into the other.
bool converts(J_COLOR_SPACE in, J_COLOR_SPACE file) {
    switch (file) {
        case JCS_GRAYSCALE: return in == JCS_GRAYSCALE || in == JCS_RGB || in == JCS_YCbCr;
        case JCS_RGB: return in == JCS_RGB;
        case JCS_YCbCr: return in == JCS_RGB || in == JCS_YCbCr;
        case JCS_CMYK: return in == JCS_CMYK;
        case JCS_YCCK: return in == JCS_CMYK || in == JCS_YCCK;
        default: return in == file;
    }
}

// What copy_source_jpeg_settings takes from the "JPEG" block, checked before
// anything is applied: a block that announces more than it holds, or settings
// libjpeg would refuse, are not used.
struct _source_settings {
    J_COLOR_SPACE space = JCS_UNKNOWN;
    bool progressive = false;
    int components = 0;
    std::vector<int> ids, h, v, q, tables;
    int table_count = 0;
};

[[noreturn]] void refuse_source(const char* message) { raise_runtime_error(ZEL_HERE, message); }

_source_settings read_source_settings(const image::_generic_image_meta& source) {
    using namespace image;
    const _meta_collection& block = source.get_external("JPEG");
    _source_settings s;
    const auto version = meta_tag_to_int_vector(block.get_tag("Info version"));
    if (version.empty() || version[0] != 0) refuse_source("Unsupported JPEG info version");
    s.components = meta_tag_to_int(block.get_tag("Components"));
    s.ids = meta_tag_to_int_vector(block.get_tag("Component ID"));
    s.h = meta_tag_to_int_vector(block.get_tag("H Sampling"));
    s.v = meta_tag_to_int_vector(block.get_tag("V Sampling"));
    s.q = meta_tag_to_int_vector(block.get_tag("Qtable index"));
    s.tables = meta_tag_to_int_vector(block.get_tag("QTables"));
    if (s.tables.size() < 2 || s.tables[1] != DCTSIZE2) refuse_source("Mismatched quantization table size");
    const std::string space = meta_tag_to_string(block.get_tag("JPEG Colorspace"));
    if (space == "grayscale") s.space = JCS_GRAYSCALE;
    else if (space == "RGB") s.space = JCS_RGB;
    else if (space == "YCbCr") s.space = JCS_YCbCr;
    else if (space == "CMYK") s.space = JCS_CMYK;
    else if (space == "YCCK") s.space = JCS_YCCK;
    else refuse_source("Unknown JPEG colorspace");
    const std::string mode = meta_tag_to_string(block.get_tag("Mode"));
    if (mode == "progressive") s.progressive = true;
    else if (mode != "sequential") refuse_source("Bad source JPEG mode entry");

    // What libjpeg would refuse, or what lies past the vectors' ends.
    const auto n = static_cast<std::size_t>(std::max(s.components, 0));
    if (s.components < 1 || s.components > MAX_COMPONENTS || s.ids.size() < n || s.h.size() < n ||
        s.v.size() < n || s.q.size() < n)
        refuse_source("Bad source JPEG components");
    s.table_count = s.tables[0];
    if (s.table_count < 1 || s.table_count > NUM_QUANT_TBLS ||
        s.tables.size() < 2 + std::size_t(DCTSIZE2) * std::size_t(s.table_count))
        refuse_source("Bad source JPEG quantization tables");
    int blocks = 0;
    for (std::size_t i = 0; i < n; ++i) {
        if (s.h[i] < 1 || s.h[i] > MAX_SAMP_FACTOR || s.v[i] < 1 || s.v[i] > MAX_SAMP_FACTOR || s.q[i] < 0 ||
            s.q[i] >= s.table_count || s.ids[i] < 0 || s.ids[i] > 255)
            refuse_source("Bad source JPEG components");
        blocks += s.h[i] * s.v[i];
    }
    if (n > 1 && blocks > C_MAX_BLOCKS_IN_MCU) refuse_source("Bad source JPEG components");
    return s;
}

// Applies the source file's encoding; false (and libjpeg's defaults again)
// when the block is missing, malformed or names something libjpeg cannot do
// with these pixels.
bool copy_source_jpeg_settings(_jpeg_compressor& compressor, const image::_generic_image_meta& source,
                               const color::_colorspace& space) {
    _source_settings s;
    try {
        s = read_source_settings(source);
    } catch (const std::bad_alloc&) {
        throw;
    } catch (const std::exception&) {
        return false;
    }
    j_compress_ptr cinfo = compressor.cinfo();
    const J_COLOR_SPACE in = jpeg_color_space_of(space.get_signature());
    if (!converts(in, s.space)) return false;
    cinfo->in_color_space = in;
    cinfo->image_width = static_cast<JDIMENSION>(source.get_width());
    cinfo->image_height = static_cast<JDIMENSION>(source.get_height());
    cinfo->input_components = space.datacount();
    const bool spaced = jpeg::guarded(compressor.common(), [cinfo, space = s.space] {
        jpeg_default_colorspace(cinfo);
        jpeg_set_colorspace(cinfo, space);
    });
    // The block's component count must be its colour space's.
    const bool applied = spaced && cinfo->num_components == s.components &&
                         jpeg::guarded(compressor.common(), [cinfo, p = &s] {
                             for (int i = 0; i < p->components; ++i) {
                                 jpeg_component_info& comp = cinfo->comp_info[i];
                                 comp.component_id = p->ids[i];
                                 comp.h_samp_factor = p->h[i];
                                 comp.v_samp_factor = p->v[i];
                                 comp.quant_tbl_no = p->q[i];
                             }
                             for (int t = 0; t < p->table_count; ++t) {
                                 const int* values = p->tables.data() + 2 + DCTSIZE2 * t;
                                 unsigned int table[DCTSIZE2];
                                 for (int k = 0; k < DCTSIZE2; ++k)
                                     table[k] = static_cast<unsigned int>(std::max(values[k], 0));
                                 jpeg_add_quant_table(cinfo, t, table, 100, FALSE);
                             }
                             if (p->progressive) jpeg_simple_progression(cinfo);
                         });
    if (applied) return true;
    // Back to a clean state for the normal settings.
    cinfo->scan_info = nullptr;
    cinfo->num_scans = 0;
    compressor.checked([cinfo] { jpeg_set_defaults(cinfo); });
    return false;
}

void normal_settings(_jpeg_compressor& compressor, const image::_generic_image_meta& source,
                     const color::_colorspace& space, int quality, bool progressive) {
    j_compress_ptr cinfo = compressor.cinfo();
    cinfo->in_color_space = jpeg_color_space_of(space.get_signature());
    cinfo->image_width = static_cast<JDIMENSION>(source.get_width());
    cinfo->image_height = static_cast<JDIMENSION>(source.get_height());
    cinfo->input_components = space.datacount();
    compressor.checked([cinfo, quality, progressive] {
        jpeg_default_colorspace(cinfo);
        jpeg_set_quality(cinfo, quality, FALSE);
        if (progressive) jpeg_simple_progression(cinfo);
    });
}

// The JFIF density from the image's "DPI", when libjpeg writes a JFIF
// header for the file's colour space at all (an RGB or CMYK file keeps its
// Adobe marker alone). A resolution that is not a number is left out.
void set_density(j_compress_ptr cinfo, const image::_generic_image_meta& source) {
    float dpi;
    try {
        dpi = image::meta_tag_to_float(source.get_tag("DPI"));
    } catch (const std::bad_alloc&) {
        throw;
    } catch (const std::exception&) {
        return;
    }
    if (!std::isfinite(dpi) || !cinfo->write_JFIF_header) return;
    const auto density = static_cast<UINT16>(std::clamp(dpi, 1.0f, 65535.0f));
    cinfo->X_density = density;
    cinfo->Y_density = density;
    cinfo->density_unit = 1;
}

class _output_jpeg_meta : public image::_bitmap_image_meta {
public:
    _output_jpeg_meta(const image::_generic_image_meta& source, std::unique_ptr<color::_colorspace> space)
        : image::_bitmap_image_meta(source.get_width(), source.get_height(), std::move(space)) {
        image::copy_meta_extras(source, *this);
    }
};

// Converts the working image into the bitmap's rows block by block on a
// helper thread (each block row-parallel on the library's threads) while the
// thread that owns it hands finished rows to libjpeg, whose encoder runs on
// one thread. The destructor stops the conversion and waits for it.
class _row_conveyor {
public:
    _row_conveyor(const cmss::_converter& converter, const image::_generic_image& image,
                  image::_bitmap_image_uint8& bitmap, _task_progress_counter& counter)
        : converter_(converter), image_(image), bitmap_(bitmap), counter_(counter),
          height_(image.get_meta().get_height()) {
        worker_ = std::async(std::launch::async, [this] { run(); });
    }
    ~_row_conveyor() {
        stop_ = true;
        if (worker_.valid()) worker_.wait();
    }
    _row_conveyor(const _row_conveyor&) = delete;
    _row_conveyor& operator=(const _row_conveyor&) = delete;

    // The number of converted rows once it passes `row`; rethrows what
    // stopped the conversion.
    int wait_past(int row) {
        std::unique_lock<std::mutex> lock(mutex_);
        ready_changed_.wait(lock, [&] { return ready_ > row || error_; });
        if (error_) std::rethrow_exception(error_);
        return ready_;
    }

private:
    static constexpr int block_rows = 128;

    void run() {
        try {
            for (int y = 0; y < height_ && !stop_; y += block_rows) {
                const int end = std::min(height_, y + block_rows);
                converter_.convert_rows_from_internal(image_, y, end, bitmap_, counter_);
                {
                    const std::lock_guard<std::mutex> lock(mutex_);
                    ready_ = end;
                }
                ready_changed_.notify_one();
            }
        } catch (...) {
            {
                const std::lock_guard<std::mutex> lock(mutex_);
                error_ = std::current_exception();
            }
            ready_changed_.notify_one();
        }
    }

    const cmss::_converter& converter_;
    const image::_generic_image& image_;
    image::_bitmap_image_uint8& bitmap_;
    _task_progress_counter& counter_;
    const int height_;
    std::mutex mutex_;
    std::condition_variable ready_changed_;
    int ready_ = 0;
    std::exception_ptr error_;
    std::atomic<bool> stop_{false};
    std::future<void> worker_;
};

class _output_jpeg_bitmap_image : public image::_bitmap_image_uint8 {
public:
    explicit _output_jpeg_bitmap_image(std::unique_ptr<image::_generic_image_meta> meta)
        : image::_bitmap_image_uint8(std::move(meta)) {}

    // Converts `image` into the bitmap and encodes it: rows are handed to
    // libjpeg as soon as their block is converted, so conversion and encoding
    // overlap. Progress: one step a row converted, one a row encoded, and two
    // for the frame.
    void encode(_jpeg_compressor& compressor, const image::_generic_image& image,
                const cmss::_converter& converter, _task_controller& controller) {
        const image::_generic_image_meta& meta = get_meta();
        const int height = meta.get_height();
        const std::size_t row_length =
            std::size_t(meta.get_width()) * std::size_t(meta.get_colorspace().datacount());
        j_compress_ptr cinfo = compressor.cinfo();
        _task_progress_counter counter(controller, 2 * std::int64_t(height) + 2);
        // Called from inside a parallel task, everything is converted first:
        // that thread must not block waiting for rows that need the
        // arena's threads.
        std::optional<_row_conveyor> conveyor;
        if (tbb::task::current_context() != nullptr)
            converter.convert_rows_from_internal(image, 0, height, *this, counter);
        else
            conveyor.emplace(converter, image, *this, counter);
        counter.step();
        compressor.checked([cinfo] { jpeg_start_compress(cinfo, TRUE); });
        write_exif_marker(compressor, meta);
        write_icc_markers(compressor, meta);
        for (int y = 0; y < height;) {
            const int ready = conveyor ? conveyor->wait_past(y) : height;
            const int end = std::min(ready, y + 16);
            write_rows(compressor, y, end, row_length, counter);
            y = end;
        }
        conveyor.reset();
        counter.step();
        compressor.checked([cinfo] { jpeg_finish_compress(cinfo); });
    }

    // Hands the bitmap's rows [first, last) to the compressor, one progress
    // step a row.
    void write_rows(_jpeg_compressor& compressor, int first, int last, std::size_t row_length,
                    _task_progress_counter& counter) {
        unsigned char* pixels = get_buffer().data();
        std::vector<JSAMPROW> rows;
        j_compress_ptr cinfo = compressor.cinfo();
        for (int y = first; y < last;) {
            const int end = std::min(last, y + 16);
            rows.clear();
            for (int r = y; r < end; ++r) {
                counter.step();
                rows.push_back(pixels + std::size_t(r) * row_length);
            }
            compressor.checked([cinfo, &rows] {
                JDIMENSION done = 0;
                while (done < rows.size())
                    done += jpeg_write_scanlines(cinfo, rows.data() + done, JDIMENSION(rows.size() - done));
            });
            y = end;
        }
    }

    // Converts and encodes the picture in strips side by side, each strip a
    // JPEG of its own made by `configure`d compressors with one restart
    // interval per MCU row, then joins them (jpeg_strip_joiner.h) into `out`.
    // The first strip carries the EXIF and ICC segments. Progress as
    // encode().
    template <typename Configure>
    void encode_strips(std::ostream& out, const image::_generic_image& image, const cmss::_converter& converter,
                       _task_controller& controller, int rows_per_strip, const Configure& configure) {
        const image::_generic_image_meta& meta = get_meta();
        const int height = meta.get_height();
        const std::size_t row_length =
            std::size_t(meta.get_width()) * std::size_t(meta.get_colorspace().datacount());
        const int count = (height + rows_per_strip - 1) / rows_per_strip;
        _task_progress_counter counter(controller, 2 * std::int64_t(height) + 2);
        counter.step();
        std::vector<std::string> strips(static_cast<std::size_t>(count));
        threads::parallel_tasks(0, count, [&](int k) {
            const int top = k * rows_per_strip;
            const int bottom = std::min(height, top + rows_per_strip);
            converter.convert_rows_from_internal(image, top, bottom, *this, counter);
            std::ostringstream strip;
            _jpeg_compressor compressor(strip);
            configure(compressor);
            j_compress_ptr cinfo = compressor.cinfo();
            cinfo->image_height = static_cast<JDIMENSION>(bottom - top);
            cinfo->restart_in_rows = 1;
            compressor.checked([cinfo] { jpeg_start_compress(cinfo, TRUE); });
            if (k == 0) {
                write_exif_marker(compressor, meta);
                write_icc_markers(compressor, meta);
            }
            write_rows(compressor, top, bottom, row_length, counter);
            compressor.checked([cinfo] { jpeg_finish_compress(cinfo); });
            strips[std::size_t(k)] = std::move(strip).str();
        });
        counter.step();
        join_strips(out, strips, static_cast<unsigned>(height));
    }
};

// The rows of one strip when the picture is encoded in strips, or 0 when it
// is encoded in one piece: a strip takes one restart interval per MCU row and
// fixed Huffman tables, so progressive files, optimised tables, arithmetic
// coding and pictures under a megapixel (where the encoder's time does not
// matter) are written whole.
int rows_per_strip(j_compress_ptr cinfo) {
    if (cinfo->scan_info != nullptr || cinfo->optimize_coding || cinfo->arith_code) return 0;
    if (std::uint64_t(cinfo->image_width) * cinfo->image_height < (std::uint64_t(1) << 20)) return 0;
    int max_v = 1;
    for (int i = 0; i < cinfo->num_components; ++i) max_v = std::max(max_v, cinfo->comp_info[i].v_samp_factor);
    const int rows = strip_rows(max_v);
    return std::int64_t(cinfo->image_height) >= 2 * std::int64_t(rows) ? rows : 0;
}

class _jpeg_output_file : public _output_file_itf {
public:
    explicit _jpeg_output_file(bool as_source) : as_source_(as_source) {}

    std::string format_key() const override { return "jpeg"; }

    void apply_options(const _config_params& options) override {
        if (options.has_int("quality")) {
            const int value = options.get_int("quality");
            if (value > 100 || value < 0)
                raise_bad_argument_str(ZEL_HERE,
                                       zel::utils::translate("zel_io", "JPEG output: quality is not in 0..100"));
            quality_ = value;
        }
        if (options.has_bool("progressive")) progressive_ = options.get_bool("progressive");
        if (options.has_bool("optimize")) optimize_ = options.get_bool("optimize");
        const std::wstring path = options.get_or("profile", L"");
        if (path.empty()) {
            profile_.clear();
            return;
        }
        try {
            profile_ = filed_string(path);
        } catch (const std::bad_alloc&) {
            throw;
        } catch (const std::exception& e) {
            raise_runtime_error_with_details(
                ZEL_HERE, zel::utils::translate("zel_io", "Can't open ICC profile data file").c_str(), e.what());
        }
    }

    void write(const image::_generic_image& image, std::ostream* out, conversion_context,
               _task_controller* controller) override {
        _task_controller_dummy dummy;
        _task_controller& progress = controller ? *controller : dummy;
        const image::_generic_image_meta& source = image.get_meta();
        _jpeg_compressor compressor(*out);
        auto meta = std::make_unique<_output_jpeg_meta>(source, output_colorspace(source, profile_, as_source_));
        configure(compressor, *meta);
        if (!((meta->get_width() > 0) && (meta->get_height() > 0)))
            raise_assertion_failure(ZEL_HERE, "Assertion '( get_width() > 0 ) && ( get_height() > 0 )'");
        ZEL_ASSERT(image.get_type() == image::IMGTYPE_INTERNAL);
        // The rows in the file's colour space, as the library's whole-image
        // conversion makes them (a space without a state is the device's).
        color::_colorspace& target = meta->get_colorspace();
        if (target.get_state() == color::_colorspace::STATE_UNKNOWN)
            target.set_state(color::_colorspace::STATE_DEVICE);
        const auto qor = color::make_colorspace_Qor();
        const cmss::_converter converter(*qor, target, 0, true);
        _output_jpeg_bitmap_image bitmap(std::move(meta));
        if (const int rows = rows_per_strip(compressor.cinfo()); rows > 0) {
            const image::_generic_image_meta& settings = bitmap.get_meta();
            bitmap.encode_strips(*out, image, converter, progress, rows,
                                 [this, &settings](_jpeg_compressor& strip) { configure(strip, settings); });
        } else {
            bitmap.encode(compressor, image, converter, progress);
        }
    }

private:
    // The file's settings on a compressor: the source's encoding with
    // "original" when it applies, else quality and progression; the table
    // optimisation and the density. The same meta gives the same settings.
    void configure(_jpeg_compressor& compressor, const image::_generic_image_meta& meta) const {
        const color::_colorspace& space = meta.get_colorspace();
        if (!(as_source_ && copy_source_jpeg_settings(compressor, meta, space)))
            normal_settings(compressor, meta, space, quality_, progressive_);
        compressor.cinfo()->optimize_coding = optimize_ ? TRUE : FALSE;
        set_density(compressor.cinfo(), meta);
    }

    int quality_ = 75;
    bool progressive_ = false;
    bool optimize_ = false;
    bool as_source_;
    std::string profile_;
};

class _output_jpeg_factory : public _output_factory_itf, public common_driver::_common_subdriver {
public:
    _config_node describe() const override {
        _config_node node(
            "jpeg", zel::utils::translate("zel_io", "IJG JPEG output driver, also handles 'jpg' extension"), {"jpg"});
        node.register_int("quality", zel::utils::translate("zel_io", "Quality, 0..100"), 75);
        node.register_bool("progressive", zel::utils::translate("zel_io", "write progressive JPEG"), false);
        node.register_bool("optimize", zel::utils::translate("zel_io", "Do Huffman tables optimization (slow)"), false);
        node.register_string("profile", zel::utils::translate("zel_io", "Name of file holding ICC profile"), L"");
        return node;
    }
    std::unique_ptr<_output_file_itf> create(const image::_generic_image_meta*, bool original) const override {
        return std::make_unique<_jpeg_output_file>(original);
    }
};

}  // namespace

std::unique_ptr<common_driver::_common_subdriver> make_output_factory() {
    return std::make_unique<_output_jpeg_factory>();
}

}  // namespace zel::io::jpeg_output
