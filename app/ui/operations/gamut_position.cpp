#include "ui/operations/gamut_position.h"

#include <cmath>

QPoint gamut_position(float chroma, float hue, int width, int height) {
    const double c = chroma;
    const double h = hue;
    const double x = (c * std::cos(h) + 1.0) * (width - 1) / 2.0;
    const double y = (1.0 - c * std::sin(h)) * (height - 1) / 2.0;
    // Truncation toward zero; a position far outside the picture (or a
    // value that is not finite) is pinned to an int range the callers
    // reject as outside.
    const auto to_int = [](double v) {
        if (!std::isfinite(v)) return -1;
        if (v > 1e9) return 1000000000;
        if (v < -1e9) return -1000000000;
        return int(std::trunc(v));
    };
    return QPoint(to_int(x), to_int(y));
}

zel::color::_color polar_at_unit_brightness(float e, float f) {
    return zel::color::_color::init_bch(zel::color::_color(zel::color::CCS_qor, 1.0f, e, f), -1.0f);
}

zel::color::_color chromatic_of(const zel::color::_color& value) {
    return zel::color::_color::init_qor(value, -1.0f);
}
