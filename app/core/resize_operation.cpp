#include "core/resize_operation.h"

#include <QString>

resizeOperation::resizeOperation() : _operation_ui(4) {}

resizeOperation::~resizeOperation() = default;

int resizeOperation::sideInPixels(int value, int unit, int imageSide) {
    if (unit != unitPercent) return value;
    return int(static_cast<long long>(imageSide) * value / 100);
}

int resizeOperation::constrainedSide(int value, int unit, float ratio) {
    if (unit == unitPercent) return value;
    const float x = float(value) * ratio + 0.5f;
    // A number typed far out of range must not overflow the conversion.
    if (!(x > -2.0e9f)) return x != x ? 0 : -2000000000;
    if (x > 2.0e9f) return 2000000000;
    return int(x);
}

_operation_ui resizeOperation::buildOperation(int pixelWidth, int pixelHeight) {
    // The caption is also the recipe line this resize replays as, and a
    // recipe reads numbers marked "%" as percentages of the image it is
    // applied to: in percent mode the caption carries the percentages, which
    // give this image the same pixels and scale other images alike.
    const bool percent = unit == unitPercent;
    set_caption(QStringLiteral("Resize(%1, %2, %3)")
                    .arg(percent ? resizeWidth : pixelWidth)
                    .arg(percent ? resizeHeight : pixelHeight)
                    .arg(percent ? QStringLiteral("%") : QStringLiteral("px")));
    clear_operations();
    // The catalogue declares both as integers: the same text either way.
    zel::_config_params params;
    params.set_int("resize.width", pixelWidth);
    params.set_int("resize.height", pixelHeight);
    append_operation(_operation_lib("resize", params));
    return _operation_ui(*this);
}
