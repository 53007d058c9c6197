// Progress and cancellation of a long job. The library reports the fraction
// (0..1) of each of its passes to a _progress_reporter; the reporter turns the
// passes into whole percentages of the job, signals every rise, and raises the
// library's cancellation error from the next report once cancel() was called.
#pragma once

#include <QObject>
#include <atomic>
#include <mutex>

#include <zel/task_controller.h>

class _progress_reporter : public QObject, public zel::_task_controller {
    Q_OBJECT
public:
    explicit _progress_reporter(QObject* parent = nullptr);
    ~_progress_reporter() override;

    // The global reporter, created on the first call and never deleted. The
    // code that starts a job resets it; the library gets it as its
    // task controller.
    static _progress_reporter* get_instance();

    // Not cancelled, one pass, nothing reported yet.
    void reset();
    // The number of passes that make up 100 percent; below 1 is refused
    // (false, nothing changes).
    bool set_steps(int n);
    // One more pass, discovered while the job runs.
    void add_step();
    // The number of passes that make up 100 percent.
    int steps() const;

    bool is_cancelled() const { return cancelled_.load(std::memory_order_acquire); }
    // Cancels this reporter and the global one.
    void cancel();

    // The library's report of the current pass. Raises _nvserror_cancelled
    // "Cancelled by user" when cancelled. Called from the job's thread and
    // from the library's row workers, one report at a time or concurrently.
    void set_progress(float fraction) override;

signals:
    // A new highest percentage (0..100) of the job.
    void report_progress(int percent);
    // The job reached 100 percent (signalled each time it does).
    void task_complete();

private:
    // Written by the thread that cancels, read by the workers.
    std::atomic<bool> cancelled_{false};
    // Guards the bookkeeping below; signals are emitted while it is held so
    // the percentages go out strictly rising. Receivers of the signals must
    // not call set_steps, add_step, reset or set_progress on this reporter
    // through a blocking connection.
    mutable std::mutex mutex_;
    float last_fraction_ = 0.0f;
    int steps_ = 1;
    int highest_reported_ = 0;
    float step_percent_ = 0.0f;
    float accumulated_percent_ = 0.0f;
};
