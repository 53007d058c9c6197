// The synthetic brackets the merge tests are made of: decoded with libjpeg
// and libtiff directly, their shot settings read back with exiftool.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include <jpeglib.h>
#include <tiffio.h>

#include "support/brackets.h"
#include "support/peer_runner.h"

using namespace zel_test;

namespace {

// Decoded samples in [0, 1] as stored (sRGB-encoded or linear float).
struct decoded {
    // Both sizes stay 0 when the file cannot be opened, so the width and height assertions in the
    // tests catch a missing or unreadable file.
    int width = 0, height = 0;
    // Interleaved RGB in row-major order, three per pixel: sample c of pixel (x, y) sits at (y *
    // width + x) * 3 + c.
    std::vector<double> samples;
};

// Decodes the whole JPEG one scanline at a time into a single reused row buffer and scales each
// 8-bit code to [0, 1]. An unopenable path gives an empty result; decode errors go to libjpeg's
// standard handler.
decoded read_jpeg(const std::string& path) {
    decoded d;
    FILE* file = std::fopen(path.c_str(), "rb");
    if (!file)
        return d;
    jpeg_decompress_struct cinfo;
    jpeg_error_mgr jerr;
    cinfo.err = jpeg_std_error(&jerr);
    jpeg_create_decompress(&cinfo);
    jpeg_stdio_src(&cinfo, file);
    jpeg_read_header(&cinfo, TRUE);
    // Set before jpeg_start_decompress so that any source colour space comes out as three samples
    // per pixel, which matches the width * 3 row buffer.
    cinfo.out_color_space = JCS_RGB;
    jpeg_start_decompress(&cinfo);
    d.width = static_cast<int>(cinfo.output_width);
    d.height = static_cast<int>(cinfo.output_height);
    std::vector<JSAMPLE> row(static_cast<std::size_t>(d.width) * 3);
    while (cinfo.output_scanline < cinfo.output_height) {
        JSAMPROW rows[1] = {row.data()};
        jpeg_read_scanlines(&cinfo, rows, 1);
        // Example: code 128 gives 128 / 255 ≈ 0.502.
        for (JSAMPLE v : row)
            d.samples.push_back(v / 255.0);
    }
    // Finish, then destroy, then close the file: the stdio source reads from the file until
    // decompression is finished.
    jpeg_finish_decompress(&cinfo);
    jpeg_destroy_decompress(&cinfo);
    std::fclose(file);
    return d;
}

// Reads interleaved three-channel scanlines. 32-bit IEEE float samples are kept as they are, and
// every other layout is read as 16-bit unsigned divided by 65535.
decoded read_tiff(const std::string& path) {
    decoded d;
    TIFF* tif = TIFFOpen(path.c_str(), "r");
    if (!tif)
        return d;
    std::uint32_t w = 0, h = 0;
    // The format starts as unsigned, and TIFFGetFieldDefaulted supplies the tag's default when the
    // file omits it.
    std::uint16_t bps = 0, format = SAMPLEFORMAT_UINT;
    TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &w);
    TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &h);
    TIFFGetField(tif, TIFFTAG_BITSPERSAMPLE, &bps);
    TIFFGetFieldDefaulted(tif, TIFFTAG_SAMPLEFORMAT, &format);
    d.width = static_cast<int>(w);
    d.height = static_cast<int>(h);
    // The buffer holds one row in bytes: 80 * 3 * 4 = 960 for float, 80 * 3 * 2 = 480 for 16-bit.
    std::vector<unsigned char> row(TIFFScanlineSize(tif));
    for (std::uint32_t y = 0; y < h; ++y) {
        TIFFReadScanline(tif, row.data(), y);
        for (std::uint32_t i = 0; i < w * 3; ++i) {
            if (bps == 32 && format == SAMPLEFORMAT_IEEEFP) {
                float v;
                // memcpy reads a sample from a byte buffer without alignment or aliasing trouble.
                std::memcpy(&v, row.data() + i * 4, 4);
                d.samples.push_back(v);
            } else {
                std::uint16_t v;
                std::memcpy(&v, row.data() + i * 2, 2);
                d.samples.push_back(v / 65535.0);
            }
        }
    }
    TIFFClose(tif);
    return d;
}

