// The noise dialog's preview works on the area under the view's noise tool
// only: the operation run for it is a crop to that area followed by the
// dialog's own steps, under the dialog's operation type.
#pragma once

#include "core/operation.h"

class cQuad;

// Without an area the crop step is one of an empty rectangle.
_operation_ui noise_preview_operation(const cQuad* area, const _operation_ui& operation);
