/*
 * Tests the Radiance picture reader end to end: each test builds a file's bytes in memory from a
 * header and scanlines, loads them through the input factory under the format name "pic", and
 * checks the float pixels, metadata tags and colour space it yields. The helpers make the bytes
 * (header, flat, new_rle), the expected sample values (source_pixel, value) and a view of the
 * loaded image (radiance_loaded). Refusals are checked by the text of the runtime error the load
 * throws. The suite setup registers the input drivers, which every load here depends on.
 */
#include <gtest/gtest.h>

#include "io/temp_dir.h"

#include <zel/color/colorspace.h>
#include <zel/config_params.h>
#include <zel/errors.h>
#include <zel/image/bitmap_image.h>
#include <zel/image/internal_image.h>
#include <zel/image/meta_tag_float.h>
#include <zel/image/meta_tag_int.h>
#include <zel/image/meta_tag_string.h>
#include <zel/io/factories.h>
#include <zel/io/io_itf.h>
#include <zel/task_controller.h>
#include <zel/utils/cpu_features.h>

#include <array>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace {

using pixel = std::array<unsigned char, 4>;

class Radiance : public testing::Test {
protected:
    // CPU features are detected before the drivers are registered; subdriver pools are destroyed
    // here and again in teardown so none outlives the suite.
    static void SetUpTestSuite() {
        zel::utils::detect_cpu_features();
        zel::common_driver::destroy_subdriver_pools();
        zel::io::register_io_drivers();
    }
    static void TearDownTestSuite() { zel::common_driver::destroy_subdriver_pools(); }
};

// Owns a loaded image and reads it as an interleaved RGB float bitmap; at() throws std::bad_cast
// if the reader built any other image type.
struct radiance_loaded {
    std::unique_ptr<zel::image::_generic_image> image;
    int width() const { return image->get_meta().get_width(); }
    int height() const { return image->get_meta().get_height(); }
    const float* at(int x, int y) const {
        auto& b = dynamic_cast<const zel::image::_bitmap_image_common<float>&>(*image);
        // Three floats per pixel in row-major order: in a 3-wide image at(2, 0) starts at float 6
        // and at(0, 1) at float 9.
        return b.get_buffer().data() + (std::size_t(y) * width() + x) * 3;
    }
    // Header variables are kept in the external metadata collection "Radiance pic", apart from the
    // image's own tags.
    const zel::image::_meta_collection& block() const { return image->get_meta().get_external("Radiance pic"); }
};

// Any error from opening or decoding propagates to the caller; the srgb option is applied before
// create_image so it can affect the colour space.
radiance_loaded load_radiance(const std::string& bytes, bool srgb = true) {
    std::istringstream in(bytes);
    auto file = zel::io::input_factories().open("pic", in);
    zel::_config_params options;
    options.set("srgb", srgb ? L"true" : L"false");
    file->apply_options(options);
    zel::_task_controller_dummy controller;
    return {file->create_image(controller)};
}

// Only _nvserror_runtime is caught, so other exceptions end the test; a load that succeeds returns
// a sentinel containing none of the expected messages, so a missing refusal still fails the find.
std::string radiance_message_of(const std::string& bytes) {
    try {
        load_radiance(bytes);
    } catch (const zel::_nvserror_runtime& e) {
        return e.what();
    }
    return "<no runtime error>";
}

// The empty line after vars ends the header, so each variable must bring its own newline; the
// resolution line follows it.
std::string header(const std::string& resolution, const std::string& vars = "") {
    return "#?RADIANCE\nFORMAT=32-bit_rle_rgbe\n" + vars + "\n" + resolution + "\n";
}

// Raw RGBE quadruples with no run-length coding, four bytes per pixel.
std::string flat(const std::vector<pixel>& pixels) {
    std::string s;
    for (const auto& p : pixels) s.append(reinterpret_cast<const char*>(p.data()), 4);
    return s;
}

