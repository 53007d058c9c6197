#include <gtest/gtest.h>
#include <zel/zel.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace {

// Linear brightness of a lin-log value b relative to B0.
double linear(double b, double B0) { return b <= 1 ? b * B0 : std::exp(b - 1) * B0; }

}  // namespace

// The umbrella header compiles on its own and declares the library start-up.
TEST(Umbrella, DeclaresTheWholeRoad) {
    zel::initialize();
    EXPECT_FALSE(zel::get_version().empty());
    zel::_config_params params;
    EXPECT_FALSE(params.has("brightness.ev"));
}

// With <zel/zel.h> alone a program starts the library, saves a working image
// through the output entry point, loads it back through the input entry
// point, runs a transformation by name (a quarter turn) and saves and loads
// the result.
TEST(Umbrella, LoadsTransformsAndSavesThroughTheEntryPoints) {
    zel::initialize();
    zel::io::register_io_drivers();
    zel::transformation::register_transformations();

    char folder[] = "/tmp/zel-umbrella-XXXXXX";
    ASSERT_NE(mkdtemp(folder), nullptr);
    const std::string first = std::string(folder) + "/first.tif";
    const std::string second = std::string(folder) + "/second.exr";
    zel::_task_controller_dummy progress;

    const int w = 8, h = 6;
    zel::image::_internal_image original(std::make_unique<zel::image::_internal_image_meta>(w, h, 0.5f));
    for (int row = 0; row < h; ++row)
        for (int col = 0; col < w; ++col) {
            original.get_channel_B()[row][col] = 0.2f + 0.1f * static_cast<float>(col + row);
            original.get_channel_e()[row][col] = 0.0f;
            original.get_channel_f()[row][col] = 0.0f;
        }

    zel::_config_params save;
    save.set("file", zel::utils::utf8_to_wstring(first));
    zel::io::output_driver_save(0, original, save, progress);

    zel::_config_params load;
    load.set("file", zel::utils::utf8_to_wstring(first));
    auto image = zel::io::input_driver_load_file(progress, 0, load);
    ASSERT_EQ(image->get_width(), w);
    ASSERT_EQ(image->get_height(), h);

    // The picture as loaded, in linear brightness.
    std::vector<double> loaded(w * h);
    for (int row = 0; row < h; ++row)
        for (int col = 0; col < w; ++col)
            loaded[row * w + col] = linear(image->get_channel_B()[row][col], image->get_B0());
    zel::transformation::_transform_driver().run("rotcw", image.get(), zel::_config_params(), &progress);

    save.set("file", zel::utils::utf8_to_wstring(second));
    zel::io::output_driver_save(0, *image, save, progress);
    load.set("file", zel::utils::utf8_to_wstring(second));
    auto result = zel::io::input_driver_load_file(progress, 0, load);
    ASSERT_EQ(result->get_width(), h);
    ASSERT_EQ(result->get_height(), w);
    // A quarter turn clockwise: (col, row) lands at (h - 1 - row, col). Each
    // pixel is compared with the first one, whatever scale the files keep.
    const auto at = [&](int col, int row) {
        return linear(result->get_channel_B()[col][h - 1 - row], result->get_B0());
    };
    for (int row = 0; row < h; ++row)
        for (int col = 0; col < w; ++col)
            EXPECT_NEAR(at(col, row) / at(0, 0), loaded[row * w + col] / loaded[0], 0.01 * loaded[row * w + col] / loaded[0])
                << col << " " << row;
    // and the first file holds the original picture
    for (int row = 0; row < h; ++row)
        for (int col = 0; col < w; ++col) {
            const double expected = linear(original.get_channel_B()[row][col], 1.0) / linear(original.get_channel_B()[0][0], 1.0);
            EXPECT_NEAR(loaded[row * w + col] / loaded[0], expected, 0.01 * expected) << col << " " << row;
        }
    std::filesystem::remove_all(folder);
}
