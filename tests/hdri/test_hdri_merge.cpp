// The merge entry and the RAW merge on DNG brackets of a known scene: which
// merge runs, its log lines, the result against the scene's radiance, the
// handling of dark sources, determinism, cancellation and swap files.
// test-link: zel TIFF::TIFF
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <list>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <oneapi/tbb/global_control.h>

#include <zel/common_driver/common_driver.h>
#include <zel/errors.h>
#include <zel/hdri/raw_merger.h>
#include <zel/image/meta.h>
#include <zel/image/meta_tag_float.h>
#include <zel/io/factories.h>
#include <zel/library.h>
#include <zel/task_controller.h>
#include <zel/utils/charconv.h>
#include <zel/utils/logger.h>
#include <zel/utils/memory_budget.h>

#include "cancel_at.h"
#include "merge_support.h"
#include "support/brackets.h"
#include "support/dng_writer.h"

using namespace zel_test;
using bitmap = zel::image::_bitmap_image_common<float>;

namespace {

using merge_test::budget_guard;
using merge_test::private_tmpdir;

const char* const decline_line = "in HDRi merge: not all files are RAW, switch to old merge algorithm";

// Collects the log lines.
class log_lines : public zel::utils::logger::_logger {
public:
    void log(const std::string& message, const zel::image::_generic_image*) override { log(message); }
    void log(const std::string& message) override {
        std::lock_guard<std::mutex> lock(m_);
        lines.push_back(message);
    }
    std::vector<std::string> lines;

private:
    std::mutex m_;
};

class capture_log {
public:
    capture_log() {
        auto l = std::make_unique<log_lines>();
        lines_ = l.get();
        zel::utils::logger::set_logger(std::move(l));
    }
    ~capture_log() { zel::utils::logger::set_logger(nullptr); }
    const std::vector<std::string>& lines() const { return lines_->lines; }
    bool has(const std::string& line) const {
        return std::find(lines().begin(), lines().end(), line) != lines().end();
    }

private:
    log_lines* lines_;
};

// A DNG bracket: frame k exposed 2^ev[k] times the darkest (multiplier
// 2^-8, 1/250 s, f/8, ISO 100).
struct dng_bracket {
    std::vector<std::string> paths;
    std::vector<double> multipliers;
    std::list<std::wstring> files() const {
        std::list<std::wstring> out;
        for (const auto& p : paths)
            out.push_back(zel::utils::utf8_to_wstring(p));
        return out;
    }
};

// Alignment wants a scene with enough detail: the larger size. Tests that
// merge the same bracket hundreds of times take the smallest.
bool large_scene = false;
bool tiny_scene = false;

dng_options frame_options(bool cfa, double ev) {
    dng_options o;
    o.scene = large_scene  ? scene_options{704, 640, 11, 1.0}
              : tiny_scene ? scene_options{96, 64, 5, 1.0}
                           : scene_options{192, 128, 5, 1.0};
    o.cfa = cfa;
    o.white_level = 16383;
    o.multiplier = std::ldexp(1.0, -8) * std::exp2(ev);
    o.shot = {std::exp2(ev) / 250.0, 8.0, 100};
    return o;
}

dng_bracket write_bracket(const temp_folder& dir, const std::string& stem, bool cfa,
                          const std::vector<double>& evs, const std::vector<motion>& motions = {},
                          bool moving_disc = false) {
    dng_bracket b;
    for (std::size_t k = 0; k < evs.size(); ++k) {
        dng_options o = frame_options(cfa, evs[k]);
        if (k < motions.size())
            o.camera = motions[k];
        o.scene.moving_disc = moving_disc;
        o.frame = static_cast<int>(k);
        const std::string path = dir.file(stem + "_" + std::to_string(k) + ".dng");
        write_dng(o, path);
        b.paths.push_back(path);
        b.multipliers.push_back(o.multiplier);
    }
    return b;
}

float merge_tag(const bitmap& img, const char* name) {
    return zel::image::meta_tag_to_float(img.get_meta().get_tag(name));
}

bool same_samples(const bitmap& a, const bitmap& b) {
    const int wa = a.get_meta().get_width(), ha = a.get_meta().get_height();
    if (wa != b.get_meta().get_width() || ha != b.get_meta().get_height())
        return false;
    const std::size_t n = static_cast<std::size_t>(wa) * ha * 3;
    return std::equal(a.get_buffer().data(), a.get_buffer().data() + n, b.get_buffer().data());
}

// |log2| of result / (L x scale) over the pixels that some exposure records
// between 2^-6 and 0.9 of white, the scale of each channel taken as the
// median ratio; returns the median and 99th percentile, over the rectangle.
struct error_stats {
    double median = 1e9, p99 = 1e9;
};
error_stats against_scene(const bitmap& result, const dng_bracket& b, int x0 = 0, int y0 = 0) {
    const dng_options o = frame_options(true, 0.0);
    const scene s(o.scene);
    const std::vector<double> L = radiance_map(s);
    const int w = result.get_meta().get_width(), h = result.get_meta().get_height();
    const float* p = result.get_buffer().data();
    std::vector<double> ratios[3];
    std::vector<std::size_t> where;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const double l = L[static_cast<std::size_t>(y + y0) * s.width() + (x + x0)];
            bool recorded = false;
            for (double m : b.multipliers)
                recorded = recorded || (l * m * scene::tint[2] >= 1.0 / 64 && l * m * scene::tint[0] <= 0.9);
            if (!recorded)
                continue;
            const std::size_t i = static_cast<std::size_t>(y) * w + x;
            where.push_back(i);
            for (int c = 0; c < 3; ++c)
                ratios[c].push_back(p[3 * i + c] / l);
        }
    if (where.empty())
        return {};
    std::vector<double> errors;
    for (int c = 0; c < 3; ++c) {
        std::vector<double> sorted = ratios[c];
        std::nth_element(sorted.begin(), sorted.begin() + sorted.size() / 2, sorted.end());
        const double scale = sorted[sorted.size() / 2];
        for (double r : ratios[c])
            errors.push_back(r > 0 ? std::fabs(std::log2(r / scale)) : 1e9);
    }
    std::sort(errors.begin(), errors.end());
    return {errors[errors.size() / 2], errors[static_cast<std::size_t>(0.99 * (errors.size() - 1))]};
}

