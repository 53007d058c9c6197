// Changes the display brightness (an exposure in EV that only changes how
// the image is shown) and renders the display bitmaps of the given image
// states again. The value comes from the status bar, or from a pick on the
// image: the brightest pixel around the pick becomes the display's white.
// Runs on the worker thread; it touches no widget and no pixmap.
#pragma once

#include <QList>
#include <QPoint>

#include "task/progress_task.h"

class _historic_image;

class displayBrightnessOperation : public _progress_task {
    Q_OBJECT
public:
    // A pick is held within this many EV either way.
    static constexpr float kLimitEv = 20.0f;

    displayBrightnessOperation();
    // The states are not owned.
    ~displayBrightnessOperation() override;

    // The states to render again (a copy of the list) and the brightness.
    void setImages(const QList<_historic_image*>& images, float ev);
    // Appends the state and sets the brightness so that the brightest pixel
    // of the square of half-width `radius` around `point` (clipped to the
    // image) becomes the display's white: log2(white / brightest), held
    // within +-kLimitEv (a black area gives +20). A state without a working
    // image leaves the brightness as it was.
    void setFromPickedPoint(_historic_image* image, QPoint point, int radius);
    // The brightness, for the status bar.
    float brightness() const { return float(brightness_); }

    // The display converter takes the brightness (nothing is rebuilt for an
    // unchanged value), then every state of the list that is not null
    // renders its display bitmap again. An error becomes the task's error
    // text.
    void run() override;

private:
    double brightness_ = 0.0;
    QList<_historic_image*> images_;
};