// Dispatches on the last four characters only. Exactly ".jpg" goes to the JPEG reader; ".jpeg",
// ".JPG" and paths of four characters or fewer go to the TIFF reader.
decoded read_any(const std::string& path) {
    return path.size() > 4 && path.substr(path.size() - 4) == ".jpg" ? read_jpeg(path)
                                                                     : read_tiff(path);
}

// An 80 × 60 scene shot at -2, 0 and +2 EV, so the brightest frame's multiplier is 2^4 = 16 times
// the darkest's.
bracket_options small_bracket(bracket_format format) {
    bracket_options o;
    o.scene = {80, 60, 11, 1.0};
    o.ev_steps = {-2.0, 0.0, 2.0};
    o.format = format;
    return o;
}

}  // namespace

// Checks each stored frame against the scene's radiance times the frame multiplier and channel
// tint, clipped to [0, 1], within per-format worst-case and mean tolerances.
TEST(BracketFixtures, EveryFormatDecodesToTheClippedScene) {
    struct row {
        bracket_format format;
        double worst;  // largest error allowed, in stored units (codes / max)
        double mean;   // mean error allowed
    };
    // 16-bit TIFF: half a code; float: single-precision rounding; JPEG at
    // quality 97 without subsampling: its quantisation, a few codes at the
    // sharpest dots and less than one code on average.
    for (const row r : {row{bracket_format::jpeg8, 12.0 / 255, 1.0 / 255},
                        row{bracket_format::tiff16, 0.51 / 65535, 0.3 / 65535},
                        row{bracket_format::tiff_float, 1e-6, 1e-7}}) {
        // A fresh folder for each format keeps the files named "shot" from colliding.
        temp_folder dir;
        bracket_options o = small_bracket(r.format);
        o.write_exif = false;  // read back in its own test
        const bracket b = make_bracket(o, dir.path(), "shot");
        ASSERT_EQ(b.paths.size(), 3u);
        for (std::size_t k = 0; k < b.paths.size(); ++k) {
            // Decoding with libjpeg and libtiff directly checks the writer independently of any
            // reader in the code under test.
            const decoded d = read_any(b.paths[k]);
            ASSERT_EQ(d.width, 80) << b.paths[k];
            ASSERT_EQ(d.height, 60);
            double worst = 0.0, sum = 0.0;
            for (int i = 0; i < 80 * 60; ++i)
                for (int c = 0; c < 3; ++c) {
                    const double stored = d.samples[i * 3 + c];
                    const double truth = std::clamp(
                        b.radiance[i] * b.multipliers[k] * scene::tint[c], 0.0, 1.0);
                    // Float TIFF stores linear values; JPEG and 16-bit TIFF store sRGB-encoded
                    // ones, so the truth is encoded before comparing.
                    const double expected =
                        r.format == bracket_format::tiff_float ? truth : srgb_encode(truth);
                    worst = std::max(worst, std::fabs(stored - expected));
                    sum += std::fabs(stored - expected);
                }
            EXPECT_LE(worst, r.worst) << b.paths[k];
            // The mean is taken over 80 × 60 × 3 = 14400 samples.
            EXPECT_LE(sum / (80 * 60 * 3), r.mean) << b.paths[k];
        }
        // Steps from -2 to +2 EV span 4 stops, so the ratio is 2^4 = 16.
        EXPECT_DOUBLE_EQ(b.multipliers[2] / b.multipliers[0], 16.0);
    }
}

