/*
 * Rebuilds one state's bitmap, recording any exception's text; without a state it does nothing.
 */
#include "task/update_images_task.h"

#include <exception>

#include "core/historic_image.h"

void updateImagesTask::run() {
    clear_error_text();
    try {
        if (state_) state_->update_bitmap();
    } catch (const std::exception& e) {
        set_error_text(QString::fromUtf8(e.what()));
    }
}
