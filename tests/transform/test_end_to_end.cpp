// One road through the library: rows of DEF colours become a working image,
// "brightness" and then "contrast" are applied by name through the
// transformation driver, and the result goes through the working-image stream.
#include <gtest/gtest.h>
#include <zel/config_params.h>
#include <zel/image/def_row_recipient.h>
#include <zel/image/internal_image.h>
#include <zel/image/internal_image_stream.h>

#include <cmath>
#include <cstring>
#include <sstream>
#include <vector>

#include "transform/transform_support.h"

namespace {

constexpr int END_TO_END_W = 32;
constexpr int END_TO_END_H = 24;

// A scene over seven orders of magnitude of brightness, with colours.
transform_test::Qor end_to_end_scene(int x, int y) {
    return {0.002 * std::pow(1.3, x + y), 0.25 * std::cos(0.4 * x), 0.2 * std::sin(0.3 * y)};
}

TEST(EndToEnd, DefRowsBrightnessContrastStream) {
    transform_test::set_up_library();

    // DEF rows into a new working image.
    auto image = transform_test::make_image(END_TO_END_W, END_TO_END_H, 1.0f);
    {
        zel::image::_internal_image_DEF_row_recipient recipient(image.get());
        std::vector<float> row(3 * END_TO_END_W);
        for (int y = 0; y < END_TO_END_H; ++y) {
            for (int x = 0; x < END_TO_END_W; ++x) {
                const transform_test::DEF d = transform_test::to_DEF(end_to_end_scene(x, y));
                row[3 * x] = static_cast<float>(d.D);
                row[3 * x + 1] = static_cast<float>(d.E);
                row[3 * x + 2] = static_cast<float>(d.F);
            }
            recipient.put_row(y, row.data(), 3 * sizeof(float));
        }
        zel::_task_controller_dummy controller;
        recipient.finish(controller);
    }
    const float B0 = image->get_B0();
    ASSERT_GT(B0, 0.0f);
    for (int y = 0; y < END_TO_END_H; ++y)
        for (int x = 0; x < END_TO_END_W; ++x)
            ASSERT_NEAR(transform_test::get_Qor(*image, x, y).B, end_to_end_scene(x, y).B,
                        1e-5 * end_to_end_scene(x, y).B);

    // One parameter map for both transformations, each by its prefix.
    zel::_config_params params;
    params.set_float("brightness.EV", 1.0f);
    params.set_float("contrast.gamma", 0.8f);
    params.set_float("contrast.Binvariant", 0.4f);
    transform_test::recording_controller controller;
    transform_test::run("brightness", *image, params, controller);
    EXPECT_NEAR(image->get_B0(), 2 * B0, 1e-5 * B0);
    transform_test::run("contrast", *image, params, controller);
    EXPECT_FLOAT_EQ(controller.reports.back(), 1.0f);

    // Every linear brightness B became 0.4^0.2 (2 B)^0.8; colours stayed.
    for (int y = 0; y < END_TO_END_H; ++y)
        for (int x = 0; x < END_TO_END_W; ++x) {
            SCOPED_TRACE(testing::Message() << "pixel " << x << "," << y);
            const transform_test::Qor want = end_to_end_scene(x, y);
            const double B = std::pow(0.4, 0.2) * std::pow(2 * want.B, 0.8);
            const transform_test::Qor got = transform_test::get_Qor(*image, x, y);
            EXPECT_NEAR(got.B, B, 1e-4 * B);
            EXPECT_NEAR(got.e, want.e, 1e-6);
            EXPECT_NEAR(got.f, want.f, 1e-6);
        }
    EXPECT_TRUE(image->is_valid());

    // Through the working-image stream and back.
    std::stringstream stream;
    zel::image::write_internal_image(stream, *image);
    ASSERT_TRUE(stream.good());
    const auto read = zel::image::read_internal_image(stream);
    EXPECT_TRUE(transform_test::same_image(*read, *image));
}

}  // namespace