// One scanline in the adaptive run-length form: runs of equal bytes of 3 and
// more become run codes, the rest literal chunks of at most 128 bytes.
std::string new_rle(const std::vector<pixel>& line) {
    // The mark 2, 2 and then the width as a 16-bit count, high byte first: 1023 pixels give 3,
    // 255.
    std::string s = {2, 2, char(line.size() >> 8), char(line.size() & 0xFF)};
    // Each of the four byte planes is coded across the whole line before the next, red first and
    // the exponent last.
    for (int c = 0; c < 4; ++c) {
        std::size_t i = 0;
        while (i < line.size()) {
            std::size_t run = 1;
            while (i + run < line.size() && run < 127 && line[i + run][c] == line[i][c]) ++run;
            // Example: exponent bytes 130, 130, 130, 9 give the run code 131 then 130, and the 9
            // starts a literal chunk.
            if (run >= 3) {
                s.push_back(char(128 + run));
                s.push_back(char(line[i][c]));
                i += run;
                continue;
            }
            std::size_t lit = 0;
            std::string bytes;
            while (i + lit < line.size() && lit < 128) {
                // A chunk stops before three equal bytes so they can become a run; since the run
                // found at i was shorter than three, the chunk always takes at least one byte and
                // the loop advances.
                if (i + lit + 2 < line.size() && line[i + lit][c] == line[i + lit + 1][c] &&
                    line[i + lit][c] == line[i + lit + 2][c])
                    break;
                bytes.push_back(char(line[i + lit][c]));
                ++lit;
            }
            // The literal count is 1 to 128, below the run codes, which range from 131 up.
            s.push_back(char(lit));
            s += bytes;
            i += lit;
        }
    }
    return s;
}

// x and y are carried in the red and green bytes with exponent 130, so a pixel read back from the
// wrong place has the wrong values.
pixel source_pixel(int x, int y) { return {static_cast<unsigned char>(10 + x), static_cast<unsigned char>(100 + y), 7, 130}; }

// Expected float of one sample: mantissa times 2 to the power exponent − 136, so 128 with exponent
// 129 gives 1.0; exponent 0 gives black whatever the mantissa.
float value(unsigned char mantissa, unsigned char exponent) {
    return exponent == 0 ? 0.0f : static_cast<float>(std::ldexp(double(mantissa), exponent - 136));
}

}  // namespace

TEST_F(Radiance, FlatPixelsAndReferenceBrightness) {
    // Mantissas 128, 64, 32 with exponent 129 decode to 1.0, 0.5 and 0.25; the second pixel has
    // exponent 0.
    const std::string bytes = header("-Y 1 +X 3") + flat({{128, 64, 32, 129}, {0, 0, 0, 0}, {200, 1, 255, 140}});
    const auto img = load_radiance(bytes);
    ASSERT_EQ(img.width(), 3);
    ASSERT_EQ(img.height(), 1);
    EXPECT_EQ(img.at(0, 0)[0], 1.0f);
    EXPECT_EQ(img.at(0, 0)[1], 0.5f);
    EXPECT_EQ(img.at(0, 0)[2], 0.25f);
    EXPECT_EQ(img.at(1, 0)[0], 0.0f);
    EXPECT_EQ(img.at(2, 0)[2], value(255, 140));
    // B0 is compared as a ratio within 1e-5, so only its relative error matters.
    const float b0 = zel::image::_meta_tag_read_float_impl(img.image->get_meta().get_tag(zel::image::b0_tag_name())).read();
    // Float tags are kept as text of six significant digits.
    EXPECT_NEAR(b0 / static_cast<float>(1.41637122631073 * std::ldexp(1.0, -124)), 1.0f, 1e-5f);
    // With the default srgb option the colour space must match, by name, the one made by
    // make_colorspace_sRGB(false).
    EXPECT_STREQ(img.image->get_meta().get_colorspace().get_name(), zel::color::make_colorspace_sRGB(false)->get_name());
}

// All eight orientations, written by walking the image along the axes the
// resolution line names: -Y runs top to bottom, +X left to right.
TEST_F(Radiance, EightOrientationsGiveTheSourceImage) {
    // Sizes stay single digit because the loop reads signs and axes at fixed character positions
    // of each resolution line.
    const int w = 9, h = 5;
    const char* lines[] = {"-Y 5 +X 9", "-Y 5 -X 9", "+Y 5 +X 9", "+Y 5 -X 9",
                           "+X 9 -Y 5", "+X 9 +Y 5", "-X 9 -Y 5", "-X 9 +Y 5"};
    for (const char* res : lines) {
        // In "-Y 5 +X 9" positions 0 and 1 hold the first sign and axis, positions 5 and 6 the
        // second.
        const char s1 = res[0], a1 = res[1], s2 = res[5], a2 = res[6];
        // n1 is the number of scanlines and n2 the pixels in each, so "+X 9 -Y 5" writes nine
        // scanlines of five pixels.
        const int n1 = a1 == 'Y' ? h : w, n2 = a2 == 'Y' ? h : w;
        std::string body;
        for (int i = 0; i < n1; ++i) {
            std::vector<pixel> line;
            for (int j = 0; j < n2; ++j) {
                // Maps the k-th step along an axis to a coordinate: -Y and +X count up from 0, +Y
                // and -X down from n − 1; "+Y 5 -X 9" thus writes source pixel (8, 4) first.
                auto coord = [&](char sign, char axis, int k) {
                    const int n = axis == 'Y' ? h : w;
                    const bool forward = axis == 'Y' ? sign == '-' : sign == '+';
                    return forward ? k : n - 1 - k;
                };
                int x = 0, y = 0;
                (a1 == 'X' ? x : y) = coord(s1, a1, i);
                (a2 == 'X' ? x : y) = coord(s2, a2, j);
                line.push_back(source_pixel(x, y));
            }
            body += new_rle(line);
        }
        const auto img = load_radiance(header(res) + body);
        ASSERT_EQ(img.width(), w) << res;
        ASSERT_EQ(img.height(), h) << res;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                const pixel p = source_pixel(x, y);
                // Only red and green are checked since they carry x and y; blue and the exponent
                // are equal in every pixel.
                ASSERT_EQ(img.at(x, y)[0], value(p[0], p[3])) << res << " " << x << "," << y;
                ASSERT_EQ(img.at(x, y)[1], value(p[1], p[3])) << res << " " << x << "," << y;
            }
    }
}

