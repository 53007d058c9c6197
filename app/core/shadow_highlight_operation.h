// The shadow/highlight operation record: compresses or expands the tones
// below and above a midtone (EV relative to the display's white) over a
// radius. The recipe form brings shadow/highlight steps of recorded recipes
// into the parameters the transformations take.
#pragma once

#include <QObject>
#include <QPointer>

#include "core/operation.h"

class shadowHighlightOperation : public _operation_ui {
public:
    // The display white is taken now. image_b0 is the image's reference
    // brightness used when there is no main window to ask.
    shadowHighlightOperation(QObject* main_window, int type, float image_b0 = 0.0f);
    ~shadowHighlightOperation() override;

    // The image's reference brightness: "getImageB0" invoked on the main
    // window; without a main window the value given at construction; 0 when
    // the call fails.
    float imageB0() const;
    // The lowest midtone the image allows: the next multiple of 0.01 above
    // log2(B0 / W), never below -10.
    double minimumMidtone() const;
    // The brightness of the display's white this record works with.
    float displayWhite() const { return display_white_; }

protected:
    QPointer<QObject> main_window_;
    double midtone_ = -2.0;
    double highlight_power_ = 1.0;
    double shadow_power_ = 1.0;
    double radius_ = 2.5;
    bool reduce_halo_ = false;
    float display_white_;
    int quality_ = 1;
    float image_b0_;
};

// The mask threshold and grid radius of the halo-reducing kernel for a
// quality (1 Fast, 2 Optimal, 3 Quality) and the stronger of the two powers'
// inverses d. Any other quality gives those of quality 1.
void shadow_highlight_halo_settings(int quality, float d, float& maskthreshold, float& gridradius);

class shadowHighlightOperationRecipe : public shadowHighlightOperation {
public:
    explicit shadowHighlightOperationRecipe(QObject* main_window, float image_b0 = 0.0f);
    ~shadowHighlightOperationRecipe() override;

    // Converts a recorded step for an image of width x height: the midtone
    // in EV becomes the invariant brightness, the radius in percent of the
    // shorter side becomes pixels, and "3shadow-highlight" gets its mask
    // threshold and grid radius. The key prefix is the parameter "name"
    // (removed), or the step's transformation name when there is none.
    void convertParameters(_operation_lib& step, int width, int height) const;
};
