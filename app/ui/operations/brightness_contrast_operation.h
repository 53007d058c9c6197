// The record of the Brightness/Contrast operation (type id 6): exposure in
// EV, global and local contrast powers, the local-contrast radius in percent
// of the shorter image side and the halo-reducing kernel with its quality.
#pragma once

#include "core/operation.h"

class brightnessContrastOperation : public _operation_ui {
public:
    explicit brightnessContrastOperation(int type) : _operation_ui(type) {}
    ~brightnessContrastOperation() override = default;

protected:
    double brightness = 0.0;          // EV
    double contrastPower = 1.0;       // 1 = unchanged
    double localContrastPower = 1.0;  // 1 = unchanged
    double radius = 2.5;              // percent of the shorter side
    bool keepLocalContrast = true;
    bool reduceHalo = false;          // "3local-contrast" instead of "local-contrast"
    int pipetteMode = 0;              // 0 none, 1 18% grey point, 2 bright point
    int quality = 1;                  // 1 Fast, 2 Optimal, 3 Quality (slow)
};
