// Non-finite samples at the file boundary: OpenEXR, float TIFF and Radiance
// files holding infinities, NaN and values near the float range open as
// working images of finite values only, in which the infinite pixel is the
// brightest; transformations over them stay finite, and the float writers
// write only finite samples.
#include <gtest/gtest.h>

#include "io/drivers_test.h"
#include "io/temp_dir.h"
#include "io/tiff_builder.h"
#include "transform/transform_support.h"

#include <zel/config_params.h>
#include <zel/image/internal_image.h>
#include <zel/io/io_driver.h>
#include <zel/task_controller.h>

#include <OpenEXR/ImfRgbaFile.h>

#include <cmath>
#include <cstring>
#include <fstream>
#include <functional>
#include <limits>
#include <string>
#include <vector>

namespace {

// Every file in this test is 32×24, and the raw TIFF size check below depends on it.
constexpr int W = 32, H = 24;
constexpr float inf = std::numeric_limits<float>::infinity();
constexpr float nan = std::numeric_limits<float>::quiet_NaN();

// The pixel (8, 5) holds +inf, (9, 5) -inf, (10, 5) NaN, (11, 5) all three;
// the others ordinary light between 0.05 and 3.
struct rgb {
    float r, g, b;
};
// The special pixels sit at x = 8…11 on row 5.
constexpr int bright_x = 8, row_y = 5;

// Ordinary pixels: red 0.05…0.59, green 0.1…0.5, blue 0.2…0.8. For example, (3, 2) gives (0.32,
// 0.3, 0.8).
std::vector<rgb> pixels() {
    std::vector<rgb> px(std::size_t(W) * H);
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x)
            px[std::size_t(y) * W + x] = {0.05f + 0.09f * float(x % 7), 0.1f + 0.1f * float(y % 5), 0.2f + 0.3f * float((x + y) % 3)};
    px[std::size_t(row_y) * W + bright_x] = {inf, inf, inf};
    // Negative infinity in red only, with finite green and blue.
    px[std::size_t(row_y) * W + bright_x + 1] = {-inf, 1.0f, 1.0f};
    px[std::size_t(row_y) * W + bright_x + 2] = {nan, nan, 0.5f};
    px[std::size_t(row_y) * W + bright_x + 3] = {inf, -inf, nan};
    return px;
}

std::string exr_file(const std::string& path) {
    std::vector<Imf::Rgba> px;
    // Infinity and NaN survive conversion to half. Alpha is 1, but WRITE_RGB stores only R, G and
    // B.
    for (const rgb& p : pixels()) px.emplace_back(half(p.r), half(p.g), half(p.b), 1.0f);
    Imf::RgbaOutputFile file(path.c_str(), Imf::Header(W, H), Imf::WRITE_RGB);
    // A stride of one pixel between columns and W pixels between rows, over the whole image.
    file.setFrameBuffer(px.data(), 1, W);
    file.writePixels(H);
    return path;
}

std::string float_tiff_file(const std::string& path) {
    std::string bytes;
    for (const rgb& p : pixels())
        for (float v : {p.r, p.g, p.b}) bytes.append(reinterpret_cast<const char*>(&v), 4);
    // Standard TIFF tags: one uncompressed strip of all H rows, RGB, three interleaved 32-bit IEEE
    // float samples per pixel, at the offset the builder fills in for the pixel data.
    const std::string file = zel_test::tiff_builder()
                                 .set_long(256, {W})
                                 .set_long(257, {H})
                                 .set_short(258, {32, 32, 32})
                                 .set_short(259, {1})
                                 .set_short(262, {2})
                                 .set_long(273, {zel_test::at_pixels})
                                 .set_short(277, {3})
                                 .set_long(278, {H})
                                 .set_long(279, {std::uint32_t(bytes.size())})
                                 .set_short(284, {1})
                                 .set_short(339, {3, 3, 3})
                                 .pixels(bytes)
                                 .build();
    std::ofstream(path, std::ios::binary) << file;
    return path;
}