TEST(BracketFixtures, ExifLightValueMatchesTheSettings) {
    temp_folder dir;
    std::vector<std::string> paths;
    std::vector<shot_settings> shots;
    for (const bracket_format format : {bracket_format::jpeg8, bracket_format::tiff16}) {
        bracket_options o = small_bracket(format);
        // With 1/30 s, f/4 and ISO 200, the formula below gives log2(16 × 30) − log2(2) ≈ 8.91 − 1
        // = 7.91.
        o.base = {1.0 / 30.0, 4.0, 200};
        const bracket b = make_bracket(o, dir.path(), format == bracket_format::jpeg8 ? "j" : "t");
        paths.insert(paths.end(), b.paths.begin(), b.paths.end());
        shots.insert(shots.end(), b.shots.begin(), b.shots.end());
    }
    // -n prints numbers, and -T prints one tab-separated line per file in argument order, so line
    // k belongs to paths[k].
    std::vector<std::string> argv{"exiftool", "-n", "-T", "-LightValue"};
    argv.insert(argv.end(), paths.begin(), paths.end());
    const peer_result r = run_peer(argv);
    ASSERT_TRUE(r.ok()) << r.err;
    std::istringstream lines(r.out);
    for (std::size_t k = 0; k < paths.size(); ++k) {
        std::string line;
        ASSERT_TRUE(std::getline(lines, line)) << r.out;
        const shot_settings& s = shots[k];
        const double expected =
            std::log2(s.f_number * s.f_number / s.exposure_time) - std::log2(s.iso / 100.0);
        EXPECT_NEAR(std::stod(line), expected, 0.01) << paths[k];
    }
}

TEST(BracketFixtures, WholePixelShiftsAreExactCopies) {
    temp_folder dir;
    bracket_options o = small_bracket(bracket_format::tiff_float);
    // Two equal exposures, so only the motion can make the frames differ.
    o.ev_steps = {0.0, 0.0};
    motion shift;
    shift.tx = 3;
    shift.ty = -2;
    o.motions = {motion{}, shift};
    o.write_exif = false;
    const bracket b = make_bracket(o, dir.path(), "shift");
    const decoded ref = read_tiff(b.paths[0]);
    const decoded moved = read_tiff(b.paths[1]);
    ASSERT_EQ(ref.samples.size(), moved.samples.size());
    int compared = 0;
    for (int v = 0; v < 60; ++v)
        for (int u = 0; u < 80; ++u) {
            // Moved pixel (u, v) shows the reference point (u + 3, v - 2).
            const int x = u + 3, y = v - 2;
            // Sources outside the frame drop 3 columns (x ≥ 80) and 2 rows (y < 0), leaving 77 ×
            // 58 = 4466 compared pixels.
            if (x >= 80 || y < 0)
                continue;
            for (int c = 0; c < 3; ++c)
                ASSERT_EQ(moved.samples[(v * 80 + u) * 3 + c], ref.samples[(y * 80 + x) * 3 + c])
                    << u << "," << v;
            ++compared;
        }
    EXPECT_EQ(compared, 77 * 58);
}

TEST(BracketFixtures, TheSameSeedGivesTheSamePixels) {
    bracket_options o = small_bracket(bracket_format::tiff16);
    o.noise_sigma = 0.01;
    o.scene.moving_disc = true;
    o.motions = {motion{}, motion::about(40, 30, 0.01, 0.5, -0.25), motion{}};
    o.write_exif = false;
    // Separate folders let both runs use the stem "x" without overwriting each other.
    temp_folder a, b;
    const bracket first = make_bracket(o, a.path(), "x");
    const bracket second = make_bracket(o, b.path(), "x");
    for (std::size_t k = 0; k < 3; ++k)
        EXPECT_EQ(read_tiff(first.paths[k]).samples, read_tiff(second.paths[k]).samples) << k;
    // Only the seed changes, so any difference comes from the noise.
    o.noise_seed += 1;
    temp_folder c;
    const bracket other = make_bracket(o, c.path(), "x");
    EXPECT_NE(read_tiff(first.paths[0]).samples, read_tiff(other.paths[0]).samples);
    // The ghost moves between frames.
    EXPECT_NE(linear_frame(o, 0), linear_frame(o, 2));
}

TEST(BracketFixtures, SceneSpansFourteenStops) {
    // radiance_map gives one radiance per pixel of this 400 × 300 scene.
    const scene s({400, 300, 2, 1.0});
    const auto L = radiance_map(s);
    const auto [lo, hi] = std::minmax_element(L.begin(), L.end());
    // The brightest-to-darkest ratio must lie between 2^13.5 and 2^16.
    EXPECT_GE(std::log2(*hi / *lo), 13.5);
    EXPECT_LE(std::log2(*hi / *lo), 16.0);
}
