// The tint operation record: the whole image takes one colour, given as a
// chroma in percent and a hue in degrees; the library's "toning" receives it
// as the chromatic coordinates e and f of the qor system.
#pragma once

#include <zel/config_params.h>

#include "core/operation.h"

class tintOperation : public _operation_ui {
public:
    static constexpr int kType = 7;

    // e and f 0; the dialog sets the saturation and the hue.
    tintOperation();
    // Empties the step list.
    ~tintOperation() override;

    // Caption "Tint(<saturation>%, <hue>°)", e and f of the colour {bch 1,
    // saturation / 100, hue in radians} (reference brightness -1) and one
    // "toning" step with them.
    void build();

    // The preset keys "chroma" and "hue" (integers).
    void writePreset(zel::_config_params& params) const;
    // Reads "chroma", then "hue" (floats cut to integers, held to 0..100 and
    // 0..360); a missing or unreadable key ends the reading, and what was
    // read before it stays.
    void readPreset(const zel::_config_params& params);

    float e() const { return e_; }
    float f() const { return f_; }
    int saturation() const { return saturation_; }
    int hue() const { return hue_; }

protected:
    float e_ = 0.0f;
    float f_ = 0.0f;
    int saturation_ = 0;
    int hue_ = 0;
};