class HdriMerge : public testing::Test {
protected:
    static void SetUpTestSuite() {
        zel::initialize();
        zel::common_driver::destroy_subdriver_pools();
        zel::io::register_io_drivers();
    }
    void TearDown() override { large_scene = tiny_scene = false; }
    temp_folder dir;
    zel::_task_controller_dummy progress;
};

std::string merge_error_of(const std::list<std::wstring>& files, std::string* details = nullptr) {
    try {
        zel::_task_controller_dummy dummy;
        zel::hdri::HDRi_merge(files, &dummy, false);
    } catch (const zel::_nvserror& e) {
        if (details)
            *details = e.details();
        return e.what();
    }
    return "no error";
}

}  // namespace

TEST_F(HdriMerge, EmptyListIsRefused) {
    capture_log log;
    EXPECT_EQ(merge_error_of({}), "Need at least 1 non over- and/or under- exposured image to merge HDRi");
    EXPECT_FALSE(log.has(decline_line));
}

TEST_F(HdriMerge, DngBracketTakesTheRawMerge) {
    large_scene = true;
    const dng_bracket b = write_bracket(dir, "b", false, {0.0, 1.0, 3.0});
    for (const bool align : {false, true}) {
        capture_log log;
        auto result = zel::hdri::HDRi_merge(b.files(), &progress, align);
        ASSERT_TRUE(result);
        ASSERT_GE(log.lines().size(), 2u + b.paths.size());
        EXPECT_EQ(log.lines()[0], align ? "zel::hdri::HDRi_merge align" : "zel::hdri::HDRi_merge no_align");
        for (std::size_t k = 0; k < b.paths.size(); ++k)
            EXPECT_EQ(log.lines()[1 + k], "  " + b.paths[k]);
        EXPECT_FALSE(log.has(decline_line));
        EXPECT_TRUE(log.has("in HDRi merge: all files are RAW, use new merge algorithm"));
        EXPECT_EQ(log.lines().back(), "zel::hdri::HDRi_merge done, type raw");
    }
}

