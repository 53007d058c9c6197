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

#include <algorithm>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

using zel_test::peer_result;
using zel_test::run_peer;

const std::string validate_adobe_profile = "/usr/share/color/icc/compatibleWithAdobeRGB1998.icc";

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

std::unique_ptr<zel::image::_internal_image> load_validated(const std::string& path) {
    zel::_config_params params;
    params.set("file", std::wstring(path.begin(), path.end()));
    params.set("format", L"auto");
    zel::_task_controller_dummy controller;
    return zel::io::input_driver_load_file(controller, 0, params);
}

void save_validated(const zel::image::_internal_image& image, const std::string& path, const std::string& format,
          const std::map<std::string, std::wstring>& options) {
    zel::_config_params params;
    params.set("file", std::wstring(path.begin(), path.end()));
    params.set("format", std::wstring(format.begin(), format.end()));
    for (const auto& [key, value] : options) params.set(format + "." + key, value);
    zel::_task_controller_dummy controller;
    zel::io::output_driver_save(0, image, params, controller);
}

void validate_run_ok(const std::vector<std::string>& argv) {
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

// Runs exiftool once over many files (its start-up dominates a single
// call) and gives each file's output lines; a non-zero exit status is added
// to every file's lines.
std::map<std::string, std::vector<std::string>> exiftool_per_file(const std::vector<std::string>& args,
                                                                  const std::vector<std::string>& paths) {
    std::vector<std::string> argv = {"exiftool"};
    argv.insert(argv.end(), args.begin(), args.end());
    argv.insert(argv.end(), paths.begin(), paths.end());
    const peer_result r = run_peer(argv);
    std::map<std::string, std::vector<std::string>> lines;
    for (const auto& p : paths) lines[p];
    std::istringstream in(r.out + r.err);
    std::string current = paths.size() == 1 ? paths.front() : "";
    for (std::string line; std::getline(in, line);) {
        if (line.rfind("======== ", 0) == 0) {
            current = line.substr(9);
            continue;
        }
        if (std::regex_match(line, std::regex(" *\\d+ (image files|directories) (read|scanned)"))) continue;
        lines[current].push_back(line);
    }
    // Lines under no known file name (a changed output format) count
    // against every file rather than against none.
    std::vector<std::string> stray;
    for (auto it = lines.begin(); it != lines.end();) {
        if (std::find(paths.begin(), paths.end(), it->first) == paths.end()) {
            for (const auto& l : it->second) stray.push_back("unattributed: " + l);
            it = lines.erase(it);
        } else {
            ++it;
        }
    }
    for (auto& [path, l] : lines) {
        l.insert(l.end(), stray.begin(), stray.end());
        if (!r.ok()) l.push_back("exit status " + std::to_string(r.exit_code));
    }
    return lines;
}

std::string joined_lines(const std::vector<std::string>& lines) {
    std::string text;
    for (const auto& l : lines) text += l + "\n";
    return text;
}

// exiftool's validation of many files: per file its warnings and errors, one
// a line; empty when it reads the file cleanly. For a Qor file the private
// tag 32790 may be named as unknown.
std::map<std::string, std::string> exiftool_complaints(const std::vector<std::string>& paths,
                                                       const std::set<std::string>& qor) {
    std::map<std::string, std::string> said;
    for (const auto& [path, lines] : exiftool_per_file({"-validate", "-warning", "-error", "-a", "-s", "-s", "-s"}, paths)) {
        std::vector<std::string> kept;
        for (const auto& line : lines) {
            if (line == "OK" || line.empty() || std::regex_match(line, std::regex("\\d+ Warnings? .*"))) continue;
            if (qor.count(path) && line.find("0x8016") != std::string::npos) continue;
            kept.push_back(line);
        }
        said[path] = joined_lines(kept);
    }
    return said;
}

// What tiffinfo, exrheader or identify finds to say about a file.
std::string complaints(const std::string& tool, const std::string& path, bool qor) {
    std::vector<std::string> argv;
    if (tool == "tiffinfo") argv = {"tiffinfo", "-D", path};
    else if (tool == "exrheader") argv = {"exrheader", path};
    else argv = {"identify", "-verbose", path};
    const peer_result r = run_peer(argv);
    std::vector<std::string> lines;
    std::istringstream in(r.err);
    for (std::string line; std::getline(in, line);) {
        if (line.empty()) continue;
        if (qor && (line.find("32790") != std::string::npos || line.find("8016") != std::string::npos)) continue;
        lines.push_back(line);
    }
    if (!r.ok()) lines.push_back("exit status " + std::to_string(r.exit_code));
    return joined_lines(lines);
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
    validate_run_ok({"convert", "-size", "64x48", "gradient:red-blue", "-depth", "8", plain});
    {
        const peer_result r = run_peer({"cjpeg", "-quality", "90", plain});
        ASSERT_TRUE(r.ok()) << r.err;
        std::ofstream(camera, std::ios::binary) << r.out;
    }
    validate_run_ok(plus({"exiftool"}, plus(camera_exif, {"-ExifImageWidth=64", "-ExifImageHeight=48",
                                                 "-YCbCrPositioning=Centered", "-ComponentsConfiguration=1 2 3 0",
                                                 "-IFD0:XResolution=72", "-IFD0:YResolution=72",
                                                 "-IFD0:ResolutionUnit=inches", camera})));
    validate_run_ok({"convert", "-size", "64x48", "gradient:green-yellow", "-depth", "16", magick});
    validate_run_ok(plus({"exiftool"}, plus(camera_exif, {magick})));
    const std::string dng = dir.file("camera.dng");
    {
        zel_test::dng_options o;
        o.scene.width = 96;
        o.scene.height = 64;
        zel_test::write_dng(o, dng);
    }
    const std::string bare = dir.file("bare.tif");
    validate_run_ok({"convert", "-size", "64x48", "gradient:white-orange", "-type", "TrueColor", "-depth", "8", bare});

    struct target {
        const char* name;
        std::string format, suffix;
        std::map<std::string, std::wstring> options;
    };
    const std::wstring profile(validate_adobe_profile.begin(), validate_adobe_profile.end());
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
    // Every source in every format first, then the readers: exiftool reads
    // them all in two calls.
    struct written {
        std::string label, path;
        bool qor, has_exif;
        std::vector<std::string> readers;  // besides exiftool
    };
    std::vector<written> files;
    for (std::size_t si = 0; si < sources.size(); ++si) {
        const auto& [source_name, source_path] = sources[si];
        const auto image = load_validated(source_path);
        for (std::size_t ti = 0; ti < targets.size(); ++ti) {
            const target& t = targets[ti];
            written w;
            w.label = source_name + " as " + t.name;
            w.path = dir.file("out_" + std::to_string(si) + "_" + std::to_string(ti) + "." + t.suffix);
            save_validated(*image, w.path, t.format, t.options);
            w.qor = t.format == "qor";
            // The EXIF of the sources that have it travels into TIFF and JPEG.
            w.has_exif = (source_path == camera || source_path == magick) && (t.format == "tiff" || t.format == "jpeg");
            if (t.format == "tiff" || t.format == "qor") w.readers.push_back("tiffinfo");
            // Debian's ImageMagick has no OpenEXR delegate: exrheader reads those.
            w.readers.push_back(t.format == "exr" ? "exrheader" : "identify");
            files.push_back(std::move(w));
        }
    }
    std::vector<std::string> all, with_exif;
    std::set<std::string> qor;
    for (const written& w : files) {
        all.push_back(w.path);
        if (w.has_exif) with_exif.push_back(w.path);
        if (w.qor) qor.insert(w.path);
    }
    const auto exposure = exiftool_per_file({"-s", "-s", "-s", "-ExifIFD:ExposureTime"}, with_exif);
    const auto validated = exiftool_complaints(all, qor);
    std::string report;
    for (const written& w : files) {
        if (w.has_exif) {
            EXPECT_EQ(joined_lines(exposure.at(w.path)), "1/125\n") << w.label;
        }
        std::vector<std::pair<std::string, std::string>> verdicts = {{"exiftool", validated.at(w.path)}};
        for (const auto& tool : w.readers) verdicts.emplace_back(tool, complaints(tool, w.path, w.qor));
        for (const auto& [tool, said] : verdicts) {
            EXPECT_EQ(said, "") << w.label << ", " << tool;
            report += w.label + ", " + tool + ": " + (said.empty() ? "clean\n" : said);
        }
    }
    RecordProperty("verdicts", report);
}
