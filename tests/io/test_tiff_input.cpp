// test-link: TIFF::TIFF
#include <gtest/gtest.h>

#include "io/drivers_test.h"
#include "io/iobase/finite_samples.h"
#include "io/shell_command.h"
#include "io/temp_dir.h"
#include "io/tiff_builder.h"

#include <zel/cmss/converter.h>
#include <zel/color/colorspace.h>
#include <zel/common_driver/common_driver.h>
#include <zel/config_params.h>
#include <zel/errors.h>
#include <zel/image/bitmap_image.h>
#include <zel/image/internal_image.h>
#include <zel/image/meta_tags.h>
#include <zel/io/factories.h>
#include <zel/io/io_itf.h>
#include <zel/task_controller.h>
#include <zel/utils/cpu_features.h>

#include <tiffio.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

using namespace zel_test;

namespace {

// The tests read these profiles from the system ICC directory; sources that need them cannot be
// made without them.
const std::string tiff_in_icc_dir = "/usr/share/color/icc/";
const std::string tiff_in_cmyk_profile = tiff_in_icc_dir + "ghostscript/default_cmyk.icc";
const std::string tiff_in_grey_profile = tiff_in_icc_dir + "ghostscript/sgray.icc";
const std::string srgb_profile = tiff_in_icc_dir + "sRGB.icc";
const std::string tiff_in_adobe_profile = tiff_in_icc_dir + "colord/AdobeRGB1998.icc";

// Each test gets a fresh temporary directory for the files it writes.
class TiffInput : public zel_test::drivers_test {
protected:
    temp_dir dir;
};

struct tiff_in_loaded {
    std::unique_ptr<zel::image::_generic_image_meta> meta;
    std::unique_ptr<zel::image::_generic_image> image;
};

// Opens by the "tiff" key, applies default options, then builds the metadata before the image, the
// same order the tests later use on one open file.
tiff_in_loaded load_stream(std::istream& in) {
    auto file = zel::io::input_factories().open("tiff", in);
    file->apply_options(zel::_config_params());
    tiff_in_loaded out;
    out.meta = file->create_meta();
    zel::_task_controller_dummy controller;
    out.image = file->create_image(controller);
    return out;
}

tiff_in_loaded load_tiff_in(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return load_stream(in);
}

tiff_in_loaded load_bytes(const std::string& bytes) {
    std::istringstream in(bytes);
    return load_stream(in);
}

// What libtiff decodes: every sample of every row, in machine order.
struct reference {
    std::uint32_t width = 0, height = 0;
    std::uint16_t samples = 0, bits = 0, format = 1;
    std::vector<unsigned char> bytes;
};

// When libtiff cannot open the file, the result has width 0, which the callers' ASSERT_GT on width
// catches.
reference read_reference(const std::string& path) {
    reference r;
    TIFF* tif = TIFFOpen(path.c_str(), "r");
    if (!tif) return r;
    TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &r.width);
    TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &r.height);
    TIFFGetFieldDefaulted(tif, TIFFTAG_SAMPLESPERPIXEL, &r.samples);
    TIFFGetFieldDefaulted(tif, TIFFTAG_BITSPERSAMPLE, &r.bits);
    TIFFGetFieldDefaulted(tif, TIFFTAG_SAMPLEFORMAT, &r.format);
    // Scanline and strip sizes come from libtiff, so the buffer holds every sample of every pixel,
    // alpha and extra samples included.
    const std::size_t row = std::size_t(TIFFScanlineSize64(tif));
    r.bytes.assign(row * r.height, 0);
    std::vector<unsigned char> strip(std::size_t(TIFFStripSize64(tif)));
    std::size_t at = 0;
    // Decoded strips are copied back to back, clipped to the raster's size; a failed strip stops
    // the loop and leaves the remaining rows zero.
    for (tstrip_t s = 0; s < TIFFNumberOfStrips(tif) && at < r.bytes.size(); ++s) {
        const tmsize_t n = TIFFReadEncodedStrip(tif, s, strip.data(), -1);
        if (n <= 0) break;
        const std::size_t take = std::min(std::size_t(n), r.bytes.size() - at);
        std::memcpy(r.bytes.data() + at, strip.data(), take);
        at += take;
    }
    TIFFClose(tif);
    return r;
}

