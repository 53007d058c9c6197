#include "task/headless_progress_view.h"

void _headless_progress_view::reset() { value_ = minimum(); }

void _headless_progress_view::set_value(int value) {
    value_ = value;
    values_.append(value);
}

void _headless_progress_view::exec() {
    // close() arrives through this loop, so it cannot precede the run; the
    // flag only covers a close() made directly before exec().
    if (!closed_) {
        QEventLoop loop;
        loop_ = &loop;
        loop.exec();
        loop_ = nullptr;
    }
    closed_ = false;
}

void _headless_progress_view::close() {
    closed_ = true;
    if (loop_) loop_->quit();
}

void _headless_progress_view::show_information(const QString& title, const QString& text) {
    messages_.append(title + ": " + text);
}

void _headless_progress_view::press_cancel() {
    if (!cancel_enabled_) return;
    canceled_ = true;
    if (on_cancel) on_cancel();
}
