// test-link: ZLIB::ZLIB
// Files cut short: a file whose format is recognised and that ends early is
// refused by its own reader, with that reader's message for missing data,
// never with "Input file is of unknown format" nor as another format.
#include <gtest/gtest.h>

#include "io/drivers_test.h"

#include <zel/image/bitmap_image.h>

#include "io/qor_fixtures.h"
#include "io/temp_dir.h"

#include <zel/config_params.h>
#include <zel/errors.h>
#include <zel/image/internal_image.h>
#include <zel/image/internal_image_stream.h>
#include <zel/io/io_driver.h>
#include <zel/task_controller.h>

#include <fstream>
#include <iterator>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

namespace {

// Each test gets the driver setup of drivers_test and a temporary directory that holds both the
// saved files and the cut ones.
class CutFiles : public zel_test::drivers_test {
protected:
    zel_test::temp_dir dir;
};

// Returns every byte of the file. It reads in binary mode, so no line-ending conversion alters the
// length that the cuts are measured against.
std::string read_all(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), {});
}

// Saves the image through the output driver in the given format, with any extra driver options set
// after file and format. It returns the file's bytes, which are the uncut input of each case.
std::string saved(const zel::image::_internal_image& image, const std::string& path, const std::wstring& format,
                  const std::vector<std::pair<std::string, std::wstring>>& options = {}) {
    zel::_config_params params;
    // The path is widened one byte at a time, which carries it over unchanged only when it is
    // ASCII.
    params.set("file", std::wstring(path.begin(), path.end()));
    params.set("format", format);
    for (const auto& [k, v] : options) params.set(k, v);
    zel::_task_controller_dummy controller;
    zel::io::output_driver_save(0, image, params, controller);
    return read_all(path);
}

// A Radiance file of new-style run-length scanlines, ordinary light.
std::string radiance_bytes(int w, int h) {
    // The header gives the size as -Y height +X width, so the rows follow from top to bottom with
    // w pixels each.
    std::string out = "#?RADIANCE\nFORMAT=32-bit_rle_rgbe\n\n-Y " + std::to_string(h) + " +X " + std::to_string(w) + "\n";
    for (int y = 0; y < h; ++y) {
        // Each row begins with 2, 2 and then the width split into high and low byte; for w = 96
        // that is 2, 2, 0, 96.
        out += std::string{2, 2, char(w >> 8), char(w & 0xFF)};
        for (int c = 0; c < 4; ++c) {
            // Literal runs of at most 128 bytes.
            for (int x = 0; x < w;) {
                // A count byte of 128 or less marks a literal run, so wider rows are split: w =
                // 300 gives runs of 128, 128 and 44 per channel, and w = 96 gives a single run of
                // 96.
                const int n = std::min(128, w - x);
                out += char(n);
                // The exponent channel is always 128 and the other channels stay within 40 to 239,
                // so every pixel is nonzero.
                for (int k = 0; k < n; ++k, ++x) out += char(c == 3 ? 128 : 40 + (x * 7 + y * 3 + c * 11) % 200);
            }
        }
    }
    return out;
}

// The message of loading the file with "auto", with its details.
std::string load_message(const std::string& path) {
    zel::_config_params params;
    params.set("file", std::wstring(path.begin(), path.end()));
    params.set("format", L"auto");
    zel::_task_controller_dummy controller;
    try {
        zel::io::input_driver_load_file(controller, 0, params);
    } catch (const zel::_nvserror& e) {
        return std::string(e.what()) + (e.details()[0] ? std::string(" / ") + e.details() : std::string());
    }
    return "<opened>";
}

}  // namespace

TEST_F(CutFiles, EachReaderSaysThatItsFileIsCut) {
    // The 96 by 64 size matches the Radiance bytes built below, so every case cuts an image of the
    // same size.
    const auto image = qor_test::working_image(96, 64);
    struct format_case {
        const char* name;
        std::string bytes;
        const char* message;  // a regular expression for every cut
    };
    std::ostringstream dump;
    zel::image::write_internal_image(dump, *image);
    const format_case cases[] = {
        {"qor", saved(*image, dir.file("a.qor"), L"qor"), "^Truncated or malformed TIFF file \\(data past the end of the file\\)$|^Broken or unsupported Qor file / Qor input: .*"},
        {"bmp", saved(*image, dir.file("a.bmp"), L"bmp"), "^Windows BMP input: .*"},
        {"jpeg", saved(*image, dir.file("a.jpg"), L"jpeg"), "^Premature end of JPEG file$"},
        {"exr", saved(*image, dir.file("a.exr"), L"exr"), "^OpenEXR input: .*(Unexpected end of file|exceeds file size)$"},
        {"tiff 8", saved(*image, dir.file("a8.tif"), L"tiff", {{"tiff.type", L"8bit"}}), "^Truncated or malformed TIFF file \\(data past the end of the file\\)$"},
        {"tiff 16", saved(*image, dir.file("a16.tif"), L"tiff", {{"tiff.type", L"16bit"}}), "^Truncated or malformed TIFF file \\(data past the end of the file\\)$"},
        {"tiff float", saved(*image, dir.file("af.tif"), L"tiff", {{"tiff.type", L"float"}}), "^Truncated or malformed TIFF file \\(data past the end of the file\\)$"},
        {"hdr", radiance_bytes(96, 64), "^RADIANCE pic input: Insufficient data in Radiance stream$"},
        {"dump", dump.str(), "^Can't read from stream$"},
    };
    for (const auto& c : cases) {
        // Each case is cut to 10, 50 and 90 percent of its bytes, rounded down: 1000 bytes give
        // files of 100, 500 and 900 bytes.
        for (const double share : {0.1, 0.5, 0.9}) {
            SCOPED_TRACE(std::string(c.name) + " cut at " + std::to_string(share));
            // One path is reused and truncated on every pass, so no earlier cut leaves bytes
            // behind.
            const std::string path = dir.file("cut");
            {
                std::ofstream out(path, std::ios::binary | std::ios::trunc);
                out << c.bytes.substr(0, std::size_t(double(c.bytes.size()) * share));
            }
            const std::string what = load_message(path);
            EXPECT_NE(what, "Input file is of unknown format");
            EXPECT_NE(what, "<opened>");
            // The regex must match the whole message, so extra text before or after it fails the
            // case.
            EXPECT_TRUE(std::regex_match(what, std::regex(c.message))) << what;
        }
    }
}
