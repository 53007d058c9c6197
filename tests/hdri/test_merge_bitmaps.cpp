// The bitmap merge over in-memory sources: filtering, order, the single
// source, the loop's tags, memory budget parking, threads and cancellation.
#include <gtest/gtest.h>

#include <cstdlib>
#include <stdexcept>

#include <oneapi/tbb/global_control.h>

#include <zel/errors.h>
#include <zel/hdri/light_amount.h>
#include <zel/image/meta_tag_float.h>
#include <zel/utils/memory_budget.h>

#include "hdri/cancel_at.h"
#include "hdri/merge_support.h"
#include "support/brackets.h"

namespace {

using namespace merge_test;

// A smooth scene over 12 stops seen at multiplier m, clipped to 0..1.
std::vector<float> frame(int w, int h, float m) {
    // Three interleaved floats per pixel, row by row; the size is multiplied in size_t, so large
    // dimensions don't overflow int.
    std::vector<float> rgb(static_cast<std::size_t>(w) * h * 3);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            // Log2 brightness rises along x and, at half that rate, along y. For w = 40 and h = 30
            // it runs from 2^-14 at the origin to about 2^-3.3 at (39, 29), since (39 + 14.5) / 60
            // is about 0.89.
            const float L = std::exp2(-14.0f + 12.0f * (x + 0.5f * y) / (1.5f * w));
            // Channel c is scaled by 1 - 0.1c (1.0, 0.9, 0.8), so the three channels clip at
            // different places.
            for (int c = 0; c < 3; ++c)
                rgb[(y * w + x) * 3 + c] = std::min(1.0f, L * m * (1.0f - 0.1f * c));
        }
    return rgb;
}

// The multiplier is 16 * 2^(8 - ev), so a higher EV gives a darker frame: EV 8 gives 16, EV 10
// gives 4 and EV 12 gives 1. Each source keeps its ev beside the samples.
std::vector<source> bitmaps_bracket(int w, int h, std::vector<float> evs) {
    std::vector<source> out;
    for (float ev : evs)
        out.push_back({w, h, frame(w, h, 16.0f * std::exp2(8.0f - ev)), ev});
    return out;
}

// Reads the named tag from the image's metadata and converts it with meta_tag_to_float.
float bitmaps_tag(const bitmap& image, const char* name) {
    return zel::image::meta_tag_to_float(image.get_meta().get_tag(name));
}

// Looks only for the key in the tag map, so a tag counts as present whatever its value, zero
// included.
bool has_tag(const bitmap& image, const char* name) {
    return image.get_meta().get_tag_map().count(name) != 0;
}

TEST(MergeBitmaps, SingleSourceComesBackWithWhiteTagsOnly) {
    auto sources = bitmaps_bracket(40, 30, {10});
    // One source comes back sample for sample. The memcmp over size * 4 bytes (the float size)
    // checks bit equality. Both white tags read zero, and no reference brightness tag is written.
    auto result = merge(sources);
    EXPECT_EQ(bitmaps_tag(*result, "HDRi.merge.wb_e"), 0.0f);
    EXPECT_EQ(bitmaps_tag(*result, "HDRi.merge.wb_f"), 0.0f);
    EXPECT_FALSE(has_tag(*result, "NVS::B0"));
    EXPECT_EQ(std::memcmp(result->get_buffer().data(), sources[0].rgb.data(),
                          sources[0].rgb.size() * 4),
              0);
}

TEST(MergeBitmaps, OrdersDarkestFirstAndKeepsEqualEVsInOrder) {
    // Any input order gives the same result as 12, 10, 8.
    const std::vector<source> ordered = bitmaps_bracket(32, 24, {12, 10, 8});
    // EVs 12, 10 and 8 have multipliers 1, 4 and 16, so this input is already darkest first.
    auto reference = merge(ordered);
    // Each permutation is merged and compared bit for bit with the merge of the ordered input.
    for (const std::vector<int>& order : {std::vector<int>{2, 0, 1}, {1, 2, 0}, {2, 1, 0}}) {
        std::vector<source> s;
        for (int i : order)
            s.push_back(ordered[i]);
        auto result = merge(s);
        EXPECT_EQ(std::memcmp(result->get_buffer().data(), reference->get_buffer().data(),
                              reference->get_buffer().count() * 4),
                  0);
    }
    // 33 sources of equal EV that differ only in one bright pixel, which the
    // darkest source (the first after sorting) keeps.
    std::vector<source> same;
    for (int i = 0; i < 33; ++i) {
        // All 33 sources share EV 9 and the same frame, so sorting by EV cannot tell them apart.
        source s{16, 16, frame(16, 16, 1.0f), 9.0f};
        for (int c = 0; c < 3; ++c)
            s.rgb[c] = 0.95f - 0.001f * i;
        same.push_back(s);
    }
    auto result = merge(same);
    EXPECT_EQ(result->get_buffer()[0], 0.95f);
}

