/*
 * Drops the error of a job whose global reporter was cancelled.
 */
#include "task/progress_task.h"

void _progress_task::set_error_text(const QString& text) {
    if (!_progress_reporter::get_instance()->is_cancelled()) error_text_ = text;
}
