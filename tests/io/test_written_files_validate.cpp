// test-link: zel TIFF::TIFF
// Files we write are read by other programs without a warning: exiftool's
// validation, libtiff's tiffinfo, OpenEXR's exrheader and ImageMagick's
// identify, on every format and option we write, from a synthetic image and
// from files other programs made (a camera JPEG and an ImageMagick TIFF, both
// with EXIF from exiftool, and a DNG written with libtiff). A missing tool
// skips with the package to install.
#include <gtest/gtest.h>

#include "io/drivers_test.h"
#include "io/temp_dir.h"
#include "support/dng_writer.h"
#include "support/peer_runner.h"

#include <zel/config_params.h>
#include <zel/image/internal_image.h>
#include <zel/io/io_driver.h>
#include <zel/library.h>
#include <zel/task_controller.h>

#include <unistd.h>

#include <fstream>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

namespace {

using zel_test::peer_result;
using zel_test::run_peer;

const std::string adobe_profile = "/usr/share/color/icc/compatibleWithAdobeRGB1998.icc";

bool on_path(const std::string& tool) {
    const peer_result r = run_peer({"sh", "-c", "command -v " + tool});
    return r.ok() && !r.out.empty();
}

class WrittenFiles : public zel_test::drivers_test {
protected:
    // The whole library, the camera RAW reader included.
    static void SetUpTestSuite() {
        zel::initialize();
        drivers_test::SetUpTestSuite();
    }
    zel_test::temp_dir dir;
};

std::unique_ptr<zel::image::_internal_image> load(const std::string& path) {
    zel::_config_params params;
    params.set("file", std::wstring(path.begin(), path.end()));
    params.set("format", L"auto");
    zel::_task_controller_dummy controller;
    return zel::io::input_driver_load_file(controller, 0, params);
}

void save(const zel::image::_internal_image& image, const std::string& path, const std::string& format,
          const std::map<std::string, std::wstring>& options) {
    zel::_config_params params;
    params.set("file", std::wstring(path.begin(), path.end()));
    params.set("format", std::wstring(format.begin(), format.end()));
    for (const auto& [key, value] : options) params.set(format + "." + key, value);
    zel::_task_controller_dummy controller;
    zel::io::output_driver_save(0, image, params, controller);
}

void run_ok(const std::vector<std::string>& argv) {
    const peer_result r = run_peer(argv);
    ASSERT_TRUE(r.ok()) << argv.front() << ": " << r.err;
}

// The EXIF a camera writes, put in by exiftool.
const std::vector<std::string> camera_exif = {
    "-q", "-overwrite_original", "-Make=Glinmere Test", "-Model=Cam 1", "-ExposureTime=1/125", "-FNumber=8",
    "-ISO=200", "-DateTimeOriginal=2024:05:01 10:00:00", "-ExifVersion=0230", "-FlashpixVersion=0100",
    "-ColorSpace=sRGB", "-FocalLength=35", "-Flash=Off, Did not fire", "-MeteringMode=Multi-segment",
    "-WhiteBalance=Auto", "-ExposureProgram=Manual", "-UserComment=a test shot"};

std::vector<std::string> plus(std::vector<std::string> a, const std::vector<std::string>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// What one tool finds to say about a file: warnings and errors, one a line;
// empty when it reads the file cleanly. `qor` lets the private tag 32790 be
// named as unknown.
std::string complaints(const std::string& tool, const std::string& path, bool qor) {
    std::vector<std::string> lines;
    if (tool == "exiftool") {
        const peer_result r = run_peer({"exiftool", "-validate", "-warning", "-error", "-a", "-s", "-s", "-s", path});
        std::istringstream in(r.out + r.err);
        for (std::string line; std::getline(in, line);) {
            if (line == "OK" || line.empty() || std::regex_match(line, std::regex("\\d+ Warnings? .*"))) continue;
            if (qor && line.find("0x8016") != std::string::npos) continue;
            lines.push_back(line);
        }
        if (!r.ok()) lines.push_back("exit status " + std::to_string(r.exit_code));
    } else {
        std::vector<std::string> argv;
        if (tool == "tiffinfo") argv = {"tiffinfo", "-D", path};
        else if (tool == "exrheader") argv = {"exrheader", path};
        else argv = {"identify", "-verbose", path};
        const peer_result r = run_peer(argv);
        std::istringstream in(r.err);
        for (std::string line; std::getline(in, line);) {
            if (line.empty()) continue;
            if (qor && (line.find("32790") != std::string::npos || line.find("8016") != std::string::npos)) continue;
            lines.push_back(line);
        }
        if (!r.ok()) lines.push_back("exit status " + std::to_string(r.exit_code));
    }
    std::string text;
    for (const auto& l : lines) text += l + "\n";
    return text;
}

}  // namespace

TEST_F(WrittenFiles, OtherProgramsReadThemWithoutAWarning) {
    const std::vector<std::pair<std::string, std::string>> tools = {
        {"exiftool", "libimage-exiftool-perl"}, {"tiffinfo", "libtiff-tools"}, {"exrheader", "openexr"},
        {"identify", "imagemagick"}, {"cjpeg", "libjpeg-turbo-progs"}, {"convert", "imagemagick"}};
    for (const auto& [tool, package] : tools)
        if (!on_path(tool)) GTEST_SKIP() << tool << " is missing: install " << package;

    // The sources: a camera JPEG and an ImageMagick TIFF with EXIF, and a
    // picture without any metadata.
    const std::string plain = dir.file("plain.ppm"), camera = dir.file("camera.jpg"), magick = dir.file("magick.tif");
    run_ok({"convert", "-size", "64x48", "gradient:red-blue", "-depth", "8", plain});
    {
        const peer_result r = run_peer({"cjpeg", "-quality", "90", plain});
        ASSERT_TRUE(r.ok()) << r.err;
        std::ofstream(camera, std::ios::binary) << r.out;
    }
    run_ok(plus({"exiftool"}, plus(camera_exif, {"-ExifImageWidth=64", "-ExifImageHeight=48",
                                                 "-YCbCrPositioning=Centered", "-ComponentsConfiguration=1 2 3 0",
                                                 "-IFD0:XResolution=72", "-IFD0:YResolution=72",
                                                 "-IFD0:ResolutionUnit=inches", camera})));
    run_ok({"convert", "-size", "64x48", "gradient:green-yellow", "-depth", "16", magick});
    run_ok(plus({"exiftool"}, plus(camera_exif, {magick})));
    const std::string dng = dir.file("camera.dng");
    {
        zel_test::dng_options o;
        o.scene.width = 96;
        o.scene.height = 64;
        zel_test::write_dng(o, dng);
    }
    const std::string bare = dir.file("bare.tif");
    run_ok({"convert", "-size", "64x48", "gradient:white-orange", "-type", "TrueColor", "-depth", "8", bare});

    struct target {
        const char* name;
        std::string format, suffix;
        std::map<std::string, std::wstring> options;
    };
    const std::wstring profile(adobe_profile.begin(), adobe_profile.end());
    const std::vector<target> targets = {
        {"TIFF 8-bit", "tiff", "tif", {{"type", L"8bit"}}},
        {"TIFF 16-bit", "tiff", "tif", {{"type", L"16bit"}}},
        {"TIFF float", "tiff", "tif", {{"type", L"float"}}},
        {"TIFF 8-bit with profile", "tiff", "tif", {{"type", L"8bit"}, {"profile", profile}}},
        {"TIFF 16-bit with profile", "tiff", "tif", {{"type", L"16bit"}, {"profile", profile}}},
        {"JPEG", "jpeg", "jpg", {}},
        {"JPEG with profile", "jpeg", "jpg", {{"profile", profile}}},
        {"BMP", "bmp", "bmp", {}},
        {"OpenEXR", "exr", "exr", {}},
        {"Qor", "qor", "qor", {}},
    };
    const std::vector<std::pair<std::string, std::string>> sources = {
        {"camera JPEG", camera}, {"ImageMagick TIFF with EXIF", magick}, {"DNG", dng}, {"TIFF without EXIF", bare}};
    std::string report;
    for (const auto& [source_name, source_path] : sources) {
        const auto image = load(source_path);
        for (const target& t : targets) {
            const std::string out = dir.file(std::string("out.") + t.suffix);
            ::unlink(out.c_str());
            save(*image, out, t.format, t.options);
            // Debian's ImageMagick has no OpenEXR delegate: exrheader reads those.
            std::vector<std::string> readers = {"exiftool"};
            if (t.format == "tiff" || t.format == "qor") readers.push_back("tiffinfo");
            if (t.format == "exr") readers.push_back("exrheader");
            else readers.push_back("identify");
            // The EXIF of the sources that have it travels into TIFF and JPEG.
            if ((source_path == camera || source_path == magick) && (t.format == "tiff" || t.format == "jpeg")) {
                const peer_result r = run_peer({"exiftool", "-s", "-s", "-s", "-ExifIFD:ExposureTime", out});
                EXPECT_EQ(r.out, "1/125\n") << source_name << " as " << t.name;
            }
            for (const auto& tool : readers) {
                const std::string said = complaints(tool, out, t.format == "qor");
                EXPECT_EQ(said, "") << source_name << " as " << t.name << ", " << tool;
                report += source_name + " as " + t.name + ", " + tool + ": " + (said.empty() ? "clean\n" : said);
            }
        }
    }
    RecordProperty("verdicts", report);
}
