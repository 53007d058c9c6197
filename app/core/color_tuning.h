// Colour tuning's pairs as an operation and as a preset. A pair is a source
// colour picked in the image and the target it is moved to, each as the
// colour rows hold it: chroma x 100 and hue in degrees as shown, and the
// polar point (chroma, hue in radians) that the point model checked.
//
// All pairs go into one "color-correction" step: the transformation sizes
// each colour's radius of influence from the other moved colours of the same
// call, which is what the point model checked the pairs against, and a
// recipe line replays the pairs as one call too.
#pragma once

#include <QString>
#include <QVector>

#include <zel/color/color.h>
#include <zel/config_params.h>

#include "core/operation.h"
#include "helpers/image/point_mapping.h"

// The operation type of colour tuning and its transformation.
inline constexpr int kColorTuningType = 29;
inline constexpr const char* kColorTuningTransformation = "color-correction";
// At most this many pairs; the caption always names this many.
inline constexpr int kColorTuningMaxPairs = 3;
// The reference brightness of the neutral swatches, of the blank view and of
// a picked colour's conversion.
inline constexpr float kColorTuningReferenceBrightness = 0.2549469471f;

struct colorTuningColor {
    float display_chroma = 0.0f;  // chroma x 100
    float display_hue = 0.0f;     // degrees
    zel::ccol::_point point;      // (chroma, hue in radians)
};

struct colorTuningPair {
    colorTuningColor source;
    colorTuningColor target;
};

// (e, f) of a colour in the qor system, as the point model computes it.
zel::ccol::_point color_tuning_ef(const colorTuningColor& color);

// The pairs as the operation records them: a move that reaches to within
// kColorTuningReplayMargin of what the transformation allows it (half the
// distance to white and to every other moved colour) is shortened to that
// margin, so that the caption's rounded numbers replay as a recipe line the
// transformation accepts too. The change is far below a pixel of the view.
inline constexpr float kColorTuningReplayMargin = 5e-5f;
QVector<colorTuningPair> color_tuning_recorded_pairs(const QVector<colorTuningPair>& pairs);

// "Color Tuning(" and four numbers per pair (target chroma, target hue,
// source chroma, source hue, three decimals), missing pairs up to three as
// 0.000, then ")".
QString color_tuning_caption(const QVector<colorTuningPair>& pairs);

// The one "color-correction" step: for pair k the keys ".e<k>" and ".f<k>"
// (source) and ".e<k>n" and ".f<k>n" (target), floats of 10 significant
// digits.
_operation_lib color_tuning_step(const QVector<colorTuningPair>& pairs);

// A preset's parameter set: "e<k>", "f<k>", "e<k>n", "f<k>n" of every pair.
zel::_config_params color_tuning_preset(const QVector<colorTuningPair>& pairs);

// A preset's colours, read in the order e0, f0, e0n, f0n, e1, ... up to the
// first key that is missing or not a number; every complete (e, f) becomes a
// bch colour {bch from qor (1, e, f)} in the source or the target list. The
// lists may come out of different lengths (the caller then applies nothing).
void color_tuning_read_preset(const zel::_config_params& preset, QVector<zel::color::_color>& sources,
                              QVector<zel::color::_color>& targets);
