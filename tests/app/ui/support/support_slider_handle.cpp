/*
 * Builds a slider style option from the slider's current state and asks the slider's own style
 * where the handle is drawn, so a caller can aim a pointer at the handle under any style.
 */
#include <QSlider>
#include <QStyle>
#include <QStyleOptionSlider>

#include "app/ui/support/slider_handle.h"

QRect slider_handle_rect(const QSlider* slider) {
    QStyleOptionSlider option;
    option.initFrom(slider);
    option.orientation = slider->orientation();
    option.minimum = slider->minimum();
    option.maximum = slider->maximum();
    option.sliderPosition = slider->sliderPosition();
    option.sliderValue = slider->value();
    option.singleStep = slider->singleStep();
    option.pageStep = slider->pageStep();
    // Horizontal sliders take invertedAppearance as it stands; vertical ones take its opposite,
    // because a plain vertical QSlider draws its minimum at the bottom.
    option.upsideDown = slider->orientation() == Qt::Horizontal ? slider->invertedAppearance()
                                                                : !slider->invertedAppearance();
    option.subControls = QStyle::SC_All;
    if (slider->orientation() == Qt::Horizontal) option.state |= QStyle::State_Horizontal;
    return slider->style()->subControlRect(QStyle::CC_Slider, &option, QStyle::SC_SliderHandle,
                                           slider);
}