// Our raster against libtiff's samples: the first `colors` samples of each
// pixel, inverted (max - x) when the reader turns ink or WhiteIsZero into
// device values.
template <typename T>
::testing::AssertionResult same_samples(const zel::image::_generic_image& image, const reference& ref, int colors,
                                        bool inverted) {
    // The image must be a bitmap of exactly T; a different sample type fails the comparison
    // instead of being converted.
    const auto* bitmap = dynamic_cast<const zel::image::_bitmap_image_common<T>*>(&image);
    if (!bitmap) return ::testing::AssertionFailure() << "not a bitmap of the expected sample type";
    const T* ours = bitmap->get_buffer().data();
    // libtiff's decoded strips are in machine byte order, so they can be read as T directly.
    const auto* theirs = reinterpret_cast<const T*>(ref.bytes.data());
    const std::size_t pixels = std::size_t(ref.width) * ref.height;
    for (std::size_t p = 0; p < pixels; ++p)
        for (int c = 0; c < colors; ++c) {
            // Our buffer holds only `colors` samples per pixel while libtiff's holds ref.samples,
            // so alpha and extra samples are stepped over on their side.
            T expect = theirs[p * ref.samples + std::size_t(c)];
            if (inverted) {
                // Floats invert around 1.0; integers around the type's maximum, e.g. 8-bit 10
                // becomes 245.
                if constexpr (std::is_same_v<T, float>) expect = 1.0f - expect;
                else expect = static_cast<T>(std::numeric_limits<T>::max() - expect);
            }
            // NaN and infinities do not enter an image (the floating-point
            // predictor over big-endian bytes makes some).
            if constexpr (std::is_same_v<T, float>) expect = zel::io::detail::finite_read_sample(expect);
            const T got = ours[p * std::size_t(colors) + std::size_t(c)];
            // Compares bits, not values, so float samples must match exactly, down to the sign of
            // zero.
            if (std::memcmp(&got, &expect, sizeof(T)) != 0)
                return ::testing::AssertionFailure() << "pixel " << p << " sample " << c << ": " << +got
                                                     << " instead of " << +expect;
        }
    return ::testing::AssertionSuccess();
}

// A float image written by libtiff: values well above 1, some negative.
void write_float_tiff(const std::string& path, int w, int h, int samples, unsigned seed) {
    TIFF* tif = TIFFOpen(path.c_str(), "w");
    ASSERT_NE(tif, nullptr);
    TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, w);
    TIFFSetField(tif, TIFFTAG_IMAGELENGTH, h);
    TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, samples);
    TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 32);
    TIFFSetField(tif, TIFFTAG_SAMPLEFORMAT, SAMPLEFORMAT_IEEEFP);
    TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
    TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, 5);
    // Four samples make the fourth an unassociated alpha channel.
    if (samples == 4) {
        const uint16_t extra[] = {EXTRASAMPLE_UNASSALPHA};
        TIFFSetField(tif, TIFFTAG_EXTRASAMPLES, 1, extra);
    }
    // A fixed seed gives the same file on each run.
    std::mt19937 rng(seed);
    std::uniform_real_distribution<float> level(-12.0f, 6.0f);
    std::vector<float> row(std::size_t(w) * samples);
    for (int y = 0; y < h; ++y) {
        // Magnitudes from 2^-12 up to 2^6 = 64; every sample whose index in the row is 3 mod 17
        // (3, 20, 37, ...) is negated.
        for (std::size_t i = 0; i < row.size(); ++i) row[i] = std::exp2(level(rng)) * (i % 17 == 3 ? -1.0f : 1.0f);
        TIFFWriteScanline(tif, row.data(), static_cast<uint32_t>(y), 0);
    }
    TIFFClose(tif);
}

// An 8-bit grey image stored WhiteIsZero, with a grey profile.
void write_white_is_zero(const std::string& path, int w, int h) {
    TIFF* tif = TIFFOpen(path.c_str(), "w");
    ASSERT_NE(tif, nullptr);
    TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, w);
    TIFFSetField(tif, TIFFTAG_IMAGELENGTH, h);
    TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, 1);
    TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 8);
    TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISWHITE);
    TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, 4);
    // The grey profile is embedded because a grey file without one is refused with "unsupported
    // PhotometricInterpretation", as the refusal table checks.
    const std::string profile = read_file(tiff_in_grey_profile);
    TIFFSetField(tif, TIFFTAG_ICCPROFILE, static_cast<uint32_t>(profile.size()), profile.data());
    std::vector<unsigned char> row(static_cast<std::size_t>(w));
    for (int y = 0; y < h; ++y) {
        // Stored values are (7x + 13y) mod 256, e.g. x = 1, y = 1 gives 20; the reader's inversion
        // is checked against these.
        for (int x = 0; x < w; ++x) row[std::size_t(x)] = static_cast<unsigned char>((x * 7 + y * 13) & 0xff);
        TIFFWriteScanline(tif, row.data(), static_cast<uint32_t>(y), 0);
    }
    TIFFClose(tif);
}

// Returns the message of a zel error, or "(no error)" when f returns normally; any other exception
// passes through to the test.
std::string tiff_in_error_of(const std::function<void()>& f) {
    try {
        f();
    } catch (const zel::_nvserror& e) {
        return e.what();
    }
    return "(no error)";
}

}  // namespace

