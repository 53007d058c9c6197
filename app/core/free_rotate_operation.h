// The free rotation record: straightens the image by an angle in degrees
// (positive turns the picture counter-clockwise as displayed) with the
// library transformation "rotate".
#pragma once

#include "core/operation.h"

class freeRotateOperation : public _operation_ui {
public:
    // Type 22, angle 0.
    freeRotateOperation();
    ~freeRotateOperation() override;

    // The caption "Free Rotate(<angle with 3 decimals>°)" and the one step
    // "rotate" with "rotate.angle"; returns a copy of the record.
    _operation_ui makeOperation();

    float angle() const { return angle_; }
    void setAngle(float angle) { angle_ = angle; }

protected:
    float angle_ = 0.0f;
};
