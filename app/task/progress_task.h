// A long job packed for the worker thread: filled on the GUI thread, run once
// on the worker, read back on the GUI thread. Being a reporter, every task
// has its own cancel flag. No error escapes run(): its text is recorded,
// unless the job was cancelled, so a cancelled job ends without error.
#pragma once

#include <QString>

#include "task/progress_reporter.h"

class _progress_task : public _progress_reporter {
    Q_OBJECT
public:
    explicit _progress_task(QObject* parent = nullptr) : _progress_reporter(parent) {}

    virtual void run() = 0;
    virtual bool has_error() const { return !error_text_.isEmpty(); }
    virtual QString error_text() const { return error_text_; }

protected:
    // Stored only while the global reporter is not cancelled.
    void set_error_text(const QString& text);
    void clear_error_text() { error_text_.clear(); }

private:
    QString error_text_;
};
