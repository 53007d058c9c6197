// The operation record of the manual white balance (type 28): the white to
// develop a camera RAW source with (the source colour), a target kept for
// presets, the highlight recovery, the tint and the colour-temperature
// controls. Its one library step has an empty name: the image processor
// re-develops the RAW data with it and never hands it to the transformation
// driver.
#pragma once

#include <zel/config_params.h>

#include "core/operation.h"
#include "ui/widgets/color_sample.h"

class whitebalance_operation_manual : public _operation_ui {
public:
    static constexpr int kType = 28;
    static constexpr int kDefaultTemperature = 5200;

    whitebalance_operation_manual();
    ~whitebalance_operation_manual() override;

    // The step: ".srce", ".srcf", ".dste", ".dstf" (the colours as (e, f)),
    // "highlight_recovery" and "tint". No caption or name.
    void build();

    // Writes "srce", "srcf", "dste", "dstf", "colortempvalue",
    // "colortempcheckbox", "highlight_recovery" and "tint".
    void writePreset(zel::_config_params& preset) const;
    // Reads a preset into the record. A preset without all four colour
    // keys as numbers holds no complete white balance: false, and the
    // record is left as it was.
    bool readPreset(const zel::_config_params& preset);

    colorSample source;
    colorSample target;
    int colorTemperature = kDefaultTemperature;
    float highlightRecovery = 0.0f;
    int tint = 0;
    bool colorTemperatureOn = false;
};
