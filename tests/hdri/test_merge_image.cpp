// Exposures of a RAW bracket: camera stops, the EV from the shot settings,
// sharing of the developed bitmap and parking in swap files.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include <zel/color/colorspace.h>
#include <zel/errors.h>
#include <zel/hdri/merge_image.h>
#include <zel/image/bitmap_image.h>
#include <zel/image/meta.h>
#include <zel/image/meta_tag_float.h>
#include <zel/utils/memory_budget.h>

using zel::hdri::_merge_image;
using zel::hdri::raw_exposure_value;
using zel::hdri::round_to_camera_stop;

namespace {

// Sample i is seed + 0.001 * (i % 977), so neighbouring samples differ and index 5 holds seed +
// 0.005.
std::unique_ptr<zel::image::_bitmap_image_common<float>> seeded_bitmap(int w, int h, float seed) {
    auto img = std::make_unique<zel::image::_bitmap_image_common<float>>(
        std::make_unique<zel::image::_bitmap_image_meta>(w, h, zel::color::make_colorspace_sRGB(false)));
    float* p = img->get_buffer().data();
    for (std::int64_t i = 0; i < img->get_buffer().count(); ++i)
        p[i] = seed + 0.001f * static_cast<float>(i % 977);
    return img;
}

void set_shot(zel::image::_generic_image_meta& meta, float iso, float shutter, float aperture) {
    // operator[] creates the LibRaw block if it is absent; the three settings are stored there as
    // float tags.
    auto& block = meta.get_external_map()["LibRaw"];
    block.set_tag("ISO Speed", zel::image::float_to_meta_tag(iso));
    block.set_tag("Shutter", zel::image::float_to_meta_tag(shutter));
    block.set_tag("Aperture", zel::image::float_to_meta_tag(aperture));
}

// A private $TMPDIR for the swap files of one test.
struct swap_tmpdir {
    std::filesystem::path dir;
    std::string old;
    bool had_old = false;
    // Makes an empty folder named after the process id and points TMPDIR at it. The destructor
    // restores the old value, or its absence, and removes the folder.
    swap_tmpdir() {
        // temp_directory_path is read before TMPDIR is changed, so the folder sits under the outer
        // temp directory.
        dir = std::filesystem::temp_directory_path() /
              ("zel_merge_swap_" + std::to_string(::getpid()));
        // remove_all first clears anything left by an earlier run with the same process id.
        std::filesystem::remove_all(dir);
        std::filesystem::create_directories(dir);
        if (const char* t = std::getenv("TMPDIR")) {
            old = t;
            had_old = true;
        }
        ::setenv("TMPDIR", dir.c_str(), 1);
    }
    ~swap_tmpdir() {
        if (had_old)
            ::setenv("TMPDIR", old.c_str(), 1);
        else
            ::unsetenv("TMPDIR");
        std::filesystem::remove_all(dir);
    }
    // Counts the folder's entries, each of which is a swap file.
    int files() const {
        int n = 0;
        for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(dir))
            ++n;
        return n;
    }
};

struct merge_budget_guard {
    std::int64_t old;
    // set_memory_budget returns the old budget, which the destructor puts back.
    explicit merge_budget_guard(std::int64_t b) : old(zel::utils::set_memory_budget(b)) {}
    ~merge_budget_guard() { zel::utils::set_memory_budget(old); }
};

}  // namespace

TEST(CameraStop, Table) {
    struct row {
        float x;
        double expected;
    };
    const row rows[] = {
        {1.0f / 125, 1.0 / 128}, {1.0f / 60, 1.0 / 64},        {5.6f, std::exp2(15.0 / 6)},
        {2.8f, std::exp2(1.5)},  {3.5f, 4.0},                   {8.0f, 8.0},
        {1.0f, 1.0},             {1.0f / 250, 1.0 / 256},       {30.0f, 32.0},
        {1.0f / 3, std::exp2(-10.0 / 6)}, {1.0f / 4000, 1.0 / 4096},
    };
    for (const row& r : rows)
        EXPECT_NEAR(round_to_camera_stop(r.x), r.expected, 1e-6 * r.expected) << r.x;
}

TEST(CameraStop, RefusesValuesThatAreNotPositiveAndFinite) {
    for (float x : {0.0f, -1.0f, std::numeric_limits<float>::infinity(),
                    std::numeric_limits<float>::quiet_NaN(), -std::numeric_limits<float>::infinity()})
        EXPECT_THROW(round_to_camera_stop(x), zel::_nvserror_runtime) << x;
}

TEST(RawExposureValue, FromShotSettings) {
    auto img = seeded_bitmap(2, 2, 0.1f);
    set_shot(img->get_meta(), 100.0f, 1.0f / 128, 8.0f);
    // ISO 100, 1/128 s and f/8 give log2(8^2 * 128) = 6 + 7 = 13.
    EXPECT_FLOAT_EQ(raw_exposure_value(img->get_meta()), 13.0f);
    set_shot(img->get_meta(), 100.0f, 1.0f / 128, 0.0f);  // unknown aperture: f/4
    // With aperture 0 the EV is log2(4^2 * 128) = 11.
    EXPECT_FLOAT_EQ(raw_exposure_value(img->get_meta()), 11.0f);
    set_shot(img->get_meta(), 400.0f, 1.0f / 125, 5.6f);
    // ISO 400, 1/125 s and f/5.6: 1/125 counts as 1/128 and 5.6 as 2^2.5, so the expected log2(2^5
    // * 0.25 * 128) is 10.
    EXPECT_NEAR(raw_exposure_value(img->get_meta()), std::log2(std::exp2(5.0) * 0.25 * 128.0), 1e-5);
}

