#include "task/progress_reporter_dialog.h"

#include <QMetaObject>

#include <algorithm>

#include <zel/utils/block_cache.h>

#include "task/headless_progress_view.h"
#include "task/progress_reporter.h"
#include "task/progress_task.h"

_progress_reporter_dialog::_progress_reporter_dialog(QObject* parent, const QString& label_text,
                                                     std::unique_ptr<_progress_view> view)
    : QThread(parent), view_(view ? std::move(view) : std::make_unique<_headless_progress_view>()) {
    view_->set_label_text(label_text);
    view_->reset();
    view_->on_cancel = [this] { cancel(); };
    connect(this, &_progress_reporter_dialog::threadFinished, this, [this] {
        view_->close();
        view_->reset();
    });

    // The global reporter is connected once for the runner's whole life, so
    // reusing the runner never multiplies the reports. The connections are
    // direct: deliver() decides per report whether it has to cross threads.
    _progress_reporter* reporter = _progress_reporter::get_instance();
    const bool progress_ok = bool(connect(reporter, &_progress_reporter::report_progress, this,
                                          [this](int percent) { deliver([this, percent] { set_progress(percent); }); },
                                          Qt::DirectConnection));
    const bool complete_ok = bool(connect(reporter, &_progress_reporter::task_complete, this,
                                          [this] { deliver([this] { task_complete(); }); }, Qt::DirectConnection));
    if (!progress_ok || !complete_ok) view_->show_information("Not connected SLOT", "Not connected");
}

_progress_reporter_dialog::~_progress_reporter_dialog() {
    wait();
    // The reporter outlives the runner: its connections go with this object.
}

template <class Fn>
void _progress_reporter_dialog::deliver(Fn fn) {
    // A job that this runner does not run (for example one run directly on
    // the GUI thread, whose row workers report from other threads) must not
    // block its reporters on a thread that is busy with the job: its reports
    // are queued without waiting.
    if (QThread::currentThread() == thread())
        fn();
    else if (isRunning())
        QMetaObject::invokeMethod(this, std::move(fn), Qt::BlockingQueuedConnection);
    else
        QMetaObject::invokeMethod(this, std::move(fn), Qt::QueuedConnection);
}

void _progress_reporter_dialog::set_task(_progress_task* task) { task_ = task; }

void _progress_reporter_dialog::set_label_text(const QString& text) { view_->set_label_text(text); }

bool _progress_reporter_dialog::run_task(bool show_progress, bool cancellable) {
    // The job starts from a fresh global reporter; the worker only sets its
    // passes.
    _progress_reporter::get_instance()->reset();
    view_->set_canceled(false);
    view_->reset();
    view_->set_busy(!show_progress);
    view_->set_cancel_enabled(cancellable);
    view_->set_value(view_->minimum());
    start(QThread::NormalPriority);
    view_->exec();
    return wait();
}

void _progress_reporter_dialog::set_progress(int percent) {
    view_->set_value(std::clamp(percent, view_->minimum(), std::max(view_->minimum(), view_->maximum())));
}

void _progress_reporter_dialog::task_complete() { view_->set_cancel_enabled(false); }

void _progress_reporter_dialog::cancel() {
    if (task_) task_->cancel();  // cancels the global reporter too
}

void _progress_reporter_dialog::run() {
    if (task_) {
        // The memory the job's planes leave behind is kept for the job's own
        // reuse; once it ends, all but a little goes back to the system.
        zel::utils::block_cache::_work_scope work;
        task_->reset();
        task_->run();
    }
    emit threadFinished();
}