TEST(MergeBitmaps, WellExposedFilter) {
    // 95% at 1.0 and 5% at 0.5: dropped among EXIF sources, kept among
    // LibRaw-decoded ones.
    source over{20, 20, std::vector<float>(1200, 1.0f), 8.0f};
    // 20 x 20 x 3 gives 1200 samples; the first 60 of them (20 pixels, 5%) are lowered to 0.5.
    for (int i = 0; i < 60; ++i)
        over.rgb[i] = 0.5f;
    source fine{20, 20, frame(20, 20, 1.0f), 10.0f};
    // fine is EV 10 and over is EV 8, so over is the brighter frame.
    auto result = merge({fine, over});
    EXPECT_FALSE(has_tag(*result, "NVS::B0"));  // one source left
    // The libraw flag on both sources is the only thing that changes between the two merges.
    over.libraw = fine.libraw = true;
    result = merge({fine, over});
    EXPECT_TRUE(has_tag(*result, "NVS::B0"));
    // An all-black source is kept.
    source black{20, 20, std::vector<float>(1200, 0.0f), 12.0f};
    // The all-zero source at EV 12 is checked directly through _merge_raster rather than through a
    // merge.
    auto kept = zel::hdri::_merge_raster(make_source(black));
    EXPECT_TRUE(kept.is_well_exposed());
    EXPECT_NEAR(kept.histogram().fraction_below(-7.0f), 0.5625, 1e-3);
    // Nothing usable.
    over.libraw = fine.libraw = false;
    // Both sources are the over-exposed non-LibRaw frame, so the filter leaves none and merge must
    // throw. FAIL() runs only if merge returns.
    try {
        merge({over, over});
        FAIL();
    } catch (const zel::_nvserror_runtime& e) {
        EXPECT_STREQ(e.what(), "Need at least 1 non over- and/or under- exposured image to merge HDRi");
    }
}

TEST(MergeBitmaps, SizeMismatchFailsBeforeMerging) {
    std::vector<source> s = bitmaps_bracket(100, 100, {12, 10});
    // The second source is replaced by a 100 x 101 frame, while the first stays 100 x 100.
    s[1] = bitmaps_bracket(100, 101, {10})[0];
    int loads = 0;
    try {
        // This overload takes the source names, then a loader called with the index and a task
        // controller, then a controller pointer and a flag.
        zel::hdri::merge_bitmaps(
            names_of(2),
            [&](std::size_t i, zel::_task_controller&) {
                // The load count shows that both sources were loaded before the dimension check
                // threw.
                ++loads;
                return make_source(s[i]);
            },
            nullptr, false);
        FAIL();
    } catch (const zel::_nvserror_runtime& e) {
        EXPECT_STREQ(e.what(), "All images should have the same pixel dimensions");
    }
    EXPECT_EQ(loads, 2);
}

TEST(MergeBitmaps, MissingEVNamesTheFile) {
    std::vector<source> s = bitmaps_bracket(16, 16, {12, 10});
    try {
        zel::hdri::merge_bitmaps(
            names_of(2),
            [&](std::size_t i, zel::_task_controller&) {
                auto image = make_source(s[i]);
                // Only source 1 loses ShutterSpeedValue from its EXIF block; source 0 keeps its
                // own.
                if (i == 1)
                    image->get_meta().get_external_map()["EXIF"].get_tag_map().erase(
                        "ShutterSpeedValue");
                return image;
            },
            nullptr, false);
        FAIL();
    } catch (const zel::_nvserror_runtime& e) {
        EXPECT_STREQ(e.what(), "Unable to get light amount (EV) of image");
        // The error details must carry the failing source's name, which for index 1 contains
        // /frames/f1.tif.
        EXPECT_NE(std::string(e.details()).find("/frames/f1.tif"), std::string::npos);
    }
}

