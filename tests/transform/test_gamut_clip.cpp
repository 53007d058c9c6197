// The human-gamut clip: colours inside the spectral locus stay, colours
// outside it land on it along their ray from the white point, and a second
// clip changes nothing.
#include <gtest/gtest.h>
#include <zel/config_params.h>
#include <zel/utils/locus.h>

#include <cmath>

#include "transform/color/radial_clip.h"
#include "transform/transform_support.h"

namespace {

class GamutClip : public ::testing::Test {
protected:
    void SetUp() override { transform_test::set_up_library(); }
};

const double CLIP_PI = std::acos(-1.0);

// Pixels at a spread of angles: a factor below 1 is that fraction of the
// boundary radius; 1 + x lies the fraction x of the way from the boundary to
// the unit circle (the largest chromaticity a colour can have).
transform_test::image_ptr clip_ring_image(const std::vector<double>& factors, int angles) {
    const auto& table = zel::utils::locus::get_hue_table();
    auto image = transform_test::make_image(angles, static_cast<int>(factors.size()), 1.0f);
    for (int row = 0; row < static_cast<int>(factors.size()); ++row)
        for (int col = 0; col < angles; ++col) {
            const double h = 2 * CLIP_PI * (col + 0.37) / angles;
            const double m = table.max_chroma(static_cast<float>(h));
            const double r = factors[row] < 1 ? factors[row] * m : m + (factors[row] - 1) * (1 - m);
            transform_test::set_Qor(*image, col, row, 0.5, r * std::cos(h), r * std::sin(h));
        }
    return image;
}

TEST_F(GamutClip, OutsideColoursLandOnTheLocusAndInsideOnesStay) {
    const std::vector<double> factors = {0.0, 0.3, 0.9, 0.995, 1.01, 1.3, 1.999};
    auto image = clip_ring_image(factors, 97);
    const auto before = transform_test::copy_image(*image);
    const auto& table = zel::utils::locus::get_hue_table();
    transform_test::recording_controller controller;
    transform_test::run("gamut-clip", *image, zel::_config_params(), controller);
    for (int row = 0; row < static_cast<int>(factors.size()); ++row)
        for (int col = 0; col < 97; ++col) {
            const float e0 = before->get_channel_e()[row][col], f0 = before->get_channel_f()[row][col];
            const float e = image->get_channel_e()[row][col], f = image->get_channel_f()[row][col];
            const double h = std::atan2(f0, e0);
            if (factors[row] < 1) {
                EXPECT_NEAR(e, e0, 4e-4);
                EXPECT_NEAR(f, f0, 4e-4);
                continue;
            }
            // Same direction, on the boundary (grid interpolation of a
            // curved boundary: within a fraction of a per cent).
            const double r = std::hypot(e, f);
            EXPECT_NEAR(r, table.max_chroma(static_cast<float>(h)), 3e-3) << row << " " << col;
            EXPECT_NEAR(std::atan2(f, e), h, 2e-3) << row << " " << col;
        }
    EXPECT_EQ(0, std::memcmp(image->get_channel_B().data(), before->get_channel_B().data(),
                             sizeof(float) * image->get_channel_B().size()));
    // A second clip moves nothing further than the grid's interpolation
    // error at the boundary kink (a quarter of a cell, 1/(4 x 768)).
    const auto once = transform_test::copy_image(*image);
    transform_test::run("gamut-clip", *image, zel::_config_params(), controller);
    for (int row = 0; row < static_cast<int>(factors.size()); ++row)
        for (int col = 0; col < 97; ++col) {
            EXPECT_NEAR(image->get_channel_e()[row][col], once->get_channel_e()[row][col], 4e-4);
            EXPECT_NEAR(image->get_channel_f()[row][col], once->get_channel_f()[row][col], 4e-4);
        }
}

TEST_F(GamutClip, RadialClipOfOnePoint) {
    auto radius = [](float) { return 0.5f; };
    using zel::transformation::radial_clip;
    struct row {
        float e, f, want_e, want_f;
    } rows[] = {{0, 0, 0, 0}, {0.3f, 0.4f, 0.3f, 0.4f}, {0.6f, 0.8f, 0.3f, 0.4f},
                {-3, 0, -0.5f, 0}, {0, -0.1f, 0, -0.1f}};
    for (const row& r : rows) {
        const auto p = radial_clip({r.e, r.f}, radius);
        EXPECT_NEAR(p.e, r.want_e, 1e-6);
        EXPECT_NEAR(p.f, r.want_f, 1e-6);
    }
}

}  // namespace
