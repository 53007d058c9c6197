/*
 * Builds the noise elimination operation from its two switched filters, writes and reads its
 * settings as preset text, and maps slider positions to values and back. build turns the current
 * fields into at most two library steps and one joined caption. The static mappings use steps of
 * 0.5 pixel for the radius and factors of sqrt(2) for the thresholds.
 */
#include "core/noise_elimination_operation.h"

#include <algorithm>
#include <cmath>

#include "core/preset_number.h"

namespace {

constexpr int kRadiusSteps = 8;
constexpr int kThresholdSteps = 12;

// sqrt(2)^n by repeated squaring, in double precision.
double sqrt2_power(int n) {
    double base = std::sqrt(2.0);
    double result = 1.0;
    // Squaring the base once per bit of n gives sqrt(2)^5 as sqrt(2) x sqrt(2)^4 in three rounds.
    // A negative n counts as 0 and gives 1.
    for (unsigned e = unsigned(std::max(n, 0)); e != 0; e >>= 1) {
        if (e & 1u) result *= base;
        base *= base;
    }
    return result;
}

// The integer part of (log2 t + shift) x 2 + 0.5, limited to 0..12 before
// the conversion.
int threshold_position(double threshold, double shift, int fallback) {
    // log2 of the threshold is half the number of sqrt(2) steps, so x 2 recovers the position and
    // + 0.5 rounds it. Brightness threshold 4 gives (2 + 1) x 2 + 0.5 = 6.5, which is position 6.
    const double p = (std::log(threshold) / std::log(2.0) + shift) * 2.0 + 0.5;
    // A negative threshold makes the log a non-number and returns the fallback. Zero gives minus
    // infinity, which clamps to 0.
    if (std::isnan(p)) return fallback;
    return int(std::clamp(p, 0.0, double(kThresholdSteps)));
}

bool read_flag(const zel::_config_params& params, const char* key, bool& on) {
    if (!params.has(key)) return false;
    const std::wstring& text = params.get(key);
    if (text != L"enable" && text != L"disable") return false;
    on = text == L"enable";
    return true;
}

}  // namespace

noiseEliminationOperation::noiseEliminationOperation() : _operation_ui(kType) {}

noiseEliminationOperation::~noiseEliminationOperation() = default;

void noiseEliminationOperation::build() {
    QString caption;
    clear_operations();
    // With neither filter on, no step is appended and the caption stays empty.
    if (brightness_on_) {
        caption = QStringLiteral("Noise Elimination Brightness(%1pix, %2)")
                      .arg(brightness_radius_, 0, 'f', 3)
                      .arg(brightness_threshold_, 0, 'f', 3);
        zel::_config_params params;
        params.set_float("nr-brightness.sigma", brightness_threshold_);
        params.set_float("nr-brightness.radius", brightness_radius_);
        append_operation(_operation_lib("nr-brightness", params));
    }
    if (color_on_) {
        if (!caption.isEmpty()) caption += QLatin1Char('/');
        caption += QStringLiteral("Noise Elimination Color(%1pix, %2)")
                       .arg(color_radius_, 0, 'f', 3)
                       .arg(color_threshold_, 0, 'f', 3);
        zel::_config_params params;
        params.set_float("nr-chromatic.sigma", color_threshold_);
        params.set_float("nr-chromatic.radius", color_radius_);
        append_operation(_operation_lib("nr-chromatic", params));
    }
    set_caption(caption);
}

void noiseEliminationOperation::writePreset(zel::_config_params& params) const {
    params.set("nr-brightness", brightness_on_ ? L"enable" : L"disable");
    params.set("nr-chromatic", color_on_ ? L"enable" : L"disable");
    params.set_float("radius_br", brightness_radius_);
    params.set_float("radius_chr", color_radius_);
    params.set_float("sigma_br", brightness_threshold_);
    params.set_float("sigma_chr", color_threshold_);
}

void noiseEliminationOperation::readPreset(const zel::_config_params& params) {
    // Each key that reads is stored before the next is tried. So a preset without "radius_chr"
    // still updates both switches and the brightness radius.
    if (!read_flag(params, "nr-brightness", brightness_on_)) return;
    if (!read_flag(params, "nr-chromatic", color_on_)) return;
    float value = 0.0f;
    if (!read_preset_number(params, "radius_br", value)) return;
    // Clamping keeps preset numbers within the slider ranges: radius 7 becomes 5, and colour
    // threshold 1 becomes 2.
    brightness_radius_ = std::clamp(value, 1.0f, 5.0f);
    if (!read_preset_number(params, "radius_chr", value)) return;
    color_radius_ = std::clamp(value, 1.0f, 5.0f);
    if (!read_preset_number(params, "sigma_br", value)) return;
    brightness_threshold_ = std::clamp(value, 0.5f, 32.0f);
    if (!read_preset_number(params, "sigma_chr", value)) return;
    color_threshold_ = std::clamp(value, 2.0f, 128.0f);
}

double noiseEliminationOperation::radiusOfPosition(int position) { return position * 0.5 + 1.0; }

int noiseEliminationOperation::positionOfRadius(double radius, int fallback) {
    // The inverse truncates: 2.7 pixels gives 3.4, which is position 3.
    const double p = (radius - 1.0) * 2.0;
    if (std::isnan(p)) return fallback;
    return int(std::clamp(p, 0.0, double(kRadiusSteps)));
}

double noiseEliminationOperation::brightnessThresholdOfPosition(int position) {
    // Position 0 gives 0.5, and position 12 gives 0.5 x 64 = 32.
    return 0.5 * sqrt2_power(position);
}

int noiseEliminationOperation::positionOfBrightnessThreshold(double threshold, int fallback) {
    // The shift +1 cancels log2 of the factor 0.5, which is -1.
    return threshold_position(threshold, 1.0, fallback);
}

double noiseEliminationOperation::colorThresholdOfPosition(int position) {
    return 2.0 * sqrt2_power(position);
}

int noiseEliminationOperation::positionOfColorThreshold(double threshold, int fallback) {
    // The shift -1 cancels the factor 2: threshold 32 gives (5 - 1) x 2 + 0.5 = 8.5, which is
    // position 8.
    return threshold_position(threshold, -1.0, fallback);
}
