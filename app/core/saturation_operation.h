// The saturation operation record: a chroma gain for each of six hue sectors
// (red, yellow, green, cyan, blue, magenta; 1 = unchanged) and a hue
// rotation in degrees, run as the library's "color-equalizer" and "hue".
#pragma once

#include <zel/config_params.h>

#include <array>

#include "core/operation.h"

class saturationOperation : public _operation_ui {
public:
    static constexpr int kType = 34;
    static constexpr int kSectors = 6;

    saturationOperation();
    ~saturationOperation() override;

    // Caption "Saturation(g0, ..., g5)/Hue(<angle>°)" (gains with 3
    // decimals) and the two steps "color-equalizer" (gain0..gain5) and "hue"
    // (angle).
    void build();

    // The preset keys "gain0".."gain5" and "angle" (floats).
    void writePreset(zel::_config_params& params) const;
    // Reads "angle" (cut to an integer, held to -180..180), then "gain0" to
    // "gain5" (held to 0.2..5); a missing or unreadable key ends the reading,
    // and what was read before it stays.
    void readPreset(const zel::_config_params& params);

    int hueAngle() const { return hue_angle_; }
    float gain(int sector) const { return gains_[size_t(sector)]; }

protected:
    int hue_angle_ = 0;
    std::array<float, kSectors> gains_{1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f};
};
