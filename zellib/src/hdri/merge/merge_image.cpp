// A developed RAW exposure of a bracket: loading, sharing and parking.
#include <zel/hdri/merge_image.h>

#include <cmath>
#include <limits>
#include <utility>

#include <zel/config_params.h>
#include <zel/errors.h>
#include <zel/image/meta.h>
#include <zel/image/meta_tag_float.h>
#include <zel/io/io_driver.h>
#include <zel/io/io_itf.h>
#include <zel/io/zelstream.h>
#include <zel/color/color.h>
#include <zel/raw/development.h>
#include <zel/raw/raw_image.h>
#include <zel/task_controller.h>
#include <zel/utils/charconv.h>
#include <zel/utils/memory_budget.h>
#include <zel/utils/mformat.h>


namespace zel::hdri {

namespace {

// One message shared by every failure to derive an exposure value.
const char* const ev_error = "Unable to get light amount (EV) of image";

// Translates the template, puts the path in for {0}, and throws with the UTF-8 text.
[[noreturn]] void raise_merge_image_error(const char* templ, const std::wstring& path) {
    const std::wstring text = (utils::wmformat(utils::translate_w("zel_hdri", templ)) % path).str();
    raise_runtime_error_str(ZEL_HERE, utils::wstring_to_utf8(text));
}

// NaN fails std::isfinite, so it is refused along with zero, negatives and infinities.
bool positive_finite(float x) noexcept { return std::isfinite(x) && x > 0.0f; }

// Opens a RAW file through the camera RAW reader without LibRaw's own
// development; `in` must outlive the reader. Only the camera RAW reader makes
// RAW rasters: a file another reader opened is refused before its pixels are
// decoded (a JPEG bracket would otherwise decode its first exposure for
// nothing).
std::unique_ptr<io::_input_file_itf> open_raw_file(io::_basic_zelifstream<char>& in, const std::wstring& path) {
    if (in.fail() || in.bad())
        raise_merge_image_error("Can''t open file {0}", path);
    _config_params params;
    params.set_bool("raw.libraw", false);
    std::unique_ptr<io::_input_file_itf> file = io::input_driver_open(params, in);
    // The format is checked before create_image, so no pixels are decoded for a file that is not
    // RAW.
    if (file->format_key() != "raw")
        raise_merge_image_error("File {0} is not RAW one", path);
    return file;
}

}  // namespace

// Rounds to the nearest sixth of a stop, then moves 1/6 and 5/6 to the nearest whole stop, leaving
// whole, third and half stops. The negative remainders are needed because % truncates toward zero.
// For 1/60 s: 6 log2 x = -35.44, so k = -35 and r = -5, which becomes k = -36 and gives 1/64.
float round_to_camera_stop(float x) {
    if (!positive_finite(x))
        raise_runtime_error(ZEL_HERE, ev_error);
    // The nearest sixth of a stop; |6 log2 x| < 900 for any positive float.
    int k = static_cast<int>(std::floor(6.0 * std::log2(static_cast<double>(x)) + 0.5));
    const int r = k % 6;
    if (r == 1 || r == -5)
        --k;
    else if (r == 5 || r == -1)
        ++k;
    return static_cast<float>(std::exp2(static_cast<double>(k) / 6.0));
}

// EV is log2 of N² (100 / ISO) / t, with shutter and aperture first rounded to camera stops. An
// aperture below float epsilon is taken as 4. ISO 100, 1/64 s and f/4 give 16 × 64 = 1024, which
// is EV 10.
float raw_exposure_value(const image::_generic_image_meta& meta, const std::string& path) {
    const image::_meta_collection& block = meta.get_external("LibRaw");
    const float s = image::meta_tag_to_float(block.get_tag("ISO Speed"));
    const float t = image::meta_tag_to_float(block.get_tag("Shutter"));
    float n = image::meta_tag_to_float(block.get_tag("Aperture"));
    if (n < std::numeric_limits<float>::epsilon())
        n = 4.0f;
    if (!positive_finite(s) || !positive_finite(t) || !positive_finite(n))
        raise_runtime_error_with_details(ZEL_HERE, ev_error, path.c_str());
    const double t1 = round_to_camera_stop(t);
    const double n1 = round_to_camera_stop(n);
    const float amount = static_cast<float>(n1 * n1 * (100.0 / s) / t1);
    const float ev = static_cast<float>(static_cast<double>(static_cast<float>(std::log(amount))) /
                                        static_cast<double>(static_cast<float>(std::log(2.0))));
    if (!std::isfinite(amount) || !std::isfinite(ev))
        raise_runtime_error_with_details(ZEL_HERE, ev_error, path.c_str());
    return ev;
}

// Reads only the metadata, without decoding or developing the raster.
_raw_source_info probe_raw_source(const std::wstring& path) {
    io::_basic_zelifstream<char> in(path, std::ios::in | std::ios::binary);
    std::unique_ptr<io::_input_file_itf> file = open_raw_file(in, path);
    const std::unique_ptr<image::_generic_image_meta> meta = file->create_meta();
    if (!meta)
        raise_merge_image_error("Can''t read raster from file {0}", path);
    _raw_source_info info;
    info.ev = raw_exposure_value(*meta, utils::wstring_to_utf8(path));
    info.width = meta->get_width();
    info.height = meta->get_height();
    return info;
}

// The stream is declared before the reader, so the reader is destroyed first, as open_raw_file
// requires. Loading takes progress 0 to 0.5 and development 0.5 to 0.9. On any exception the share
// is released before rethrowing.
_merge_image::_merge_image(const std::wstring& path, _task_controller& controller)
    : m_pref(new int(1)) {
    try {
        io::_basic_zelifstream<char> in(path, std::ios::in | std::ios::binary);
        std::unique_ptr<io::_input_file_itf> file = open_raw_file(in, path);

        _task_controller_scaled load_progress(controller, 0.0f, 0.5f);
        std::unique_ptr<image::_generic_image> img = file->create_image(load_progress);
        if (!img)
            raise_merge_image_error("Can''t read raster from file {0}", path);
        // A reader that reports "raw" but yields another kind of image is refused as well.
        if (dynamic_cast<raw::_raw_image*>(img.get()) == nullptr)
            raise_merge_image_error("File {0} is not RAW one", path);

        std::unique_ptr<raw::_raw_image> raster(static_cast<raw::_raw_image*>(img.release()));
        raw::_processor processor(std::move(raster));
        _task_controller_scaled develop_progress(controller, 0.5f, 0.9f);
        std::unique_ptr<image::_bitmap_image_common<float>> bitmap = processor.create_bitmap(develop_progress);
        ZEL_ASSERT(0 != bitmap.get());
        m_pimage = bitmap.release();
        m_width = m_pimage->get_meta().get_width();
        m_height = m_pimage->get_meta().get_height();
        // The exposure value is read from the developed bitmap's meta, so that meta must carry the
        // LibRaw block.
        m_ev = raw_exposure_value(m_pimage->get_meta(), utils::wstring_to_utf8(path));
        const color::_color white = processor.shot_white();
        // The first two components of the shot white are stored as float tags.
        m_pimage->get_meta().set_tag("HDRi.merge.wb_e", image::float_to_meta_tag(white.components[0]));
        m_pimage->get_meta().set_tag("HDRi.merge.wb_f", image::float_to_meta_tag(white.components[1]));
    } catch (...) {
        release();
        throw;
    }
}

// Takes ownership of the bitmap with a share count of 1. A null bitmap releases the count before
// the assertion fails.
_merge_image::_merge_image(std::unique_ptr<image::_bitmap_image_common<float>> bitmap, float ev)
    : m_pref(new int(1)), m_ev(ev) {
    m_pimage = bitmap.release();
    if (0 == m_pimage) {
        release();
        ZEL_ASSERT(0 != m_pimage);
    }
    m_width = m_pimage->get_meta().get_width();
    m_height = m_pimage->get_meta().get_height();
}

// Shares the bitmap and its count rather than copying pixels.
_merge_image::_merge_image(const _merge_image& other)
    : m_pimage(other.m_pimage), m_pref(other.m_pref), m_ev(other.m_ev), m_width(other.m_width),
      m_height(other.m_height) {
    ZEL_ASSERT(0 != m_pref);
    ++*m_pref;
}

_merge_image& _merge_image::operator=(const _merge_image& other) {
    if (this == &other)
        return *this;
    ZEL_ASSERT(0 != m_pref);
    ZEL_ASSERT(0 != other.m_pref);
    // Take the other's share first, so assigning a copy of the same bitmap
    // never frees it in between.
    ++*other.m_pref;
    release();
    m_pimage = other.m_pimage;
    m_pref = other.m_pref;
    m_ev = other.m_ev;
    m_width = other.m_width;
    m_height = other.m_height;
    return *this;
}

_merge_image::~_merge_image() { release(); }

// Only the last owner deletes the bitmap and the count. The pointers are cleared afterward, so a
// second call does nothing.
void _merge_image::release() noexcept {
    if (0 == m_pref)
        return;
    if (--*m_pref == 0) {
        delete m_pimage;
        delete m_pref;
    }
    m_pimage = nullptr;
    m_pref = nullptr;
}

const image::_bitmap_image_common<float>& _merge_image::get_image() const {
    ZEL_ASSERT(0 != m_pimage);
    return *m_pimage;
}

image::_bitmap_image_common<float>& _merge_image::get_image() {
    ZEL_ASSERT(0 != m_pimage);
    return *m_pimage;
}

void _merge_image::swap_out() {
    utils::_memory_account account;
    swap_out(account);
}

// The account decides whether the buffer stays in memory or is parked; is_swapped_out reports the
// result.
void _merge_image::swap_out(utils::_memory_account& account) {
    ZEL_ASSERT(0 != m_pimage);
    account.keep_or_park(m_pimage->get_buffer());
}

void _merge_image::swap_in() {
    ZEL_ASSERT(0 != m_pimage);
    // Reloads a parked buffer before its pixels are read.
    m_pimage->get_buffer().load();
}

bool _merge_image::is_swapped_out() const {
    ZEL_ASSERT(0 != m_pimage);
    return !m_pimage->get_buffer().is_loaded();
}

// 0 once released, otherwise the number of images sharing the bitmap.
int _merge_image::share_count() const { return m_pref ? *m_pref : 0; }

}  // namespace zel::hdri
