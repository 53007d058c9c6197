/*
 * Turns the six sector gains and the hue angle into a caption and two library steps, and moves the
 * same values to and from presets. build reads the current fields each time, so it must run again
 * after readPreset or any other change for the steps to follow.
 */
#include "core/saturation_operation.h"

#include <QChar>
#include <algorithm>
#include <string>

#include "core/preset_number.h"

saturationOperation::saturationOperation() : _operation_ui(kType) {}

saturationOperation::~saturationOperation() = default;

void saturationOperation::build() {
    QString caption = QStringLiteral("Saturation(");
    for (int i = 0; i < kSectors; ++i) {
        if (i) caption += QStringLiteral(", ");
        // Three decimals: a gain of 1 shows as 1.000.
        caption += QString::number(gains_[size_t(i)], 'f', 3);
    }
    caption += QStringLiteral(")/Hue(%1").arg(hue_angle_) + QChar(0x00B0) + QLatin1Char(')');
    set_caption(caption);

    clear_operations();
    zel::_config_params gains;
    for (int i = 0; i < kSectors; ++i)
        gains.set_float("color-equalizer.gain" + std::to_string(i), gains_[size_t(i)]);
    append_operation(_operation_lib("color-equalizer", gains));
    zel::_config_params hue;
    hue.set_int("hue.angle", hue_angle_);
    append_operation(_operation_lib("hue", hue));
}

void saturationOperation::writePreset(zel::_config_params& params) const {
    for (int i = 0; i < kSectors; ++i)
        params.set_float("gain" + std::to_string(i), gains_[size_t(i)]);
    params.set_float("angle", float(hue_angle_));
}

void saturationOperation::readPreset(const zel::_config_params& params) {
    float value = 0.0f;
    // The angle is read first: when it is missing, nothing changes, even if the gains are present.
    if (!read_preset_number(params, "angle", value)) return;
    // Clamped, then truncated toward zero: 45.9 becomes 45 and -200 becomes -180.
    hue_angle_ = static_cast<int>(std::clamp(value, -180.0f, 180.0f));
    for (int i = 0; i < kSectors; ++i) {
        const std::string key = "gain" + std::to_string(i);
        if (!read_preset_number(params, key.c_str(), value)) return;
        gains_[size_t(i)] = std::clamp(value, 0.2f, 5.0f);
    }
}
