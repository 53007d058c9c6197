/*
 * Builds the colour-tuning record from the dialog's sample rows. pairs reads each row's source and
 * target sample into one pair, in row order. buildOperation passes that list through
 * color_tuning_recorded_pairs, then replaces the step list with a single step and sets the caption
 * from the same list.
 */
#include "ui/operations/color_tuning_operation.h"

#include "ui/widgets/color_samples_widget.h"

namespace {

// Only the display chroma, display hue and point of the sample are carried into the pair.
colorTuningColor tuning_color(const colorSample& sample) {
    colorTuningColor color;
    color.display_chroma = sample.display_chroma;
    color.display_hue = sample.display_hue;
    color.point = sample.point;
    return color;
}

}  // namespace

colorTuningOperation::colorTuningOperation() : _operation_ui(kColorTuningType) {}

colorTuningOperation::~colorTuningOperation() = default;

QVector<colorTuningPair> colorTuningOperation::pairs() const {
    QVector<colorTuningPair> out;
    for (const colorSamplesWidget* row : sampleRows)
        out.append({tuning_color(row->sourceSample()), tuning_color(row->targetSample())});
    return out;
}

void colorTuningOperation::buildOperation() {
    const QVector<colorTuningPair> list = color_tuning_recorded_pairs(pairs());
    clear_operations();
    append_operation(color_tuning_step(list));
    set_caption(color_tuning_caption(list));
}
