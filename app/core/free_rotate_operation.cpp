/*
 * Builds the free rotation record from the stored angle: its caption, then a single rotate step.
 */
#include "core/free_rotate_operation.h"

#include <QChar>
#include <QString>

freeRotateOperation::freeRotateOperation() : _operation_ui(22) {}

freeRotateOperation::~freeRotateOperation() = default;

_operation_ui freeRotateOperation::makeOperation() {
    set_caption(QStringLiteral("Free Rotate(%1").arg(double(angle_), 0, 'f', 3) + QChar(0x00B0) + QLatin1Char(')'));
    // Clearing first keeps repeated calls at one step.
    clear_operations();
    zel::_config_params params;
    params.set_float("rotate.angle", angle_);
    append_operation(_operation_lib("rotate", params));
    return _operation_ui(*this);
}
