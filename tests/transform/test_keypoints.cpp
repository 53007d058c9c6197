// "none" and "keypoints": the two members that leave the image as it is.
#include <gtest/gtest.h>
#include <zel/config_params.h>
#include <zel/errors.h>

#include <cmath>
#include <sstream>
#include <string>
#include <vector>

#include "transform/misc/wavelet.h"
#include "transform/transform_support.h"

namespace {

using transform_test::recording_controller;
using zel::_config_params;

// Brightness is 1 + sin·cos plus a small column ramp, B0 is 0.2, e repeats every 7 columns within
// ±0.03, and f repeats every 5 rows within ±0.04.
transform_test::image_ptr patterned_image(int width, int height) {
    auto image = transform_test::make_image(width, height, 0.2f);
    for (int row = 0; row < height; ++row)
        for (int col = 0; col < width; ++col) {
            image->get_channel_B()[row][col] =
                static_cast<float>(1.0 + std::sin(0.37 * col) * std::cos(0.11 * row) + 0.001 * col);
            image->get_channel_e()[row][col] = static_cast<float>(0.01 * (col % 7) - 0.03);
            image->get_channel_f()[row][col] = static_cast<float>(0.02 * (row % 5) - 0.04);
        }
    return image;
}

class Keypoints : public ::testing::Test {
protected:
    void SetUp() override { transform_test::set_up_library(); }
};

TEST_F(Keypoints, NoneReportsOnlyTheEnd) {
    // Covers both a single pixel and a small non-square image.
    for (auto [width, height] : {std::pair{1, 1}, std::pair{7, 3}}) {
        auto image = patterned_image(width, height);
        const auto before = transform_test::copy_image(*image);
        _config_params params;
        // A key under the member's name that the member does not read must not change anything.
        params.set_float("none.anything", 3.0f);
        recording_controller controller;
        transform_test::run("none", *image, params, controller);
        EXPECT_TRUE(transform_test::same_image(*image, *before));
        // Exactly one progress report, with the value 1.
        EXPECT_EQ(controller.reports, std::vector<float>{1.0f});
    }
}

// The passes printed, forward then inverse, and the rebuilt plane.
TEST_F(Keypoints, PrintsEveryPassAndRebuildsTheBrightness) {
    // Each printed line is the pass direction, a tab, and the width×height of the region that pass
    // works on. A blank line separates the forward passes from the inverse ones, and the inverse
    // lists the same regions in reverse order. For 100×100, the horizontal pass halves the width
    // to 50, then the vertical pass works on 50×100. For 101×233 the halvings round up: 101→51,
    // 233→117→59, 51→26.
    struct row {
        int width, height;
        std::string printed;
    } rows[] = {
        {100, 100, "horz\t100x100\nvert\t50x100\n\nvert\t50x100\nhorz\t100x100\n"},
        {400, 300,
         "horz\t400x300\nvert\t200x300\nhorz\t200x150\nvert\t100x150\nhorz\t100x75\nvert\t50x75\n\n"
         "vert\t50x75\nhorz\t100x75\nvert\t100x150\nhorz\t200x150\nvert\t200x300\nhorz\t400x300\n"},
        // Odd sizes halve rounding up; a tall image takes two vertical passes
        // in a row.
        {101, 233,
         "horz\t101x233\nvert\t51x233\nvert\t51x117\nhorz\t51x59\nvert\t26x59\n\n"
         "vert\t26x59\nhorz\t51x59\nvert\t51x117\nvert\t51x233\nhorz\t101x233\n"},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(testing::Message() << r.width << "x" << r.height);
        auto image = patterned_image(r.width, r.height);
        const auto before = transform_test::copy_image(*image);
        recording_controller controller;
        // The passes are written to standard output, which is captured here and compared character
        // for character.
        testing::internal::CaptureStdout();
        transform_test::run("keypoints", *image, _config_params(), controller);
        EXPECT_EQ(testing::internal::GetCapturedStdout(), r.printed);
        // Unlike "none", this member sends no progress reports at all.
        EXPECT_TRUE(controller.reports.empty());
        EXPECT_EQ(image->get_B0(), before->get_B0());
        for (int y = 0; y < r.height; ++y)
            for (int x = 0; x < r.width; ++x) {
                // Forward and inverse rebuild brightness only up to float rounding, while e, f and
                // B0 must match exactly.
                EXPECT_NEAR(image->get_channel_B()[y][x], before->get_channel_B()[y][x], 2e-5);
                EXPECT_EQ(image->get_channel_e()[y][x], before->get_channel_e()[y][x]);
                EXPECT_EQ(image->get_channel_f()[y][x], before->get_channel_f()[y][x]);
            }
    }
}

// Widths or heights of 10 fail the array-length assertion. Sides of 99 fail the minimum-size
// assertion, while 100×100 above is accepted.
TEST_F(Keypoints, RefusesSmallImagesWithoutChangingThem) {
    struct row {
        int width, height;
    } rows[] = {{99, 500}, {500, 99}, {10, 200}, {200, 10}};
    for (const row& r : rows) {
        SCOPED_TRACE(testing::Message() << r.width << "x" << r.height);
        auto image = patterned_image(r.width, r.height);
        const auto before = transform_test::copy_image(*image);
        recording_controller controller;
        testing::internal::CaptureStdout();
        try {
            transform_test::run("keypoints", *image, _config_params(), controller);
            ADD_FAILURE() << "no error";
        } catch (const zel::_nvserror_logic& e) {
            const std::string message = e.what();
            // The expected message encodes the order of the checks: width first, then height, then
            // the minimum size.
            if (r.width <= 10)
                EXPECT_EQ(message,
                          "Assertion 'image_width > zel::utils::G_WAVELET_MIN_ARRAY_LENGTH'");
            else if (r.height <= 10)
                EXPECT_EQ(message,
                          "Assertion 'image_height > zel::utils::G_WAVELET_MIN_ARRAY_LENGTH'");
            else
                EXPECT_EQ(
                    message,
                    "Assertion 'minsize <= zel::utils::minimum( image_width, image_height )'");
        }
        // Nothing is printed before the refusal, so every check runs before the first pass.
        EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
        EXPECT_TRUE(transform_test::same_image(*image, *before));
    }
    auto image = patterned_image(120, 120);
    // Calling the kernel directly with 0 as its second argument is refused, even on a 120×120
    // plane that passes the size checks.
    EXPECT_THROW(zel::transformation::keypoints_kernel(image->get_channel_B(), 0, std::cout),
                 zel::_nvserror_logic);
}

// The (4,4) interpolating wavelet predicts cubics exactly: away from the ends
// a cubic line has zero details, and its approximation samples are the even
// samples themselves. Forward then inverse gives the line back.
TEST(Wavelet, CubicLinesHaveNoInteriorDetail) {
    // After the forward transform the first (n + 1)/2 entries hold approximations and the rest
    // hold details. The loops stay clear of the ends. For example, with n = 11 only detail j = 2
    // is checked and no approximation is.
    for (int n : {11, 40, 41}) {
        SCOPED_TRACE(n);
        std::vector<float> line(n), original(n);
        for (int k = 0; k < n; ++k)
            original[k] = line[k] =
                static_cast<float>(0.001 * k * k * k - 0.02 * k * k + 0.5 * k + 3);
        // One work buffer is reused across calls and passed by reference.
        std::vector<float> work;
        zel::utils::wavelet_forward(line.data(), n, 1, work);
        const int approximations = (n + 1) / 2;
        for (int j = 2; j < n / 2 - 2; ++j)  // detail of odd sample 2j + 1
            EXPECT_NEAR(line[approximations + j], 0.0, 1e-4) << "detail " << j;
        for (int j = 3; j < approximations - 3; ++j)
            EXPECT_NEAR(line[j], original[2 * j], 1e-4) << "approximation " << j;
        zel::utils::wavelet_inverse(line.data(), n, 1, work);
        for (int k = 0; k < n; ++k) EXPECT_NEAR(line[k], original[k], 1e-5);
    }
}

// Columns are read and written with the stride and leave the other columns alone.
TEST(Wavelet, StridedColumns) {
    // Column 1 holds k² values, and the other columns hold -k, so any stray write would show.
    const int n = 16, stride = 3;
    std::vector<float> data(n * stride);
    for (int k = 0; k < n * stride; ++k) data[k] = static_cast<float>(k % stride == 1 ? k * k : -k);
    const std::vector<float> original = data;
    std::vector<float> column(n);
    for (int k = 0; k < n; ++k) column[k] = data[k * stride + 1];
    std::vector<float> work;
    // Both the strided call and the contiguous copy must give bit-identical coefficients, and the
    // entries between strides must stay untouched.
    zel::utils::wavelet_forward(data.data() + 1, n, stride, work);
    zel::utils::wavelet_forward(column.data(), n, 1, work);
    for (int k = 0; k < n * stride; ++k)
        EXPECT_EQ(data[k], k % stride == 1 ? column[k / stride] : original[k]);
}

}  // namespace
