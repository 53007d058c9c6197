#include "task/store_undo_task.h"

#include <exception>

#include "core/historic_image.h"
#include "core/operation.h"
#include "core/undo_redo_manager.h"

StoreUndoTask::StoreUndoTask() = default;
StoreUndoTask::~StoreUndoTask() {
    // A state that already is the store's current one belongs to the store.
    if (state_ && store_ && store_->current_image() == state_.get()) (void)state_.release();
}

void StoreUndoTask::set(_historic_image* state, const _operation_ui* operation, _undo_redo_manager* store) {
    state_.reset(state);
    operation_ = operation;
    store_ = store;
}

void StoreUndoTask::run() {
    try {
        // The store takes the state over even when writing it fails (it then
        // deletes it); pushing its current state again changes nothing.
        if (state_ && store_) store_->push_image(state_.release());
        if (operation_ && store_) store_->push_operation(*operation_);
    } catch (const std::exception& e) {
        set_error_text(QString::fromUtf8(e.what()));
    }
}