TEST_F(Radiance, OldRunLengthWithLongRuns) {
    // 700 pixels: one pixel, a run of 2 + 2 << 8 (two run records), a literal,
    // then a run that would pass the end of the line and is cut there.
    const pixel a{50, 60, 70, 128}, b{1, 2, 3, 129};
    std::string body = flat({a, {1, 1, 1, 2}, {1, 1, 1, 2}, b, {1, 1, 1, 255}, {1, 1, 1, 255}});
    const auto img = load_radiance(header("-Y 1 +X 700") + body);
    for (int x = 0; x < 700; ++x) {
        // Pixel a and its 2 + (2 << 8) = 514 repeats fill x 0 to 514; b fills the rest, its long
        // run being cut at x 699.
        const pixel& p = x <= 514 ? a : b;
        ASSERT_EQ(img.at(x, 0)[0], value(p[0], p[3])) << x;
    }
    // A line of length 2 starting with 2, 2 is old-format pixels.
    const auto two = load_radiance(header("-Y 1 +X 2") + flat({{2, 2, 0, 130}, {3, 3, 3, 130}}));
    // The first pixel keeps its own mantissa 2 instead of being taken as a scanline mark.
    EXPECT_EQ(two.at(0, 0)[0], value(2, 130));
    // A 3-pixel scanline in the adaptive form: its red plane is one literal chunk 1, 2, 3 and its
    // exponent plane the run 131, 130.
    const auto three = load_radiance(header("-Y 1 +X 3") + new_rle({{1, 1, 1, 130}, {2, 2, 2, 130}, {3, 3, 3, 130}}));
    EXPECT_EQ(three.at(2, 0)[0], value(3, 130));
}

// A picture of several megabytes, read in more than one block of scanlines:
// noisy pixels (literal chunks) in both scanline forms taking turns, bottom
// to top, through the vector path and the scalar one; and the same file cut
// short in its last block.
TEST_F(Radiance, LargePictureInBothScanlineForms) {
    // 1023 wide, so the adaptive width bytes are 3, 255; 1200 rows of about 4 KB each push the
    // body past 4 MiB.
    const int w = 1023, h = 1200;
    std::uint32_t state = 99;
    std::vector<std::vector<pixel>> lines(h);
    std::string body;
    for (int i = 0; i < h; ++i) {
        for (int j = 0; j < w; ++j) {
            // A fixed-seed linear congruential generator, so both passes see the same pixels; b(k)
            // takes byte k of the state.
            state = state * 1664525u + 1013904223u;
            const auto b = [&](int k) { return static_cast<unsigned char>(state >> (8 * k)); };
            // Exponents 0 (black), 1 (the smallest samples) and a wide range.
            const int e = i % 7 == 0 && j == 5 ? 0 : j % 97 == 3 ? 1 : 60 + b(3) % 160;
            lines[i].push_back({b(0), b(1), b(2), static_cast<unsigned char>(e)});
        }
        // A first pixel of 2, 2 would read as the adaptive form's mark.
        if (i % 2) lines[i][0][0] = 3;
        // Odd rows are flat and even rows adaptive, so the reader switches form on every scanline.
        body += i % 2 ? flat(lines[i]) : new_rle(lines[i]);
    }
    ASSERT_GT(body.size(), std::size_t(4) << 20);
    // +Y stores the bottom row first, hence lines[h - 1 - y] in the check below.
    const std::string bytes = header("+Y 1200 +X 1023") + body;
    for (const bool scalar : {false, true}) {
        SCOPED_TRACE(scalar);
        std::optional<zel::utils::_force_scalar_guard> guard;
        // The second pass holds the guard through its whole load; the optional leaves the first
        // pass without one.
        if (scalar) guard.emplace();
        const auto img = load_radiance(bytes);
        ASSERT_EQ(img.width(), w);
        ASSERT_EQ(img.height(), h);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                const pixel& p = lines[h - 1 - y][x];
                for (int c = 0; c < 3; ++c) ASSERT_EQ(img.at(x, y)[c], value(p[c], p[3])) << x << "," << y;
            }
        const float b0 =
            zel::image::_meta_tag_read_float_impl(img.image->get_meta().get_tag(zel::image::b0_tag_name())).read();
        EXPECT_NEAR(b0 / static_cast<float>(1.41637122631073 * std::ldexp(1.0, -124)), 1.0f, 1e-5f);
    }
    // With ten bytes cut from the end the load must fail with this message instead of returning an
    // image.
    EXPECT_NE(radiance_message_of(bytes.substr(0, bytes.size() - 10)).find("Insufficient data in Radiance stream"),
              std::string::npos);
}