TEST(RawExposureValue, RefusesShotsWithoutLight) {
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // Each row holds ISO, shutter and aperture, with one setting at a time zero, negative,
    // infinite or NaN.
    const float shots[][3] = {{100, 0, 8}, {0, 0.01f, 8}, {-100, 0.01f, 8}, {100, -1, 8},
                              {100, inf, 8}, {nan, 0.01f, 8}, {100, 0.01f, nan}, {100, 0.01f, inf}};
    for (const auto& s : shots) {
        auto img = seeded_bitmap(1, 1, 0.0f);
        set_shot(img->get_meta(), s[0], s[1], s[2]);
        try {
            raw_exposure_value(img->get_meta(), "/photos/a.dng");
            ADD_FAILURE() << s[0] << " " << s[1] << " " << s[2];
        } catch (const zel::_nvserror_runtime& e) {
            EXPECT_NE(std::string(e.what()).find("Unable to get light amount (EV) of image"), std::string::npos);
            // The path passed in comes back as the error's details.
            EXPECT_STREQ(e.details(), "/photos/a.dng");
        }
    }
    auto bare = seeded_bitmap(1, 1, 0.0f);
    // Metadata with no LibRaw block throws as well.
    EXPECT_THROW(raw_exposure_value(bare->get_meta()), zel::_nvserror_runtime);
}

TEST(MergeImage, CopiesShareTheBitmap) {
    auto img = seeded_bitmap(4, 3, 0.2f);
    const auto* raw = img.get();
    auto first = std::make_unique<_merge_image>(std::move(img), 12.0f);
    EXPECT_EQ(first->width(), 4);
    EXPECT_EQ(first->height(), 3);
    _merge_image second(*first);
    // The copy points at the very bitmap that was moved into first.
    EXPECT_EQ(&second.get_image(), raw);
    EXPECT_EQ(second.share_count(), 2);
    first.reset();
    // Destroying first leaves second as the only sharer, with its samples intact.
    EXPECT_EQ(second.share_count(), 1);
    EXPECT_EQ(second.get_image().get_buffer().data()[5], 0.2f + 0.005f);

    _merge_image third(seeded_bitmap(1, 1, 0.0f), 3.0f);
    third = second;
    EXPECT_EQ(&third.get_image(), raw);
    EXPECT_EQ(second.share_count(), 2);
    // Self-assignment leaves the count at 2.
    third = third;
    EXPECT_EQ(second.share_count(), 2);
    std::vector<_merge_image> v = {third, _merge_image(seeded_bitmap(1, 1, 0.0f), 14.0f), second};
    // stable_sort uses _merge_image's ordering, which puts EV 14, the highest here, first.
    std::stable_sort(v.begin(), v.end());
    EXPECT_EQ(v.front().get_ev(), 14.0f);  // darkest first
    // A null bitmap is refused with a logic error.
    EXPECT_THROW(_merge_image(nullptr, 1.0f), zel::_nvserror_logic);
}

TEST(MergeImage, SwapOutAndInRestoreTheSamples) {
    swap_tmpdir tmp;
    merge_budget_guard budget(0);
    _merge_image m(seeded_bitmap(64, 32, 0.3f), 10.0f);
    _merge_image copy(m);
    const std::vector<float> before(m.get_image().get_buffer().data(),
                                    m.get_image().get_buffer().data() + m.get_image().get_buffer().count());
    m.swap_in();  // loaded already: nothing
    EXPECT_FALSE(m.is_swapped_out());
    EXPECT_EQ(tmp.files(), 0);
    // Swapping out through m is seen through copy, since the two share one state, and writes one
    // file.
    m.swap_out();
    EXPECT_TRUE(copy.is_swapped_out());
    EXPECT_EQ(tmp.files(), 1);
    // A second swap_out of a frame that is already parked writes nothing more.
    m.swap_out();
    EXPECT_EQ(tmp.files(), 1);
    // swap_in through copy reloads the samples and deletes the file, so m then finds them already
    // loaded.
    copy.swap_in();
    EXPECT_EQ(tmp.files(), 0);
    m.swap_in();
    const std::vector<float> after(m.get_image().get_buffer().data(),
                                   m.get_image().get_buffer().data() + m.get_image().get_buffer().count());
    // The samples survive the round trip bit for bit.
    EXPECT_EQ(before, after);
}

TEST(MergeImage, SwapOutKeepsFramesThatFitTheBudget) {
    swap_tmpdir tmp;
    // 1 << 30 bytes is far above one 64 x 32 frame.
    merge_budget_guard budget(std::int64_t{1} << 30);
    _merge_image m(seeded_bitmap(64, 32, 0.3f), 10.0f);
    m.swap_out();
    EXPECT_FALSE(m.is_swapped_out());
    EXPECT_EQ(tmp.files(), 0);
    // Room for exactly one frame, 64 * 32 * 3 * 4 = 24,576 bytes, plus 10.
    zel::utils::_memory_account account(64 * 32 * 3 * 4 + 10);
    _merge_image a(seeded_bitmap(64, 32, 0.1f), 1.0f), b(seeded_bitmap(64, 32, 0.2f), 2.0f);
    a.swap_out(account);
    // a took the account's room, so b no longer fits and is parked as one file.
    b.swap_out(account);
    EXPECT_FALSE(a.is_swapped_out());
    EXPECT_TRUE(b.is_swapped_out());
    EXPECT_EQ(tmp.files(), 1);
}
