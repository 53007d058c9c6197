// The Copy and Paste commands' work on the worker thread. Copy (mode 1) makes
// a 32-bit RGB QImage of a state's display colours; Paste (mode 2) makes a
// new state from a pasted QImage. Neither reports progress. Other modes do
// nothing.
#pragma once

#include <QImage>

#include <memory>

#include "core/historic_image.h"
#include "task/progress_task.h"


class clipboardTask : public _progress_task {
    Q_OBJECT
public:
    clipboardTask();
    // Deletes a pasted state nobody took.
    ~clipboardTask() override;

    // 1 copy, 2 paste.
    void setMode(int mode) { mode_ = mode; }
    // The state to copy (not owned).
    void setSourceImage(const _historic_image* state) { source_ = state; }
    // The image to paste (an implicitly shared copy).
    void setClipboardImage(const QImage& image) { clipboard_ = image; }

    // Mode 1: a deep copy of the state's display bitmap when it is already
    // in QImage byte order, else a bitmap of that order made from the
    // working image; in either case the QImage owns its pixels. Mode 2: the
    // pasted image read through internal_image_from_qimage into a new state.
    void run() override;

    // Mode 1: the copied image (null before a run or after an error).
    QImage clipboardImage() const { return clipboard_; }
    // Mode 2: the new state (null before a run or after an error); the
    // caller takes it with take_result.
    _historic_image* resultImage() const { return result_.get(); }
    std::unique_ptr<_historic_image> take_result() { return std::move(result_); }

private:
    int mode_ = 0;
    const _historic_image* source_ = nullptr;
    QImage clipboard_;
    std::unique_ptr<_historic_image> result_;
};