TEST_F(HdriMerge, JpegAmongDngsTakesTheBitmapMerge) {
    dng_bracket b = write_bracket(dir, "b", false, {0.0, 1.0});
    bracket_options o;
    o.scene = {192, 128, 5, 1.0};
    o.ev_steps = {0.0};
    const bracket j = make_bracket(o, dir.path(), "jpeg");
    capture_log log;
    std::list<std::wstring> files = b.files();
    files.push_back(zel::utils::utf8_to_wstring(j.paths[0]));
    auto result = zel::hdri::HDRi_merge(files, &progress, false);
    EXPECT_EQ(log.lines().back(), "zel::hdri::HDRi_merge done, type bitmap");
    const auto decline = std::find(log.lines().begin(), log.lines().end(), decline_line);
    ASSERT_NE(decline, log.lines().end());
    EXPECT_EQ(std::count(log.lines().begin(), log.lines().end(), std::string(decline_line)), 1);
}

TEST_F(HdriMerge, ZeroExposureTimeDeclinesAndTheBitmapMergeRefusesIt) {
    dng_options o = frame_options(false, 0.0);
    o.shot.exposure_time = 0.0;
    const std::string path = dir.file("zero.dng");
    write_dng(o, path);
    capture_log log;
    std::string details;
    const std::string what = merge_error_of({zel::utils::utf8_to_wstring(path)}, &details);
    EXPECT_TRUE(log.has(decline_line));
    EXPECT_NE(what, "no error");
    EXPECT_NE(details.find(path), std::string::npos) << what << " / " << details;
}

TEST_F(HdriMerge, LinearBracketMatchesTheScene) {
    const dng_bracket b = write_bracket(dir, "lin", false, {3.0, 0.0, 1.0});
    auto result = zel::hdri::HDRi_merge(b.files(), &progress, false);
    ASSERT_EQ(result->get_meta().get_width(), 192);
    ASSERT_EQ(result->get_meta().get_height(), 128);
    const error_stats e = against_scene(*result, b);
    EXPECT_LE(e.median, 0.01);
    EXPECT_LE(e.p99, 0.05);
}

TEST_F(HdriMerge, CfaBracketMatchesTheScene) {
    const dng_bracket b = write_bracket(dir, "cfa", true, {0.0, 1.0, 3.0});
    auto result = zel::hdri::HDRi_merge(b.files(), &progress, false);
    const error_stats e = against_scene(*result, b);
    EXPECT_LE(e.median, 0.03);
}

TEST_F(HdriMerge, OneDngGivesItsDevelopedCopy) {
    const dng_bracket b = write_bracket(dir, "one", false, {0.0});
    zel::_task_controller_dummy dummy;
    zel::hdri::_merge_image alone(zel::utils::utf8_to_wstring(b.paths[0]), dummy);
    zel::hdri::_raw_merger merger(b.files(), &progress, true);
    EXPECT_EQ(merger.source_count(), 1u);
    auto result = merger.take_result();
    ASSERT_TRUE(result);
    EXPECT_TRUE(same_samples(*result, alone.get_image()));
    for (const char* name : {"NVS::B0", "HDRi.merge.wb_e", "HDRi.merge.wb_f"})
        EXPECT_EQ(merge_tag(*result, name), merge_tag(alone.get_image(), name)) << name;
}

