// The quarter turns of the image: records without a dialog, built by the
// main window's rotate commands and applied at once. Each runs one library
// transformation without parameters.
#pragma once

#include "core/operation.h"

// 90 degrees clockwise: type 2, caption "Rotate CW", transformation "rotcw".
class rotateCwOperation : public _operation_ui {
public:
    // Resets the global progress reporter.
    rotateCwOperation();
    ~rotateCwOperation() override;

    // Sets the caption, replaces the step list by the one transformation and
    // returns a copy of the record.
    _operation_ui makeOperation();
};

// 90 degrees counter-clockwise: type 3, caption "Rotate CCW", transformation
// "rotccw".
class rotateCcwOperation : public _operation_ui {
public:
    rotateCcwOperation();
    ~rotateCcwOperation() override;

    _operation_ui makeOperation();
};
