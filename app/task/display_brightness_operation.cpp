#include "task/display_brightness_operation.h"

#include <algorithm>
#include <cmath>
#include <exception>

#include "core/historic_image.h"
#include "core/zelinstance.h"

displayBrightnessOperation::displayBrightnessOperation() = default;

displayBrightnessOperation::~displayBrightnessOperation() = default;

void displayBrightnessOperation::setImages(const QList<_historic_image*>& images, float ev) {
    images_ = images;
    brightness_ = ev;
}

void displayBrightnessOperation::setFromPickedPoint(_historic_image* image, QPoint point, int radius) {
    images_.append(image);
    if (!image || !image->get_image()) return;
    const float white = _zelinstance::get_instance()->display_white_brightness();
    _pipette_statistics window{};
    _zelinstance::sample_image_window(point.x(), point.y(), radius, *image->get_image(), window);
    // The maximum never falls below the smallest normal float, so a black
    // area gives a large finite value; the limit keeps what the image shows
    // and what the status bar says the same.
    const float ev = std::log2(white / window.max_B);
    brightness_ = std::isnan(ev) ? 0.0f : std::clamp(ev, -kLimitEv, kLimitEv);
}

void displayBrightnessOperation::run() {
    clear_error_text();
    try {
        _zelinstance::get_instance()->get_image_converter()->set_display_brightness(float(brightness_));
        for (_historic_image* image : images_)
            if (image) image->update_bitmap();
    } catch (const std::exception& e) {
        set_error_text(QString::fromUtf8(e.what()));
    }
}
