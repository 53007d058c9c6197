// The memory a job on the worker thread leaves behind: the block cache keeps
// the large planes the job frees while it runs, and the process's resident
// memory falls back once the job ends and the worker is idle.
#include <gtest/gtest.h>

#include <zel/channel.h>
#include <zel/utils/block_cache.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <vector>

#include <unistd.h>

#include "app/app_test_support.h"
#include "task/progress_reporter.h"
#include "task/progress_reporter_dialog.h"
#include "task/progress_task.h"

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

// A job as large operations are: eight planes of 3000 x 2000 floats (23 MiB
// each, large enough for the cache) in use at once, then freed; what the
// cache keeps and the resident memory are read at its end, on the worker.
class plane_job : public _progress_task {
public:
    void run() override {
        {
            std::vector<zel::_channel<float>> planes;
            planes.reserve(8);
            for (int i = 0; i < 8; ++i) {
                planes.emplace_back(3000, 2000);
                std::fill(planes.back().data(), planes.back().data() + planes.back().size(), float(i));
            }
        }
        kept_at_end = zel::utils::block_cache::kept_bytes();
        resident_at_end = resident_bytes();
    }
    std::size_t kept_at_end = 0;
    std::int64_t resident_at_end = 0;
};

}  // namespace

TEST(WorkerMemory, ResidentMemoryFallsBackWhenAJobEnds) {
    start_library_for_tests();
    _progress_reporter::get_instance()->reset();
    // The limit is set so that the test does not depend on the machine's
    // memory (none is kept by default under the address sanitizer).
    const std::size_t old_limit = cache::set_limit(std::size_t(1) << 30);
    cache::release_all();
    const std::int64_t before = resident_bytes();
    plane_job job;
    {
        _progress_reporter_dialog runner(nullptr, "Working...");
        runner.set_task(&job);
        EXPECT_TRUE(runner.run_task(true, true));
    }
    const std::int64_t after = resident_bytes();

    // While the job ran, the planes it freed were kept for its next steps;
    // once it ended, at most the idle limit stays.
    EXPECT_GT(job.kept_at_end, cache::idle_limit());
    EXPECT_TRUE(cache::is_idle());
    EXPECT_LE(cache::kept_bytes(), cache::idle_limit());
#if defined(__SANITIZE_ADDRESS__)
    // The sanitizer's quarantine holds freed memory resident: only the
    // cache's own figures say something.
    (void)before;
    (void)after;
#else
    // The resident memory follows, with room for what else the process
    // touched meanwhile (the worker's stack, the allocator's arenas).
    EXPECT_GE(job.resident_at_end - before, std::int64_t(cache::idle_limit()) + 64 * MiB)
        << "before " << before / MiB << " MiB";
    EXPECT_LE(after - before, std::int64_t(cache::idle_limit()) + 48 * MiB)
        << "before " << before / MiB << " MiB, at the job's end " << job.resident_at_end / MiB << " MiB, after "
        << after / MiB << " MiB";
#endif
    cache::release_all();
    cache::set_limit(old_limit);
}
