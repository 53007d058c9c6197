// The one worker thread of the editor: runs a _progress_task while the
// calling (GUI) thread waits in a modal progress view that shows the global
// reporter's percentages and offers Cancel.
#pragma once

#include <QThread>

#include <memory>

class _progress_task;
#include "task/progress_view.h"

class _progress_reporter_dialog : public QThread {
    Q_OBJECT
public:
    // Without a view the runner uses a headless one.
    _progress_reporter_dialog(QObject* parent, const QString& label_text,
                              std::unique_ptr<_progress_view> view = nullptr);
    // Waits for the thread without time limit.
    ~_progress_reporter_dialog() override;

    // The task to run next (not owned).
    void set_task(_progress_task* task);
    void set_label_text(const QString& text);

    // Resets the global reporter, starts the thread, runs the view modally
    // until the task has finished, and returns the result of waiting for
    // the thread.
    bool run_task(bool show_progress, bool cancellable);

    _progress_view* view() const { return view_.get(); }

signals:
    void threadFinished();

public slots:
    // The view's value, limited to its range.
    void set_progress(int percent);
    // Disables Cancel.
    void task_complete();
    // Cancels the task and the global reporter.
    void cancel();

protected:
    void run() override;

private:
    // Runs fn on this object's thread: directly when already there, through
    // a blocking queued call while this runner's job runs (the reporting
    // thread waits for the view), else queued without waiting.
    template <class Fn>
    void deliver(Fn fn);

    _progress_task* task_ = nullptr;
    std::unique_ptr<_progress_view> view_;
};
