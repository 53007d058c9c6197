#include "core/zelinstance.h"

#include <QFileInfo>

#include <algorithm>
#include <cfloat>
#include <exception>
#include <ios>
#include <memory>

#include <zel/color/color.h>
#include <zel/color/colorspace.h>
#include <zel/config_params.h>
#include <zel/errors.h>
#include <zel/image/internal_image.h>
#include <zel/image/meta.h>
#include <zel/io/io_driver.h>
#include <zel/io/io_itf.h>
#include <zel/io/zelstream.h>
#include <zel/library.h>
#include <zel/transformation/transformations.h>
#include <zel/utils/mformat.h>

#include "core/file_types.h"
#include "helpers/image/display_profile.h"

namespace {

// The facade; null until the first get_instance and after destroy_instance.
_zelinstance* g_instance = nullptr;
// The library start-up runs once per process, whatever happens to the
// facade afterwards: the driver registries refuse a second registration.
bool g_library_started = false;

}  // namespace

_zelinstance* _zelinstance::get_instance() {
    if (g_instance) return g_instance;
    if (!g_library_started) {
        // The format drivers and the transformations enter their pools, in
        // their order, when a pool is first used: a run that reads no file
        // and runs no transformation builds none of them.
        zel::initialize();
        zel::io::register_io_drivers_on_first_use();
        zel::transformation::register_transformations_on_first_use();
        g_library_started = true;
    }
    g_instance = new _zelinstance();
    return g_instance;
}

void _zelinstance::destroy_instance() {
    delete g_instance;
    g_instance = nullptr;
}

_zelinstance::_zelinstance()
    : input_node_("input", "input call", {}), transform_node_("transform", "transform call", {}) {}

_zelinstance::~_zelinstance() = default;

void _zelinstance::get_drivers(zel::_config_node** input_node, zel::_config_node** transform_node,
                               zel::io::_input_factories** input_driver,
                               zel::transformation::_transform_driver** transform_driver) {
    if (input_node) *input_node = &input_node_;
    if (transform_node) *transform_node = &transform_node_;
    if (input_driver) *input_driver = &input_driver_;
    if (transform_driver) *transform_driver = &transform_driver_;
}

QString _zelinstance::file_type_of(const QString& path) const {
    return _file_type_list(1).format_key_of(QFileInfo(path).suffix());
}

bool _zelinstance::is_supported_file(const QString& path) const {
    try {
        file_type_of(path);
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

void _zelinstance::read_image_size(const QString& path, int& width, int& height) const {
    zel::io::_zelifstream in(path.toStdWString(), std::ios::in | std::ios::binary);
    if (!in.is_open() || !in.good())
        zel::raise_runtime_error_fmt(
            ZEL_HERE, zel::utils::mformat(zel::utils::translate("zel_io", "Input file ''{0}'' can''t be opened")) %
                          path.toUtf8().toStdString());

    zel::_config_params params;
    params.set("format", file_type_of(path).toStdWString());
    // The reader takes the header only; no pixel is decoded.
    const std::unique_ptr<zel::io::_input_file_itf> file = zel::io::input_driver_open(params, in);
    const std::unique_ptr<zel::image::_generic_image_meta> meta = file->create_meta();
    const int w = meta->get_width();
    const int h = meta->get_height();
    width = w;
    height = h;
}

void _zelinstance::sample_image_window(int x, int y, int radius, const zel::image::_internal_image& image,
                                       _pipette_statistics& out) {
    const int width = image.get_width();
    const int height = image.get_height();
    const float B0 = image.get_B0();

    out.min_B = FLT_MAX;
    out.max_B = FLT_MIN;  // the smallest positive normal float: a black window reports it
    double sum_B = 0.0;
    double sum_e = 0.0;
    double sum_f = 0.0;
    long long count = 0;
    // The window clipped to the image (in 64 bits, so no radius overflows),
    // rows outer; positions outside the image are left out.
    const long long row_first = std::max<long long>(0, (long long)y - radius);
    const long long row_last = std::min<long long>(height - 1, (long long)y + radius);
    const long long column_first = std::max<long long>(0, (long long)x - radius);
    const long long column_last = std::min<long long>(width - 1, (long long)x + radius);
    for (long long row = row_first; row <= row_last; ++row) {
        for (long long column = column_first; column <= column_last; ++column) {
            const zel::color::_color Qor =
                zel::color::_color::init_Qor(image.get_pixel(int(column), int(row)), B0);
            const float B = Qor.components[0];
            if (B < out.min_B) out.min_B = B;
            if (B > out.max_B) out.max_B = B;
            sum_B += B;
            sum_e += Qor.components[1];
            sum_f += Qor.components[2];
            ++count;
        }
    }
    // A window that holds no pixel of the image has nothing to average.
    out.mean_B = count > 0 ? float(sum_B / double(count)) : 0.0f;
    out.mean_e = count > 0 ? float(sum_e / double(count)) : 0.0f;
    out.mean_f = count > 0 ? float(sum_f / double(count)) : 0.0f;
}

float _zelinstance::display_white_brightness() const {
    const auto colorspace = create_display_colorspace();
    return zel::color::_color::init_Qor(colorspace->get_white(), -1.0f).components[0];
}
