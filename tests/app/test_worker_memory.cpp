// The memory a job on the worker thread leaves behind: the block cache keeps
// the large planes the job frees while it runs, and the process's resident
// memory falls back once the job ends and the worker is idle.
#include <gtest/gtest.h>

#include <zel/config_params.h>
#include <zel/utils/block_cache.h>

#include <QList>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdio>

#include <unistd.h>

#include "app/app_test_support.h"
#include "app/task_test_support.h"
#include "core/operation.h"
#include "task/image_tasks.h"
#include "task/progress_reporter.h"
#include "task/progress_reporter_dialog.h"

namespace {

namespace cache = zel::utils::block_cache;
constexpr std::int64_t MiB = std::int64_t(1) << 20;

// The resident memory of this process, from /proc/self/statm.
std::int64_t resident_bytes() {
    long size = 0, resident = 0;
    if (FILE* f = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(f, "%ld %ld", &size, &resident) != 2) resident = 0;
        std::fclose(f);
    }
    return std::int64_t(resident) * sysconf(_SC_PAGE_SIZE);
}

_operation_ui brightness_steps(int count) {
    QList<_operation_lib> steps;
    for (int i = 0; i < count; ++i) {
        zel::_config_params p;
        p.set("brightness.EV", L"0.3");
        steps << _operation_lib("brightness", p);
    }
    return _operation_ui(steps, 1);
}

}  // namespace

TEST(WorkerMemory, ResidentMemoryFallsBackWhenAnOperationEnds) {
    start_library_for_tests();
    _progress_reporter::get_instance()->reset();
    // Planes of 3000 x 2000 floats (23 MiB) are large enough for the cache;
    // the limit is set so that the test does not depend on the machine's
    // memory.
    const std::size_t old_limit = cache::set_limit(std::size_t(1) << 30);
    auto state = make_test_state(3000, 2000);
    cache::release_all();
    const std::int64_t before = resident_bytes();

    // The most resident memory and the most kept by the cache while the job
    // runs, read on the worker at each report.
    std::atomic<std::int64_t> most_resident{0};
    std::atomic<std::size_t> most_kept{0};
    // (A functor without a context object is called directly, on the worker.)
    auto connection =
        QObject::connect(_progress_reporter::get_instance(), &_progress_reporter::report_progress, [&](int) {
            most_resident = std::max(most_resident.load(), resident_bytes());
            most_kept = std::max(most_kept.load(), cache::kept_bytes());
        });
    {
        _progress_reporter_dialog runner(nullptr, "Brightness...");
        _operation_task task;
        task.set_operation(state.get(), brightness_steps(4));
        runner.set_task(&task);
        EXPECT_TRUE(runner.run_task(true, true));
        EXPECT_FALSE(task.has_error()) << task.error_text().toStdString();
        ASSERT_NE(task.resultImage(), nullptr);
        task.discard_result();
    }
    QObject::disconnect(connection);
    const std::int64_t after = resident_bytes();

    // While the job ran, the planes it freed were kept for its next steps;
    // afterwards at most the idle limit stays.
    EXPECT_GT(most_kept.load(), cache::idle_limit());
    EXPECT_TRUE(cache::is_idle());
    EXPECT_LE(cache::kept_bytes(), cache::idle_limit());
#if defined(__SANITIZE_ADDRESS__)
    // Nothing is kept under the address sanitizer, and its quarantine holds
    // freed memory resident: only the cache's own figures say something.
    (void)before;
    (void)after;
#else
    // The resident memory follows, with room for what else the process
    // touched meanwhile (the worker's stack, the allocator's arenas).
    EXPECT_GE(most_resident.load() - before, std::int64_t(cache::idle_limit()) + 64 * MiB)
        << "before " << before / MiB << " MiB";
    EXPECT_LE(after - before, std::int64_t(cache::idle_limit()) + 48 * MiB)
        << "before " << before / MiB << " MiB, during at most " << most_resident.load() / MiB << " MiB, after "
        << after / MiB << " MiB";
#endif
    cache::release_all();
    cache::set_limit(old_limit);
}