TEST_F(Radiance, HeaderVariablesAndColourSpaces) {
    // Magic "#?RGBE" with a CRLF line end; the two EXPOSURE values multiply to 3, spaces around
    // 1.5 are accepted, and no FORMAT line is given.
    const auto img = load_radiance("#?RGBE\r\nEXPOSURE=2\nEXPOSURE= 1.5 \nSOFTWARE=t\xe9st\nVIEW=-vtv\n\n-Y 1 +X 1\n" +
                          flat({{1, 1, 1, 130}}));
    EXPECT_EQ(zel::image::_meta_tag_read_float_impl(img.block().get_tag("EXPOSURE")).read(), 3.0f);
    // The header byte 0xE9 comes back as the wide character 0xE9.
    EXPECT_EQ(zel::image::_meta_tag_read_string_impl(img.block().get_tag("SOFTWARE")).read_wide(), L"t\xe9st");
    // With no FORMAT line the FORMAT tag is still present and reads empty.
    EXPECT_EQ(zel::image::_meta_tag_read_string_impl(img.block().get_tag("FORMAT")).read(), "");
    EXPECT_EQ(zel::image::_meta_tag_read_int_impl(img.block().get_tag("Width")).read(), 1);
    EXPECT_FALSE(img.block().get_tag_map().count("PRIMARIES"));

    const std::string prim = "PRIMARIES=0.64 0.33 0.30 0.60 0.15 0.06 0.3127 0.3290\n";
    // With srgb off the given primaries and white point decide the colour space.
    const auto p = load_radiance(header("-Y 1 +X 1", prim) + flat({{1, 1, 1, 130}}), false);
    EXPECT_EQ(zel::image::_meta_tag_read_float_impl(p.block().get_tag("PRIMARIES")).read_vector().size(), 8u);
    const float xy[8] = {0.64f, 0.33f, 0.30f, 0.60f, 0.15f, 0.06f, 0.3127f, 0.3290f};
    EXPECT_STREQ(p.image->get_meta().get_colorspace().get_name(), zel::color::make_colorspace_RGB_xy(xy)->get_name());

    const auto bad_white = load_radiance(header("-Y 1 +X 1", "PRIMARIES=0.64 0.33 0.30 0.60 0.15 0.06 0.9 0.9\n") +
                                flat({{1, 1, 1, 130}}));
    // A white point of 0.9, 0.9 drops the PRIMARIES tag without refusing the file.
    EXPECT_FALSE(bad_white.block().get_tag_map().count("PRIMARIES"));
    const auto xyz = load_radiance("#?RADIANCE\nFORMAT=32-bit_rle_xyze\n\n-Y 1 +X 1\n" + flat({{1, 1, 1, 130}}));
    EXPECT_STREQ(xyz.image->get_meta().get_colorspace().get_name(), zel::color::make_colorspace_XYZ()->get_name());
}