TEST_F(HdriMerge, DarkSourcesAreDropped) {
    // evs -4 and -3 have no sample above 0.9 of white; 0 clips the discs.
    const dng_bracket b = write_bracket(dir, "dark", false, {-4.0, -3.0, 1.0});
    zel::_task_controller_dummy dummy;
    zel::hdri::_merge_image second(zel::utils::utf8_to_wstring(b.paths[1]), dummy);
    zel::hdri::_raw_merger merger(b.files(), &progress, false);
    EXPECT_EQ(merger.source_count(), 2u);
    auto result = merger.take_result();
    ASSERT_TRUE(result);
    for (const char* name : {"HDRi.merge.wb_e", "HDRi.merge.wb_f"})
        EXPECT_EQ(merge_tag(*result, name), merge_tag(second.get_image(), name)) << name;

    const dng_bracket all_dark = write_bracket(dir, "alldark", false, {-5.0, -4.0, -3.0});
    zel::hdri::_merge_image brightest(zel::utils::utf8_to_wstring(all_dark.paths[2]), dummy);
    zel::hdri::_raw_merger dark_merger(all_dark.files(), &progress, false);
    EXPECT_EQ(dark_merger.source_count(), 1u);
    auto alone = dark_merger.take_result();
    ASSERT_TRUE(alone);
    EXPECT_TRUE(same_samples(*alone, brightest.get_image()));
}

TEST_F(HdriMerge, UnequalSizesAreRefusedAfterLoading) {
    const dng_bracket b = write_bracket(dir, "s", false, {0.0});
    dng_options o = frame_options(false, 1.0);
    o.scene.width = 128;
    const std::string path = dir.file("small.dng");
    write_dng(o, path);
    std::list<std::wstring> files = b.files();
    files.push_back(zel::utils::utf8_to_wstring(path));
    capture_log log;
    EXPECT_EQ(merge_error_of(files), "All images should have the same pixel dimensions");
    EXPECT_FALSE(log.has(decline_line));
}

TEST_F(HdriMerge, ThreadsAndBudgetDoNotChangeTheResult) {
    large_scene = true;
    const dng_bracket b = write_bracket(dir, "t", true, {0.0, 1.0, 3.0}, {{}, {1.0, -1.0, 0.0}, {2.0, 1.0, 0.0}});
    std::unique_ptr<bitmap> one, eight, parked;
    {
        tbb::global_control limit(tbb::global_control::max_allowed_parallelism, 1);
        one = zel::hdri::HDRi_merge(b.files(), &progress, true);
    }
    {
        tbb::global_control limit(tbb::global_control::max_allowed_parallelism, 8);
        eight = zel::hdri::HDRi_merge(b.files(), &progress, true);
    }
    {
        private_tmpdir tmp;
        budget_guard budget(0);
        parked = zel::hdri::HDRi_merge(b.files(), &progress, true);
        EXPECT_EQ(tmp.files(), 0);
    }
    EXPECT_TRUE(same_samples(*one, *eight));
    EXPECT_TRUE(same_samples(*one, *parked));
}

TEST_F(HdriMerge, CancellationPassesThroughAndLeavesNoSwapFile) {
    large_scene = true;
    const dng_bracket b = write_bracket(dir, "c", false, {0.0, 1.0, 3.0});
    private_tmpdir tmp;
    budget_guard budget(0);
    merge_test::cancel_at counter(-1);
    zel::hdri::HDRi_merge(b.files(), &counter, true);
    const int reports = counter.count();
    ASSERT_GT(reports, 3);
    for (int n = 1; n <= reports; n += std::max(1, reports / 12)) {
        merge_test::cancel_at c(n);
        EXPECT_THROW(zel::hdri::HDRi_merge(b.files(), &c, true), zel::_nvserror_cancelled) << n;
        EXPECT_EQ(tmp.files(), 0) << n;
    }
}

// Progress stays within 0..1 and never falls back in a RAW merge.
TEST_F(HdriMerge, ProgressStaysInRange) {
    large_scene = true;
    class recorder : public zel::_task_controller {
    public:
        void set_progress(float f) override { values.push_back(f); }
        std::vector<float> values;
    } r;
    const dng_bracket b = write_bracket(dir, "p", false, {0.0, 1.0, 3.0});
    zel::hdri::HDRi_merge(b.files(), &r, true);
    ASSERT_FALSE(r.values.empty());
    int falls = 0;
    for (std::size_t i = 0; i < r.values.size(); ++i) {
        EXPECT_GE(r.values[i], 0.0f);
        EXPECT_LE(r.values[i], 1.0f);
        if (i > 0 && r.values[i] < r.values[i - 1] - 1e-6f)
            ++falls;
    }
    EXPECT_EQ(falls, 0);
    EXPECT_EQ(r.values.back(), 1.0f);
}

