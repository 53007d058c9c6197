// Records the result of an operation in the undo store on the worker thread:
// the new state becomes current (the store writes it to its swap file and
// parks the previous one), then the operation that led to it joins the
// operation list.
#pragma once

#include <memory>

#include "core/historic_image.h"
#include "task/progress_task.h"

class _operation_ui;
class _undo_redo_manager;

class StoreUndoTask : public _progress_task {
    Q_OBJECT
public:
    StoreUndoTask();
    // Deletes a state that was never handed to the store.
    ~StoreUndoTask() override;

    // The task takes the state over (null: no state); the store owns it once
    // pushed. The operation (null: none) and the store are not owned; the
    // store keeps a copy of the operation.
    void set(_historic_image* state, const _operation_ui* operation, _undo_redo_manager* store);
    void set(std::unique_ptr<_historic_image> state, const _operation_ui* operation, _undo_redo_manager* store) {
        set(state.release(), operation, store);
    }

    // With a state and a store, pushes the state; with an operation and a
    // store, pushes the operation. When the state cannot be stored (its swap
    // file cannot be written) the store deletes it, keeps its history and
    // the operation is not pushed either, so states and operations stay in
    // step; the error's text is recorded.
    void run() override;

private:
    std::unique_ptr<_historic_image> state_;
    const _operation_ui* operation_ = nullptr;
    _undo_redo_manager* store_ = nullptr;
};
