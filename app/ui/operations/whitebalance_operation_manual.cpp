/*
 * Builds the manual white balance step and its presets from the record. build() sends the source
 * and target chromatic components together with highlight recovery and tint. writePreset stores
 * the same values plus the colour-temperature controls. readPreset checks the four colour keys
 * before it changes any field.
 */
#include "ui/operations/whitebalance_operation_manual.h"

#include <cmath>

#include "ui/operations/gamut_position.h"

whitebalance_operation_manual::whitebalance_operation_manual() : _operation_ui(kType) {}

whitebalance_operation_manual::~whitebalance_operation_manual() = default;

void whitebalance_operation_manual::build() {
    const zel::color::_color src = chromatic_of(source.color);
    const zel::color::_color dst = chromatic_of(target.color);
    zel::_config_params p;
    // Keys start with a dot and have no transformation name in front, because the step itself is
    // unnamed.
    p.set_float(".srce", src.components[1]);
    p.set_float(".srcf", src.components[2]);
    p.set_float(".dste", dst.components[1]);
    p.set_float(".dstf", dst.components[2]);
    p.set_float("highlight_recovery", highlightRecovery);
    // The integer tint travels as a float, the same way it is written to presets.
    p.set_float("tint", float(tint));
    clear_operations();
    append_operation(_operation_lib(std::string(), p));
}

void whitebalance_operation_manual::writePreset(zel::_config_params& preset) const {
    const zel::color::_color src = chromatic_of(source.color);
    const zel::color::_color dst = chromatic_of(target.color);
    preset.set_float("srce", src.components[1]);
    preset.set_float("srcf", src.components[2]);
    preset.set_float("dste", dst.components[1]);
    preset.set_float("dstf", dst.components[2]);
    preset.set_int("colortempvalue", colorTemperature);
    preset.set_bool("colortempcheckbox", colorTemperatureOn);
    preset.set_float("highlight_recovery", highlightRecovery);
    preset.set_float("tint", float(tint));
}

bool whitebalance_operation_manual::readPreset(const zel::_config_params& preset) {
    // A NaN or infinite value counts as missing. The check runs before any assignment, so a
    // rejected preset changes nothing.
    for (const char* key : {"srce", "srcf", "dste", "dstf"})
        if (!preset.has_float(key) || !std::isfinite(preset.get_float(key))) return false;
    const float srce = preset.get_float("srce");
    const float srcf = preset.get_float("srcf");
    const float dste = preset.get_float("dste");
    const float dstf = preset.get_float("dstf");
    // These keys are optional and fall back to the defaults.
    colorTemperature = preset.get_int_or("colortempvalue", kDefaultTemperature);
    colorTemperatureOn = preset.get_bool_or("colortempcheckbox", false);
    highlightRecovery = preset.get_float_or("highlight_recovery", 0.0f);
    // Example: 200.7 is clamped to 150, and -3.9 truncates to -3.
    const float t = preset.get_float_or("tint", 0.0f);
    // Truncated toward zero; a value beyond any tint the controls allow
    // (or not finite) is pinned to their range.
    tint = std::isfinite(t) ? int(std::trunc(std::fmax(-150.0f, std::fmin(150.0f, t)))) : 0;
    // The colours are only set after every check has passed.
    source.setColor(polar_at_unit_brightness(srce, srcf));
    target.setColor(polar_at_unit_brightness(dste, dstf));
    return true;
}
