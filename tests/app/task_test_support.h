// Helpers shared by the tests of the background tasks.
#pragma once

#include <atomic>
#include <memory>

#include <QObject>

#include <zel/image/internal_image.h>
#include <zel/image/meta.h>
#include <zel/task_controller.h>

#include "core/historic_image.h"
#include "task/progress_reporter.h"
#include "task/progress_reporter_dialog.h"
#include "task/progress_task.h"

// A document state of width × height holding a smooth, slightly coloured
// pattern around the brightness `level`.
inline std::unique_ptr<_historic_image> make_test_state(int width, int height, float level = 0.25f) {
    auto image = std::make_unique<zel::image::_internal_image>(
        std::make_unique<zel::image::_internal_image_meta>(width, height, 0.2f));
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            image->get_channel_B()[y][x] = level + 0.01f * float((x * 7 + y * 3) % 50);
            image->get_channel_e()[y][x] = 0.001f * float((x - y) % 20);
            image->get_channel_f()[y][x] = -0.002f * float((x + 2 * y) % 20);
        }
    zel::_task_controller_dummy none;
    return _historic_image::from_working_image(*image, none);
}

// Runs the task on the runner with the global reporter cancelled at its n-th
// report; true when the task ended before that report (it ran to the end).
// `started`, when given, receives what the runner's run_task returned.
inline bool run_cancelled_at(_progress_reporter_dialog& runner, _progress_task& task, int n,
                             bool* started = nullptr) {
    _progress_reporter* reporter = _progress_reporter::get_instance();
    std::atomic<int> seen{0};
    auto connection = QObject::connect(reporter, &_progress_reporter::report_progress, [&](int) {
        if (++seen == n) reporter->cancel();
    });
    runner.set_task(&task);
    const bool ran = runner.run_task(true, true);
    if (started) *started = ran;
    QObject::disconnect(connection);
    return seen < n;
}
