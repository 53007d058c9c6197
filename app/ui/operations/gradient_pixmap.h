// The colour ramps behind the colour sliders of the saturation and tint
// dialogs, rendered by the display converter so that they show the colours
// the image would get on this screen.
#pragma once

#include <zel/utils/gradient.h>

#include <QPixmap>
#include <QSize>

// A chroma ramp (0..pi/2, reversed pi/2..0) at the hue in radians, or the
// hue circle (0..2 pi, reversed 2 pi..0) at the chroma, of `size` pixels. A
// null pixmap for an empty size or when the converter fails.
QPixmap chroma_ramp_pixmap(const QSize& size, float hue,
                           zel::utils::_gradient_orientation orientation, bool reversed);
QPixmap hue_ramp_pixmap(const QSize& size, float chroma,
                        zel::utils::_gradient_orientation orientation, bool reversed);