// Flat scanlines of four bytes a pixel; the pixel (8, 5) has the largest
// exponent, with mantissas (0, 255, 255) in XYZE (X about 0, Y = Z = 1.7e38)
// and (255, 255, 255) in RGBE.
std::string radiance_file(const std::string& path, bool xyz) {
    // "-Y H +X W" gives H rows from the top down, W pixels each. Every scanline is written flat,
    // four bytes per pixel.
    std::string out = std::string("#?RADIANCE\nFORMAT=32-bit_rle_") + (xyz ? "xyze" : "rgbe") + "\n\n-Y " +
                      std::to_string(H) + " +X " + std::to_string(W) + "\n";
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) {
            if (y == row_y && x == bright_x)
                out += xyz ? std::string("\x00\xff\xff\xff", 4) : std::string("\xff\xff\xff\xff", 4);
            else
                out += std::string{char(60 + x % 50), char(70 + y % 40), char(90 + (x + y) % 30), char(128)};
        }
    std::ofstream(path, std::ios::binary) << out;
    return path;
}

std::unique_ptr<zel::image::_internal_image> load_non_finite(const std::string& path) {
    zel::_config_params params;
    // The path is widened one char at a time, which holds for the temporary directory's names.
    params.set("file", std::wstring(path.begin(), path.end()));
    // The reader is chosen by "auto", not by the file name.
    params.set("format", L"auto");
    zel::_task_controller_dummy controller;
    return zel::io::input_driver_load_file(controller, 0, params);
}

void save_non_finite(const zel::image::_internal_image& image, const std::string& path, const std::string& format,
          const std::vector<std::pair<std::string, std::wstring>>& options = {}) {
    zel::_config_params params;
    params.set("file", std::wstring(path.begin(), path.end()));
    params.set("format", std::wstring(format.begin(), format.end()));
    for (const auto& [key, value] : options) params.set(key, value);
    zel::_task_controller_dummy controller;
    zel::io::output_driver_save(0, image, params, controller);
}

// The first plane value that is not finite, as "plane (x, y)"; empty if none.
std::string first_non_finite(const zel::image::_internal_image& image) {
    // Scans B, e and f in that order, row by row, returning the first non-finite value found. B0
    // is checked only after all three planes.
    const zel::_channel<float>* planes[] = {&image.get_channel_B(), &image.get_channel_e(), &image.get_channel_f()};
    const char* names[] = {"b", "e", "f"};
    for (int p = 0; p < 3; ++p)
        for (int y = 0; y < image.get_height(); ++y)
            for (int x = 0; x < image.get_width(); ++x)
                if (!std::isfinite((*planes[p])[y][x]))
                    return std::string(names[p]) + " (" + std::to_string(x) + ", " + std::to_string(y) + ")";
    if (!std::isfinite(image.get_B0())) return "B0";
    return {};
}

class NonFiniteSamples : public zel_test::drivers_test {
protected:
    // The transformation library is set up too, for TransformationsOverThemStayFinite.
    static void SetUpTestSuite() {
        drivers_test::SetUpTestSuite();
        transform_test::set_up_library();
    }
    zel_test::temp_dir dir;
};

// `make` writes a file into the given directory and returns its path.
struct source {
    const char* name;
    std::function<std::string(const std::string&)> make;
};

// Each source writes under its own file name, so the four never overwrite one another in `dir`.
const source sources[] = {
    {"OpenEXR", [](const std::string& d) { return exr_file(d + "/inf.exr"); }},
    {"float TIFF", [](const std::string& d) { return float_tiff_file(d + "/inf.tif"); }},
    {"Radiance XYZE", [](const std::string& d) { return radiance_file(d + "/xyze.hdr", true); }},
    {"Radiance RGBE", [](const std::string& d) { return radiance_file(d + "/rgbe.hdr", false); }},
};

}  // namespace

TEST_F(NonFiniteSamples, ReadersGiveFiniteWorkingImagesWithTheInfinitePixelBrightest) {
    for (const source& s : sources) {
        SCOPED_TRACE(s.name);
        const auto image = load_non_finite(s.make(dir.path().string()));
        ASSERT_EQ(image->get_width(), W);
        EXPECT_EQ(first_non_finite(*image), "");
        EXPECT_TRUE(image->is_valid());
        const auto& b = image->get_channel_B();
        for (int y = 0; y < H; ++y)
            for (int x = 0; x < W; ++x)
                if (x != bright_x || y != row_y) {
                    // Ties with the +inf pixel are allowed; no other pixel may be brighter in B.
                    ASSERT_LE(b[y][x], b[row_y][bright_x]) << x << ", " << y;
                }
    }
}