TEST(MergeBitmaps, LoopSetsReferenceBrightness) {
    std::vector<source> s = bitmaps_bracket(64, 48, {12, 10, 8});
    auto result = merge(s);
    // g: the brightest frame's largest sample (1.0, clipped) carried through
    // both curves into the darkest frame's scale, near 1/16.
    ASSERT_TRUE(has_tag(*result, "NVS::B0"));
    // B0 * 64 is g. With multipliers from 1 to 16, g should be near 2^-4, within 0.2 stops.
    EXPECT_NEAR(std::log2(bitmaps_tag(*result, "NVS::B0") * 64.0f), -4.0, 0.2);
    EXPECT_EQ(bitmaps_tag(*result, "HDRi.merge.wb_e"), 0.0f);
    EXPECT_EQ(bitmaps_tag(*result, "HDRi.merge.wb_f"), 0.0f);
}

TEST(MergeBitmaps, ReferenceBrightnessIsTheCarriedMaximumOver64) {
    // Two LibRaw sources (kept unfiltered), the brighter all clipped: no
    // overlap, so the curve is 2^-2 and g = 1.0 / 4.
    source dark{24, 16, frame(24, 16, 1.0f), 10.0f, true};
    source clipped{24, 16, std::vector<float>(24 * 16 * 3, 1.0f), 8.0f, true};
    // dark is EV 10 (multiplier 4) and clipped is EV 8. The trailing true is the libraw flag,
    // which keeps both sources through the filter.
    auto result = merge({dark, clipped});
    // This is an exact equality: 1.0 times 2^-2 gives 0.25, which is then divided by 64.
    EXPECT_FLOAT_EQ(bitmaps_tag(*result, "NVS::B0"), 0.25f / 64.0f);
}

// A task controller that, at reports strictly between 0.5 and 0.9, records the most files seen at
// once in the temporary directory. It holds a reference, so it must be destroyed before that
// directory.
class watching : public zel::_task_controller {
public:
    explicit watching(const private_tmpdir& t) : tmp_(t) {}
    void set_progress(float f) override {
        if (f > 0.5f && f < 0.9f)
            most_ = std::max(most_, tmp_.files());
    }
    int most_ = 0;

private:
    const private_tmpdir& tmp_;
};

TEST(MergeBitmaps, BudgetParkingThreadsAndIdentity) {
    std::vector<source> s = bitmaps_bracket(96, 64, {12, 10, 8, 6});
    // Both alignment settings are checked, each against its own reference.
    for (bool align : {false, true}) {
    std::vector<float> reference;
    {
        // The reference runs under the default budget; the guard restores the previous budget when
        // the block ends.
        budget_guard b(zel::utils::default_memory_budget());
        auto r = merge(s, nullptr, align);
        reference.assign(r->get_buffer().data(), r->get_buffer().data() + r->get_buffer().count());
    }
    for (int threads : {1, 8}) {
        // Limits TBB to 1 or 8 threads until the end of this iteration.
        tbb::global_control limit(tbb::global_control::max_allowed_parallelism, threads);
        private_tmpdir tmp;
        // A zero budget makes the merge park frames as swap files in tmp.
        budget_guard b(0);
        watching w(tmp);
        auto r = merge(s, &w, align);
        // At least one file must be parked between progress 0.5 and 0.9, and none may be left once
        // the merge returns.
        EXPECT_GE(w.most_, 1) << "frames parked while merging";
        EXPECT_EQ(tmp.files(), 0);
        ASSERT_EQ(r->get_buffer().count(), static_cast<std::int64_t>(reference.size()));
        // Neither parking nor the thread count may change a single bit of the result.
        EXPECT_EQ(std::memcmp(r->get_buffer().data(), reference.data(), reference.size() * 4), 0)
            << threads;
    }
    }
}

TEST(MergeBitmaps, CancelledAtEveryReportLeavesNoSwapFile) {
    std::vector<source> s = bitmaps_bracket(40, 24, {12, 10, 8});
    private_tmpdir tmp;
    budget_guard b(0);
    // A target of -1 doesn't cancel this run, which is not expected to throw. It only counts the
    // progress reports.
    cancel_at counter(-1);
    merge(s, &counter, true);
    const int reports = counter.count();
    ASSERT_GT(reports, 10);
    // Cancels at each report in turn. Even n merge with alignment and odd n without, and every
    // cancellation must leave the swap folder empty.
    for (int n = 1; n <= reports; ++n) {
        cancel_at c(n);
        EXPECT_THROW(merge(s, &c, n % 2 == 0), zel::_nvserror_cancelled) << n;
        EXPECT_EQ(tmp.files(), 0) << n;
    }
}

}  // namespace
