// The size of an image file from its header, compared with what programs we
// did not write report of files they made (ImageMagick's identify, tiffinfo,
// exrheader, LibRaw's raw-identify); files that cannot be read raise, leave
// the caller's numbers alone and leave no file open.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

#include <dirent.h>

#include <cstdio>
#include <fstream>
#include <memory>
#include <regex>
#include <string>
#include <vector>

#include <zel/config_params.h>
#include <zel/errors.h>
#include <zel/image/internal_image.h>
#include <zel/io/io_driver.h>
#include <zel/task_controller.h>

#include "app/app_test_support.h"
#include "core/file_types.h"
#include "core/zelinstance.h"
#include "support/dng_writer.h"
#include "support/peer_runner.h"

namespace {

int open_descriptors() {
    int count = 0;
    if (DIR* dir = ::opendir("/proc/self/fd")) {
        while (::readdir(dir)) ++count;
        ::closedir(dir);
    }
    return count;
}

bool size_driver_registered(const char* name) { return _file_type_list::library_driver_names().contains(name); }

class ReadImageSize : public testing::Test {
protected:
    void SetUp() override {
        facade = _zelinstance::get_instance();
        folder = app_test_root() + "/read-image-size";
        QDir().mkpath(QString::fromStdString(folder));
    }
    void TearDown() override { QDir(QString::fromStdString(folder)).removeRecursively(); }

    std::string path(const std::string& name) const { return folder + "/" + name; }

    // Runs a program we did not write; the test stops when it fails.
    static std::string run(const std::vector<std::string>& argv) {
        const zel_test::peer_result result = zel_test::run_peer(argv);
        EXPECT_TRUE(result.ok()) << argv[0] << ": " << result.err;
        return result.out;
    }

    // Width and height that ImageMagick's identify reports.
    static std::pair<int, int> identify(const std::string& file) {
        int w = 0, h = 0;
        EXPECT_EQ(std::sscanf(run({"identify", "-format", "%w %h", file}).c_str(), "%d %d", &w, &h), 2);
        return {w, h};
    }

    // Reads the size; when the reader of the type is not in the library the
    // file is reported unsupported instead, and the test is skipped.
    std::pair<int, int> read_or_skip(const std::string& file, const char* driver) {
        int w = -7, h = -7;
        if (!size_driver_registered(driver)) {
            EXPECT_THROW(facade->read_image_size(QString::fromStdString(file), w, h), std::runtime_error);
            EXPECT_EQ(w, -7);
            EXPECT_EQ(h, -7);
            skipped = std::string("no input driver \"") + driver + "\" registered";
            return {w, h};
        }
        facade->read_image_size(QString::fromStdString(file), w, h);
        return {w, h};
    }

    _zelinstance* facade = nullptr;
    std::string folder;
    std::string skipped;
};

}  // namespace

// ImageMagick makes the JPEG, BMP, Radiance and 16-bit TIFF files.
TEST_F(ReadImageSize, FilesMadeByImageMagick) {
    struct row {
        const char* name;
        const char* size;
        std::vector<std::string> options;
        const char* driver;
    };
    std::vector<std::string> missing;
    for (const row& r : {row{"gradient.jpg", "37x23", {}, "jpeg"}, row{"GRADIENT.JPEG", "64x48", {}, "jpeg"},
                         row{"gradient.bmp", "41x17", {}, "bmp"}, row{"gradient.hdr", "45x29", {}, "pic"},
                         row{"gradient.PIC", "3x70", {}, "pic"},
                         row{"gradient16.tif", "33x21", {"-depth", "16"}, "tiff"}}) {
        SCOPED_TRACE(r.name);
        const std::string file = path(r.name);
        std::vector<std::string> argv{"convert", "-size", r.size, "gradient:red-blue"};
        argv.insert(argv.end(), r.options.begin(), r.options.end());
        // Format prefixes: the .PIC suffix means nothing to ImageMagick, and
        // the BMP is the common BITMAPINFOHEADER kind (ImageMagick's default
        // is the version 5 header).
        const std::string name = r.name;
        const std::string prefix =
            name.find(".PIC") != std::string::npos ? "hdr:" : name.find(".bmp") != std::string::npos ? "BMP3:" : "";
        argv.push_back(prefix + file);
        run(argv);
        const auto expected = identify(file);
        if (std::string(r.driver) == "tiff") {
            const std::string info = run({"tiffinfo", file});
            EXPECT_NE(info.find("Image Width: " + std::to_string(expected.first) +
                                " Image Length: " + std::to_string(expected.second)),
                      std::string::npos);
            EXPECT_NE(info.find("Bits/Sample: 16"), std::string::npos);
        }
        skipped.clear();
        const auto got = read_or_skip(file, r.driver);
        if (!skipped.empty()) {
            missing.push_back(skipped);
            continue;
        }
        EXPECT_EQ(got, expected);
    }
    if (!missing.empty()) {
        std::string all;
        for (const std::string& m : missing) all += (all.empty() ? "" : "; ") + m;
        GTEST_SKIP() << all;
    }
}