TEST_F(NonFiniteSamples, TransformationsOverThemStayFinite) {
    // Each step is a transformation name with its parameters; resize goes to 13×9.
    const std::pair<const char*, zel::_config_params> steps[] = {
        {"wand-contrast", {}},
        {"local-contrast", {}},
        {"resize", [] {
             zel::_config_params p;
             p.set("width", L"13");
             p.set("height", L"9");
             return p;
         }()},
    };
    for (const source& s : sources) {
        for (const auto& [name, params] : steps) {
            SCOPED_TRACE(std::string(s.name) + ", " + name);
            // A fresh load per step, because each transformation changes the image in place.
            const auto image = load_non_finite(s.make(dir.path().string()));
            zel::_task_controller_dummy controller;
            transform_test::run(name, *image, params, controller);
            EXPECT_EQ(first_non_finite(*image), "");
        }
    }
}

// Every float writer keeps the finite working image finite (Qor among them,
// which could not save an image holding infinities): what a format cannot
// hold is written as its largest value, and reads back as the brightest
// pixel again.
TEST_F(NonFiniteSamples, FloatWritersWriteFiniteSamples) {
    // OpenEXR is written twice, uncompressed and with PIZ, so both paths are checked.
    const std::pair<const char*, std::vector<std::pair<std::string, std::wstring>>> writers[] = {
        {"exr", {{"exr.compression", L"no"}}},
        {"exr", {{"exr.compression", L"piz"}}},
        {"tiff", {{"tiff.type", L"float"}}},
        {"qor", {}},
    };
    for (const source& s : sources) {
        const auto image = load_non_finite(s.make(dir.path().string()));
        for (const auto& [format, options] : writers) {
            SCOPED_TRACE(std::string(s.name) + " as " + format);
            const std::string out = dir.file(std::string("out.") + format);
            save_non_finite(*image, out, format, options);
            const auto back = load_non_finite(out);
            EXPECT_EQ(first_non_finite(*back), "");
            // The stored samples themselves are finite.
            std::ifstream in(out, std::ios::binary);
            const std::string bytes((std::istreambuf_iterator<char>(in)), {});
            // Only the TIFF's raw bytes are checked, assuming the pixel data ends the file: 3·768
            // floats of 4 bytes, 9216 bytes.
            if (std::string(format) == "tiff") {
                // Uncompressed little-endian floats at the end of the file.
                const std::size_t n = std::size_t(W) * H * 3;
                // Room for the pixel data plus the eight-byte TIFF header.
                ASSERT_GE(bytes.size(), 4 * n + 8);
                const char* p = bytes.data() + bytes.size() - 4 * n;
                int bad = 0;
                for (std::size_t k = 0; k < n; ++k) {
                    float v;
                    // memcpy copies each four bytes into a float, whatever the alignment.
                    std::memcpy(&v, p + 4 * k, 4);
                    bad += !std::isfinite(v);
                }
                EXPECT_EQ(bad, 0);
            }
            const auto& b = back->get_channel_B();
            for (int y = 0; y < H; ++y)
                for (int x = 0; x < W; ++x)
                    if (x != bright_x || y != row_y) {
                    ASSERT_LE(b[y][x], b[row_y][bright_x]) << x << ", " << y;
                }
        }
    }
}

// The OpenEXR writer's halves: what a half cannot hold becomes 65504, read
// by the OpenEXR library itself.
TEST_F(NonFiniteSamples, OpenExrHalvesAreFinite) {
    // Written with the writer's default OpenEXR options.
    const auto image = load_non_finite(exr_file(dir.file("in.exr")));
    const std::string out = dir.file("out.exr");
    save_non_finite(*image, out, "exr");
    Imf::RgbaInputFile file(out.c_str());
    std::vector<Imf::Rgba> px(std::size_t(W) * H);
    file.setFrameBuffer(px.data(), 1, W);
    // The scanline range 0…H−1 is inclusive, so all 24 rows are read.
    file.readPixels(0, H - 1);
    int bad = 0;
    for (const auto& p : px) bad += !p.r.isFinite() || !p.g.isFinite() || !p.b.isFinite();
    EXPECT_EQ(bad, 0);
    const Imf::Rgba& sun = px[std::size_t(row_y) * W + bright_x];
    // Each channel must hold 65504, the largest finite half: 3 × 65504 = 196512.
    EXPECT_EQ(float(sun.r) + float(sun.g) + float(sun.b), 3 * 65504.0f);
}
