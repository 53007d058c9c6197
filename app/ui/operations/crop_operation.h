// The crop operation record: the rectangle's edges in image pixels (right
// and bottom just outside it) and the one library step "crop". The crop
// dialog holds one; the main window also builds one from any area of the
// view's tools (the noise preview computes only the area under its tool).
#pragma once

#include "core/operation.h"

class cQuad;

class cropOperation : public _operation_ui {
public:
    // Type 1; all values 0.
    cropOperation();
    ~cropOperation() override;

    // The rectangle of the area (nothing for null), then buildOperation.
    void setFromQuad(const cQuad* area);

    // The caption "Crop(<left>, <top>, <right>, <bottom>, <image width>,
    // <image height>)" and the step "crop" with "crop.bottom", "crop.left",
    // "crop.top" and "crop.right"; returns a copy of the record.
    _operation_ui buildOperation();

    int left() const { return cropLeft; }
    int top() const { return cropTop; }
    int right() const { return cropRight; }
    int bottom() const { return cropBottom; }

protected:
    int cropBottom = 0;
    int cropLeft = 0;
    int cropTop = 0;
    int cropRight = 0;
    // The image size when the dialog is built, later the crop's size.
    int cropWidth = 0;
    int cropHeight = 0;
    int imageWidth = 0;
    int imageHeight = 0;
    int aspectIndex = 0;
    int aspectCount = 0;
    // 0 Free Select, 1 Fixed Size, 2 Aspect Ratio.
    int cropMode = 0;
};
