/*
 * Background tasks that save, load, process and undo or redo image states. Each run clears the
 * error text, does its work, and turns any exception into the task's error text; the loader and
 * operation tasks also drop a partial result. The operation task can keep its last result alive as
 * the next source, and it keeps one replaced working image until its next run or its destruction.
 */
#include "task/image_tasks.h"

#include <zel/image/internal_image.h>

#include <exception>

#include "core/historic_image.h"
#include "core/image_processor.h"
#include "core/undo_redo_manager.h"
#include "helpers/image/background_release.h"

namespace {
QString image_task_error_text(const std::exception& e) { return QString::fromUtf8(e.what()); }
}  // namespace

void imageSaveTask::setImage(const _historic_image* state, const zel::_config_params& params) {
    state_ = state;
    params_ = params;
}

void imageSaveTask::run() {
    clear_error_text();
    try {
        _image_processor().save(state_, params_);
    } catch (const std::exception& e) {
        set_error_text(image_task_error_text(e));
    }
}

_image_loader_task::_image_loader_task(const QString& path) : path_(path) {}
_image_loader_task::~_image_loader_task() = default;

void _image_loader_task::run() {
    clear_error_text();
    result_.reset();
    try {
        result_ = _historic_image::load_from_file(path_, raw_mode_);
    } catch (const std::exception& e) {
        result_.reset();
        set_error_text(image_task_error_text(e));
    }
}

namespace {

std::size_t image_bytes(const zel::image::_internal_image& image) {
    // Three float planes: a 1000 x 500 image gives 3 x 1000 x 500 x 4 = 6,000,000 bytes.
    return 3 * std::size_t(image.get_width()) * std::size_t(image.get_height()) * sizeof(float);
}

}  // namespace

_operation_task::_operation_task() = default;

_operation_task::~_operation_task() {
    // An image still held at destruction is freed through the background releaser, together with
    // its size.
    if (recycled_) {
        const std::size_t bytes = image_bytes(*recycled_);
        background_release::release(std::move(recycled_), bytes);
    }
}

void _operation_task::set_operation(const _historic_image* source, const _operation_ui& operation) {
    source_ = source;
    operation_.emplace(operation);
    // When the next operation starts from this task's own last result, that result must stay
    // alive, because source_ now points at it.
    if (result_ && result_.get() == source) {
        // The held result is the next run's source: kept, as the source,
        // until the task is given another one.
        held_source_ = std::move(result_);
        return;
    }
    // A held source is kept only while it is still the source.
    if (held_source_.get() != source) held_source_.reset();
    // At most one image is recycled, and only a resident result has one to take.
    if (result_ && !recycled_ && result_->is_resident()) recycled_ = result_->take_image();
    result_.reset();
}

void _operation_task::run() {
    clear_error_text();
    result_.reset();
    // Freed here, inside the run's work scope: the block cache keeps the
    // planes for this run's copy.
    recycled_.reset();
    try {
        if (!source_ || !operation_) return;
        _image_processor().process(source_, result_, *operation_);
    } catch (const std::exception& e) {
        result_.reset();
        set_error_text(image_task_error_text(e));
    }
}

void _undoredo_task::set(_undo_redo_manager* store, int direction, int steps) {
    store_ = store;
    direction_ = direction;
    // Zero or negative steps still undo or redo one step.
    steps_ = steps < 1 ? 1 : steps;
}

void _undoredo_task::run() {
    clear_error_text();
    try {
        if (!store_) return;
        // Direction 0 undoes and 1 redoes; any other value does nothing.
        if (direction_ == 0)
            store_->undo(steps_);
        else if (direction_ == 1)
            store_->redo(steps_);
    } catch (const std::exception& e) {
        set_error_text(image_task_error_text(e));
    }
}