TEST_F(HdriMerge, KnownMotionIsCompensatedInsideTheCoveredCrop) {
    large_scene = true;
    const std::vector<motion> motions{{}, {3.0, -2.0, 0.0}, {-4.0, 5.0, 0.0}};
    const dng_bracket b = write_bracket(dir, "m", false, {0.0, 1.0, 3.0}, motions);
    auto result = zel::hdri::HDRi_merge(b.files(), &progress, true);
    const int w = 704, h = 640;
    // Reference pixel x is covered by a frame shifted by tx when
    // 0 <= x - tx <= w - 1.
    double left = 0, top = 0, right = w - 1, bottom = h - 1;
    for (const motion& m : motions) {
        left = std::max(left, m.tx);
        top = std::max(top, m.ty);
        right = std::min(right, w - 1 + m.tx);
        bottom = std::min(bottom, h - 1 + m.ty);
    }
    const int cover_w = static_cast<int>(std::floor(right) - std::ceil(left)) + 1;
    const int cover_h = static_cast<int>(std::floor(bottom) - std::ceil(top)) + 1;
    EXPECT_NEAR(result->get_meta().get_width(), cover_w, 1);
    EXPECT_NEAR(result->get_meta().get_height(), cover_h, 1);
    // The crop starts at the covered rectangle's corner (within a pixel):
    // measure against the scene at the offsets that fit best.
    error_stats best;
    for (int dy = -1; dy <= 1; ++dy)
        for (int dx = -1; dx <= 1; ++dx) {
            const int x0 = static_cast<int>(std::ceil(left)) + dx, y0 = static_cast<int>(std::ceil(top)) + dy;
            if (x0 < 0 || y0 < 0 || x0 + result->get_meta().get_width() > w ||
                y0 + result->get_meta().get_height() > h)
                continue;
            const error_stats e = against_scene(*result, b, x0, y0);
            if (e.median < best.median)
                best = e;
        }
    EXPECT_LE(best.median, 0.01);
    EXPECT_LE(best.p99, 0.05);
}

// Where the exposures disagree and the reference is bright enough to judge,
// the merge takes one of them, not a mixture.
TEST_F(HdriMerge, GhostsComeWhollyFromOneExposure) {
    const dng_bracket b = write_bracket(dir, "g", false, {2.0, 3.0}, {}, true);
    zel::_task_controller_dummy dummy;
    zel::hdri::_merge_image R(zel::utils::utf8_to_wstring(b.paths[0]), dummy);
    zel::hdri::_merge_image S(zel::utils::utf8_to_wstring(b.paths[1]), dummy);
    const float f = std::exp2(S.get_ev() - R.get_ev());
    auto result = zel::hdri::HDRi_merge(b.files(), &progress, false);
    const float* pr = R.get_image().get_buffer().data();
    const float* ps = S.get_image().get_buffer().data();
    const float* pm = result->get_buffer().data();
    const std::size_t n = static_cast<std::size_t>(R.width()) * R.height();
    int disagreeing = 0;
    for (std::size_t i = 0; i < n; ++i) {
        const double r = pr[3 * i + 1] + 1e-4, s = f * ps[3 * i + 1] + 1e-4, m = pm[3 * i + 1] + 1e-4;
        // Too dark a reference is not judged (its noise would decide).
        if (std::fabs(std::log2(r / s)) < 1.0 || r < 0.1)
            continue;
        ++disagreeing;
        EXPECT_LT(std::min(std::fabs(std::log2(m / r)), std::fabs(std::log2(m / s))), 0.05) << i << " r " << r << " s " << s << " m " << m;
        if (::testing::Test::HasFailure())
            break;
    }
    EXPECT_GT(disagreeing, 0);
}

