/*
 * Fills the crop record's edges from a view area, then builds its caption and single library step
 * from them, returning a copy of the finished record.
 */
#include "ui/operations/crop_operation.h"

#include <QString>

#include "ui/view/quad.h"

cropOperation::cropOperation() : _operation_ui(1) {}

cropOperation::~cropOperation() = default;

void cropOperation::setFromQuad(const cQuad* area) {
    if (!area) return;
    cropLeft = area->x();
    cropRight = area->right();
    cropTop = area->y();
    cropBottom = area->bottom();
    buildOperation();
}

_operation_ui cropOperation::buildOperation() {
    set_caption(QStringLiteral("Crop(%1, %2, %3, %4, %5, %6)")
                    .arg(cropLeft)
                    .arg(cropTop)
                    .arg(cropRight)
                    .arg(cropBottom)
                    .arg(imageWidth)
                    .arg(imageHeight));
    clear_operations();
    // The parameters start empty, so only the four edges reach the step; the image size appears
    // only in the caption.
    zel::_config_params params;
    params.set_int("crop.bottom", cropBottom);
    params.set_int("crop.left", cropLeft);
    params.set_int("crop.top", cropTop);
    params.set_int("crop.right", cropRight);
    append_operation(_operation_lib("crop", params));
    return _operation_ui(*this);
}