// Every variant the tools make decodes to exactly libtiff's samples.
TEST_F(TiffInput, VariantsDecodeToLibtiffSamples) {
    // One source image per photometric and sample-type combination, each copied through every
    // tiffcp variant below.
    struct source {
        std::string name;
        std::string make;  // a command writing {out}; empty: made by libtiff below
        int colors;
        bool inverted;
        std::string space;  // colour space name
    };
    // A fixed seed makes ImageMagick's plasma repeatable; 61 x 47 gives odd sizes that do not
    // divide into whole strips.
    const std::string plasma = "convert -seed 7 -size 61x47 plasma:fractal ";
    const std::vector<source> sources = {
        {"rgb8", plasma + "-depth 8 {out}", 3, false, "sRGB"},
        {"rgb16", plasma + "-depth 16 {out}", 3, false, "sRGB"},
        {"rgba8", plasma + "-alpha set -channel A -evaluate set 40% +channel -depth 8 {out}", 3, false, "sRGB"},
        {"rgba16", plasma + "-alpha set -channel A -evaluate set 70% +channel -depth 16 {out}", 3, false, "sRGB"},
        {"grey8", plasma + "-colorspace gray -depth 8 -profile " + tiff_in_grey_profile + " {out}", 1, false, "ICC"},
        {"grey16", plasma + "-colorspace gray -depth 16 -profile " + tiff_in_grey_profile + " {out}", 1, false, "ICC"},
        {"cmyk8", plasma + "-depth 8 -profile " + srgb_profile + " -profile " + tiff_in_cmyk_profile + " {out}", 4, true, "ICC"},
        {"cmyk16", plasma + "-depth 16 -profile " + srgb_profile + " -profile " + tiff_in_cmyk_profile + " {out}", 4, true, "ICC"},
        // tificc reads ImageMagick's 16-bit files as black: 8-bit in, 16-bit out.
        {"adobe16", "tificc -w16 -e -o" + tiff_in_adobe_profile + " {rgb8} {out}", 3, false, "ICC"},
        {"adobe8", "tificc -w8 -e -o" + tiff_in_adobe_profile + " {rgb8} {out}", 3, false, "ICC"},
        {"float", "", 3, false, "Linear sRGB"},
        {"float_rgba", "", 3, false, "Linear sRGB"},
        {"white_is_zero", "", 1, true, "ICC"},
    };
    // Compression and predictor choices, byte order and rows per strip, alone and combined.
    const std::vector<std::string> variants = {"-c none", "-c lzw", "-c lzw:2", "-c packbits", "-B", "-L",
                                               "-r 1", "-r 7", "-c lzw:2 -B -r 3", "-c lzw:3", "-c lzw:3 -B -r 1"};
    for (const auto& s : sources) {
        const std::string src = dir.file(s.name + ".tif");
        if (s.name == "float") write_float_tiff(src, 61, 47, 3, 1);
        else if (s.name == "float_rgba") write_float_tiff(src, 37, 23, 4, 2);
        else if (s.name == "white_is_zero") write_white_is_zero(src, 61, 47);
        else {
            std::string cmd = s.make;
            // Replaces only the first occurrence of the key; each command has each key at most
            // once.
            auto put = [&](const std::string& key, const std::string& value) {
                if (auto at = cmd.find(key); at != std::string::npos) cmd.replace(at, key.size(), value);
            };
            put("{out}", src);
            // The adobe sources read rgb8.tif, which exists only because rgb8 comes first in the
            // list.
            put("{rgb8}", dir.file("rgb8.tif"));
            run(cmd);
        }
        ASSERT_TRUE(std::filesystem::exists(src)) << s.name;
        // Both float sources have names starting with "float".
        const bool is_float = s.name.rfind("float", 0) == 0;
        for (const std::string& v : variants) {
            // The floating-point predictor belongs to float data, horizontal
            // differencing to integers.
            if ((v.find("lzw:3") != std::string::npos) != is_float && v.find("lzw:") != std::string::npos) continue;
            SCOPED_TRACE(s.name + " " + v);
            // One output path is reused, so it is removed first: a stale file from the previous
            // variant must not satisfy the exists check.
            const std::string path = dir.file(s.name + "_variant.tif");
            std::filesystem::remove(path);
            run("tiffcp " + v + " " + src + " " + path);
            ASSERT_TRUE(std::filesystem::exists(path));
            const reference ref = read_reference(path);
            ASSERT_GT(ref.width, 0u);
            const tiff_in_loaded got = load_tiff_in(path);
            EXPECT_EQ(got.image->get_channels(), s.colors);
            EXPECT_EQ(std::string(got.meta->get_colorspace().get_name()), s.space);
            // libtiff's bit depth picks the sample type to compare; anything other than 8 or 16 is
            // taken as 32-bit float.
            if (ref.bits == 8) EXPECT_TRUE(same_samples<unsigned char>(*got.image, ref, s.colors, s.inverted));
            else if (ref.bits == 16) EXPECT_TRUE(same_samples<unsigned short>(*got.image, ref, s.colors, s.inverted));
            else EXPECT_TRUE(same_samples<float>(*got.image, ref, s.colors, s.inverted));
        }
    }
}

