// Row-parallel loops on the process-wide TBB arena.
//
// A row loop hands sub-ranges [begin, end) of its rows to copies of a runner,
// on the worker threads of one process-wide tbb::task_arena (sized once by the
// environment variable "NVS_NUM_THREADS", see initialize_scheduler). Each loop
// runs in its own tbb::task_group_context, so an error in one loop cancels
// only that loop (and the loops nested in it).
//
// Errors: an exception that escapes a runner on any thread stops the loop (no
// further sub-ranges are started) and reaches the caller of parallel_for /
// parallel_reduce as the very same exception: a zel::_nvserror_cancelled,
// _nvserror_logic, _nvserror_runtime, _nvserror_bad_argument or
// _nvserror_not_implemented arrives as that kind with its message (and its
// details and location); anything else (std::bad_alloc above all) arrives
// unchanged.
//
// Progress: a runner steps a shared zel::_task_progress_counter once at the
// start of every row; a cancelling controller therefore stops the loop at the
// next row any thread begins.
//
// Tests that want to run a loop on one thread can limit the process with
// tbb::global_control(tbb::global_control::max_allowed_parallelism, 1).
#pragma once

#include <concepts>
#include <cstdint>

#include <oneapi/tbb/blocked_range.h>
#include <oneapi/tbb/parallel_for.h>
#include <oneapi/tbb/parallel_reduce.h>
#include <oneapi/tbb/partitioner.h>
#include <oneapi/tbb/task_arena.h>
#include <oneapi/tbb/task_group.h>

namespace zel::threads {

// Creates the process-wide arena: "NVS_NUM_THREADS" read as a decimal integer
// (leading blanks skipped, trailing text ignored); n >= 1 means n threads in
// all (the calling thread and n - 1 workers), also above the processor count;
// unset, unreadable, 0 or negative means one thread per hardware thread.
// The first call (or the first loop, whichever comes first) settles the
// arena for the life of the process; later calls do nothing.
void initialize_scheduler();

namespace internal {

// The thread count given by a "NVS_NUM_THREADS" value: n >= 1, or -1 for
// automatic (null, empty, not starting with a number, out of int range, or
// below 1).
int parse_thread_count(const char* text);

// The process-wide arena, created on first use.
tbb::task_arena& arena();

// The body of parallel_for: forwards each sub-range's bounds to its own copy
// of the runner's call operator, runner(begin, end).
template <typename Index, typename Runner>
class _helper {
public:
    explicit _helper(const Runner& runner) : runner_(runner) {}
    void operator()(const tbb::blocked_range<Index>& range) const {
        runner_(range.begin(), range.end());
    }

private:
    mutable Runner runner_;
};

// A grain size that depends on the row count only, so the split of a
// reduction (and with it the order of its floating-point joins) is the same
// whatever the number of threads.
template <typename Index>
typename tbb::blocked_range<Index>::size_type reduce_grain(const tbb::blocked_range<Index>& range) {
    using size_type = typename tbb::blocked_range<Index>::size_type;
    const size_type chunks = 256;
    const size_type by_count = (range.size() + chunks - 1) / chunks;
    return by_count > range.grainsize() ? by_count : range.grainsize();
}

}  // namespace internal

// Runs runner(begin, end) over sub-ranges of `range` (usually the rows
// [0, height) with grain size 1) on the arena, with automatic partitioning.
// The runner is copied for the worker tasks, so keep it small (pointers,
// parameters, a shared progress counter); scratch rows belong in the call
// operator, allocated once per call. An empty range does nothing.
template <typename Index, typename Runner>
void parallel_for(const tbb::blocked_range<Index>& range, const Runner& runner) {
    if (range.empty())
        return;
    const internal::_helper<Index, Runner> helper(runner);
    internal::arena().execute([&] {
        tbb::task_group_context context;
        tbb::parallel_for(range, helper, tbb::auto_partitioner(), context);
    });
}

// The rows [begin, end) with grain size 1.
template <std::integral Index, typename Runner>
void parallel_for(Index begin, Index end, const Runner& runner) {
    if (end <= begin)
        return;
    parallel_for(tbb::blocked_range<Index>(begin, end, 1), runner);
}

// Runs task(i) for every i in [begin, end), each index on a task of its own
// on the arena, so that the indices run side by side (a task may run
// parallel loops of its own; while it waits for them, its thread takes no
// other index). Errors as parallel_for; callers that need every index's
// outcome catch inside the task.
template <std::integral Index, typename Task>
void parallel_tasks(Index begin, Index end, const Task& task) {
    if (end <= begin)
        return;
    internal::arena().execute([&] {
        tbb::task_group_context context;
        tbb::parallel_for(
            tbb::blocked_range<Index>(begin, end, 1),
            [&task](const tbb::blocked_range<Index>& range) {
                for (Index i = range.begin(); i != range.end(); ++i)
                    tbb::this_task_arena::isolate([&task, i] { task(i); });
            },
            tbb::simple_partitioner(), context);
    });
}

// Runs a reduction over `range` with the runner itself as the TBB reduction
// body: runner(const tbb::blocked_range<Index>&) accumulates a sub-range,
// Runner(Runner&, tbb::split) makes an empty partial body and join(Runner&)
// adds another partial result. The result is left in `runner`. The split
// into sub-ranges depends on the row count only, so the result (floating
// point sums included) does not depend on the number of threads.
template <typename Index, typename Runner>
void parallel_reduce(const tbb::blocked_range<Index>& range, Runner& runner) {
    if (range.empty())
        return;
    const tbb::blocked_range<Index> split_range(range.begin(), range.end(),
                                                internal::reduce_grain(range));
    internal::arena().execute([&] {
        tbb::task_group_context context;
        tbb::parallel_deterministic_reduce(split_range, runner, tbb::simple_partitioner(), context);
    });
}

// The rows [begin, end).
template <std::integral Index, typename Runner>
void parallel_reduce(Index begin, Index end, Runner& runner) {
    if (end <= begin)
        return;
    parallel_reduce(tbb::blocked_range<Index>(begin, end, 1), runner);
}

}  // namespace zel::threads
