/*
 * Runs the Copy or Paste work that the mode picks, turning any exception into the task's error
 * text and clearing that mode's output, so a failed run leaves no half-made image or state.
 */
#include "qtbridge/clipboard_task.h"

#include <zel/errors.h>
#include <zel/image/internal_image.h>
#include <zel/task_controller.h>

#include <exception>

#include "core/historic_image.h"
#include "helpers/image/bitmap_image_rgb32.h"
#include "helpers/image/display_bitmap.h"
#include "qtbridge/qimage_bridge.h"

clipboardTask::clipboardTask() = default;
clipboardTask::~clipboardTask() = default;

void clipboardTask::run() {
    clear_error_text();
    try {
        zel::_task_controller_dummy no_progress;
        if (mode_ == 1) {
            // Cleared first, so a run without a source state ends with a null image.
            clipboard_ = QImage();
            if (!source_) return;
            const _bitmap_image_rgb32* bitmap = source_->get_bitmap();
            // The stored bitmap is copied directly only when its bytes are already in QImage order
            // and it has pixels; otherwise a bitmap of that order is rendered from the working
            // image.
            if (bitmap && bitmap->get_channel_order() == 1 && bitmap->get_data()) {
                clipboard_ = qimage_from_display_bitmap(*bitmap);
                return;
            }
            const zel::image::_internal_image* image = source_->get_image();
            if (!image) zel::raise_runtime_error(ZEL_HERE, "The image has no pixels to copy");
            auto ordered = make_display_bitmap(*image, 1, &no_progress);
            clipboard_ = qimage_from_display_bitmap(*ordered);
        } else if (mode_ == 2) {
            result_.reset();
            auto working = internal_image_from_qimage(&clipboard_);
            result_ = _historic_image::from_working_image(*working, no_progress);
        }
    } catch (const std::exception& e) {
        if (mode_ == 1) clipboard_ = QImage();
        result_.reset();
        set_error_text(QString::fromUtf8(e.what()));
    }
}
