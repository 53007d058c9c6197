// One source of the bitmap merge, and loading it from a file.
#include <zel/hdri/merge.h>

#include <zel/cmss/converter.h>
#include <zel/color/colorspace.h>
#include <zel/config_params.h>
#include <zel/errors.h>
#include <zel/hdri/light_amount.h>
#include <zel/io/factories.h>
#include <zel/io/io_driver.h>
#include <zel/io/io_itf.h>
#include <zel/io/zelstream.h>
#include <zel/utils/charconv.h>
#include <zel/utils/mformat.h>

#include "hdri/nonraw/merge_source_file.h"

#include <algorithm>
#include <cmath>

namespace zel::hdri {

namespace detail {

// The input driver is opened on the member stream, not a local one. A stream that fails to open
// raises an error that names the path.
_merge_source_file::_merge_source_file(const std::wstring& path)
    : m_path(path), m_in(path, std::ios::in | std::ios::binary) {
    if (!m_in.good())
        raise_runtime_error_str(
            ZEL_HERE,
            utils::wstring_to_utf8(utils::wmformat(L"Can''t open file {0}") % path));
    const _config_params params;
    m_file = io::input_driver_open(params, m_in);
}

_merge_source_file::~_merge_source_file() = default;

// Gives the pixel size from metadata alone, so load_side_by_side can check the memory budget
// before any raster is read.
void _merge_source_file::size(int& width, int& height) {
    std::unique_ptr<image::_generic_image_meta> meta;
    if (m_file->format_key() == "jpeg") {
        // The JPEG reader keeps the decoding it starts for the metadata and
        // makes the raster from it.
        meta = m_file->create_meta();
    } else {
        // Other readers make their raster as when nothing was asked before:
        // the size comes from a reader of its own.
        io::_basic_zelifstream<char> in(m_path, std::ios::in | std::ios::binary);
        if (!in.good())
            raise_runtime_error(ZEL_HERE, "Can't open file");
        // open_any picks a reader by the file's contents and gives it default options, as the main
        // driver gets.
        const std::unique_ptr<io::_input_file_itf> header = io::input_factories().open_any(in);
        header->apply_options(_config_params());
        meta = header->create_meta();
    }
    width = meta->get_width();
    height = meta->get_height();
}

// A null raster from the driver raises an error that names the path, so callers always get a
// raster.
std::unique_ptr<image::_generic_image> _merge_source_file::read(_task_controller& controller) {
    std::unique_ptr<image::_generic_image> raster = m_file->create_image(controller);
    if (!raster)
        raise_runtime_error_str(
            ZEL_HERE, utils::wstring_to_utf8(utils::wmformat(L"Can''t read raster from file {0}") % m_path));
    return raster;
}

// Reading takes the first half of the progress and conversion the second. The decoded raster is
// freed once converted. The histogram comes from the converter's code counts when there are some
// and none is NaN. Otherwise it comes from the float image when that has three channels, and in
// any other case it stays empty.
std::unique_ptr<_float_bitmap> _merge_source_file::load(_task_controller& controller,
                                                        std::optional<_rgb_histogram>& histogram) {
    histogram.reset();
    std::unique_ptr<image::_generic_image> raster;
    {
        _task_controller_scaled reading(controller, 0.0f, 0.5f);
        raster = read(reading);
    }
    std::optional<cmss::_code_counts> counts;
    std::unique_ptr<_float_bitmap> image;
    {
        _task_controller_scaled converting(controller, 0.5f, 1.0f);
        image = cmss::convert_bitmap_state(*raster, color::_colorspace::STATE_LINEAR, converting, 0, counts);
    }
    raster.reset();
    // A NaN among the values would make the maximum depend on the order of
    // the samples: such sources are counted from their float samples.
    if (counts && std::none_of(counts->values.begin(), counts->values.end(), [](float v) { return std::isnan(v); }))
        histogram.emplace(counts->values.data(), counts->counts.data(), int(counts->values.size()));
    else if (image->get_channels() == 3)
        histogram.emplace(*image);
    return image;
}

}  // namespace detail

// Gives no histogram, so a _merge_raster built from the result counts its own histogram from the
// float samples.
std::unique_ptr<_float_bitmap> load_merge_source(const std::wstring& path,
                                                 _task_controller& controller) {
    detail::_merge_source_file file(path);
    std::unique_ptr<image::_generic_image> raster;
    {
        _task_controller_scaled reading(controller, 0.0f, 0.5f);
        raster = file.read(reading);
    }
    _task_controller_scaled converting(controller, 0.5f, 1.0f);
    return cmss::convert_bitmap_state(*raster, color::_colorspace::STATE_LINEAR, converting, 0);
}

// Reset before opening, so a file that fails to open leaves no histogram from an earlier call.
std::unique_ptr<_float_bitmap> load_merge_source(const std::wstring& path, _task_controller& controller,
                                                 std::optional<_rgb_histogram>& histogram) {
    histogram.reset();
    return detail::_merge_source_file(path).load(controller, histogram);
}

namespace {

const _float_bitmap& checked(const std::unique_ptr<_float_bitmap>& image) {
    ZEL_ASSERT(0 != image);
    return *image;
}

}  // namespace

// checked asserts the pointer is non-null before the histogram reads the image. light_amount
// raises when no EV can be found, so such a file fails here.
_merge_raster::_merge_raster(std::unique_ptr<_float_bitmap> image)
    : m_pimage(std::move(image)),
      m_histogram(checked(m_pimage)),
      m_libraw(has_libraw_aperture(*m_pimage)),
      m_ev(light_amount(m_pimage->get_meta())) {}

// Any EV not above -1000000, NaN included, raises a runtime error.
float _merge_raster::get_ev() const {
    if (!(m_ev > -1000000.0f))
        raise_runtime_error(ZEL_HERE, "Could not use EV");
    return m_ev;
}

// Well exposed unless 99.5% or more of the samples lie below level -7, or fewer than 10% lie below
// -0.15. For example, a = 0.5 and b = 0.05 fails the second test.
bool _merge_raster::is_well_exposed() const {
    const float a = m_histogram.fraction_below(-7.0f);
    const float b = m_histogram.fraction_below(-0.15f);
    return !(a >= 0.995f || b < 0.1f);
}

// Uses a histogram built while loading instead of counting the samples again.
_merge_raster::_merge_raster(std::unique_ptr<_float_bitmap> image, _rgb_histogram histogram)
    : m_pimage(std::move(image)),
      m_histogram(std::move(histogram)),
      m_libraw(has_libraw_aperture(checked(m_pimage))),
      m_ev(light_amount(m_pimage->get_meta())) {}

_float_bitmap& _merge_raster::image() {
    ZEL_ASSERT(0 != m_pimage);
    return *m_pimage;
}

const _float_bitmap& _merge_raster::image() const {
    ZEL_ASSERT(0 != m_pimage);
    return *m_pimage;
}

// After this, image() asserts, so only the EV and histogram of the raster remain usable.
std::unique_ptr<_float_bitmap> _merge_raster::take_image() {
    ZEL_ASSERT(0 != m_pimage);
    return std::move(m_pimage);
}

}  // namespace zel::hdri
