/*
 * Converts between slider positions and zoom factors through stop_map_, built once from the 17
 * stops. Each value change emits set_scale; Page Up and Page Down jump between stops, and wheel
 * turns are only passed on as mouseWheel.
 */
#include "ui/widgets/slider_zoom.h"

#include <QKeyEvent>
#include <QWheelEvent>

#include <cmath>
#include <cstdlib>

#include "ui/widgets/silent_slider.h"

sliderZoom::sliderZoom(QWidget* parent) : sliderDblclk(parent) { build(); }

sliderZoom::sliderZoom(Qt::Orientation orientation, QWidget* parent) : sliderDblclk(orientation, parent) { build(); }

void sliderZoom::build() {
    stops_ = {0.05, 0.0625, 0.0833, 0.125, 0.1667, 0.25, 0.3333, 0.5, 0.6667, 1, 2, 3, 4, 5, 6, 7, 8};
    const int n = int(stops_.size());
    for (int i = 0; i < n; ++i) {
        // Stops 0 to 9 spread over -50..0 and stops 10 to 16 over 0..50: stop 1 lands at -44.4,
        // rounded to -44, and stop 10 at 7.1, rounded to 7.
        const double x = i <= middle_ ? double(range_) / (2.0 * middle_) * i - range_ / 2.0
                                      : double(range_) / (2.0 * (n - middle_ - 1)) * (i - middle_);
        stop_map_.insert(int(std::floor(x + 0.5)), stops_[i]);
    }
    setRange(-range_ / 2, range_ / 2);
    setPageStep(range_ / n);
    setToolTip(tr("Zoom In/Out"));
    setStatusTip(tr("Zoom In/Out"));
    setFixedWidth(200);
    connect(this, &QAbstractSlider::valueChanged, this, &sliderZoom::setZoomSliderValue);
}

void sliderZoom::setZoomSliderValue(int position) { emit set_scale(float(positionToScale(position))); }

double sliderZoom::positionToScale(int p) const {
    int previous_position = -range_;
    double previous_factor = -1.0;
    for (auto it = stop_map_.cbegin(); it != stop_map_.cend(); ++it) {
        if (it.key() == p) return it.value();
        if (p > previous_position && p < it.key())
            return previous_factor + std::abs(previous_factor - it.value()) / std::abs(previous_position - it.key()) *
                                         std::abs(previous_position - p);
        previous_position = it.key();
        previous_factor = it.value();
    }
    return 0;
}

int sliderZoom::scaleToPosition(double f) const {
    int previous_position = -range_;
    double previous_factor = -1.0;
    for (auto it = stop_map_.cbegin(); it != stop_map_.cend(); ++it) {
        if (std::abs(it.value() - f) < 1.1920929e-7) return it.key();
        if (f > previous_factor && f < it.value())
            return previous_position + int(std::floor(double(std::abs(previous_position - it.key())) /
                                                      std::abs(previous_factor - it.value()) *
                                                      std::abs(previous_factor - f)));
        previous_position = it.key();
        previous_factor = it.value();
    }
    // Above the last stop the result is the maximum position, otherwise 0.
    return f >= stops_.last() ? maximum() : 0;
}

void sliderZoom::zoomInStep() {
    const double current = positionToScale(sliderPosition());
    // Takes the first stop above the current factor; at the largest stop nothing moves.
    for (double stop : stops_) {
        if (stop > current) {
            // Only the recorded parent slot is cut, so this object's own valueChanged connection
            // still sends set_scale.
            setSliderPositionSilently(this, scaleToPosition(stop), true);
            return;
        }
    }
}

void sliderZoom::zoomOutStep() {
    const double current = positionToScale(sliderPosition());
    for (auto it = stops_.crbegin(); it != stops_.crend(); ++it) {
        if (*it < current) {
            setSliderPositionSilently(this, scaleToPosition(*it), true);
            return;
        }
    }
}

void sliderZoom::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_PageUp) {
        zoomInStep();
        // Ignored after the step, so the key also reaches the parent widget.
        event->ignore();
    } else if (event->key() == Qt::Key_PageDown) {
        zoomOutStep();
        event->ignore();
    } else {
        sliderDblclk::keyPressEvent(event);
    }
}

void sliderZoom::keyReleaseEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_PageUp || event->key() == Qt::Key_PageDown) {
        // Ignoring the release also skips the base class's finished-change report for these keys.
        event->ignore();
        return;
    }
    sliderDblclk::keyReleaseEvent(event);
}

void sliderZoom::wheelEvent(QWheelEvent* event) { emit mouseWheel(event); }