// One small file per message; each is refused when opened, or, for the
// messages of the pixels and the metadata, when the image is built.
TEST_F(TiffInput, RefusalTable) {
    // The name of the case, one change to the sound 2 x 2 RGB file, and the exact message
    // expected.
    struct refusal {
        std::string name;
        std::function<void(tiff_builder&)> edit;
        std::string message;
    };
    // Format checks carry the "TIFF input: " prefix; the container, size and stream messages at
    // the end of the table come without it.
    auto prefixed = [](const std::string& m) { return "TIFF input: " + m; };
    // A tiled file lacks StripOffsets and fails on the container's tag lookup. Every layout that
    // reaches past the strips' bytes or the file is reported as "Image is too large".
    const std::vector<refusal> cases = {
        {"compression 7", [](tiff_builder& b) { b.set_short(259, {7}); }, prefixed("unsupported compression")},
        {"SamplesPerPixel 0", [](tiff_builder& b) { b.set_short(277, {0}); }, prefixed("broken SamplesPerPixel value")},
        {"two SampleFormats for three samples", [](tiff_builder& b) { b.set_short(339, {1, 1}); },
         prefixed("broken SampleFormat tag")},
        {"two BitsPerSample for three samples", [](tiff_builder& b) { b.set_short(258, {8, 8}); },
         prefixed("broken BitsPerSample tag")},
        {"three extra samples of three", [](tiff_builder& b) { b.set_short(338, {0, 0, 0}); },
         prefixed("too long ExtraSample tag")},
        {"12-bit samples", [](tiff_builder& b) { b.set_short(258, {12, 12, 12}); }, prefixed("unsupported bit depth")},
        {"bilevel without BitsPerSample",
         [](tiff_builder& b) { b.erase(258).set_short(277, {1}).set_short(262, {1}); }, prefixed("unsupported bit depth")},
        {"16-bit floats", [](tiff_builder& b) { b.set_short(258, {16, 16, 16}).set_short(339, {3, 3, 3}); },
         prefixed("unsupported bit depth")},
        {"signed samples", [](tiff_builder& b) { b.set_short(339, {2, 2, 2}); }, prefixed("unsupported sample type entry")},
        {"8- and 16-bit samples", [](tiff_builder& b) { b.set_short(258, {8, 8, 16}); },
         prefixed("samples of different element types are unsupported")},
        {"LZW with the float predictor on bytes", [](tiff_builder& b) { b.set_short(259, {5}).set_short(317, {3}); },
         prefixed("unsupported predictor")},
        {"LZW with predictor 2 on floats",
         [](tiff_builder& b) {
             b.set_short(259, {5}).set_short(317, {2}).set_short(258, {32, 32, 32}).set_short(339, {3, 3, 3});
         },
         prefixed("unsupported predictor")},
        {"LZW with predictor 9", [](tiff_builder& b) { b.set_short(259, {5}).set_short(317, {9}); },
         prefixed("unsupported predictor")},
        {"orientation 3", [](tiff_builder& b) { b.set_short(274, {3}); }, prefixed("unsupported orientation")},
        {"planar", [](tiff_builder& b) { b.set_short(284, {2}); }, prefixed("unsupported PlanarConfiguration")},
        {"RowsPerStrip 0", [](tiff_builder& b) { b.set_long(278, {0}); }, prefixed("broken RowsPerStrip value")},
        {"two offsets, one count", [](tiff_builder& b) { b.set_long(273, {at_pixels, at_pixels + 6}); },
         prefixed("unbalanced strip offsets/lengths")},
        {"grey without a profile", [](tiff_builder& b) { b.set_short(277, {1}).set_short(258, {8}).set_short(262, {1}); },
         prefixed("unsupported PhotometricInterpretation")},
        {"one sample called RGB", [](tiff_builder& b) { b.set_short(277, {1}).set_short(258, {8}); },
         prefixed("unbalanced number of colorspace/data components")},
        {"a float image of width 0",
         [](tiff_builder& b) { b.set_long(256, {0}).set_short(258, {32, 32, 32}).set_short(339, {3, 3, 3}); },
         prefixed("non-positive width or height")},
        {"tiled", [](tiff_builder& b) { b.erase(273).erase(279).set_long(322, {2}).set_long(323, {2}); },
         "Tag 273 is not found"},
        {"a side above the limit", [](tiff_builder& b) { b.set_long(256, {(1u << 20) + 1}); }, "Image is too large"},
        {"more rows than the strip holds", [](tiff_builder& b) { b.set_long(257, {3}); }, "Image is too large"},
        {"a strip past the end of the file", [](tiff_builder& b) { b.set_long(273, {at_pixels + 1000}); },
         "Image is too large"},
        {"four strips over the same bytes",
         [](tiff_builder& b) {
             // Four one-row strips all start at the same pixel bytes, so together they claim more
             // data than the file holds.
             b.set_long(257, {4}).set_long(278, {1}).set_long(273, {at_pixels, at_pixels, at_pixels, at_pixels});
             b.set_long(279, {12, 12, 12, 12});
         },
         "Image is too large"},
        {"PackBits that runs dry", [](tiff_builder& b) { b.set_short(259, {32773}).set_long(279, {2}); },
         "Can't read data"},
    };
    // Every case starts from a fresh copy of the sound file, so edits never accumulate between
    // cases.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        tiff_builder b = rgb8_2x2();
        c.edit(b);
        const std::string bytes = b.build();
        EXPECT_EQ(tiff_in_error_of([&] { load_bytes(bytes); }), c.message);
    }
}

// A header claiming a huge raster over a few bytes is refused before
// anything is allocated, under every compression.
TEST_F(TiffInput, ForgedSizesAreRefusedBeforeAllocation) {
    for (const unsigned compression : {1u, 5u, 32773u}) {
        SCOPED_TRACE(compression);
        tiff_builder b = rgb8_2x2();
        // A width of 2^20, the largest accepted side, by 2048 rows of 3 bytes per pixel would be 6
        // GiB, while every strip points at the same 12 bytes.
        b.set_short(259, {compression}).set_long(256, {1u << 20}).set_long(257, {2048}).set_long(278, {1});
        std::vector<std::uint32_t> offsets(2048, at_pixels), counts(2048, 12);
        b.set_long(273, offsets).set_long(279, counts);
        std::istringstream in(b.build());
        // The refusal comes from open itself, before any metadata or image is asked for.
        EXPECT_EQ(tiff_in_error_of([&] { zel::io::input_factories().open("tiff", in); }), "Image is too large");
    }
}

