// Merge images opened from files: refusals with the file's path, and DNG
// brackets developed and measured against LibRaw's raw-identify.
// test-link: zel TIFF::TIFF
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <regex>
#include <string>

#include <zel/errors.h>
#include <zel/hdri/merge_image.h>
#include <zel/image/meta.h>
#include <zel/image/meta_tag_float.h>
#include <zel/common_driver/common_driver.h>
#include <zel/io/factories.h>
#include <zel/library.h>
#include <zel/task_controller.h>
#include <zel/utils/charconv.h>

#include "support/brackets.h"
#include "support/dng_writer.h"
#include "support/peer_runner.h"


using namespace zel_test;
using zel::hdri::_merge_image;

namespace {

// Fixture for the suite. SetUpTestSuite runs once before its tests and initializes the library,
// destroys the subdriver pools and registers the I/O drivers, in that order. Each test then gets
// its own temp_folder for written files and a dummy progress controller to hand to _merge_image.
class MergeImageFiles : public testing::Test {
protected:
    static void SetUpTestSuite() {
        zel::initialize();
        zel::common_driver::destroy_subdriver_pools();
        zel::io::register_io_drivers();
    }
    temp_folder dir;
    zel::_task_controller_dummy progress;
};

// Converts the UTF-8 path to a wide string and constructs a _merge_image from it. If construction
// throws a _nvserror, returns its what() text; if it succeeds, returns "no error". Other exception
// types leave the function and fail the calling test.
std::string file_error_of(const std::string& path) {
    try {
        zel::_task_controller_dummy dummy;
        _merge_image m(zel::utils::utf8_to_wstring(path), dummy);
    } catch (const zel::_nvserror& e) {
        return e.what();
    }
    return "no error";
}

// Builds a 96×64 three-channel scene with white level 4095 (the 12-bit maximum) and one shot of
// settings. DngSources reads those settings back as shutter, aperture and ISO. cfa and preview
// choose the DNG layout and whether a preview is embedded.
dng_options small_dng(bool cfa, bool preview) {
    dng_options o;
    o.scene = {96, 64, 3, 1.0};
    o.white_level = 4095;
    o.cfa = cfa;
    o.preview = preview;
    o.shot = {1.0 / 250.0, 5.6, 400};
    return o;
}

}  // namespace

// The path contains a space, and the message must carry it unchanged after "Can't open file ".
TEST_F(MergeImageFiles, MissingFileGivesTheOpenError) {
    const std::string path = dir.file("nothing here.dng");
    EXPECT_EQ(file_error_of(path), "Can't open file " + path);
}

// A single JPEG frame at EV 0 with no EXIF; opening it as a raw source must fail with a message
// that names its path.
TEST_F(MergeImageFiles, JpegIsNotRaw) {
    bracket_options o;
    o.scene = {48, 32, 3, 1.0};
    o.ev_steps = {0.0};
    o.write_exif = false;
    const bracket b = make_bracket(o, dir.path(), "frame");
    EXPECT_EQ(file_error_of(b.paths[0]), "File " + b.paths[0] + " is not RAW one");
}

// Covers all four combinations of CFA or linear data, each with and without a preview. Each
// combination gets its own file name. The merge must report the 96×64 scene size in every case.
TEST_F(MergeImageFiles, DngSources) {
    for (const bool cfa : {true, false})
        for (const bool preview : {false, true}) {
            const std::string path = dir.file(std::string(cfa ? "cfa" : "linear") + (preview ? "_p" : "") + ".dng");
            write_dng(small_dng(cfa, preview), path);
            _merge_image m(zel::utils::utf8_to_wstring(path), progress);
            EXPECT_EQ(m.width(), 96) << path;
            EXPECT_EQ(m.height(), 64) << path;
            // Runs only where raw-identify is installed. The EV is log2(N²·(100/ISO)/t), using
            // LibRaw's values rounded to camera stops. For 1/250, f/5.6 and ISO 400 before
            // rounding: 31.36·0.25·250 = 1960, whose log2 is about 10.94.
            if (have_program("raw-identify")) {
                const peer_result r = run_peer({"raw-identify", "-v", path});
                std::smatch iso, shutter, aperture;
                ASSERT_TRUE(std::regex_search(r.out, iso, std::regex("ISO speed: ([0-9.]+)")));
                ASSERT_TRUE(std::regex_search(r.out, shutter, std::regex("Shutter: 1/([0-9.]+)"))) << r.out;
                ASSERT_TRUE(std::regex_search(r.out, aperture, std::regex("Aperture: f/([0-9.]+)")));
                const double t = zel::hdri::round_to_camera_stop(static_cast<float>(1.0 / std::stod(shutter[1])));
                const double n = zel::hdri::round_to_camera_stop(std::stof(aperture[1]));
                EXPECT_NEAR(m.get_ev(), std::log2(n * n * (100.0 / std::stod(iso[1])) / t), 1e-4) << path;
            }
            // Both merge white-balance tags must equal the first two values of LibRaw's "Shot
            // White Tone" exactly. at() throws if that tag holds fewer than two values.
            const auto& meta = m.get_image().get_meta();
            const auto white = zel::image::meta_tag_to_float_vector(
                meta.get_external("LibRaw").get_tag("Shot White Tone"));
            EXPECT_EQ(zel::image::meta_tag_to_float(meta.get_tag("HDRi.merge.wb_e")), white.at(0));
            EXPECT_EQ(zel::image::meta_tag_to_float(meta.get_tag("HDRi.merge.wb_f")), white.at(1));
        }
}

// A zero exposure time leaves the EV undefined, so construction must throw _nvserror_runtime. The
// fixed message goes in what() and the file's path in details(). Reaching ADD_FAILURE means the
// file opened.
TEST_F(MergeImageFiles, ZeroExposureTimeIsRefusedWithThePath) {
    dng_options o = small_dng(true, false);
    o.shot.exposure_time = 0.0;
    const std::string path = dir.file("dark.dng");
    write_dng(o, path);
    try {
        _merge_image m(zel::utils::utf8_to_wstring(path), progress);
        ADD_FAILURE() << "opened";
    } catch (const zel::_nvserror_runtime& e) {
        EXPECT_STREQ(e.what(), "Unable to get light amount (EV) of image");
        EXPECT_EQ(e.details(), path);
    }
}

TEST_F(MergeImageFiles, NameAboveTheBasicPlaneOpens) {
    // U+1F4F7 is four bytes in UTF-8 and lies outside the Basic Multilingual Plane, so it needs a
    // surrogate pair where wchar_t is 16 bits. The file must still open.
    const std::string path = dir.file("bracket \xF0\x9F\x93\xB7.dng");  // U+1F4F7
    write_dng(small_dng(true, false), path);
    _merge_image m(zel::utils::utf8_to_wstring(path), progress);
    EXPECT_EQ(m.width(), 96);
}

