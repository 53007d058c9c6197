// The worker thread and its progress runner with the headless view: values
// limited to 99, Cancel disabled on completion, one delivery per report on a
// reused runner, Cancel during a long operation, and a report made on the
// runner's own thread.
#include <QTimer>

#include <gtest/gtest.h>

#include <zel/image/internal_image.h>
#include <zel/image/meta.h>
#include <zel/task_controller.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <mutex>
#include <thread>

#include "app/app_test_support.h"
#include "core/historic_image.h"
#include "core/operation.h"
#include "task/headless_progress_view.h"
#include "task/image_tasks.h"
#include "task/progress_reporter.h"
#include "task/progress_reporter_dialog.h"
#include "task/progress_task.h"

namespace {

// A task whose job is a function.
class function_task : public _progress_task {
public:
    explicit function_task(std::function<void()> body) : body_(std::move(body)) {}
    void run() override { body_(); }

private:
    std::function<void()> body_;
};

_headless_progress_view* headless(_progress_reporter_dialog& runner) {
    return static_cast<_headless_progress_view*>(runner.view());
}

void report_half_and_whole() {
    _progress_reporter::get_instance()->set_progress(0.5f);
    _progress_reporter::get_instance()->set_progress(1.0f);
}

class ProgressRunner : public ::testing::Test {
protected:
    static void SetUpTestSuite() { start_library_for_tests(); }
    void SetUp() override { _progress_reporter::get_instance()->reset(); }
    void TearDown() override { _progress_reporter::get_instance()->reset(); }
};

}  // namespace

TEST_F(ProgressRunner, ShowsPercentagesUpTo99AndDisablesCancelOnCompletion) {
    _progress_reporter_dialog runner(nullptr, "Working");
    function_task task(report_half_and_whole);
    runner.set_task(&task);
    EXPECT_TRUE(runner.run_task(true, true));
    auto* view = headless(runner);
    EXPECT_EQ(view->values(), (QList<int>{0, 50, 99}));
    EXPECT_FALSE(view->cancel_enabled());
    EXPECT_TRUE(view->messages().isEmpty());
    EXPECT_EQ(view->label(), "Working");
}

TEST_F(ProgressRunner, BusyModeShowsNoValues) {
    _progress_reporter_dialog runner(nullptr, "Working");
    function_task task(report_half_and_whole);
    runner.set_task(&task);
    EXPECT_TRUE(runner.run_task(false, false));
    EXPECT_EQ(headless(runner)->values(), (QList<int>{0, 0, 0}));
    EXPECT_TRUE(headless(runner)->busy());
}

// One runner reused: each report arrives once, each completion disables the
// Cancel that the run enabled, and no connection message appears.
TEST_F(ProgressRunner, ReusedRunnerDeliversEachReportOnce) {
    _progress_reporter_dialog runner(nullptr, "Working");
    auto* view = headless(runner);
    for (int i = 0; i < 20; ++i) {
        SCOPED_TRACE(i);
        view->clear_log();
        function_task task(report_half_and_whole);
        runner.set_task(&task);
        EXPECT_TRUE(runner.run_task(true, true));
        EXPECT_EQ(view->values(), (QList<int>{0, 50, 99}));
        EXPECT_FALSE(view->cancel_enabled());
        EXPECT_TRUE(view->messages().isEmpty());
    }
}

// Cancel pressed by a timer once a 4000 x 3000 operation reports: the task
// ends at the next report, with neither error text nor result.
TEST_F(ProgressRunner, CancelDuringLongOperationEndsItQuietly) {
    auto image = std::make_unique<zel::image::_internal_image>(
        std::make_unique<zel::image::_internal_image_meta>(4000, 3000, 0.2f));
    for (int y = 0; y < 3000; ++y)
        for (int x = 0; x < 4000; ++x) {
            image->get_channel_B()[y][x] = 0.25f + 0.0001f * float(x % 100);
            image->get_channel_e()[y][x] = 0.0f;
            image->get_channel_f()[y][x] = 0.0f;
        }
    zel::_task_controller_dummy none;
    auto source = _historic_image::from_working_image(*image, none);
    image.reset();

    QList<_operation_lib> steps;
    for (int i = 0; i < 4; ++i) {
        zel::_config_params p;
        p.set("brightness.EV", L"0.1");
        steps << _operation_lib("brightness", p);
    }
    _operation_task task;
    task.set_operation(source.get(), _operation_ui(steps, 1));

    _progress_reporter_dialog runner(nullptr, "Applying");
    runner.set_task(&task);
    auto* view = headless(runner);
    QTimer timer;
    timer.setInterval(1);
    int pressed_at = -1;
    QObject::connect(&timer, &QTimer::timeout, [&] {
        if (view->value() > 0 && pressed_at < 0) {
            pressed_at = view->value();
            view->press_cancel();
            timer.stop();
        }
    });
    timer.start();
    EXPECT_TRUE(runner.run_task(true, true));
    ASSERT_GT(pressed_at, 0);
    EXPECT_TRUE(_progress_reporter::get_instance()->is_cancelled());
    EXPECT_FALSE(task.has_error()) << task.error_text().toStdString();
    EXPECT_EQ(task.resultImage(), nullptr);
    EXPECT_LT(view->value(), 99);
    EXPECT_LT(view->values().last(), 99);
}

// A report made on the runner's own (GUI) thread is delivered directly; a
// blocking queued delivery would wait for itself forever.
TEST_F(ProgressRunner, ReportFromOwnThreadReturns) {
    _progress_reporter_dialog runner(nullptr, "Working");
    std::mutex m;
    std::condition_variable cv;
    bool done = false;
    std::thread watchdog([&] {
        std::unique_lock<std::mutex> lock(m);
        if (!cv.wait_for(lock, std::chrono::seconds(20), [&] { return done; })) {
            std::fprintf(stderr, "a report from the runner's own thread did not return\n");
            std::_Exit(1);
        }
    });
    report_half_and_whole();
    {
        std::lock_guard<std::mutex> lock(m);
        done = true;
    }
    cv.notify_all();
    watchdog.join();
    EXPECT_EQ(headless(runner)->values(), (QList<int>{50, 99}));
    EXPECT_FALSE(headless(runner)->cancel_enabled());
}
