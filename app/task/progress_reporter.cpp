/*
 * Turns per-pass fractions into whole job percentages under one mutex, emitting only rises, and
 * lets cancel() stop the job at its next report.
 */
#include "task/progress_reporter.h"

#include <zel/errors.h>

_progress_reporter::_progress_reporter(QObject* parent) : QObject(parent) {}

_progress_reporter::~_progress_reporter() = default;

_progress_reporter* _progress_reporter::get_instance() {
    // The static local is built once even when the first calls race, and the reporter is never
    // deleted.
    static _progress_reporter* const instance = new _progress_reporter;
    return instance;
}

void _progress_reporter::reset() {
    std::lock_guard<std::mutex> lock(mutex_);
    cancelled_.store(false, std::memory_order_release);
    last_fraction_ = 0.0f;
    steps_ = 1;
    highest_reported_ = 0;
    step_percent_ = 0.0f;
    accumulated_percent_ = 0.0f;
}

bool _progress_reporter::set_steps(int n) {
    if (n < 1) return false;
    std::lock_guard<std::mutex> lock(mutex_);
    steps_ = n;
    return true;
}

int _progress_reporter::steps() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return steps_;
}

void _progress_reporter::add_step() {
    std::lock_guard<std::mutex> lock(mutex_);
    ++steps_;
}

void _progress_reporter::cancel() {
    cancelled_.store(true, std::memory_order_release);
    _progress_reporter* global = get_instance();
    // Cancelling a task also cancels the global reporter the library reports to, so the running
    // job stops either way.
    if (global != this) global->cancelled_.store(true, std::memory_order_release);
}

void _progress_reporter::set_progress(float fraction) {
    // The cancellation is raised before the lock is taken, so the reporting thread leaves without
    // touching the bookkeeping.
    if (is_cancelled()) zel::raise_cancelled();
    std::lock_guard<std::mutex> lock(mutex_);
    // A pass that reported exactly 1 is finished; the next report starts the
    // following pass.
    if (last_fraction_ == 1.0f) accumulated_percent_ += step_percent_;
    last_fraction_ = fraction;
    step_percent_ = fraction * 100.0f / static_cast<float>(steps_);
    // The small bias keeps 0.5 of 2 passes from truncating to 24.
    float total = accumulated_percent_ + step_percent_ + 0.01f;
    if (!(total > -1.0e6f)) total = 0.0f;  // NaN or absurd reports never index
    if (total > 1.0e6f) total = 1.0e6f;    // nor overflow the conversion
    const int percent = static_cast<int>(total);
    // Worked example with 2 passes: reports 1.0 then 0.2 give 50 then 60, because the finished
    // pass's 50 joins the accumulated total.
    if (percent > highest_reported_) {
        highest_reported_ = percent;
        emit report_progress(percent);
    }
    if (percent == 100) emit task_complete();
}
