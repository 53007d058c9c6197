/*
 * Reports progress of nested work. A scaled controller maps its child's fraction from 0 to 1 onto
 * the range [from, to] of its parent. A progress counter keeps a shared block, locked by a mutex,
 * that counts steps toward a total and passes count/total to an optional controller.
 */
#include <zel/task_controller.h>

#include <mutex>

#include <zel/errors.h>

namespace zel {

namespace {

// Turns a parent pointer into a reference for the delegating constructors, asserting it is not
// null.
_task_controller& checked(_task_controller* parent) {
    ZEL_ASSERT(0 != parent);
    return *parent;
}

}  // namespace

_task_controller::~_task_controller() = default;

void _task_controller_dummy::set_progress(float) {}

_task_controller_scaled::_task_controller_scaled(_task_controller& parent, float from, float to)
    : parent_(&parent), from_(from), to_(to) {}

_task_controller_scaled::_task_controller_scaled(_task_controller* parent, float from, float to)
    : _task_controller_scaled(checked(parent), from, to) {}

// Gives slot index of count equal slots. For example, index 2 of 4 gives from 0.5 and to 0.75.
_task_controller_scaled::_task_controller_scaled(_task_controller& parent, int index, int count)
    : parent_(&parent),
      from_(static_cast<float>(index) / static_cast<float>(count)),
      to_(static_cast<float>(index + 1) / static_cast<float>(count)) {}

_task_controller_scaled::_task_controller_scaled(_task_controller* parent, int index, int count)
    : _task_controller_scaled(checked(parent), index, count) {}

// With from 0.5 and to 0.75, a fraction of 0.5 maps to 0.5 + 0.25 * 0.5 = 0.625 in the parent.
void _task_controller_scaled::set_progress(float fraction) {
    const float span = to_ - from_;
    const float mapped = from_ + span * fraction;
    parent_->set_progress(mapped);
}

struct _task_progress_counter::_block {
    _task_controller* controller;
    std::int64_t total;
    std::int64_t count = 0;
    std::mutex lock;
};

_task_progress_counter::_task_progress_counter(_task_controller& controller, std::int64_t total)
    : _task_progress_counter(&controller, total) {}

// The controller may be null. Steps are then counted but never reported.
_task_progress_counter::_task_progress_counter(_task_controller* controller, std::int64_t total)
    : block_(std::make_shared<_block>()) {
    block_->controller = controller;
    block_->total = total;
}

// Counts and reports under one lock, so reports reach the controller in step order. With a total
// of 4, the third step reports 0.75.
void _task_progress_counter::step() {
    _block& b = *block_;
    // The guard leaves the lock also when the report raises (cancellation).
    const std::lock_guard<std::mutex> guard(b.lock);
    ++b.count;
    if (b.controller)
        b.controller->set_progress(static_cast<float>(b.count) / static_cast<float>(b.total));
}

std::int64_t _task_progress_counter::total() const noexcept { return block_->total; }

std::int64_t _task_progress_counter::count() const {
    const std::lock_guard<std::mutex> guard(block_->lock);
    return block_->count;
}

}  // namespace zel
