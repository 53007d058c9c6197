// The two display-converter answers that are Qt colours: they need QtGui,
// which the application core does not link.
#include <QColor>

#include <zel/color/color.h>
#include <zel/image/internal_image.h>
#include <zel/utils/gradient.h>

#include "helpers/image/bitmap_image_rgb32.h"
#include "helpers/image/image_converter.h"

namespace {
constexpr float swatch_B0 = 0.25494695f;
}

QColor _image_converter::ef_to_color(float e, float f) {
    QColor color;
    zel::utils::_gradient_range range{};
    range.B0 = swatch_B0;
    range.Bbeg = 1.0f;
    range.Bend = 1.0f;
    range.ebeg = e;
    range.eend = e;
    range.fbeg = f;
    range.fend = f;
    std::unique_ptr<zel::image::_internal_image> image;
    try {
        image = zel::utils::make_gradient(2, 2, range, zel::utils::HORIZONTAL);
    } catch (const std::exception&) {
        // e or f outside the chromatic plane: no swatch, an invalid colour.
        return color;
    }
    if (!image) return color;
    auto bitmap = render(*image);
    unsigned char r = 0, g = 0, b = 0;
    bitmap->get_pixel(0, 0, r, g, b);
    color.setRgb(r, g, b, 255);
    return color;
}

QColor _image_converter::chroma_to_color(const zel::color::_color& value, float B0) {
    const zel::color::_color qor(zel::color::CCS_qor, 1.0f, value.components[1], value.components[2]);
    auto bitmap = render_solid_color(qor, B0, 2, nullptr);
    unsigned char r = 0, g = 0, b = 0;
    bitmap->get_pixel(0, 0, r, g, b);
    return QColor(r, g, b, 255);
}