// An OpenEXR file from the library's writer, checked with exrheader.
TEST_F(ReadImageSize, OpenExrFromOurWriterCheckedByExrheader) {
    const std::string file = path("window.exr");
    zel::image::_internal_image image(std::make_unique<zel::image::_internal_image_meta>(53, 19, 1.0f));
    zel::_config_params params;
    params.set("file", QString::fromStdString(file).toStdWString());
    params.set("format", L"exr");
    zel::_task_controller_dummy controller;
    zel::io::output_driver_save(0, image, params, controller);

    const std::string header = run({"exrheader", file});
    std::smatch m;
    ASSERT_TRUE(std::regex_search(header, m, std::regex(R"(dataWindow \(type box2i\): \((-?\d+) (-?\d+)\) - \((-?\d+) (-?\d+)\))")))
        << header;
    const int w = std::stoi(m[3]) - std::stoi(m[1]) + 1;
    const int h = std::stoi(m[4]) - std::stoi(m[2]) + 1;
    EXPECT_EQ(w, 53);
    EXPECT_EQ(h, 19);
    EXPECT_EQ(read_or_skip(file, "exr"), std::make_pair(w, h));
}

// A DNG of the merge fixtures, checked with raw-identify.
TEST_F(ReadImageSize, DngCheckedByRawIdentify) {
    const std::string file = path("bayer.DNG");
    zel_test::dng_options options;
    options.scene.width = 96;
    options.scene.height = 64;
    zel_test::write_dng(options, file);
    const std::string info = run({"raw-identify", "-v", file});
    std::smatch m;
    ASSERT_TRUE(std::regex_search(info, m, std::regex(R"(Output size:\s*(\d+)\s*x\s*(\d+))"))) << info;
    const std::pair<int, int> expected{std::stoi(m[1]), std::stoi(m[2])};
    EXPECT_EQ(expected, std::make_pair(96, 64));
    const auto got = read_or_skip(file, "raw");
    if (!skipped.empty()) GTEST_SKIP() << skipped;
    EXPECT_EQ(got, expected);
}

// Only the header is read: a Radiance header of a very large picture with no
// pixel data after it still gives the size.
TEST_F(ReadImageSize, HeaderOnlyNoPixelsRead) {
    const std::string file = path("header-only.hdr");
    {
        std::ofstream out(file, std::ios::binary);
        out << "#?RADIANCE\nFORMAT=32-bit_rle_rgbe\n\n-Y 15000 +X 20000\n";
    }
    const auto got = read_or_skip(file, "pic");
    if (!skipped.empty()) GTEST_SKIP() << skipped;
    EXPECT_EQ(got, std::make_pair(20000, 15000));
}

TEST_F(ReadImageSize, UnreadableFilesRaiseAndCloseTheFile) {
    const std::string text_jpg = path("notes.jpg");
    const std::string text_exr = path("notes.exr");
    const std::string text_hdr = path("notes.HDR");
    const std::string text_txt = path("notes.txt");
    for (const std::string& file : {text_jpg, text_exr, text_hdr, text_txt}) {
        std::ofstream out(file, std::ios::binary);
        out << "This is not a picture.\nJust some words.\n";
    }
    const int before = open_descriptors();

    // A missing file: the library's message, with the path.
    const std::string missing = path("missing.exr");
    int w = 11, h = 12;
    try {
        facade->read_image_size(QString::fromStdString(missing), w, h);
        ADD_FAILURE() << "a missing file gave a size";
    } catch (const zel::_nvserror_runtime& e) {
        EXPECT_NE(std::string(e.what()).find("Input file '" + missing + "' can't be opened"), std::string::npos)
            << e.what();
    }
    EXPECT_EQ(w, 11);
    EXPECT_EQ(h, 12);

    // A folder cannot be read either.
    EXPECT_THROW(facade->read_image_size(QString::fromStdString(folder + "/"), w, h), std::exception);

    // Text under picture names: the reader refuses it (or, without the
    // reader, the suffix is unsupported).
    for (const std::string& file : {text_jpg, text_exr, text_hdr, text_txt}) {
        SCOPED_TRACE(file);
        EXPECT_THROW(facade->read_image_size(QString::fromStdString(file), w, h), std::exception);
        EXPECT_EQ(w, 11);
        EXPECT_EQ(h, 12);
    }
    try {
        facade->read_image_size(QString::fromStdString(text_txt), w, h);
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "Unsupported file type");
    }
    EXPECT_EQ(open_descriptors(), before);
}
