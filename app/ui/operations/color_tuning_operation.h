// The colour-tuning record: the operation read from the dialog's sample
// rows (source and target of each pair, in row order), with its caption and
// its one "color-correction" step.
#pragma once

#include <QList>
#include <QVector>

#include "core/color_tuning.h"
#include "core/operation.h"

class colorSamplesWidget;

class colorTuningOperation : public _operation_ui {
public:
    colorTuningOperation();
    ~colorTuningOperation() override;

    // The rows' pairs, in row order.
    QVector<colorTuningPair> pairs() const;
    // Sets the caption and replaces the step list with the one step of the
    // rows' pairs (as recorded: color_tuning_recorded_pairs).
    void buildOperation();

protected:
    // The dialog's sample rows; the dialog owns them.
    QList<colorSamplesWidget*> sampleRows;
};
