/*
 * Builds the area preview's operation: the crop steps come first, so the dialog's own steps run
 * only on the cropped region.
 */
#include "ui/operations/noise_preview_operation.h"

#include "ui/operations/crop_operation.h"

_operation_ui noise_preview_operation(const cQuad* area, const _operation_ui& operation) {
    cropOperation crop;
    crop.setFromQuad(area);
    // Only for a null area is buildOperation called here, so the list still gets its crop step.
    if (!area) crop.buildOperation();
    QList<_operation_lib> steps = crop.get_operations();
    steps += operation.get_operations();
    return _operation_ui(steps, operation.get_type());
}
