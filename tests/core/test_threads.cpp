// Row loops on the process arena: progress, cancellation, error transport,
// coverage and reproducibility. This program runs its loops under 8 threads.
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <new>
#include <stdexcept>
#include <string>
#include <thread>
#include <typeinfo>
#include <vector>

#include <oneapi/tbb/global_control.h>

#include <zel/errors.h>
#include <zel/task_controller.h>
#include <zel/threads.h>

namespace {

// Sets NVS_NUM_THREADS before initialising the scheduler, once for the whole program, so every
// loop below runs in an arena of eight threads.
class eight_threads : public ::testing::Environment {
public:
    void SetUp() override {
        ::setenv("NVS_NUM_THREADS", "8", 1);
        zel::threads::initialize_scheduler();
    }
};
::testing::Environment* const g_env = ::testing::AddGlobalTestEnvironment(new eight_threads);

// Records every report and notes any report that overlaps another.
struct serial_checker : zel::_task_controller {
    // Reports in progress; a caller that enters while this is not zero marks an overlap.
    std::atomic<int> inside{0};
    std::atomic<bool> overlapped{false};
    // A plain vector, so its contents are only meaningful when overlapped stays false.
    std::vector<float> reports;

    void set_progress(float fraction) override {
        if (inside.fetch_add(1) != 0)
            overlapped = true;
        reports.push_back(fraction);
        // Stay a moment so that an unserialised caller would be caught.
        volatile int sink = 0;
        // Spins for a moment so that reports from an unserialised caller would overlap.
        for (int i = 0; i < 200; ++i)
            sink = sink + i;
        inside.fetch_sub(1);
    }
};

// Raises zel::_nvserror_cancelled on every report from the n-th on (a
// user's cancel stays in force).
struct cancelling_controller : zel::_task_controller {
    explicit cancelling_controller(int n) : cancel_at(n) {}
    int cancel_at;
    int reports = 0;
    void set_progress(float) override {
        ++reports;
        if (reports >= cancel_at)
            zel::raise_cancelled();
    }
};

// A little work per row, so that rows overlap on several threads.
float busy_row(int row) {
    float acc = 0.0f;
    for (int i = 0; i < 300; ++i)
        acc += std::sin(static_cast<float>(row + i));
    return acc;
}

TEST(RowLoop, RunsInTheArenaOfEightThreads) {
    std::atomic<int> concurrency{0};
    // max_concurrency read inside the loop body gives the arena that the loop runs in.
    zel::threads::parallel_for(0, 1, [&](int, int) {
        concurrency = tbb::this_task_arena::max_concurrency();
    });
    EXPECT_EQ(concurrency.load(), 8);
}

TEST(RowLoop, ReportsAreSerialisedIncreasingAndEndAtOne) {
    for (int height : {1, 7, 2000}) {
        serial_checker controller;
        zel::_task_progress_counter counter(controller, height);
        // One atomic counter per row, because chunks on different threads record visits at the
        // same time; each must end at exactly 1.
        std::vector<std::atomic<int>> visits(height);
        std::vector<float> out(height);
        // counter is captured by copy, but copies share one count, so all chunks together step the
        // single total.
        zel::threads::parallel_for(0, height, [=, &visits, &out](int begin, int end) mutable {
            for (int row = begin; row < end; ++row) {
                counter.step();
                visits[row].fetch_add(1);
                out[row] = busy_row(row);
            }
        });
        EXPECT_FALSE(controller.overlapped) << "height " << height;
        ASSERT_EQ(controller.reports.size(), static_cast<size_t>(height));
        for (int i = 0; i < height; ++i)
            ASSERT_EQ(controller.reports[i], static_cast<float>(i + 1) / static_cast<float>(height))
                << "report " << i << " of " << height;
        EXPECT_EQ(controller.reports.back(), 1.0f);
        for (int row = 0; row < height; ++row)
            ASSERT_EQ(visits[row].load(), 1) << "row " << row;
    }
}

TEST(RowLoop, ZeroRowsMakeNoReport) {
    serial_checker controller;
    zel::_task_progress_counter counter(controller, 0);
    bool called = false;
    zel::threads::parallel_for(0, 0, [&](int, int) { called = true; });
    // Both the integer-pair form and the blocked_range form skip an empty range without calling
    // the body.
    zel::threads::parallel_for(tbb::blocked_range<int>(5, 5, 1), [&](int, int) { called = true; });
    EXPECT_FALSE(called);
    EXPECT_TRUE(controller.reports.empty());
}

TEST(RowLoop, UnsignedRowsAreCoveredOnce) {
    const unsigned n = 1000;
    std::vector<std::atomic<int>> visits(n);
    // The unsigned overload must cover every index once as well.
    zel::threads::parallel_for(0u, n, [&](unsigned begin, unsigned end) {
        for (unsigned i = begin; i < end; ++i)
            visits[i].fetch_add(1);
    });
    for (unsigned i = 0; i < n; ++i)
        ASSERT_EQ(visits[i].load(), 1) << i;
}

TEST(RowLoop, ACancellingControllerStopsTheLoop) {
    const int height = 100000;
    // The third report raises and so does every later one, so only the two rows whose steps passed
    // can finish, whichever threads ran them.
    cancelling_controller controller(3);
    zel::_task_progress_counter counter(controller, height);
    std::atomic<int> processed{0};
    try {
        zel::threads::parallel_for(0, height, [&, counter](int begin, int end) mutable {
            for (int row = begin; row < end; ++row) {
                counter.step();
                busy_row(row);
                processed.fetch_add(1);
            }
        });
        FAIL() << "the loop was not cancelled";
    } catch (const zel::_nvserror_cancelled& e) {
        EXPECT_STREQ(e.what(), "Cancelled by user");
    }
    // Every row after the second one begins with a report that raises, on
    // whichever thread and however far the others got.
    EXPECT_EQ(processed.load(), 2);
}

// One row of a loop raises; the caller must receive the same kind and text.
struct error_case {
    // Label for SCOPED_TRACE.
    const char* name;
    std::function<void()> raise;
    // Dynamic type the caller must catch.
    const std::type_info& arrives_as;
    std::string message;
};

// One entry per raise helper, plus std::bad_alloc and std::runtime_error, each with the text the
// caller must see.
std::vector<error_case> error_cases() {
    return {
        {"cancelled", [] { zel::raise_cancelled(); }, typeid(zel::_nvserror_cancelled),
         "Cancelled by user"},
        {"logic", [] { zel::raise_logic_error(ZEL_HERE, "broken invariant"); },
         typeid(zel::_nvserror_logic), "broken invariant"},
        {"assertion", [] { ZEL_ASSERT(1 + 1 == 3); }, typeid(zel::_nvserror_logic),
         "Assertion '1 + 1 == 3'"},
        {"runtime", [] { zel::raise_runtime_error(ZEL_HERE, "disk on fire"); },
         typeid(zel::_nvserror_runtime), "disk on fire"},
        {"bad argument", [] { zel::raise_bad_argument(ZEL_HERE, "radius below zero"); },
         typeid(zel::_nvserror_bad_argument), "radius below zero"},
        {"not implemented", [] { zel::raise_not_implemented(ZEL_HERE, "no such mode"); },
         typeid(zel::_nvserror_not_implemented), "no such mode"},
        {"generic", [] { zel::raise_nvserror(ZEL_HERE, "something"); }, typeid(zel::_nvserror),
         "something"},
        {"bad_alloc", [] { throw std::bad_alloc(); }, typeid(std::bad_alloc),
         std::bad_alloc().what()},
        {"std::runtime_error", [] { throw std::runtime_error("plain"); },
         typeid(std::runtime_error), "plain"},
    };
}

// Runs `loop` and checks what reaches the caller when row 337 raises.
void check_transport(const char* loop_name,
                     const std::function<void(const std::function<void(int)>&)>& loop) {
    for (const error_case& c : error_cases()) {
        SCOPED_TRACE(std::string(loop_name) + ": " + c.name);
        try {
            loop([&](int row) {
                if (row == 337)
                    c.raise();
            });
            ADD_FAILURE() << "nothing raised";
        } catch (const std::exception& e) {
            // Dynamic type names are compared, so an error turned into a base class or another
            // type fails the check.
            EXPECT_EQ(std::string(typeid(e).name()), std::string(c.arrives_as.name()));
            EXPECT_EQ(std::string(e.what()), c.message);
        }
    }
}

// Body for parallel_reduce: the split constructor starts a new partial sum at zero and join() adds
// it in, so sum ends as the total of the row indices visited.
struct reduce_runner {
    const std::function<void(int)>* row_fn;
    double sum = 0;
    reduce_runner(const std::function<void(int)>* fn) : row_fn(fn) {}
    reduce_runner(reduce_runner& other, tbb::split) : row_fn(other.row_fn) {}
    void operator()(const tbb::blocked_range<int>& r) {
        for (int row = r.begin(); row < r.end(); ++row) {
            (*row_fn)(row);
            sum += row;
        }
    }
    void join(reduce_runner& other) { sum += other.sum; }
};

TEST(RowLoop, ErrorsReachTheCallerAsTheirOwnKind) {
    check_transport("parallel_for", [](const std::function<void(int)>& row_fn) {
        zel::threads::parallel_for(0, 1000, [&](int begin, int end) {
            for (int row = begin; row < end; ++row)
                row_fn(row);
        });
    });
    check_transport("parallel_reduce", [](const std::function<void(int)>& row_fn) {
        reduce_runner runner(&row_fn);
        zel::threads::parallel_reduce(0, 1000, runner);
    });
    // Row 337 is reached as outer 3, inner 37, so the error has to cross two loop levels.
    check_transport("nested parallel_for", [](const std::function<void(int)>& row_fn) {
        zel::threads::parallel_for(0, 10, [&](int begin, int end) {
            for (int outer = begin; outer < end; ++outer)
                zel::threads::parallel_for(0, 100, [&](int b, int e) {
                    for (int inner = b; inner < e; ++inner)
                        row_fn(outer * 100 + inner);
                });
        });
    });
}

TEST(RowLoop, RuntimeErrorsKeepTheirKindAndDetails) {
    try {
        zel::threads::parallel_for(0, 100, [](int begin, int end) {
            for (int row = begin; row < end; ++row)
                if (row == 50)
                    zel::raise_runtime_error_with_details("row.cpp", 7, "bad row", "row 50");
        });
        FAIL() << "nothing raised";
    } catch (const zel::_nvserror_runtime& e) {
        EXPECT_STREQ(e.what(), "bad row");
        EXPECT_STREQ(e.details(), "row 50");
        // The location is the file and the line joined by a comma and a space.
        EXPECT_STREQ(e.location(), "row.cpp, 7");
    }
}

// A thrown int, outside the std::exception hierarchy, reaches the caller unchanged.
TEST(RowLoop, ANonStandardExceptionPassesThrough) {
    try {
        zel::threads::parallel_for(0, 100, [](int begin, int end) {
            for (int row = begin; row < end; ++row)
                if (row == 3)
                    throw 42;
        });
        FAIL() << "nothing raised";
    } catch (int value) {
        EXPECT_EQ(value, 42);
    }
}

// A loop that ended in an error leaves the arena able to run the next loop over all 100 rows.
TEST(RowLoop, TheLoopIsUsableAgainAfterAnError) {
    EXPECT_THROW(zel::threads::parallel_for(0, 100, [](int, int) { zel::raise_cancelled(); }),
                 zel::_nvserror_cancelled);
    std::atomic<int> rows{0};
    zel::threads::parallel_for(0, 100, [&](int begin, int end) { rows += end - begin; });
    EXPECT_EQ(rows.load(), 100);
}

// Floating-point sums whose value depends on the order of additions.
struct float_sum {
    const std::vector<float>* values;
    float sum = 0.0f;
    explicit float_sum(const std::vector<float>* v) : values(v) {}
    float_sum(float_sum& other, tbb::split) : values(other.values) {}
    void operator()(const tbb::blocked_range<int>& r) {
        for (int i = r.begin(); i < r.end(); ++i) {
            // The volatile result keeps busy_row from being dropped, so each row costs enough time
            // for workers to join in.
            const volatile float work = busy_row(i);  // enough work for the workers to join in
            (void)work;
            sum += (*values)[i];
        }
    }
    void join(float_sum& other) { sum += other.sum; }
};

TEST(RowReduce, SumsAllRowsAndDoesNotDependOnTheThreadCount) {
    const int n = 20011;
    std::vector<float> values(n);
    for (int i = 0; i < n; ++i)
        // Small values vanish when added to a large running sum but not when
        // summed among themselves first: the total depends on the grouping.
        values[i] = i % 1000 == 1 ? 3e7f : 0.37f + 0.01f * std::sin(static_cast<float>(i));

    float single = 0.0f;
    {
        // Parallelism is capped at 1 inside this block, which gives the reference sum.
        tbb::global_control one(tbb::global_control::max_allowed_parallelism, 1);
        float_sum runner(&values);
        zel::threads::parallel_reduce(0, n, runner);
        single = runner.sum;
    }
    for (int repeat = 0; repeat < 5; ++repeat) {
        float_sum runner(&values);
        // With eight threads and grain 1, each of five runs must equal the single-thread sum bit
        // for bit, so the grouping of rows must not depend on the thread count.
        zel::threads::parallel_reduce(tbb::blocked_range<int>(0, n, 1), runner);
        ASSERT_EQ(runner.sum, single) << "repeat " << repeat;
    }

    // Every row is counted exactly once.
    const std::function<void(int)> nothing = [](int) {};
    reduce_runner rows(&nothing);
    zel::threads::parallel_reduce(0, n, rows);
    // 0 + 1 + ... + (n - 1) = 20011 * 20010 / 2 = 200210055.
    EXPECT_EQ(rows.sum, static_cast<double>(n - 1) * n / 2);
}

TEST(RowReduce, AnEmptyRangeLeavesTheRunnerUntouched) {
    const std::function<void(int)> nothing = [](int) {};
    reduce_runner rows(&nothing);
    rows.sum = 5;
    // An empty range neither runs the body nor resets sum, so the preset 5 survives.
    zel::threads::parallel_reduce(3, 3, rows);
    EXPECT_EQ(rows.sum, 5);
}

}  // namespace
