// The library log with working-image dumps, end to end: start-up installs the
// dump of working images, and with "NVS_LOG_FILE" and "NVS_DUMP_DIR" set a
// sequence of operations leaves its log lines and numbered dump files, which
// read back as the images logged.
#include <zel/color/colorspace.h>
#include <zel/image/bitmap_image.h>
#include <zel/image/internal_image.h>
#include <zel/image/internal_image_stream.h>
#include <zel/library.h>
#include <zel/utils/gradient.h>
#include <zel/utils/logger.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "core/log_file_helpers.h"
#include "image/working_image_support.h"

namespace {

using namespace zel::image;
namespace logger = zel::utils::logger;
using working_image_test::bits_of;

// The library starts once per suite. After each test the logger is removed and both variables are
// cleared, so the next test's logger starts from a clean state.
class WorkingImageLog : public ::testing::Test {
protected:
    static void SetUpTestSuite() { zel::initialize(); }
    void TearDown() override {
        logger::set_logger(nullptr);
        unsetenv("NVS_LOG_FILE");
        unsetenv("NVS_DUMP_DIR");
    }
};

// Builds a horizontal gradient with B from 0 to 4·B0 and e and f ramping in opposite directions.
// Different sizes and B0 values let each dump be matched to its image.
std::unique_ptr<_internal_image> gradient(int width, int height, float B0) {
    zel::utils::_gradient_range r{};
    r.B0 = B0;
    r.Bbeg = 0.f;
    r.Bend = 4.f * B0;
    r.ebeg = -0.3f;
    r.eend = 0.3f;
    r.fbeg = 0.1f;
    r.fend = -0.1f;
    return zel::utils::make_gradient(width, height, r, zel::utils::HORIZONTAL);
}

// Reads a dump back and compares the size, the exact B0 and every pixel component by bit pattern,
// so even a last-bit change fails. An ASSERT inside the loop returns from this helper at the first
// mismatch.
void expect_dump_holds(const std::string& path, const _internal_image& image) {
    std::ifstream in(path, std::ios::binary);
    ASSERT_TRUE(in) << path;
    const auto back = read_internal_image(in);
    EXPECT_EQ(back->get_width(), image.get_width());
    EXPECT_EQ(back->get_height(), image.get_height());
    EXPECT_EQ(back->get_B0(), image.get_B0());
    for (int row = 0; row < image.get_height(); ++row)
        for (int col = 0; col < image.get_width(); ++col)
            for (int k = 0; k < 3; ++k)
                ASSERT_EQ(bits_of(back->get_pixel(col, row).components[k]),
                          bits_of(image.get_pixel(col, row).components[k]));
}

// The names are sorted because directory iteration order is unspecified.
std::vector<std::string> files_in(const std::string& dir) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(dir))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

}  // namespace

TEST_F(WorkingImageLog, OperationsLeaveLinesAndNumberedDumps) {
    zel_test::temp_dir dir;
    const std::string dumps = dir.file("dumps");
    std::filesystem::create_directory(dumps);
    const std::string log_path = dir.file("zel.log");
    zel_test::start_logger(log_path.c_str(), dumps.c_str());

    const auto loaded = gradient(6, 4, 0.5f);
    const auto cropped = gradient(2, 9, 0.25f);
    _bitmap_image_common<float> display(
        std::make_unique<_bitmap_image_meta>(5, 3, zel::color::make_colorspace_sRGB(true)));

    logger::log("opening");
    logger::log_image("loaded", loaded.get());
    logger::log_image("display", &display);  // a bitmap is never dumped
    logger::log_image("transform 'crop'", cropped.get());
    logger::log_image("no image", nullptr);
    logger::log_w(L"done \u00fc");

    // Each line carries the dump file name or "-", then the width and height, then the text. Plain
    // messages and a null image show "- - -". Dump numbers count only dumped images: loaded gets
    // 0.bin, the bitmap gets no number, and the crop gets 1.bin. The wide-string message is
    // written UTF-8 encoded.
    const std::vector<std::string> expected = {
        "- - - Initializing ZEL library version " + zel::get_version(),
        "- - - opening",
        "0.bin 6 4 loaded",
        "- 5 3 display",
        "1.bin 2 9 transform 'crop'",
        "- - - no image",
        "- - - done \xc3\xbc",
    };
    EXPECT_EQ(zel_test::line_bodies(log_path), expected);
    // Exactly two dumps exist, which shows that neither the bitmap nor the null image left a file.
    EXPECT_EQ(files_in(dumps), (std::vector<std::string>{"0.bin", "1.bin"}));
    expect_dump_holds(dumps + "/0.bin", *loaded);
    expect_dump_holds(dumps + "/1.bin", *cropped);
}

TEST_F(WorkingImageLog, MissingDumpFolderSwitchesDumpingOff) {
    zel_test::temp_dir dir;
    const std::string missing = dir.file("no such folder");
    const std::string log_path = dir.file("zel.log");
    zel_test::start_logger(log_path.c_str(), missing.c_str());

    const auto image = gradient(3, 2, 1.f);
    logger::log_image("first", image.get());
    logger::log_image("second", image.get());

    // The first failed write is reported once. After that, images are logged with "-" in place of
    // a file name and no further write is attempted.
    const std::vector<std::string> expected = {
        "- - - Initializing ZEL library version " + zel::get_version(),
        "- - - Can't write dump file " + missing + "/0.bin",
        "- 3 2 first",
        "- 3 2 second",
    };
    EXPECT_EQ(zel_test::line_bodies(log_path), expected);
    // The logger does not create a missing dump folder.
    EXPECT_FALSE(std::filesystem::exists(missing));
}

// With an empty log path, logging an image writes nothing into the dump folder, even though that
// folder exists.
TEST_F(WorkingImageLog, NoLogFileMeansNoDumps) {
    zel_test::temp_dir dir;
    zel_test::start_logger("", dir.path().c_str());
    const auto image = gradient(3, 2, 1.f);
    logger::log_image("loaded", image.get());
    EXPECT_TRUE(files_in(dir.path()).empty());
}
