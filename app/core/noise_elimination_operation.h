// The noise elimination operation record: brightness noise ("nr-brightness")
// and colour noise ("nr-chromatic"), each switched on by itself and set by a
// radius in pixels and a threshold; with both on, brightness runs first.
// Also the mappings between the dialog's slider positions and the values.
#pragma once

#include <zel/config_params.h>

#include "core/operation.h"

class noiseEliminationOperation : public _operation_ui {
public:
    static constexpr int kType = 9;

    noiseEliminationOperation();
    ~noiseEliminationOperation() override;

    // Caption "Noise Elimination Brightness(<r>pix, <t>)", then "/" and
    // "Noise Elimination Color(<r>pix, <t>)" for what is on (3 decimals), and
    // the steps in that order.
    void build();

    // The preset keys "nr-brightness" and "nr-chromatic" ("enable" or
    // "disable"), "radius_br", "radius_chr", "sigma_br", "sigma_chr".
    void writePreset(zel::_config_params& params) const;
    // Reads the six keys in that order; a missing or unreadable key ends the
    // reading and what was read before it stays. Numbers are held to the
    // dialog's ranges.
    void readPreset(const zel::_config_params& params);

    // Slider positions: radius 0..8 -> 1.0..5.0; brightness threshold
    // 0..12 -> 0.5 x sqrt(2)^p (0.5..32); colour threshold 0..12 -> 2 x
    // sqrt(2)^p (2..128). A typed value goes back to a position within the
    // range (the radius truncated, the thresholds rounded); `fallback` when
    // the value is not a number.
    static double radiusOfPosition(int position);
    static int positionOfRadius(double radius, int fallback);
    static double brightnessThresholdOfPosition(int position);
    static int positionOfBrightnessThreshold(double threshold, int fallback);
    static double colorThresholdOfPosition(int position);
    static int positionOfColorThreshold(double threshold, int fallback);

    float brightnessRadius() const { return brightness_radius_; }
    float colorRadius() const { return color_radius_; }
    float brightnessThreshold() const { return brightness_threshold_; }
    float colorThreshold() const { return color_threshold_; }
    bool brightnessOn() const { return brightness_on_; }
    bool colorOn() const { return color_on_; }

protected:
    float brightness_radius_ = 3.0f;
    float color_radius_ = 3.0f;
    float brightness_threshold_ = 1.0f;
    float color_threshold_ = 32.0f;
    bool brightness_on_ = false;
    bool color_on_ = true;
};
