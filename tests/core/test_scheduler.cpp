// The process arena's size from "NVS_NUM_THREADS". The arena is settled once
// per process, so each setting runs in a child process of its own.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <mutex>
#include <set>
#include <thread>

#include <oneapi/tbb/info.h>

#include <zel/threads.h>

namespace {

TEST(NvsNumThreads, IsReadAsALeadingDecimalInteger) {
    const int automatic = -1;
    struct {
        const char* text;
        int count;
    } const cases[] = {
        {"4", 4},        {"4abc", 4},          {"  4", 4},          {"+4", 4},
        {"4.9", 4},      {"16", 16},           {"abc", automatic},  {"", automatic},
        {" ", automatic}, {"0", automatic},    {"-3", automatic},   {"-1", automatic},
        {"x4", automatic}, {"99999999999", automatic}, {nullptr, automatic},
    };
    for (const auto& c : cases)
        EXPECT_EQ(zel::threads::internal::parse_thread_count(c.text), c.count)
            << "\"" << (c.text ? c.text : "(unset)") << "\"";
}

// The concurrency a loop sees after the arena was set up from `value`.
int concurrency_in_a_loop(const char* value) {
    if (value)
        ::setenv("NVS_NUM_THREADS", value, 1);
    else
        ::unsetenv("NVS_NUM_THREADS");
    zel::threads::initialize_scheduler();
    ::setenv("NVS_NUM_THREADS", "1", 1);  // read once: a later change has no effect
    zel::threads::initialize_scheduler();
    std::atomic<int> concurrency{0};
    zel::threads::parallel_for(0, 1, [&](int, int) {
        concurrency = tbb::this_task_arena::max_concurrency();
    });
    return concurrency;
}

TEST(NvsNumThreads, SizesTheArenaOfEveryLoop) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const int automatic = std::min(tbb::info::default_concurrency(), 255);
    struct {
        const char* value;
        int concurrency;
    } const cases[] = {
        {"4", 4}, {"4abc", 4}, {"2", 2}, {"1", 1},
        {"abc", automatic}, {"", automatic}, {"0", automatic}, {"-3", automatic},
        {nullptr, automatic},
    };
    for (const auto& c : cases)
        EXPECT_EXIT(std::exit(concurrency_in_a_loop(c.value)),
                    ::testing::ExitedWithCode(c.concurrency), "")
            << "NVS_NUM_THREADS=" << (c.value ? c.value : "(unset)");
}

// Runs one row per thread, each row waiting until all rows have begun, and
// returns the number of distinct threads that ran them. Were fewer threads
// there, the rows would wait for ever and the test runner's time limit would
// end the test: no clock here, so a slow machine cannot fail it.
int threads_running_at_once(int n) {
    ::setenv("NVS_NUM_THREADS", std::to_string(n).c_str(), 1);
    zel::threads::initialize_scheduler();
    std::atomic<int> arrived{0};
    std::mutex lock;
    std::set<std::thread::id> ids;
    zel::threads::parallel_for(0, n, [&](int begin, int end) {
        for (int row = begin; row < end; ++row) {
            {
                const std::lock_guard<std::mutex> guard(lock);
                ids.insert(std::this_thread::get_id());
            }
            arrived.fetch_add(1);
            while (arrived.load() < n)
                std::this_thread::yield();
        }
    });
    return static_cast<int>(ids.size());
}

TEST(NvsNumThreads, MeansThatManyThreadsEvenAboveTheProcessorCount) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const int n = std::clamp(2 * tbb::info::default_concurrency(), 4, 64);
    EXPECT_EXIT(std::exit(threads_running_at_once(n)), ::testing::ExitedWithCode(n), "")
        << n << " threads";
}

#if defined(__x86_64__)
// The processor's record of which register state is in use (XGETBV with
// ECX = 1); bit 2 set means the upper halves of the AVX registers are dirty.
unsigned registers_in_use() {
    unsigned lo, hi;
    asm volatile("xgetbv" : "=a"(lo), "=d"(hi) : "c"(1));
    return lo;
}

bool can_read_registers_in_use() {
    if (!__builtin_cpu_supports("avx")) return false;
    unsigned a, b, c, d;
    asm volatile("cpuid" : "=a"(a), "=b"(b), "=c"(c), "=d"(d) : "a"(0xd), "c"(1));
    return (a & 4u) != 0;
}

// Leaves the upper halves dirty on this thread, as some libraries do, starts
// the arena from that thread and returns how many of the threads running a
// loop's rows (one row each, all at once) began with a dirty upper state.
int dirty_threads_in_a_loop(int n) {
    ::setenv("NVS_NUM_THREADS", std::to_string(n).c_str(), 1);
    asm volatile("vpcmpeqd %%ymm0, %%ymm0, %%ymm0" ::: "xmm0");
    if ((registers_in_use() & 4u) == 0) return 100;  // the probe sees nothing
    zel::threads::initialize_scheduler();
    std::atomic<int> arrived{0}, dirty{0};
    zel::threads::parallel_for(0, n, [&](int begin, int end) {
        for (int row = begin; row < end; ++row) {
            if (registers_in_use() & 4u) dirty.fetch_add(1);
            arrived.fetch_add(1);
            while (arrived.load() < n)
                std::this_thread::yield();
        }
    });
    return dirty.load();
}

TEST(Scheduler, LoopsStartWithACleanVectorUpperState) {
    if (!can_read_registers_in_use()) GTEST_SKIP() << "the processor does not report its register state";
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(std::exit(dirty_threads_in_a_loop(4)), ::testing::ExitedWithCode(0), "");
}
#endif

}  // namespace