TEST_F(Radiance, Refusals) {
    // Two well-formed pixels for cases that need some data after the header.
    const std::string px = flat({{1, 1, 1, 130}, {1, 1, 1, 130}});
    // Seven PRIMARIES numbers instead of eight, a letter after the EXPOSURE value and a
    // three-value COLORCORR are refused; the sizes cases cover a missing number, a repeated axis,
    // a trailing token, zero and a number too big to hold; 1048576 by 4096 is 2^32 pixels; the RLE
    // case declares 1023 pixels in a 1024-wide line; "Header too long" is expected both after a
    // sound magic and with none.
    struct refusal {
        std::string bytes;
        std::string message;
    } cases[] = {
        {"#?NOTRADIANCE\n\n-Y 1 +X 1\n" + px, "Format identifier not found"},
        {"#?RADIANCE\nFORMAT=32-bit_rle_rgba\n\n-Y 1 +X 1\n", "Invalid datatype"},
        {header("-Y 1 +X 1", "PRIMARIES=0.64 0.33 0.30 0.60 0.15 0.06 0.3127\n"), "Can't parse PRIMARIES"},
        {header("-Y 1 +X 1", "EXPOSURE=1.5x\n"), "Can't get value for variable 'EXPOSURE'"},
        {header("-Y 1 +X 1", "COLORCORR=1 1 1\n"), "Can't get value for variable 'COLORCORR'"},
        {header("-Y 10 +X"), "Can't parse sizes string"},
        {header("-Y 10 +Y 10"), "Can't parse sizes string"},
        {header("-Y 10 +X 10 z"), "Can't parse sizes string"},
        {header("-Y 0 +X 10"), "Can't parse sizes string"},
        {header("-Y 99999999999999999999 +X 10"), "Can't parse sizes string"},
        {header("-Y 1048576 +X 4096"), "Image is too large"},
        {header("-Y 1 +X 1024") + std::string{2, 2, 3, char(0xFF)} + std::string(4096, '\0'), "Invalid RLE stream"},
        {header("-Y 2 +X 2") + px + "\x01\x01", "Insufficient data in Radiance stream"},
        {header("-Y 2000 +X 2000") + px, "Insufficient data in Radiance stream"},
        {"#?RADIANCE\n" + std::string(70000, 'a'), "Header too long"},
        {std::string(200000, '\x01'), "Header too long"},
    };
    for (const auto& c : cases) {
        const std::string what = radiance_message_of(c.bytes);
        EXPECT_NE(what.find(c.message), std::string::npos) << c.message << " / " << what;
        // Every message must start with the reader's prefix, except the size refusal, which this
        // check leaves out.
        if (c.message != "Image is too large") EXPECT_EQ(what.rfind("RADIANCE pic input: ", 0), 0u) << what;
    }
}

// A noisy image written by ImageMagick (adaptive run-length scanlines of 300
// pixels), compared with ImageMagick's own 16-bit reading of it.
TEST_F(Radiance, MatchesImageMagick) {
    zel_test::temp_dir dir;
    const std::string hdr = dir.file("noise.hdr"), raw = dir.file("noise.rgb");
    const std::string make = "convert -size 300x7 xc:gray50 -attenuate 2 +noise Random " + hdr + " 2>/dev/null";
    // The test is skipped when the first convert fails.
    if (std::system(make.c_str()) != 0) GTEST_SKIP() << "ImageMagick unavailable";
    // The same picture written as raw 16-bit little-endian RGB serves as the reference.
    ASSERT_EQ(std::system(("convert " + hdr + " -set colorspace sRGB -depth 16 -endian LSB rgb:" + raw).c_str()), 0);
    std::ifstream in(hdr, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), {});
    std::ifstream rin(raw, std::ios::binary);
    const std::string ref((std::istreambuf_iterator<char>(rin)), {});
    const auto img = load_radiance(bytes);
    ASSERT_EQ(img.width(), 300);
    ASSERT_EQ(img.height(), 7);
    // 300 × 7 pixels × 3 channels × 2 bytes = 12600.
    ASSERT_EQ(ref.size(), 300u * 7 * 3 * 2);
    for (int y = 0; y < 7; ++y)
        for (int x = 0; x < 300; ++x)
            for (int c = 0; c < 3; ++c) {
                const std::size_t k = ((std::size_t(y) * 300 + x) * 3 + c) * 2;
                // Little-endian: the low byte comes first.
                const double theirs = (unsigned char)ref[k] | ((unsigned char)ref[k + 1] << 8);
                // Clamped to 1.0 since the 16-bit reference cannot exceed 65535.
                const double ours = std::min(1.0, double(img.at(x, y)[c])) * 65535.0;
                // One mantissa step of the largest exponent below 1.0, plus
                // ImageMagick's rounding to 16 bits.
                ASSERT_NEAR(ours, theirs, 65535.0 / 256 + 1) << x << "," << y << "," << c;
            }
}
