// Where a slider's handle is drawn, for tests that drag it as a user does.
#pragma once

#include <QRect>

class QSlider;

// The handle's rectangle in the slider's own coordinates, as its style
// draws it for the slider's present value and orientation.
QRect slider_handle_rect(const QSlider* slider);
