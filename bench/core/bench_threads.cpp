// Per-row overhead of the row loop: an empty body over 20,000 rows, with and
// without the locked progress report that every kernel makes per row.
#include <benchmark/benchmark.h>

#include <zel/task_controller.h>
#include <zel/threads.h>

namespace {

// 20,000 rows makes the per-row cost dominate over the one-off cost of starting the loop.
constexpr int k_rows = 20000;

void BM_RowLoopEmptyWithProgress(benchmark::State& state) {
    zel::threads::initialize_scheduler();
    zel::_task_controller_dummy controller;
    for (auto _ : state) {
        // A new counter is made on every iteration for exactly k_rows steps. The lambda captures
        // it by value and is mutable, because step() is called on that captured copy.
        zel::_task_progress_counter counter(controller, k_rows);
        zel::threads::parallel_for(0, k_rows, [counter](int begin, int end) mutable {
            for (int row = begin; row < end; ++row)
                counter.step();
        });
    }
    state.SetItemsProcessed(state.iterations() * k_rows);
}
BENCHMARK(BM_RowLoopEmptyWithProgress)->Unit(benchmark::kMicrosecond)->UseRealTime();

void BM_RowLoopEmptyNoProgress(benchmark::State& state) {
    zel::threads::initialize_scheduler();
    for (auto _ : state) {
        // DoNotOptimize on the row index keeps the otherwise empty body from being removed, so
        // only the loop machinery is timed.
        zel::threads::parallel_for(0, k_rows, [](int begin, int end) {
            for (int row = begin; row < end; ++row)
                benchmark::DoNotOptimize(row);
        });
    }
    state.SetItemsProcessed(state.iterations() * k_rows);
}
BENCHMARK(BM_RowLoopEmptyNoProgress)->Unit(benchmark::kMicrosecond)->UseRealTime();

// This is the body for the reduction. The splitting constructor starts each part at 0, and join
// adds the partial sums. The full total is 0 + … + 19,999 = 199,990,000, which a double holds
// exactly.
struct row_sum {
    double sum = 0;
    row_sum() = default;
    row_sum(row_sum&, tbb::split) {}
    void operator()(const tbb::blocked_range<int>& r) {
        for (int row = r.begin(); row < r.end(); ++row)
            sum += row;
    }
    void join(row_sum& other) { sum += other.sum; }
};

void BM_RowReduceTrivial(benchmark::State& state) {
    zel::threads::initialize_scheduler();
    for (auto _ : state) {
        // A fresh runner on every iteration starts its sum at 0.
        row_sum runner;
        zel::threads::parallel_reduce(0, k_rows, runner);
        benchmark::DoNotOptimize(runner.sum);
    }
    state.SetItemsProcessed(state.iterations() * k_rows);
}
BENCHMARK(BM_RowReduceTrivial)->Unit(benchmark::kMicrosecond)->UseRealTime();

}  // namespace