// Without alignment on a small bracket: a cancel at every single report.
TEST_F(HdriMerge, CancellationAtEveryReport) {
    tiny_scene = true;
    const dng_bracket b = write_bracket(dir, "e", false, {0.0, 1.0, 3.0});
    private_tmpdir tmp;
    budget_guard budget(0);
    merge_test::cancel_at counter(-1);
    zel::hdri::HDRi_merge(b.files(), &counter, false);
    const int reports = counter.count();
    for (int n = 1; n <= reports; ++n) {
        merge_test::cancel_at c(n);
        EXPECT_THROW(zel::hdri::HDRi_merge(b.files(), &c, false), zel::_nvserror_cancelled) << n;
        ASSERT_EQ(tmp.files(), 0) << n;
    }
}

// The crop is what every aligned source covers: sources moved by a and b
// pixels in opposite directions leave w - a - b columns, and a crop they
// empty is refused with the user's advice (after merging, before cropping),
// leaving no swap file. The motions are handed to the merger in place of the
// estimator's, since the estimator searches only a few dozen pixels and
// refuses large rotations itself, with the same message.
TEST_F(HdriMerge, AnEmptiedCropIsRefusedWithAdvice) {
    const dng_bracket b = write_bracket(dir, "c", false, {0.0, 1.0, 2.0});
    const int w = 192, h = 128;
    struct shifts {
        float a, b;
        int width;  // 0: emptied
    };
    for (const shifts& s : {shifts{90.0f, 90.0f, 12}, shifts{96.0f, 95.0f, 1}, shifts{96.0f, 96.0f, 0},
                            shifts{150.0f, 100.0f, 0}, shifts{400.0f, 0.0f, 0}}) {
        SCOPED_TRACE(testing::Message() << "a " << s.a << ", b " << s.b);
        private_tmpdir tmp;
        budget_guard parked(0);
        int calls = 0;
        auto make = [&](const zel::hdri::_merge_image_base& reference, const zel::hdri::_merge_image_base&,
                        float, zel::_task_controller&) -> std::unique_ptr<zel::hdri::_align_images> {
            const float dx = calls++ == 0 ? s.a : -s.b;
            return std::make_unique<zel::hdri::_align_images_plane_motion>(dx, 0.0f, 0.0f, reference.width(),
                                                                          reference.height());
        };
        std::string what = "no error", details;
        try {
            zel::hdri::_raw_merger merger(b.files(), &progress, true, make);
            auto result = merger.take_result();
            ASSERT_TRUE(result);
            EXPECT_EQ(result->get_meta().get_width(), s.width);
            EXPECT_EQ(result->get_meta().get_height(), h);
        } catch (const zel::_nvserror& e) {
            what = e.what();
            details = e.details();
        }
        EXPECT_EQ(calls, 2);
        if (s.width == 0) {
            EXPECT_EQ(what, "Camera motion compensation is too big");
            EXPECT_EQ(details, "Try to use a tripod or hold your camera more steadily");
        } else {
            EXPECT_EQ(what, "no error");
            EXPECT_LE(s.width, w);
        }
        EXPECT_EQ(tmp.files(), 0);
    }
}

// While a source is resampled onto the reference grid (which copies it), the
// reference waits parked when the budget is 0, and stays in memory under the
// default budget; the result is the same (ThreadsAndBudgetDoNotChangeTheResult).
TEST_F(HdriMerge, TheReferenceIsParkedWhileASourceIsResampled) {
    large_scene = true;
    const dng_bracket b = write_bracket(dir, "r", false, {0.0, 1.0, 3.0}, {{}, {1.0, -1.0, 0.0}, {2.0, 1.0, 0.0}});
    // Runs the estimated motion and notes whether the reference was in
    // memory while it resampled.
    class watching_aligner : public zel::hdri::_align_images {
    public:
        watching_aligner(std::unique_ptr<zel::hdri::_align_images> inner, const zel::hdri::_merge_image_base& reference,
                         std::vector<bool>& seen)
            : inner_(std::move(inner)), reference_(reference), seen_(seen) {}
        void apply(zel::hdri::_merge_image_base& source) override {
            seen_.push_back(reference_.get_image().get_buffer().is_loaded());
            inner_->apply(source);
        }
        void limit_rect(int& l, int& t, int& r, int& b) override { inner_->limit_rect(l, t, r, b); }

    private:
        std::unique_ptr<zel::hdri::_align_images> inner_;
        const zel::hdri::_merge_image_base& reference_;
        std::vector<bool>& seen_;
    };
    for (const bool parked : {true, false}) {
        private_tmpdir tmp;
        budget_guard budget(parked ? 0 : zel::utils::default_memory_budget());
        std::vector<bool> loaded;
        auto make = [&](const zel::hdri::_merge_image_base& reference, const zel::hdri::_merge_image_base& source,
                        float f, zel::_task_controller& c) -> std::unique_ptr<zel::hdri::_align_images> {
            return std::make_unique<watching_aligner>(zel::hdri::make_plane_motion_aligner(reference, source, f, c),
                                                      reference, loaded);
        };
        {
            zel::hdri::_raw_merger merger(b.files(), &progress, true, make);
            ASSERT_TRUE(merger.take_result());
        }
        EXPECT_EQ(loaded, std::vector<bool>(2, !parked)) << parked;
        EXPECT_EQ(tmp.files(), 0);
    }
}