TEST_F(TiffInput, EdgeCases) {
    // RGBA without ExtraSamples: the fourth sample is skipped.
    {
        tiff_builder b = rgb8_2x2();
        // Four 8-bit samples with no ExtraSamples tag; each pixel's fourth byte, 0xff, must not
        // reach the image.
        b.set_short(277, {4}).set_short(258, {8, 8, 8, 8}).set_long(279, {16});
        b.pixels(std::string("\x01\x02\x03\xff\x04\x05\x06\xff\x07\x08\x09\xff\x0a\x0b\x0c\xff", 16));
        const tiff_in_loaded got = load_bytes(b.build());
        ASSERT_EQ(got.image->get_channels(), 3);
        const auto& buffer = dynamic_cast<const zel::image::_bitmap_image_common<unsigned char>&>(*got.image).get_buffer();
        EXPECT_EQ(std::vector<unsigned char>(buffer.data(), buffer.data() + 12),
                  (std::vector<unsigned char>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}));
    }
    // Rows no strip reaches are zero: one strip of one row for three rows.
    {
        tiff_builder b = rgb8_2x2();
        // With RowsPerStrip 1 the single strip covers row 0 only; its other 12 bytes are ignored,
        // and rows 1 and 2 stay zero.
        b.set_long(257, {3}).set_long(278, {1}).set_long(279, {18});
        b.pixels(std::string("\x01\x02\x03\x04\x05\x06\x07\x08\x09\x0a\x0b\x0c\x0d\x0e\x0f\x10\x11\x12", 18));
        const tiff_in_loaded got = load_bytes(b.build());
        const auto& buffer = dynamic_cast<const zel::image::_bitmap_image_common<unsigned char>&>(*got.image).get_buffer();
        EXPECT_EQ(std::vector<unsigned char>(buffer.data(), buffer.data() + 18),
                  (std::vector<unsigned char>{1, 2, 3, 4, 5, 6, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
    }
    // A big-endian 16-bit file reads like its little-endian twin.
    {
        std::vector<std::string> files;
        for (const bool big : {false, true}) {
            // The same pixels in both byte orders; values such as 258 (0x0102) would read as 513
            // if the bytes were not swapped.
            tiff_builder b(big);
            b.set_long(256, {2}).set_long(257, {1}).set_short(258, {16, 16, 16}).set_short(262, {2});
            b.set_long(273, {at_pixels}).set_short(277, {3}).set_long(279, {12});
            tiff_bytes px(big);
            for (unsigned v : {1u, 258u, 65535u, 4660u, 0u, 32768u}) px.u16(v);
            b.pixels(px.data);
            const tiff_in_loaded got = load_bytes(b.build());
            const auto& buffer = dynamic_cast<const zel::image::_bitmap_image_common<unsigned short>&>(*got.image).get_buffer();
            EXPECT_EQ(std::vector<unsigned short>(buffer.data(), buffer.data() + 6),
                      (std::vector<unsigned short>{1, 258, 65535, 4660, 0, 32768}));
        }
    }
    // Predictor 2 with PackBits is not looked at.
    {
        tiff_builder b = rgb8_2x2();
        // A PackBits header of 11 means 12 literal bytes. With differencing applied, byte 3 would
        // be 4 + 1 = 5; the expected 4 shows the predictor tag is ignored here.
        b.set_short(259, {32773}).set_short(317, {2}).set_long(279, {13});
        b.pixels(std::string("\x0b\x01\x02\x03\x04\x05\x06\x07\x08\x09\x0a\x0b\x0c", 13));
        const tiff_in_loaded got = load_bytes(b.build());
        const auto& buffer = dynamic_cast<const zel::image::_bitmap_image_common<unsigned char>&>(*got.image).get_buffer();
        EXPECT_EQ(buffer.data()[3], 4);
    }
}

TEST_F(TiffInput, ResolutionTable) {
    struct dpi_case {
        std::string name;
        std::vector<std::uint32_t> x;  // empty: no XResolution
        unsigned unit;
        float dpi;  // 0: no "DPI"
    };
    // Unit 2 is inches and 3 centimetres; 11811/100 per centimetre times 2.54 is 299.9994 DPI. No
    // absolute unit, a zero denominator and a zero value give no DPI tag.
    const std::vector<dpi_case> cases = {
        {"300 per inch", {300, 1}, 2, 300.0f},
        {"118.11 per centimetre", {11811, 100}, 3, 11811.0f / 100.0f * 25.4f / 10.0f},
        {"no absolute unit", {300, 1}, 1, 0},
        {"zero denominator", {300, 0}, 2, 0},
        {"zero over zero", {0, 0}, 2, 0},
        {"zero", {0, 1}, 2, 0},
        {"no XResolution", {}, 2, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        tiff_builder b = rgb8_2x2();
        // The builder's resolution unit is overwritten with the case's unit, and XResolution is
        // set as RATIONAL or removed.
        b.set_short(296, {c.unit});
        if (c.x.empty()) b.erase(282);
        else b.set(282, 5, c.x);
        const tiff_in_loaded got = load_bytes(b.build());
        const auto& tags = got.meta->get_tag_map();
        if (c.dpi == 0) {
            EXPECT_FALSE(tags.count("DPI"));
        } else {
            ASSERT_TRUE(tags.count("DPI"));
            EXPECT_NEAR(zel::image::meta_tag_to_float(tags.at("DPI")), c.dpi, c.dpi * 1e-5);  // as the float text keeps it
        }
    }
}

TEST_F(TiffInput, MetadataOfEachSampleType) {
    const std::string path = dir.file("f.tif");
    // A 5 x 4 RGB float file written by libtiff.
    write_float_tiff(path, 5, 4, 3, 3);
    const tiff_in_loaded f = load_tiff_in(path);
    EXPECT_EQ(std::string(f.meta->get_colorspace().get_name()), "Linear sRGB");
    EXPECT_EQ(zel::image::meta_tag_to_string(f.meta->get_external("TIFF").get_tag("data type")), "float");
    // The float file's metadata has no b0 tag, while the 8-bit file below has one.
    EXPECT_FALSE(f.meta->get_tag_map().count(zel::image::b0_tag_name()));

    const tiff_in_loaded b = load_bytes(rgb8_2x2().build());
    EXPECT_EQ(std::string(b.meta->get_colorspace().get_name()), "sRGB");
    EXPECT_EQ(zel::image::meta_tag_to_string(b.meta->get_external("TIFF").get_tag("data type")), "8bit");
    // As the metadata's float text keeps it.
    EXPECT_EQ(zel::image::meta_tag_to_float(b.meta->get_tag(zel::image::b0_tag_name())),
              zel::image::meta_tag_to_float(zel::image::float_to_meta_tag(0.0075539834797382355f)));
    // Width from the metadata and height from the image's own metadata must both agree with the 2
    // x 2 file.
    EXPECT_EQ(b.meta->get_width(), 2);
    EXPECT_EQ(b.image->get_meta().get_height(), 2);
}

// The "TIFF" block says what tiffinfo says; the "EXIF" block what exiftool
// reads back from the tags it wrote.
TEST_F(TiffInput, BlocksMatchTiffinfoAndExiftool) {
    const std::string path = dir.file("tagged.tif");
    // A 16-bit LZW source made by ImageMagick, to which exiftool then adds the TIFF and EXIF tags.
    run("convert -seed 3 -size 16x9 plasma:fractal -depth 16 -compress lzw " + path);
    run("exiftool -q -overwrite_original -Make=Canon -Model='EOS 5D' -Artist='Ann Example' "
        "-Copyright='\xc2\xa9 2024 Ann' -ImageDescription='a test' -XResolution=240 -YResolution=240 "
        "-ResolutionUnit=inches -DateTimeOriginal='2024:05:06 07:08:09' -ExposureTime=0.004 -FNumber=8 "
        "-ISO=200 -Flash=16 -ExposureProgram=3 -MeteringMode=5 -UserComment='hello' " + path);
    // The "TIFF" block is compared with tiffinfo's text, the "EXIF" block with exiftool's numeric
    // output.
    const tiff_in_loaded got = load_tiff_in(path);
    const auto& tiff = got.meta->get_external("TIFF");
    const std::string info = run("tiffinfo " + path);
    auto text = [&](const char* name) { return zel::image::meta_tag_to_string(tiff.get_tag(name)); };
    EXPECT_NE(info.find("Make: " + text("Make")), std::string::npos) << info;
    EXPECT_NE(info.find("Model: " + text("Model")), std::string::npos);
    EXPECT_NE(info.find("Artist: " + text("Artist")), std::string::npos);
    EXPECT_EQ(text("Copyright"), "\xc2\xa9 2024 Ann");  // exiftool wrote UTF-8 bytes; each byte widened
    EXPECT_EQ(text("Compression"), "LZW");
    EXPECT_NE(info.find("Compression Scheme: LZW"), std::string::npos);
    EXPECT_EQ(text("PhotometricInterpretation"), "RGB");
    EXPECT_EQ(text("ResolutionUnit"), "Inch");
    EXPECT_EQ(zel::image::meta_tag_to_int(tiff.get_tag("Width")), 16);
    EXPECT_EQ(zel::image::meta_tag_to_int(tiff.get_tag("Height")), 9);
    // DPI comes from XResolution 240 with the unit set to inches.
    EXPECT_FLOAT_EQ(zel::image::meta_tag_to_float(got.meta->get_tag("DPI")), 240.0f);

    const auto& exif = got.meta->get_external("EXIF");
    // -n prints raw numbers and -s3 prints the bare value, followed by a newline.
    auto n = [&](const char* tag) { return run("exiftool -n -s3 -" + std::string(tag) + " " + path); };
    // run returns exiftool's output with its trailing newline, so the expected text gets one too.
    EXPECT_EQ(zel::image::meta_tag_to_string(exif.get_tag("DateTimeOriginal")) + "\n", n("DateTimeOriginal"));
    EXPECT_NEAR(zel::image::meta_tag_to_rational(exif.get_tag("ExposureTime")).to_float(), std::stof(n("ExposureTime")), 1e-7);
    EXPECT_NEAR(zel::image::meta_tag_to_rational(exif.get_tag("FNumber")).to_float(), std::stof(n("FNumber")), 1e-6);
    EXPECT_EQ(zel::image::meta_tag_to_int_vector(exif.get_tag("ISOSpeedRatings")).at(0), std::stoi(n("ISO")));
}

// Files without a readable profile, or whose profile the colour engine
// rejects: open succeeds (the checks run with sRGB); the metadata fails with
// the engine's error rather than showing wrong colours.
TEST_F(TiffInput, RejectedProfileFailsTheMetadata) {
    tiff_builder b = rgb8_2x2();
    // The ICC profile tag as UNDEFINED bytes, filled with 200 bytes that are not a valid profile.
    b.set_bytes(34675, 7, std::string(200, 'x'));
    std::istringstream in(b.build());
    // Opening succeeds despite the profile; only building the metadata or the image asks the
    // colour engine to parse it.
    auto file = zel::io::input_factories().open("tiff", in);
    EXPECT_EQ(tiff_in_error_of([&] { file->create_meta(); }), "Incorrect ICC profile");
    zel::_task_controller_dummy controller;
    EXPECT_EQ(tiff_in_error_of([&] { file->create_image(controller); }), "Incorrect ICC profile");
}

// A side of 0 in an otherwise sound directory: the roads that read only the
// header (merge-source checks, batch lists, metadata) refuse it as the full
// read does, with the same message, for every sample type.
TEST_F(TiffInput, AZeroSideIsRefusedByTheHeaderAsByTheImage) {
    struct sample_type {
        const char* name;
        std::vector<std::uint32_t> bits, format;
    };
    // A zero side must be refused the same way for 8-bit, 16-bit and float samples.
    const sample_type types[] = {{"8-bit", {8, 8, 8}, {1, 1, 1}},
                                 {"16-bit", {16, 16, 16}, {1, 1, 1}},
                                 {"float", {32, 32, 32}, {3, 3, 3}}};
    struct side {
        const char* name;
        std::function<void(tiff_builder&)> edit;
    };
    // The same side as a SHORT or a LONG, since both are valid field types for the image
    // dimensions.
    const side sides[] = {{"ImageLength a SHORT 0", [](tiff_builder& b) { b.set_short(257, {0}); }},
                          {"ImageLength a LONG 0", [](tiff_builder& b) { b.set_long(257, {0}); }},
                          {"ImageWidth a SHORT 0", [](tiff_builder& b) { b.set_short(256, {0}); }}};
    const std::string message = "TIFF input: non-positive width or height";
    for (const sample_type& t : types) {
        for (const side& s : sides) {
            SCOPED_TRACE(std::string(t.name) + ", " + s.name);
            tiff_builder b = rgb8_2x2();
            b.set_short(258, t.bits).set_short(339, t.format);
            s.edit(b);
            std::istringstream in(b.build());
            std::unique_ptr<zel::io::_input_file_itf> file;
            // Opening must not fail; the refusal is expected from the metadata and from the image.
            ASSERT_EQ(tiff_in_error_of([&] { file = zel::io::input_factories().open("tiff", in); }), "(no error)");
            EXPECT_EQ(tiff_in_error_of([&] { file->create_meta(); }), message);
            zel::_task_controller_dummy controller;
            EXPECT_EQ(tiff_in_error_of([&] { file->create_image(controller); }), message);
        }
    }
}

TEST_F(TiffInput, ProbingFindsTheReaderAndCancellationStopsIt) {
    std::istringstream in(rgb8_2x2().build());
    // open_any probes the stream without a format key, and the probe must choose the TIFF reader.
    auto file = zel::io::input_factories().open_any(in);
    EXPECT_EQ(file->format_key(), "tiff");

    struct cancel_at_once : zel::_task_controller {
        // Cancels at the first progress report, so the expected throw shows that create_image
        // reports progress before it finishes.
        void set_progress(float) override { zel::raise_cancelled(); }
    } cancel;
    EXPECT_THROW(file->create_image(cancel), zel::_nvserror_cancelled);
}

// Through the colour engine: a CMYK file and a WhiteIsZero grey file, turned
// into the working image and out again as 16-bit sRGB, agree with tificc's
// conversion of the same files (not with their negatives).
TEST_F(TiffInput, ColoursAgreeWithTificc) {
    const std::string cmyk = dir.file("cmyk.tif"), grey = dir.file("wiz.tif");
    run("convert -seed 5 -size 32x24 plasma:fractal -depth 16 -profile " + srgb_profile + " -profile " + tiff_in_cmyk_profile +
        " " + cmyk);
    write_white_is_zero(grey, 32, 24);
    for (const std::string& path : {cmyk, grey}) {
        SCOPED_TRACE(path);
        const std::string peer = path + ".srgb.tif";
        // tificc converts each file to 16-bit sRGB, the reference for our own conversion below.
        run("tificc -t1 -w16 -o*sRGB " + path + " " + peer);
        const reference ref = read_reference(peer);
        ASSERT_EQ(ref.samples, 3);
        tiff_in_loaded got = load_tiff_in(path);
        // The decoded image goes into the working image and comes back as a 32 x 24 16-bit sRGB
        // bitmap for the comparison.
        auto working = zel::cmss::convert_to_internal_no_progress(std::move(got.image), 1);
        auto out_meta = std::make_unique<zel::image::_bitmap_image_meta>(32, 24, zel::color::make_colorspace_sRGB(true));
        zel::image::_bitmap_image_common<unsigned short> out(std::move(out_meta));
        zel::cmss::convert_from_internal_no_progress(*working, out, 1);
        const auto* theirs = reinterpret_cast<const unsigned short*>(ref.bytes.data());
        double worst = 0, sum = 0;
        // Sums and tracks the largest absolute difference over every sample of the 32 x 24 x 3
        // raster.
        for (std::size_t i = 0; i < std::size_t(32) * 24 * 3; ++i) {
            const double d = std::abs(double(out.get_buffer().data()[i]) - theirs[i]);
            worst = std::max(worst, d);
            sum += d;
        }
        // Two engines with their own interpolation of the CMYK tables: close on
        // average, a few per cent at worst; a negative would be half the range
        // off.
        EXPECT_LT(sum / (32 * 24 * 3), 0.005 * 65535);
        // Limits of about 328 levels on average and about 3932 at worst; an inverted image would
        // be off by about 32768.
        EXPECT_LT(worst, 0.06 * 65535) << "largest difference " << worst;
    }
}

namespace {

// An LZW strip of literals only: Clear, one 9-bit code per byte, End of
// Information.
std::string lzw_literals(const std::string& bytes) {
    // Codes are packed most significant bit first. Every code stays 9 bits wide, which holds only
    // while the decoder's table is still too small to widen its codes; the 12-byte rows used here
    // are far below that point.
    std::string out;
    std::uint64_t acc = 0;
    int bits = 0;
    // Appends a 9-bit code and flushes whole bytes; e.g. Clear (256) on its own emits 0x80 and
    // keeps one bit pending.
    auto put = [&](unsigned code) {
        acc = (acc << 9) | code;
        bits += 9;
        while (bits >= 8) {
            out.push_back(static_cast<char>((acc >> (bits - 8)) & 0xff));
            bits -= 8;
        }
    };
    // 256 is Clear and 257 is End of Information in TIFF LZW.
    put(256);
    for (unsigned char c : bytes) put(c);
    put(257);
    // The last partial byte is left-aligned and padded with zero bits.
    if (bits > 0) out.push_back(static_cast<char>((acc << (8 - bits)) & 0xff));
    return out;
}

// A 4 x 64 RGB image in 64 LZW strips of one row each; strip `short_strip`
// (if any) holds only two samples.
std::string many_lzw_strips(int short_strip = -1) {
    tiff_builder b = rgb8_2x2();
    // Width 4, height 64, one row per strip and compression 5, LZW.
    b.set_long(256, {4}).set_long(257, {64}).set_long(278, {1}).set_short(259, {5});
    std::string pixels;
    std::vector<std::uint32_t> offsets, counts;
    for (int y = 0; y < 64; ++y) {
        std::string row;
        // A row is 4 x 3 = 12 bytes, and row y holds 12y to 12y + 11, so the whole raster counts
        // up by one from 0 and wraps at 256.
        for (int i = 0; i < 12; ++i) row.push_back(static_cast<char>(y * 12 + i));
        // The short strip decodes to 2 bytes instead of 12, which must fail the whole image rather
        // than leave a gap.
        const std::string strip = lzw_literals(y == short_strip ? row.substr(0, 2) : row);
        // Strips are packed back to back from at_pixels, each offset following the previous
        // strip's length.
        offsets.push_back(at_pixels + std::uint32_t(pixels.size()));
        counts.push_back(std::uint32_t(strip.size()));
        pixels += strip;
    }
    b.set_long(273, offsets).set_long(279, counts).pixels(pixels);
    return b.build();
}

}  // namespace

// Strips decoded on several threads: the same raster as in file order, the
// error of one strip and a cancellation reach the caller.
TEST_F(TiffInput, ManyStripsOnWorkerThreads) {
    const tiff_in_loaded got = load_bytes(many_lzw_strips());
    const auto& buffer = dynamic_cast<const zel::image::_bitmap_image_common<unsigned char>&>(*got.image).get_buffer();
    // Byte i must equal i mod 256; strips decoded on other threads must land in their own rows.
    for (int i = 0; i < 64 * 12; ++i) ASSERT_EQ(buffer.data()[i], static_cast<unsigned char>(i)) << i;

    // Strip 37 carries only two samples, and its error must surface from create_image as "Can't
    // read data".
    EXPECT_EQ(tiff_in_error_of([&] { load_bytes(many_lzw_strips(37)); }), "Can't read data");

    std::istringstream in(many_lzw_strips());
    auto file = zel::io::input_factories().open("tiff", in);
    struct cancel_halfway : zel::_task_controller {
        void set_progress(float f) override {
            // Cancels once progress passes one half, so several strips have been reported before
            // the cancellation.
            if (f > 0.5f) zel::raise_cancelled();
        }
    } cancel;
    EXPECT_THROW(file->create_image(cancel), zel::_nvserror_cancelled);
}
