/*
 * Converts a bch colour between its stored form (chroma, hue in radians) and the display values
 * the rows edit (chroma times 100, hue in degrees). Every stored and displayed hue is wrapped into
 * one turn.
 */
#include "ui/widgets/color_sample.h"

#include <cmath>
#include <numbers>

namespace {

constexpr double two_pi = 2.0 * std::numbers::pi;

// x wrapped into [0, period) by whole turns.
float wrap(double x, double period) {
    double r = x - period * std::floor(x / period);
    if (r >= period || r < 0.0) r = 0.0;
    float f = float(r);
    // Rounding to float can land exactly on period when x is just below it, so that case also
    // becomes 0.
    if (double(f) >= period) f = 0.0f;
    return f;
}

}  // namespace

void colorSample::setColor(const zel::color::_color& value) {
    const float h = value.components[2];
    color = value;
    color.components[2] = wrap(h, two_pi);
    display_chroma = value.components[1] * 100.0f;
    // For example, h = -pi/2 gives -90 degrees, which wraps to 270.
    display_hue = wrap(double(h) * 180.0 / std::numbers::pi, 360.0);
    point = {value.components[1], h};
}

void colorSample::updateFromDisplay() {
    const float c = display_chroma / 100.0f;
    const float h = wrap(double(display_hue) * std::numbers::pi / 180.0, two_pi);
    color.components[1] = c;
    color.components[2] = h;
    point = {c, h};
}

QString colorSample::chromaText() const {
    return QStringLiteral("%1").arg(double(display_chroma), 0, 'f', 2);
}

QString colorSample::hueText() const {
    QString text = QStringLiteral("%1").arg(double(display_hue), 0, 'f', 2);
    if (text == QLatin1String("360.00")) text = QStringLiteral("0.00");
    return text;
}
