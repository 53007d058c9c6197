// test-link: zel_facade
// The bitmap merge's first phase with the sources loaded side by side: the
// same result, the same (first in list order) error and a clean cancellation
// as one by one, and the parts it is built of (parallel_tasks, the shared
// progress of concurrent parts).
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <list>
#include <string>
#include <thread>
#include <vector>

#include <oneapi/tbb/global_control.h>

#include <zel/errors.h>
#include <zel/hdri/merge.h>
#include <zel/io/factories.h>
#include <zel/library.h>
#include <zel/threads.h>
#include <zel/utils/charconv.h>
#include <zel/utils/memory_budget.h>

#include "hdri/merge_support.h"
#include "hdri/nonraw/concurrent_progress.h"
#include "support/brackets.h"
#include "support/peer_runner.h"

namespace {

using merge_test::budget_guard;
using merge_test::private_tmpdir;

using namespace zel_test;
using bitmap = zel::image::_bitmap_image_common<float>;
using zel::hdri::detail::_concurrent_progress;

class MergeLoading : public ::testing::Test {
protected:
    void SetUp() override {
        static const bool registered = (zel::initialize(), zel::io::register_io_drivers(), true);
        (void)registered;
    }
};

std::wstring loading_wide(const std::string& s) { return zel::utils::utf8_to_wstring(s); }

// The budgets that take each way through the first phase for w x h
// sources: side by side, one source side by side and the rest one by one
// (frames parked), and one by one.
std::vector<std::int64_t> budgets(int w, int h) {
    const std::int64_t one = std::int64_t(w) * h * 7 * 4;  // what a source may hold while loading
    return {zel::utils::default_memory_budget(), one + one / 2, 0};
}

std::list<std::wstring> wide_list(const std::vector<std::string>& paths) {
    std::list<std::wstring> files;
    for (const std::string& p : paths)
        files.push_back(loading_wide(p));
    return files;
}

std::vector<float> samples(const bitmap& image) {
    return std::vector<float>(image.get_buffer().data(), image.get_buffer().data() + image.get_buffer().count());
}

// A reporter that cancels at every report from the n-th on (as a cancel
// button does) and checks that the fractions grow (within rounding).
class recorder : public zel::_task_controller {
public:
    explicit recorder(int n = -1) : n_(n) {}
    void set_progress(float f) override {
        ++count_;
        // (The merge loop's stages meet with a float rounding step back.)
        if (!(f >= 0.0f && f <= 1.0f) || f < last_ - 1e-6f)
            bad_ = true;
        last_ = f;
        if (n_ > 0 && count_ >= n_)
            zel::raise_cancelled();
    }
    int count() const { return count_; }
    bool bad() const { return bad_; }
    float last() const { return last_; }

private:
    int n_;
    int count_ = 0;
    float last_ = 0.0f;
    bool bad_ = false;
};

TEST_F(MergeLoading, SideBySideGivesTheResultOfOneByOne) {
    if (!have_program("exiftool"))
        GTEST_SKIP() << "exiftool missing";
    temp_folder tmp;
    for (bracket_format format : {bracket_format::jpeg8, bracket_format::tiff16}) {
        bracket_options o;
        o.scene.width = 160;
        o.scene.height = 96;
        o.format = format;
        o.ev_steps = {-2.0, 0.0, 2.0, 4.0};
        const bracket b = make_bracket(o, tmp.path(), format == bracket_format::jpeg8 ? "j" : "t");
        const std::list<std::wstring> files = wide_list(b.paths);
        std::vector<float> reference;
        {
            budget_guard g(0);
            reference = samples(*zel::hdri::merge_bitmaps(files, nullptr, false));
        }
        for (std::int64_t budget : budgets(o.scene.width, o.scene.height))
            for (int threads : {1, 8})
                for (bool align : {false, true}) {
                    tbb::global_control limit(tbb::global_control::max_allowed_parallelism, threads);
                    budget_guard g(budget);
                    private_tmpdir swaps;
                    recorder progress;
                    const std::vector<float> result = samples(*zel::hdri::merge_bitmaps(files, &progress, align));
                    EXPECT_FALSE(progress.bad());
                    EXPECT_EQ(progress.last(), 1.0f);
                    EXPECT_EQ(swaps.files(), 0);
                    if (align)
                        continue;  // no motion: the estimate may still shift; compared above without it
                    ASSERT_EQ(result.size(), reference.size());
                    EXPECT_EQ(std::memcmp(result.data(), reference.data(), reference.size() * 4), 0)
                        << "budget " << budget << " threads " << threads;
                }
    }
}

std::string loading_error_of(const std::list<std::wstring>& files, std::string* details) {
    try {
        zel::_task_controller_dummy quiet;
        zel::hdri::merge_bitmaps(files, &quiet, false);
    } catch (const zel::_nvserror& e) {
        *details = e.details();
        return e.what();
    }
    return "no error";
}

// Whatever the sources are and however they are loaded, the error raised is
// the first failing source's in list order, the one loading them one by one
// raises.
TEST_F(MergeLoading, TheFirstFailingSourceInListOrderGivesTheError) {
    if (!have_program("exiftool"))
        GTEST_SKIP() << "exiftool missing";
    temp_folder tmp;
    bracket_options o;
    o.scene.width = 120;
    o.scene.height = 80;
    const bracket good = make_bracket(o, tmp.path(), "good");
    bracket_options small = o;
    small.scene.width = 100;
    small.ev_steps = {0.0};
    const std::string other_size = make_bracket(small, tmp.path(), "small").paths[0];
    bracket_options bare = o;
    bare.write_exif = false;
    bare.ev_steps = {0.0};
    const std::string no_exif = make_bracket(bare, tmp.path(), "bare").paths[0];
    // The middle exposure cut after its first third.
    const std::string truncated = tmp.file("truncated.jpg");
    {
        std::ifstream in(good.paths[1], std::ios::binary);
        const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        std::ofstream(truncated, std::ios::binary) << bytes.substr(0, bytes.size() / 3);
    }
    const std::string text = tmp.file("notes.jpg");
    std::ofstream(text) << "not an image\n";
    const std::string missing = tmp.file("missing.jpg");
    const std::string& g0 = good.paths[0];
    const std::string& g1 = good.paths[1];
    const std::string& g2 = good.paths[2];
    const std::vector<std::vector<std::string>> lists = {
        {g0, truncated, missing}, {g0, missing, truncated}, {truncated, g1, text},
        {text, truncated},        {no_exif, truncated, g2}, {g0, truncated, no_exif},
        {g0, other_size, text},   {g0, g1, other_size},     {missing, g1, g2},
        {g0, g1, no_exif},        {g0, g1, truncated},      {g0, text, g2, missing},
    };
    for (const auto& list : lists) {
        const std::list<std::wstring> files = wide_list(list);
        std::string expected_details, expected;
        {
            budget_guard g(0);
            expected = loading_error_of(files, &expected_details);
        }
        ASSERT_NE(expected, "no error");
        for (std::int64_t budget : budgets(o.scene.width, o.scene.height))
            for (int round = 0; round < 3; ++round) {
                budget_guard g(budget);
                std::string details;
                EXPECT_EQ(loading_error_of(files, &details), expected) << list[0] << " ... budget " << budget;
                EXPECT_EQ(details, expected_details);
            }
    }
}

// Cancelled at every report from the n-th on: the merge raises the
// reporter's cancellation, parks nothing for good and leaves no swap file.
TEST_F(MergeLoading, CancellingWhileLoadingSideBySide) {
    if (!have_program("exiftool"))
        GTEST_SKIP() << "exiftool missing";
    temp_folder tmp;
    bracket_options o;
    o.scene.width = 96;
    o.scene.height = 64;
    o.ev_steps = {-2.0, 0.0, 2.0, 4.0};
    const bracket b = make_bracket(o, tmp.path(), "c");
    const std::list<std::wstring> files = wide_list(b.paths);
    for (std::int64_t budget : budgets(o.scene.width, o.scene.height))
        for (bool align : {false, true}) {
            budget_guard g(budget);
            private_tmpdir swaps;
            recorder all;
            zel::hdri::merge_bitmaps(files, &all, align);
            ASSERT_GT(all.count(), 20);
            const int last = all.count() - all.count() / 8;
            for (int n = 1; n <= last; n += std::max(1, last / 50)) {
                recorder c(n);
                EXPECT_THROW(zel::hdri::merge_bitmaps(files, &c, align), zel::_nvserror_cancelled) << n;
                EXPECT_FALSE(c.bad()) << n;
                EXPECT_EQ(swaps.files(), 0) << n;
            }
        }
}

TEST(ParallelTasks, EveryIndexOnceAndSideBySide) {
    const int n = 4;
    std::vector<std::atomic<int>> runs(n);
    std::atomic<int> started{0};
    std::atomic<bool> met{false};
    zel::threads::parallel_tasks(0, n, [&](int i) {
        runs[static_cast<std::size_t>(i)]++;
        ++started;
        // Waits (at most 20 s, so a busy machine cannot hang the test) for a
        // second index to start beside this one.
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (started.load() < 2 && std::chrono::steady_clock::now() < until)
            std::this_thread::yield();
        if (started.load() >= 2)
            met = true;
    });
    for (auto& r : runs)
        EXPECT_EQ(r.load(), 1);
    if (zel::threads::internal::arena().max_concurrency() > 1) {
        EXPECT_TRUE(met.load());
    }
    zel::threads::parallel_tasks(3, 3, [&](int) { ADD_FAILURE() << "an empty range runs nothing"; });
}

class keeper : public zel::_task_controller {
public:
    void set_progress(float f) override {
        seen.push_back(f);
        if (cancel_at > 0 && f >= cancel_at)
            zel::raise_cancelled();
    }
    std::vector<float> seen;
    float cancel_at = 0.0f;
};

TEST(ConcurrentProgress, ReportsTheGrowingMeanOfTheParts) {
    keeper parent;
    _concurrent_progress parts(parent, 4);
    parts.part(2).set_progress(0.5f);
    parts.part(0).set_progress(1.0f);
    parts.part(0).set_progress(1.0f);  // no growth: not passed on
    parts.part(2).set_progress(0.25f);  // shrinks: not passed on
    parts.part(1).set_progress(1.0f);
    parts.part(3).set_progress(1.0f);
    parts.part(2).set_progress(1.0f);
    const std::vector<float> expected = {0.125f, 0.375f, 0.5625f, 0.8125f, 1.0f};
    EXPECT_EQ(parent.seen, expected);
    EXPECT_FALSE(parts.parent_error());
}

TEST(ConcurrentProgress, AParentErrorStopsEveryPart) {
    keeper parent;
    parent.cancel_at = 0.5f;
    _concurrent_progress parts(parent, 2);
    parts.part(0).set_progress(0.5f);
    EXPECT_THROW(parts.part(1).set_progress(0.5f), zel::_nvserror_cancelled);
    ASSERT_TRUE(parts.parent_error());
    EXPECT_FALSE(parts.stopped(1));  // it met the parent's own error
    EXPECT_THROW(parts.part(0).set_progress(0.75f), zel::_nvserror_cancelled);
    EXPECT_TRUE(parts.stopped(0));
    try {
        std::rethrow_exception(parts.parent_error());
    } catch (const zel::_nvserror_cancelled& e) {
        EXPECT_STREQ(e.what(), "Cancelled by user");
    }
}

TEST(ConcurrentProgress, AFailedPartStopsOnlyTheLaterOnes) {
    keeper parent;
    _concurrent_progress parts(parent, 3);
    parts.failed(1);
    EXPECT_NO_THROW(parts.part(0).set_progress(0.5f));
    EXPECT_NO_THROW(parts.part(1).set_progress(0.5f));
    EXPECT_THROW(parts.part(2).set_progress(0.5f), zel::_nvserror_cancelled);
    EXPECT_FALSE(parts.stopped(0));
    EXPECT_TRUE(parts.stopped(2));
    EXPECT_FALSE(parts.parent_error());
}

}  // namespace
