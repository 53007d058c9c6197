// Progress and cancellation of one library call.
//
// Every long operation takes a task controller and reports its progress to it
// as a fraction from 0 to 1. A controller cancels the operation by raising
// zel::_nvserror_cancelled from set_progress, so every report is a possible
// point of cancellation.
#pragma once

#include <cstdint>
#include <memory>

namespace zel {

// Receives the progress of one library call.
class _task_controller {
public:
    virtual ~_task_controller();
    // Reports progress (0..1). May raise, e.g. zel::_nvserror_cancelled.
    virtual void set_progress(float fraction) = 0;
};

// A controller that ignores every report and never raises. Pass a
// static instance where an operation is called without progress.
class _task_controller_dummy : public _task_controller {
public:
    void set_progress(float fraction) override;
};

// Maps a sub-task's progress 0..1 into the sub-range [from, to] of its parent:
// parent->set_progress(from + (to - from) * p), computed in float. The value
// is not clamped. The parent is not owned and must outlive this controller.
// No locking of its own: it relies on the caller (e.g. the progress counter).
class _task_controller_scaled : public _task_controller {
public:
    // The sub-range [from, to] of the parent.
    _task_controller_scaled(_task_controller& parent, float from, float to);
    _task_controller_scaled(_task_controller* parent, float from, float to);
    // Stage `index` of `count` equal stages: [index / count, (index + 1) / count].
    _task_controller_scaled(_task_controller& parent, int index, int count);
    _task_controller_scaled(_task_controller* parent, int index, int count);

    void set_progress(float fraction) override;

    float from() const noexcept { return from_; }
    float to() const noexcept { return to_; }

private:
    _task_controller* parent_;
    float from_;
    float to_;
};

// The shared step counter of one parallel loop. Copies of the counter (one per
// copy of a loop body) all step the same count. step() adds one under a lock
// and, still holding it, reports count / total to the controller; so the
// controller receives the reports one at a time with strictly increasing
// fractions (1/total, 2/total, ..., 1). The lock is released also when the
// report raises; the error then leaves step().
class _task_progress_counter {
public:
    // The controller is not owned; a null controller receives nothing.
    _task_progress_counter(_task_controller& controller, std::int64_t total);
    _task_progress_counter(_task_controller* controller, std::int64_t total);

    void step();

    std::int64_t total() const noexcept;
    // Steps made so far.
    std::int64_t count() const;

private:
    struct _block;
    std::shared_ptr<_block> block_;
};

}  // namespace zel
