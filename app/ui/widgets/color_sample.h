// A colour of the colour rows: the bch colour value together with the values
// the rows show (chroma in percent, hue in degrees) and its polar point.
#pragma once

#include <zel/color/color.h>

#include <QString>

#include "helpers/image/point_mapping.h"

struct colorSample {
    float display_chroma = 0.0f;  // chroma x 100
    float display_hue = 0.0f;     // degrees in [0, 360)
    zel::ccol::_point point;      // (chroma, hue in radians)
    zel::color::_color color{zel::color::CCS_bch, 0.0f, 0.0f, 0.0f};

    // Stores the value {system, B, C, h} with h wrapped into [0, 2 pi); the
    // display values follow; the point gets h as given.
    void setColor(const zel::color::_color& value);
    // After an edit: C and h (wrapped into [0, 2 pi)) from the display
    // values; the point follows. B and the system stay.
    void updateFromDisplay();

    // The texts the edits show: two decimals; a hue that rounds to 360.00 is
    // shown as 0.00.
    QString chromaText() const;
    QString hueText() const;
};