// A bright window clipped in all but the darkest of three CFA exposures
// taken with a turning, drifting camera: the aligned merge leaves no outline
// of the window around it. A single point match gone astray along the
// window's edge used to pull one frame's motion off by pixels there, and its
// edge showed through as a thin line several times the level around it.
// (LinearRaw brackets go the same road; at this size only the CFA one shows
// the fault.) The blend must not depend on a perfect fit either: with the
// brightest frame's motion off by (6, 4) px, its window edge lies over the
// dark background, where the reference is too dark for a ratio test, and it
// was taken from the source as such an outline (9 EV above the scene).
TEST_F(HdriMerge, ABrightWindowLeavesNoOutlineInTheAlignedMerge) {
    const int W = 600, H = 400;
    scene_options so{W, H, 3, 1.0};
    so.window = true;
    const scene truth(so);
    const std::vector<double> L = radiance_map(truth);
    scene_options without = so;
    without.window = false;
    const std::vector<double> no_window = radiance_map(scene(without));
    dng_bracket b;
    std::vector<motion> motions;
    for (int k = 0; k < 3; ++k) {
        dng_options o;
        o.scene = so;
        o.cfa = true;
        o.multiplier = std::ldexp(1.0, k - 8);
        o.shot = {std::ldexp(1.0 / 250.0, k), 8.0, 100};
        o.camera = motion::about(0.5 * W, 0.5 * H, 0.001 * k, 4.0 * k, -3.0 * k);
        motions.push_back(o.camera);
        b.paths.push_back(dir.file("window" + std::to_string(k) + ".dng"));
        write_dng(o, b.paths.back());
    }
    // The true motion of frame k in the aligner's terms, frame 2 moved off
    // by (6, 4) px when `off`.
    auto known = [&](bool off) {
        return [&, off, calls = 0](const zel::hdri::_merge_image_base& reference, const zel::hdri::_merge_image_base&,
                                   float, zel::_task_controller&) mutable -> std::unique_ptr<zel::hdri::_align_images> {
            const motion& m = motions[static_cast<std::size_t>(++calls)];
            const double c = std::cos(m.angle), s = std::sin(m.angle);
            float dx = static_cast<float>(-(c * m.tx - s * m.ty)), dy = static_cast<float>(-(s * m.tx + c * m.ty));
            if (off && calls == 2) {
                dx += 6.0f;
                dy += 4.0f;
            }
            return std::make_unique<zel::hdri::_align_images_plane_motion>(dx, dy, static_cast<float>(-m.angle),
                                                                          reference.width(), reference.height());
        };
    };
    struct road {
        const char* name;
        int shape;  // 0 the estimated motion, 1 the true one, 2 frame 2 misregistered
    };
    for (const road& rd : {road{"estimated motion", 0}, road{"true motion", 1}, road{"frame 2 off by (6, 4) px", 2}}) {
        SCOPED_TRACE(rd.name);
        std::unique_ptr<bitmap> result;
        if (rd.shape == 0) {
            result = zel::hdri::HDRi_merge(b.files(), &progress, true);
        } else {
            zel::hdri::_raw_merger merger(b.files(), &progress, true, known(rd.shape == 2));
            result = merger.take_result();
        }
        ASSERT_TRUE(result);
        const int w = result->get_meta().get_width(), h = result->get_meta().get_height();
        const float* p = result->get_buffer().data();
        // Where the crop starts: the offset at which green follows the
        // scene most evenly.
        int x0 = 0, y0 = 0;
        double best = 1e300;
        for (int dy = 0; dy <= std::min(12, H - h); ++dy)
            for (int dx = 0; dx <= std::min(12, W - w); ++dx) {
                std::vector<double> r;
                for (int y = 0; y < h; y += 5)
                    for (int x = 0; x < w; x += 5) {
                        const double l = L[static_cast<std::size_t>(y + dy) * W + x + dx];
                        if (l > 0.05 && l < 1.0)
                            r.push_back(p[3 * (static_cast<std::size_t>(y) * w + x) + 1] / l);
                    }
                std::nth_element(r.begin(), r.begin() + r.size() / 2, r.end());
                const double median = r[r.size() / 2];
                double spread = 0.0;
                for (double v : r)
                    spread += std::fabs(std::log2(v / median));
                if (spread < best) {
                    best = spread;
                    x0 = dx;
                    y0 = dy;
                }
            }
        // Green against the scene in a band 2 to 30 px outside the window,
        // where the scene is smooth (no dot or disc edge within 3 px) and,
        // with frame 2 misregistered, so is what it shows there apart from
        // the window (its dots may show where it put them: a ghost, not an
        // outline).
        auto smooth = [&](const std::vector<double>& map, int X, int Y, int reach) {
            double lo = 1e300, hi = 0.0;
            for (int v = -reach; v <= reach; ++v)
                for (int u = -reach; u <= reach; ++u) {
                    const double q =
                        map[static_cast<std::size_t>(std::clamp(Y + v, 0, H - 1)) * W + std::clamp(X + u, 0, W - 1)];
                    lo = std::min(lo, q);
                    hi = std::max(hi, q);
                }
            return hi <= 2.0 * lo;
        };
        const double left = 0.42 * W, top = 0.10 * H, right = 0.62 * W, bottom = 0.38 * H;
        std::vector<double> ratios, shifted;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                const int X = x + x0, Y = y + y0;
                const double d = std::max({left - X, X - right, top - Y, Y - bottom});
                if (d < 2.0 || d > 30.0)
                    continue;
                if (smooth(L, X, Y, 3) && (rd.shape != 2 || smooth(no_window, X + 6, Y + 4, 4)))
                if (smooth(L, X, Y, 3) && (rd.shape != 2 || smooth(no_window, X + 6, Y + 4, 4))) {
                    const double g = p[3 * (static_cast<std::size_t>(y) * w + x) + 1];
                    ratios.push_back(g / L[static_cast<std::size_t>(Y) * W + X]);
                    shifted.push_back(g / no_window[static_cast<std::size_t>(std::min(Y + 4, H - 1)) * W +
                                                    std::min(X + 6, W - 1)]);
                }
            }
        ASSERT_GT(ratios.size(), rd.shape == 2 ? 2000u : 5000u);
        std::vector<double> sorted = ratios;
        std::nth_element(sorted.begin(), sorted.begin() + sorted.size() / 2, sorted.end());
        const double median = sorted[sorted.size() / 2];
        double worst = 0.0;
        for (std::size_t i = 0; i < ratios.size(); ++i) {
            double e = std::fabs(std::log2(ratios[i] / median));
            // A ghost of the misregistered frame's background shows the
            // scene where that frame put it.
            if (rd.shape == 2)
                e = std::min(e, std::fabs(std::log2(shifted[i] / median)));
            worst = std::max(worst, e);
        }
        // The band's own spread is about 0.1 EV; the outline stood 1.8 EV out.
        EXPECT_LT(worst, 0.6) << ratios.size() << " samples";
    }
}
