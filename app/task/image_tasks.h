// The tasks of one document: load a file, apply an operation, undo or redo,
// save. Each runs on the worker thread and records any error's text.
#pragma once

#include <QString>

#include <memory>
#include <optional>

#include <zel/config_params.h>

#include "core/historic_image.h"
#include "core/operation.h"
#include "task/progress_task.h"

class _undo_redo_manager;

// Writes a state through a new image processor; the processor saves through
// a temporary file, so a failed or cancelled save keeps the old file.
class imageSaveTask : public _progress_task {
    Q_OBJECT
public:
    // The state is not owned; the parameters hold "file", "format" and the
    // format's options.
    void setImage(const _historic_image* state, const zel::_config_params& params);
    void run() override;

private:
    const _historic_image* state_ = nullptr;
    zel::_config_params params_;
};

// Opens a file as a new document state.
class _image_loader_task : public _progress_task {
    Q_OBJECT
public:
    explicit _image_loader_task(const QString& path);
    ~_image_loader_task() override;
    void set_raw_mode(int mode) { raw_mode_ = mode; }
    void run() override;

    _historic_image* result() const { return result_.get(); }
    // The caller takes the state (null when the load failed or was cancelled).
    std::unique_ptr<_historic_image> take_result() { return std::move(result_); }

private:
    QString path_;
    std::unique_ptr<_historic_image> result_;
    int raw_mode_ = 0;
};

// Applies one operation to a source state and holds the new state until the
// caller releases or discards it; an unreleased result is deleted when the
// task is given its next operation or is destroyed.
class _operation_task : public _progress_task {
    Q_OBJECT
public:
    _operation_task();
    ~_operation_task() override;
    // The source is not owned; the operation is copied. An unreleased result
    // of the last run goes here, but for its working image, which the next
    // run frees first: inside the run's work, the block cache keeps its
    // planes and hands them to the run's copy of the source (a preview
    // replacing the last preview of the same image), instead of the copy
    // faulting in 288 MB of fresh pages for 24 Mpx. A held result that is
    // itself the new source is neither recycled nor deleted: the task keeps
    // it as the source until it is given another source or destroyed.
    void set_operation(const _historic_image* source, const _operation_ui& operation);
    void run() override;

    _historic_image* resultImage() const { return result_.get(); }
    std::unique_ptr<_historic_image> release_result() { return std::move(result_); }
    void discard_result() { result_.reset(); }

private:
    std::unique_ptr<_historic_image> result_;
    // A former result that is the current source (set_operation).
    std::unique_ptr<_historic_image> held_source_;
    // The last result's working image, waiting for the next run.
    std::unique_ptr<zel::image::_internal_image> recycled_;
    const _historic_image* source_ = nullptr;
    std::optional<_operation_ui> operation_;
};

// Steps the undo store back (direction 0) or forward (1); another direction
// does nothing.
class _undoredo_task : public _progress_task {
    Q_OBJECT
public:
    // The store is not owned; steps below 1 become 1.
    void set(_undo_redo_manager* store, int direction, int steps);
    void run() override;
    int steps() const { return steps_; }

private:
    _undo_redo_manager* store_ = nullptr;
    int direction_ = 0;
    int steps_ = 1;
};
