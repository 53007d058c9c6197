// The resize operation record: the target size in pixels or in percent of
// the image, whether the proportions are kept, and the one library step
// "resize" it runs, always with the target size in pixels.
#pragma once

#include "core/operation.h"

class resizeOperation : public _operation_ui {
public:
    enum unit_type { unitPixels = 0, unitPercent = 1 };

    // Type 4; all values 0.
    resizeOperation();
    ~resizeOperation() override;

    // A side of the target in pixels: the value itself in pixels, its
    // percentage of the image's side in percent (integer arithmetic).
    static int sideInPixels(int value, int unit, int imageSide);
    // The other side when the proportions are kept: in pixels value x ratio
    // (the image's other side over this side, single precision) rounded half
    // up; in percent the same number.
    static int constrainedSide(int value, int unit, float ratio);

    // The caption "Resize(<width>, <height>, px)" with the size in pixels,
    // or in percent mode "Resize(<width>, <height>, %)" with the record's
    // percentages (a recipe replays either as the same pixels on this
    // image), and the step "resize" with "resize.width" and "resize.height"
    // in pixels; returns a copy of the record.
    _operation_ui buildOperation(int pixelWidth, int pixelHeight);

protected:
    // The target in the current unit.
    int resizeWidth = 0;
    int resizeHeight = 0;
    bool constrain = false;
    int unit = unitPixels;
};
