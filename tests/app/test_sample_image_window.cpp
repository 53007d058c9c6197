// The pipette sampler: minimum, maximum and means of the Qor values in a
// square window of a working image, clipped to the image.
#include <gtest/gtest.h>

#include <algorithm>
#include <cfloat>
#include <climits>
#include <memory>

#include <zel/color/color.h>
#include <zel/image/internal_image.h>

#include "app/app_test_support.h"
#include "core/zelinstance.h"

namespace {

constexpr int W = 9;
constexpr int H = 6;
constexpr float B0 = 0.5f;

// The gradient's linear brightness at (column, row): below and above B0, so
// both halves of the lin-log coding are met; e and f vary with column and row.
float B_at(int column, int row) { return 0.1f * float(1 + column + 10 * row); }
float e_at(int column, int) { return 0.01f * float(column); }
float f_at(int, int row) { return -0.005f * float(row); }

// A working image of that gradient (stored in qor against its B0), with the
// pixels in columns 6.. of rows 4.. black.
std::unique_ptr<zel::image::_internal_image> gradient_image() {
    auto image = std::make_unique<zel::image::_internal_image>(
        std::make_unique<zel::image::_internal_image_meta>(W, H, B0));
    for (int row = 0; row < H; ++row)
        for (int column = 0; column < W; ++column) {
            const bool black = row >= 4 && column >= 6;
            const zel::color::_color Qor(zel::color::CCS_Qor, black ? 0.0f : B_at(column, row),
                                         black ? 0.0f : e_at(column, row), black ? 0.0f : f_at(column, row));
            const zel::color::_color qor = zel::color::_color::init_qor(Qor, B0);
            image->get_channel_B()[row][column] = qor.components[0];
            image->get_channel_e()[row][column] = qor.components[1];
            image->get_channel_f()[row][column] = qor.components[2];
        }
    return image;
}

class SampleImageWindow : public testing::Test {
protected:
    void SetUp() override {
        start_library_for_tests();
        image = gradient_image();
    }
    _pipette_statistics sample(int x, int y, int r) const {
        _pipette_statistics s{-1, -1, -1, -1, -1};
        _zelinstance::sample_image_window(x, y, r, *image, s);
        return s;
    }
    std::unique_ptr<zel::image::_internal_image> image;
};

}  // namespace

TEST_F(SampleImageWindow, RecordHoldsFiveFloatsInOrder) {
    static_assert(sizeof(_pipette_statistics) == 5 * sizeof(float));
    const _pipette_statistics s{1, 2, 3, 4, 5};
    const float* f = &s.min_B;
    EXPECT_EQ(f[4], s.mean_f);
}

TEST_F(SampleImageWindow, RadiusZeroIsThePixelItself) {
    // Column 7, row 2 of a wider than tall image: x is the column.
    const _pipette_statistics s = sample(7, 2, 0);
    EXPECT_NEAR(s.min_B, B_at(7, 2), 1e-5f * B_at(7, 2));
    EXPECT_EQ(s.min_B, s.max_B);
    EXPECT_EQ(s.mean_B, s.min_B);
    EXPECT_NEAR(s.mean_e, e_at(7, 2), 1e-6f);
    EXPECT_NEAR(s.mean_f, f_at(7, 2), 1e-6f);
}

TEST_F(SampleImageWindow, CornerAveragesThePixelsInside) {
    struct row {
        int x, y;
    };
    for (const row& corner : {row{0, 0}, row{W - 1, 0}, row{0, H - 1}}) {
        SCOPED_TRACE(testing::Message() << "corner " << corner.x << "," << corner.y);
        const _pipette_statistics s = sample(corner.x, corner.y, 2);
        double sum_B = 0, sum_e = 0, sum_f = 0;
        float lo = FLT_MAX, hi = 0;
        int n = 0;
        for (int r = corner.y - 2; r <= corner.y + 2; ++r)
            for (int c = corner.x - 2; c <= corner.x + 2; ++c) {
                if (r < 0 || r >= H || c < 0 || c >= W) continue;
                sum_B += B_at(c, r);
                sum_e += e_at(c, r);
                sum_f += f_at(c, r);
                lo = std::min(lo, B_at(c, r));
                hi = std::max(hi, B_at(c, r));
                ++n;
            }
        ASSERT_EQ(n, 9);
        EXPECT_NEAR(s.mean_B, sum_B / n, 1e-5 * sum_B / n);
        EXPECT_NEAR(s.mean_e, sum_e / n, 1e-6);
        EXPECT_NEAR(s.mean_f, sum_f / n, 1e-6);
        EXPECT_NEAR(s.min_B, lo, 1e-5f * lo);
        EXPECT_NEAR(s.max_B, hi, 1e-5f * hi);
    }
    // A window wider than the image takes every pixel once.
    for (const row& centre : {row{4, 3}, row{INT_MAX, INT_MAX}}) {
        const _pipette_statistics all = sample(centre.x, centre.y, centre.x == 4 ? 100 : INT_MAX);
        EXPECT_EQ(all.min_B, 0.0f);  // the black pixels
        EXPECT_NEAR(all.max_B, B_at(5, H - 1), 1e-5f * B_at(5, H - 1));
    }
}

TEST_F(SampleImageWindow, BlackRegionReportsTheSmallestNormalFloatAsMaximum) {
    const _pipette_statistics s = sample(7, 5, 1);  // rows 4..5, columns 6..8: all black
    EXPECT_EQ(s.max_B, 1.1754944e-38f);
    EXPECT_EQ(s.max_B, FLT_MIN);
    EXPECT_EQ(s.min_B, 0.0f);
    EXPECT_EQ(s.mean_B, 0.0f);
    EXPECT_EQ(s.mean_e, 0.0f);
    EXPECT_EQ(s.mean_f, 0.0f);
}

TEST_F(SampleImageWindow, WindowWithoutPixelsGivesZeroMeans) {
    struct row {
        int x, y, r;
    };
    for (const row& w : {row{3, 3, -1}, row{3, 3, INT_MIN}, row{-10, 2, 3}, row{2, H + 5, 4},
                         row{INT_MIN, INT_MIN, 5}, row{INT_MAX, 0, 2}}) {
        SCOPED_TRACE(testing::Message() << w.x << "," << w.y << " r " << w.r);
        const _pipette_statistics s = sample(w.x, w.y, w.r);
        EXPECT_EQ(s.min_B, 3.4028235e38f);
        EXPECT_EQ(s.max_B, 1.1754944e-38f);
        EXPECT_EQ(s.mean_B, 0.0f);
        EXPECT_EQ(s.mean_e, 0.0f);
        EXPECT_EQ(s.mean_f, 0.0f);
    }
}
