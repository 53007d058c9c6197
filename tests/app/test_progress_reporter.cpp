// The progress reporter: percentages across passes, completion signals,
// refusal of zero passes and cancellation of a running transformation.
#include <QSignalSpy>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <zel/channel.h>
#include <zel/config_params.h>
#include <zel/errors.h>
#include <zel/image/internal_image.h>
#include <zel/transformation/transform_driver.h>

#include "app/app_test_support.h"
#include "task/progress_reporter.h"

namespace {

// Collects the percentage argument of each recorded report_progress emission, in order.
std::vector<int> percents(const QSignalSpy& spy) {
    std::vector<int> out;
    for (const QList<QVariant>& args : spy) out.push_back(args.at(0).toInt());
    return out;
}

}  // namespace

// A percentage is emitted only when it rises above the last one. Two of three passes give 66 and
// two and a half give 83. task_complete is emitted each time 100 is reached.
TEST(ProgressReporter, PassesAddUp) {
    struct Row {
        int steps;
        std::vector<float> reports;
        std::vector<int> expected;
        int completions;
    };
    const Row rows[] = {
        {2, {0.5f, 1.0f, 0.5f, 1.0f}, {25, 50, 75, 100}, 1},
        {1, {0.1f, 0.1f, 0.05f, 0.2f}, {10, 20}, 0},          // no rise, no signal
        {1, {0.99995f, 1.0f}, {100}, 2},                       // 100 completes each time
        {3, {1.0f, 1.0f, 0.5f, 1.0f}, {33, 66, 83, 100}, 1},
        {2, {0.0f, 0.004f}, {}, 0},
    };
    for (const Row& row : rows) {
        _progress_reporter reporter;
        // Each row starts a new reporter; the spies attach only after the pass count is set.
        ASSERT_TRUE(reporter.set_steps(row.steps));
        QSignalSpy progress(&reporter, &_progress_reporter::report_progress);
        QSignalSpy complete(&reporter, &_progress_reporter::task_complete);
        for (float f : row.reports) reporter.set_progress(f);
        EXPECT_EQ(percents(progress), row.expected) << row.steps;
        EXPECT_EQ(complete.count(), row.completions) << row.steps;
    }
}

TEST(ProgressReporter, StepsAndReset) {
    _progress_reporter reporter;
    ASSERT_TRUE(reporter.set_steps(4));
    // Zero and negative counts are refused and leave the earlier count of 4, so the first full
    // pass reports 25.
    EXPECT_FALSE(reporter.set_steps(0));
    EXPECT_FALSE(reporter.set_steps(-2));
    QSignalSpy progress(&reporter, &_progress_reporter::report_progress);
    reporter.set_progress(1.0f);  // still 4 passes: 25
    reporter.add_step();          // now 5: the next pass is worth 20
    reporter.set_progress(1.0f);
    // 25 from the first pass under 4 passes, plus 20 for a full pass once there are 5, gives 45.
    EXPECT_EQ(percents(progress), (std::vector<int>{25, 45}));

    reporter.cancel();
    EXPECT_TRUE(reporter.is_cancelled());
    EXPECT_THROW(reporter.set_progress(0.5f), zel::_nvserror_cancelled);
    EXPECT_TRUE(reporter.is_cancelled());  // stays cancelled
    // reset clears the cancellation and returns to one pass with nothing reported, so 0.5 then
    // gives 50.
    reporter.reset();
    EXPECT_FALSE(reporter.is_cancelled());
    progress.clear();
    reporter.set_progress(0.5f);  // one pass again, nothing reported before
    EXPECT_EQ(percents(progress), (std::vector<int>{50}));
    // The local reporter's cancel at the top also cancelled the global one, as the next test
    // shows, so it is reset for later tests.
    _progress_reporter::get_instance()->reset();
}

TEST(ProgressReporter, CancelOfATaskCancelsTheGlobalReporter) {
    _progress_reporter* global = _progress_reporter::get_instance();
    // get_instance returns the same object on every call.
    ASSERT_EQ(global, _progress_reporter::get_instance());
    global->reset();
    _progress_reporter task;
    task.cancel();
    EXPECT_TRUE(task.is_cancelled());
    EXPECT_TRUE(global->is_cancelled());
    try {
        global->set_progress(0.1f);
        FAIL() << "no cancellation";
    } catch (const zel::_nvserror_cancelled& e) {
        EXPECT_STREQ(e.what(), "Cancelled by user");
    }
    global->reset();
    EXPECT_FALSE(global->is_cancelled());
}

// A worker runs "brightness" (with a mask, so it walks the rows and reports
// each) on a 4000 x 3000 image with the global reporter;
// the test thread cancels once the first percentage arrived; the worker's
// report blocks until then, so the next row's report meets the flag.
TEST(ProgressReporter, CancelStopsARunningTransformation) {
    start_library_for_tests();
    _progress_reporter* reporter = _progress_reporter::get_instance();
    reporter->reset();

    std::mutex mutex;
    std::condition_variable changed;
    bool started = false;
    bool cancelled = false;
    // With a direct connection, the lambda runs on the worker's thread inside its report. The
    // worker therefore blocks until the test thread has cancelled, and the next row's report is
    // bound to see the flag.
    QObject::connect(
        reporter, &_progress_reporter::report_progress, reporter,
        [&](int) {
            std::unique_lock<std::mutex> lock(mutex);
            started = true;
            changed.notify_all();
            changed.wait(lock, [&] { return cancelled; });
        },
        Qt::DirectConnection);

    auto image = std::make_unique<zel::image::_internal_image>(
        std::make_unique<zel::image::_internal_image_meta>(4000, 3000, 1.0f));
    zel::_channel<float> mask(4000, 3000);
    std::fill_n(mask.data(), mask.size(), 1.0f);
    zel::_config_params params;
    params.set_float("brightness.EV", 1.0f);
    params.set_pointer("brightness.mask", &mask);
    std::string error;
    bool finished_without_error = false;
    std::thread worker([&] {
        try {
            zel::transformation::_transform_driver driver;
            driver.run("brightness", image.get(), params, reporter);
            finished_without_error = true;
        } catch (const zel::_nvserror_cancelled& e) {
            error = e.what();
        } catch (const std::exception& e) {
            error = std::string("other error: ") + e.what();
        }
        // Reports after the cancellation must not wait for anyone.
        std::lock_guard<std::mutex> lock(mutex);
        cancelled = true;
        started = true;
        changed.notify_all();
    });
    {
        std::unique_lock<std::mutex> lock(mutex);
        changed.wait(lock, [&] { return started; });
        // The reporter is cancelled before the flag lets the blocked report return, so the next
        // report throws.
        reporter->cancel();
        cancelled = true;
        changed.notify_all();
    }
    worker.join();
    // The lambda captures locals by reference, so it is disconnected before they go out of scope;
    // later reports on the global instance would otherwise reach it.
    QObject::disconnect(reporter, &_progress_reporter::report_progress, reporter, nullptr);
    EXPECT_FALSE(finished_without_error);
    EXPECT_EQ(error, "Cancelled by user");
    // The global reporter stays cancelled until reset, which would otherwise affect later tests.
    reporter->reset();
}
