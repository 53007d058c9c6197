// Rebuilds the display bitmap of one state, for example after the display
// profile changed. The state keeps its old bitmap until the new one exists,
// so a cancelled or failed rebuild leaves the view's pixels as they were.
#pragma once

#include "task/progress_task.h"

class _historic_image;

class updateImagesTask : public _progress_task {
    Q_OBJECT
public:
    // The state is not owned.
    void setImage(_historic_image* state) { state_ = state; }
    void run() override;

private:
    _historic_image* state_ = nullptr;
};
