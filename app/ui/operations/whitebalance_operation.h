// The operation record of the White Balance dialog (type 27): the source
// colour to be corrected, the target it becomes, the mode (0 Standard: the
// Bradford adaptation "wb-bradford", 1 Norvalis: the locus mapping
// "wb-locus"), and the colour-temperature controls kept for presets.
#pragma once

#include <QString>

#include <zel/config_params.h>

#include "core/operation.h"
#include "ui/widgets/color_sample.h"

class whitebalance_operation : public _operation_ui {
public:
    static constexpr int kType = 27;
    static constexpr int kDefaultTemperature = 5200;

    whitebalance_operation();
    ~whitebalance_operation() override;

    // The caption "White Balance <Standard|NVS>(target c, h, source c, h)"
    // and the one library step with the source and target as (e, f).
    void build();
    // The transformation of the mode: "wb-locus" for mode 1, else
    // "wb-bradford".
    std::string transformation() const;

    // Writes "srce", "srcf", "dste", "dstf", "type", "colortempvalue" and
    // "colortempcheckbox" into the preset's parameters (after build()).
    void writePreset(zel::_config_params& preset) const;
    // Reads them back with their defaults: "type" "wb-bradford" or empty is
    // mode 0, "wb-locus" mode 1, any other text keeps the mode; source and
    // target become the polar form of their (e, f) at brightness 1.
    void readPreset(const zel::_config_params& preset);

    int mode = 0;
    colorSample source;
    colorSample target;
    int colorTemperature = kDefaultTemperature;
    bool colorTemperatureOn = false;
};
