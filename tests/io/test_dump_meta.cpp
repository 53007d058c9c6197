/*
 * Checks the image dump stream and the "meta" output driver. The round trip writes a sample image
 * with write_internal_image into a string stream and loads it back through input_driver_load with
 * an empty parameter set. It then compares B0, width, two pixels and one metadata group. The
 * refusal test gives the "bin" input factory bytes that are too short, that carry another marker,
 * or that open but then fail in create_meta and create_image. The meta test saves through
 * output_driver_save and requires the file to equal write_xml of the same metadata.
 */
#include <gtest/gtest.h>

#include "io/temp_dir.h"

#include <zel/config_params.h>
#include <zel/errors.h>
#include <zel/image/internal_image.h>
#include <zel/image/internal_image_stream.h>
#include <zel/image/meta_tag_float.h>
#include <zel/io/factories.h>
#include <zel/io/io_driver.h>
#include <zel/io/io_itf.h>
#include <zel/task_controller.h>

#include <fstream>
#include <sstream>

namespace {

class DumpMeta : public testing::Test {
protected:
    // Pools are destroyed before the drivers are registered, so the suite starts without
    // subdrivers left by earlier suites; teardown destroys them again.
    static void SetUpTestSuite() {
        zel::common_driver::destroy_subdriver_pools();
        zel::io::register_io_drivers();
    }
    static void TearDownTestSuite() { zel::common_driver::destroy_subdriver_pools(); }
    zel_test::temp_dir dir;
};

// A 5 by 3 image with B0 = 0.75 whose values change with position. For example, B at x 4, y 2 is
// 0.1 × 6 = 0.6, and f in row 2 is -0.04. It also carries one float tag in the "Camera" group.
std::unique_ptr<zel::image::_internal_image> sample() {
    auto img = std::make_unique<zel::image::_internal_image>(std::make_unique<zel::image::_internal_image_meta>(5, 3, 0.75f));
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 5; ++x) {
            img->get_channel_B()[y][x] = 0.1f * float(x + y);
            img->get_channel_e()[y][x] = 0.01f * float(x);
            img->get_channel_f()[y][x] = -0.02f * float(y);
        }
    img->get_meta().get_external_map()["Camera"].set_tag("Exposure", zel::image::float_to_meta_tag(2.5f));
    return img;
}

// Returns the message of a runtime error thrown by f, or "<no runtime error>" when f returns.
// Other exception types propagate.
std::string dump_message_of(const std::function<void()>& f) {
    try {
        f();
    } catch (const zel::_nvserror_runtime& e) {
        return e.what();
    }
    return "<no runtime error>";
}

}  // namespace

TEST_F(DumpMeta, DumpRoundTripKeepsPixelsAndB0) {
    const auto img = sample();
    std::stringstream s;
    zel::image::write_internal_image(s, *img);
    zel::_config_params params;  // "auto": the dump marker wins the probe
    zel::_task_controller_dummy controller;
    const auto back = zel::io::input_driver_load(controller, 0, params, s);
    EXPECT_FLOAT_EQ(back->get_B0(), 0.75f);
    EXPECT_EQ(back->get_width(), 5);
    // Pixels are compared for exact equality, so the dump must keep the float values bit for bit.
    EXPECT_EQ(back->get_channel_B()[2][4], img->get_channel_B()[2][4]);
    EXPECT_EQ(back->get_channel_f()[2][1], img->get_channel_f()[2][1]);
    EXPECT_TRUE(back->get_meta().get_external_map().count("Camera"));
}

TEST_F(DumpMeta, MarkersAndRefusals) {
    // Three bytes and eight foreign bytes are both refused by open itself, with the same message.
    std::istringstream three("321");
    EXPECT_EQ(dump_message_of([&] { zel::io::input_factories().open("bin", three); }), "Not image dump file");
    std::istringstream other("ABCDEFGH");
    EXPECT_EQ(dump_message_of([&] { zel::io::input_factories().open("bin", other); }), "Not image dump file");
    // These bytes pass the check in open, so the refusal comes later: create_meta and create_image
    // both give "Invalid signature".
    std::istringstream big_endian("0123" + std::string(64, '\0'));
    auto file = zel::io::input_factories().open("bin", big_endian);
    EXPECT_EQ(file->format_key(), "bin");
    EXPECT_EQ(dump_message_of([&] { file->create_meta(); }), "Invalid signature");
    zel::_task_controller_dummy controller;
    EXPECT_EQ(dump_message_of([&] { file->create_image(controller); }), "Invalid signature");
}

// The "meta" output is exactly the metadata XML, and xmllint takes it.
TEST_F(DumpMeta, MetaOutputIsTheMetadataXml) {
    const auto img = sample();
    const std::string path = dir.file("x.meta");
    zel::_config_params params;
    params.set("file", std::wstring(path.begin(), path.end()));
    params.set("format", L"meta");
    zel::_task_controller_dummy controller;
    zel::io::output_driver_save(0, *img, params, controller);
    std::ifstream in(path, std::ios::binary);
    const std::string written((std::istreambuf_iterator<char>(in)), {});
    std::ostringstream expected;
    // The expected text comes from the same metadata, so any byte the driver adds or drops fails
    // the comparison.
    img->get_meta().write_xml(expected);
    EXPECT_EQ(written, expected.str());
    EXPECT_NE(written.find("<meta>"), std::string::npos);
    // xmllint runs only where the shell finds it; elsewhere the output is checked only against
    // write_xml.
    if (std::system("command -v xmllint >/dev/null 2>&1") == 0)
        EXPECT_EQ(std::system(("xmllint --noout " + path).c_str()), 0);
}
