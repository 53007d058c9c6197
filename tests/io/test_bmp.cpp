/*
 * Tests the BMP reader and writer. make_bmp builds files byte by byte from bmp_fields, and pattern
 * gives the pixels they must decode to. load_bmp opens a file through the "bmp" input factory with
 * default options and returns create_image's result, optionally after create_meta. random_working
 * builds an 8-bit sRGB bitmap and converts it to a working image, which save_bmp passes to
 * output_driver_save. Where ImageMagick's convert is installed, it serves as the reference reader
 * and writer. Failing saves must leave the target file and the scratch folder unchanged.
 */
#include <gtest/gtest.h>

#include "io/drivers_test.h"
#include "io/scoped_limit.h"
#include "io/temp_dir.h"

#include <zel/cmss/converter.h>
#include <zel/color/colorspace.h>
#include <zel/config_params.h>
#include <zel/errors.h>
#include <zel/image/bitmap_image.h>
#include <zel/image/internal_image.h>
#include <zel/image/meta_tag_float.h>
#include <zel/image/meta_tag_int.h>
#include <zel/io/factories.h>
#include <zel/io/io_driver.h>
#include <zel/io/io_itf.h>
#include <zel/task_controller.h>
#include <zel/utils/cpu_features.h>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cmath>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <limits>
#include <random>
#include <sstream>
#include <string>
#include <vector>

namespace {

// The fixture gives each test a fresh scratch folder, which is removed when the test ends.
class Bmp : public zel_test::drivers_test {
protected:
    zel_test::temp_dir dir;
};

// Header fields of a hand-made file; the defaults give a valid 24-bit file.
struct bmp_fields {
    // The defaults give a 2x2, 24-bit file whose pixels start at 54 = 14 (file header) + 40 (info
    // header).
    int width = 2, height = 2, bits = 24;
    int planes = 1, compression = 0, colours = 0;
    std::uint32_t info_size = 40, offset = 54;
    std::int64_t image_size = -1;     // -1: the real size
    std::int64_t file_size = -1;      // -1: the real length
    // Pixels per metre, written to both the horizontal and vertical fields.
    std::int32_t ppm = 2834;
    // When false, only the fill bytes of the last row are left out.
    bool last_row_fill = true;
    int extra = 0;                    // bytes after the declared length
    int stored_rows = -1;             // rows actually present; -1: all
};

// Appends a little-endian 16-bit value, the byte order of BMP headers.
void put16(std::string& s, int v) { s.push_back(char(v & 0xFF)), s.push_back(char((v >> 8) & 0xFF)); }
// The value goes through uint64 so that negative heights and values at or above 2^31, such as
// 0x80000000, both give their low 32 bits.
void put32(std::string& s, std::int64_t v) {
    for (int k = 0; k < 4; ++k) s.push_back(char((std::uint64_t(v) >> (8 * k)) & 0xFF));
}

// Pixel (x, y) of the image (top row 0) as red, green, blue.
std::array<unsigned char, 3> pattern(int x, int y) {
    // Casting to unsigned char wraps values past 255 modulo 256, which matters only for the very
    // wide fixtures.
    return {static_cast<unsigned char>(10 + 40 * x + y), static_cast<unsigned char>(200 - 30 * y + x),
            static_cast<unsigned char>((x * 7 + y * 13) & 0xFF)};
}

// A file written byte by byte: rows bottom-up (top-down for a negative
// height), blue, green, red and a fourth byte of 0x77 for 32 bits.
std::string make_bmp(const bmp_fields& f) {
    // The row count is the absolute height in 64 bits, so a height of INT32_MIN can be negated
    // without overflow.
    const std::int64_t rows = f.height < 0 ? -std::int64_t(f.height) : std::int64_t(f.height);
    const int b = f.bits / 8;
    // Each row is rounded up to a multiple of 4 bytes. For example, width 5 at 24 bits gives row
    // 15 and stride 16, while 32-bit rows never need fill.
    const int row = f.width * b, stride = (row + 3) / 4 * 4;
    std::string pixels;
    // Storing fewer rows than the header claims makes files whose pixel data is short.
    const int stored = f.stored_rows >= 0 ? f.stored_rows : static_cast<int>(rows);
    for (int k = 0; k < stored; ++k) {
        // For a positive height the first stored row is the bottom one (y = rows - 1). A negative
        // height stores rows top to bottom.
        const int y = static_cast<int>(f.height > 0 ? rows - 1 - k : k);
        for (int x = 0; x < f.width; ++x) {
            const auto p = pattern(x, y);
            pixels.push_back(char(p[2])), pixels.push_back(char(p[1])), pixels.push_back(char(p[0]));
            if (b == 4) pixels.push_back(char(0x77));
        }
        // Fill is left out only on the last row, and only when last_row_fill is false.
        if (k < rows - 1 || f.last_row_fill) pixels.append(std::size_t(stride - row), '\0');
    }
    std::string info;
    put32(info, f.info_size);
    put32(info, f.width);
    put32(info, f.height);
    put16(info, f.planes);
    put16(info, f.bits);
    put32(info, f.compression);
    // The default image size is rows * stride; for the default 2x2 24-bit file that is 2 * 8 = 16.
    put32(info, f.image_size >= 0 ? f.image_size : std::int64_t(rows) * stride);
    put32(info, f.ppm);
    put32(info, f.ppm);
    put32(info, f.colours);
    put32(info, 0);
    // The info block is padded with zeros to info_size, so a size of 108 gives a longer header
    // that starts with the same fields.
    info.resize(std::max<std::size_t>(info.size(), f.info_size), '\0');
    // Zero bytes fill the space between the headers and the offset; offset 70 after a 40-byte info
    // header gives 16. An offset below 54 gives no gap, so the header then points inside the
    // headers, as the offset-50 refusal needs.
    const std::size_t gap = f.offset > 14 + info.size() ? f.offset - 14 - info.size() : 0;
    const std::size_t length = 14 + info.size() + gap + pixels.size();
    std::string s = "BM";
    // The default file size counts every byte except the extra trailing ones, so extra > 0 puts
    // data past the declared length.
    put32(s, f.file_size >= 0 ? f.file_size : std::int64_t(length));
    put32(s, 0);
    put32(s, f.offset);
    s += info + std::string(gap, '\0') + pixels + std::string(std::size_t(f.extra), 'x');
    return s;
}

// When meta is given, create_meta runs first and then create_image runs on the same opened file,
// as a caller that reads the header before the pixels would.
std::unique_ptr<zel::image::_generic_image> load_bmp(const std::string& bytes,
                                                 std::unique_ptr<zel::image::_generic_image_meta>* meta = nullptr) {
    std::istringstream in(bytes);
    auto file = zel::io::input_factories().open("bmp", in);
    file->apply_options(zel::_config_params());
    if (meta) *meta = file->create_meta();
    zel::_task_controller_dummy controller;
    return file->create_image(controller);
}

// Only runtime library errors become messages; any other exception fails the test.
std::string bmp_message_of(const std::string& bytes) {
    try {
        load_bmp(bytes);
    } catch (const zel::_nvserror_runtime& e) {
        return e.what();
    }
    return "<no runtime error>";
}

// The reader's result is taken as an 8-bit bitmap, and dynamic_cast throws std::bad_cast if it is
// not. The tests index the buffer as packed RGB, top row first.
const unsigned char* pixels_of(const zel::image::_generic_image& img) {
    return dynamic_cast<const zel::image::_bitmap_image_uint8&>(img).get_buffer().data();
}

std::string read_bmp_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), {});
}

// Unlike run in shell_command.h, standard error is not merged, so only convert's pixel bytes are
// compared.
std::string run_bmp_command(const std::string& command) {
    std::string out;
    FILE* p = ::popen(command.c_str(), "r");
    if (!p) return out;
    char buf[4096];
    std::size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
    ::pclose(p);
    return out;
}

// A zero exit status from convert -version counts as ImageMagick being present.
bool have_imagemagick() { return std::system("convert -version >/dev/null 2>&1") == 0; }

// An 8-bit sRGB working image of random pixels; the bytes come back in rgb.
std::unique_ptr<zel::image::_internal_image> random_working(int w, int h, unsigned seed, std::string& rgb,
                                                            float dpi = 0) {
    // A fixed seed gives the same pixels on every run. rgb receives exactly the bytes written, w *
    // h * 3 packed RGB values with the top row first.
    std::mt19937 rng(seed);
    auto bitmap = std::make_unique<zel::image::_bitmap_image_uint8>(
        std::make_unique<zel::image::_bitmap_image_meta>(w, h, zel::color::make_colorspace_sRGB(true)));
    unsigned char* p = bitmap->get_buffer().data();
    rgb.resize(std::size_t(w) * h * 3);
    for (std::size_t k = 0; k < rgb.size(); ++k) rgb[k] = char(p[k] = static_cast<unsigned char>(rng() & 0xFF));
    // The DPI tag is set only for a nonzero dpi, so 0 leaves the image without a resolution.
    if (dpi != 0) bitmap->get_meta().set_tag("DPI", zel::image::float_to_meta_tag(dpi));
    return zel::cmss::convert_to_internal_no_progress(std::move(bitmap), 0);
}

void save_bmp(const zel::image::_generic_image& working, const std::string& path, zel::_config_params params = {}) {
    // The target path and the format are passed in through params, where output_driver_save reads
    // them.
    params.set("file", std::wstring(path.begin(), path.end()));
    params.set("format", L"bmp");
    zel::_task_controller_dummy controller;
    zel::io::output_driver_save(0, working, params, controller);
}

// Reads a little-endian 32-bit header field, such as the file size at 2 or pixels per metre at 38
// and 42.
std::uint32_t u32_at(const std::string& s, std::size_t at) {
    return std::uint32_t((unsigned char)s[at]) | std::uint32_t((unsigned char)s[at + 1]) << 8 |
           std::uint32_t((unsigned char)s[at + 2]) << 16 | std::uint32_t((unsigned char)s[at + 3]) << 24;
}

}  // namespace

// Widths 1 to 7 (every fill length) at both depths: the file holds exactly
// the source bytes as ImageMagick reads them, and our reader gives them back.
TEST_F(Bmp, RoundTripsReadBackByImageMagick) {
    if (!have_imagemagick()) GTEST_SKIP() << "ImageMagick unavailable";
    // Widths 1 to 7 at 24 bits give rows of 3 to 21 bytes needing 1, 2, 3 or 0 fill bytes, so
    // every fill length is covered.
    for (const int bits : {24, 32})
        for (int w = 1; w <= 7; ++w) {
            SCOPED_TRACE(testing::Message() << bits << " bits, width " << w);
            const int h = 3;
            std::string rgb;
            const auto working = random_working(w, h, unsigned(w * 100 + bits), rgb);
            const std::string path = dir.file("rt.bmp");
            zel::_config_params params;
            params.set_int("bmp.bits", bits);
            save_bmp(*working, path, params);
            const std::string bytes = read_bmp_file(path);
            // For example, width 5 at 24 bits gives stride 16 and a file of 54 + 48 = 102 bytes.
            const std::size_t stride = (std::size_t(w) * bits / 8 + 3) / 4 * 4;
            ASSERT_EQ(bytes.size(), 54 + stride * h);
            EXPECT_EQ(u32_at(bytes, 2), bytes.size());
            // Byte 28 is the low byte of the bits-per-pixel field (14-byte file header + 14).
            EXPECT_EQ((unsigned char)bytes[28], bits);
            // convert's raw RGB must equal the source bytes exactly, so the 8-bit sRGB path
            // through the working image must not change any value.
            EXPECT_EQ(run_bmp_command("convert " + path + " -depth 8 rgb:-"), rgb);
            const auto back = load_bmp(bytes);
            ASSERT_EQ(back->get_meta().get_width(), w);
            EXPECT_EQ(std::string(reinterpret_cast<const char*>(pixels_of(*back)), rgb.size()), rgb);
            // Offsets 54 + 4k + 3 cover the pixels of the first stored row only.
            if (bits == 32) {  // the fourth byte of every pixel is 255
                for (std::size_t k = 0; k < std::size_t(w); ++k) EXPECT_EQ((unsigned char)bytes[54 + 4 * k + 3], 255);
            }
        }
}

// Files ImageMagick writes in the plain BMP3 layout read as ImageMagick reads
// them.
TEST_F(Bmp, ImageMagickBmp3Files) {
    if (!have_imagemagick()) GTEST_SKIP() << "ImageMagick unavailable";
    // Widths 1, 5 and 300 give rows needing 1, 1 and 0 fill bytes at 24 bits.
    for (const std::string size : {"1x1", "5x3", "300x7"}) {
        SCOPED_TRACE(size);
        const std::string path = dir.file("im.bmp");
        // The noise makes neighbouring pixels differ, so a row or channel mix-up shows in the
        // comparison.
        ASSERT_EQ(std::system(("convert -size " + size + " xc:gray50 -attenuate 2 +noise Random -type TrueColor BMP3:" +
                               path + " 2>/dev/null").c_str()),
                  0);
        const auto img = load_bmp(read_bmp_file(path));
        const std::string theirs = run_bmp_command("convert " + path + " -depth 8 rgb:-");
        const auto& m = img->get_meta();
        ASSERT_EQ(theirs.size(), std::size_t(m.get_width()) * m.get_height() * 3);
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(pixels_of(*img)), theirs.size()), theirs);
    }
}

// Files written byte by byte: bottom-up and top-down, 24 and 32 bits, a gap
// before the pixels, a last row without its fill bytes.
TEST_F(Bmp, HandMadeFilesGiveTheirPixels) {
    // Every width, height sign and depth gets a plain variant and a short-last-row variant. At 32
    // bits the rows have no fill, so both variants hold the same bytes.
    struct variant {
        const char* name;
        bmp_fields f;
    };
    std::vector<variant> variants;
    for (int bits : {24, 32})
        for (int w : {1, 2, 3, 5})
            for (int h : {3, -3}) {
                bmp_fields f;
                f.width = w, f.height = h, f.bits = bits;
                variants.push_back({"plain", f});
                f.last_row_fill = false;
                variants.push_back({"short last row", f});
            }
    bmp_fields gap;
    gap.offset = 70;
    variants.push_back({"gap", gap});
    // A zero image-size field must still read, so the reader cannot rely on that field for the
    // pixel size.
    bmp_fields no_size;
    no_size.image_size = 0;
    variants.push_back({"image size 0", no_size});
    for (const auto& v : variants) {
        SCOPED_TRACE(testing::Message() << v.name << " " << v.f.bits << " bits " << v.f.width << "x" << v.f.height);
        std::unique_ptr<zel::image::_generic_image_meta> meta;
        const auto img = load_bmp(make_bmp(v.f), &meta);
        const int h = std::abs(v.f.height);
        ASSERT_EQ(img->get_meta().get_width(), v.f.width);
        ASSERT_EQ(img->get_meta().get_height(), h);
        const unsigned char* p = pixels_of(*img);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < v.f.width; ++x) {
                const auto e = pattern(x, y);
                // The output is indexed top row first, whatever order the file stores its rows in.
                for (int c = 0; c < 3; ++c) ASSERT_EQ(p[(std::size_t(y) * v.f.width + x) * 3 + c], e[c]) << x << "," << y;
            }
        const auto& block = meta->get_external("BMP");
        EXPECT_EQ(zel::image::meta_tag_to_int(block.get_tag("Depth")), v.f.bits);
        // The Height tag keeps the header's sign, so top-down files report a negative height.
        EXPECT_EQ(zel::image::meta_tag_to_int(block.get_tag("Height")), v.f.height);
        // The expected value goes through float_to_meta_tag too, so both sides share the tag's
        // rounding.
        EXPECT_EQ(zel::image::meta_tag_to_float(meta->get_tag(zel::image::b0_tag_name())),
                  zel::image::meta_tag_to_float(zel::image::float_to_meta_tag(0.0075539835f)));
    }
}

TEST_F(Bmp, RefusalsOneFixtureEach) {
    // Builds the default valid file with one change applied.
    auto with = [](auto change) {
        bmp_fields f;
        change(f);
        return make_bmp(f);
    };
    // Dropping the last byte leaves the declared file size one byte more than the data.
    std::string too_short = make_bmp({});
    too_short.pop_back();
    std::string sig = make_bmp({});
    sig[1] = 'A';
    // A case passes when its message appears anywhere in the error text. 0x80000000 read as a
    // signed 32-bit size is negative, hence "<1".
    const struct {
        std::string bytes;
        std::string message;
    } cases[] = {
        {sig, "Signature mismatch"},
        {with([](bmp_fields& f) { f.file_size = 0x80000000LL; }), "Illegal filesize (<1)"},
        {too_short, "Illegal filesize (less than file length)"},
        {with([](bmp_fields& f) { f.extra = 1; }), "Trailing data"},
        {with([](bmp_fields& f) { f.planes = 2; }), "Only single plane images are supported"},
        {with([](bmp_fields& f) { f.bits = 16; }), "Unsupported bit depth"},
        {with([](bmp_fields& f) { f.compression = 3; }), "Compressed data is not supported"},
        {with([](bmp_fields& f) { f.image_size = 1; }), "Incorrect sizeimage"},
        {with([](bmp_fields& f) { f.colours = 256; }), "Only truecolor images are supported"},
        {with([](bmp_fields& f) { f.info_size = 108, f.offset = 122; }), "Unsupported BITMAPINFO header type"},
        {with([](bmp_fields& f) { f.offset = 50; }), "Illegal bitmap data offset"},
        {with([](bmp_fields& f) { f.width = 0; }), "Illegal image size"},
        {with([](bmp_fields& f) { f.width = -2; }), "Illegal image size"},
        {with([](bmp_fields& f) { f.height = 0; }), "Illegal image size"},
        // A header promising far more rows than the file holds, with the image
        // size 0 or wrapped around 32 bits: refused before any allocation.
        {with([](bmp_fields& f) { f.height = 1000000, f.image_size = 0, f.stored_rows = 2; }),
         "Bitmap data exceeds file size"},
        {with([](bmp_fields& f) { f.height = -1000000, f.image_size = 0, f.stored_rows = 2; }),
         "Bitmap data exceeds file size"},
        {with([](bmp_fields& f) { f.width = 65536, f.height = 65536, f.image_size = 0, f.stored_rows = 1; }),
         "Image is too large"},
        {with([](bmp_fields& f) { f.height = std::numeric_limits<std::int32_t>::min(), f.stored_rows = 1; }),
         "Image is too large"},
        // 30000 x 60000 needs 5,400,000,000 bytes; the field holds that number
        // less 2^32, which a 32-bit comparison would take.
        {with([](bmp_fields& f) { f.width = 30000, f.height = 60000, f.image_size = 1105032704, f.stored_rows = 1; }),
         "Incorrect sizeimage"},
        {std::string("BM"), "Can't read data"},
    };
    for (const auto& c : cases) {
        const std::string what = bmp_message_of(c.bytes);
        EXPECT_NE(what.find(c.message), std::string::npos) << c.message << " / " << what;
        // The two messages excluded here are not checked for the prefix; every other message must
        // start with "Windows BMP input: ", which rfind from position 0 tests.
        if (c.message != "Image is too large" && c.message != "Can't read data") {
            EXPECT_EQ(what.rfind("Windows BMP input: ", 0), 0u) << what;
        }
    }
}

// DPI 72 is written as 2834 pixels per metre in both fields and read back as
// 71.9836; a file without a resolution reads as 72.
TEST_F(Bmp, ResolutionThroughPixelsPerMetre) {
    std::string rgb;
    const auto working = random_working(4, 2, 7, rgb, 72.0f);
    const std::string path = dir.file("dpi.bmp");
    save_bmp(*working, path);
    const std::string bytes = read_bmp_file(path);
    // 72 dpi is about 2834.6 pixels per metre; the file holds 2834 in both fields.
    EXPECT_EQ(u32_at(bytes, 38), 2834u);
    EXPECT_EQ(u32_at(bytes, 42), 2834u);
    std::unique_ptr<zel::image::_generic_image_meta> meta;
    load_bmp(bytes, &meta);
    EXPECT_NEAR(zel::image::meta_tag_to_float(meta->get_tag("DPI")), 71.9836f, 1e-4f);
    // Reading back gives 2834 / 1000 * 25.4 in double, cast to float, which is compared exactly.
    EXPECT_EQ(zel::image::meta_tag_to_float(meta->get_tag("DPI")), static_cast<float>(2834 / 1000.0 * double(25.4f)));

    // A pixels-per-metre value of 0 means no resolution, which reads as 72.
    bmp_fields none;
    none.ppm = 0;
    load_bmp(make_bmp(none), &meta);
    EXPECT_EQ(zel::image::meta_tag_to_float(meta->get_tag("DPI")), 72.0f);

    // A DPI that is not finite falls back on the source file's fields; a huge
    // one is clamped to the field.
    for (const auto& [dpi, expect] : std::vector<std::pair<float, std::uint32_t>>{
             {std::numeric_limits<float>::infinity(), 0u}, {std::nanf(""), 0u}, {1e30f, 0x7FFFFFFFu}}) {
        const auto w = random_working(2, 2, 8, rgb, dpi);
        save_bmp(*w, path);
        // 0x7FFFFFFF is the largest positive signed 32-bit value; only the horizontal field is
        // checked.
        EXPECT_EQ(u32_at(read_bmp_file(path), 38), expect) << dpi;
    }
}

// With "original" a 32-bit source stays at 32 bits whatever "bits" says; the
// resolution fields of the source pass through.
TEST_F(Bmp, OriginalKeepsTheSourceDepth) {
    bmp_fields f;
    f.bits = 32;
    f.ppm = 5000;
    const auto img = load_bmp(make_bmp(f));
    // With the DPI tag erased, the 5000 expected at offset 38 can only come from the source file's
    // own pixels-per-metre fields.
    auto working = zel::cmss::convert_to_internal_no_progress(load_bmp(make_bmp(f)), 0);
    working->get_meta().get_tag_map().erase("DPI");
    const std::string path = dir.file("orig.bmp");
    zel::_config_params params;
    params.set_bool("original", true);
    params.set_int("bmp.bits", 24);
    save_bmp(*working, path, params);
    std::string bytes = read_bmp_file(path);
    EXPECT_EQ((unsigned char)bytes[28], 32);
    EXPECT_EQ(u32_at(bytes, 38), 5000u);
    const auto back = load_bmp(bytes);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(pixels_of(*back)), 2 * 2 * 3),
              std::string(reinterpret_cast<const char*>(pixels_of(*img)), 2 * 2 * 3));
    // With original off, bmp.bits 24 applies again to the same source.
    params.set_bool("original", false);
    save_bmp(*working, path, params);
    EXPECT_EQ((unsigned char)read_bmp_file(path)[28], 24);
}

TEST_F(Bmp, WriterOptionRefusals) {
    std::string rgb;
    const auto working = random_working(2, 2, 9, rgb);
    // The target already holds "old", so the final check shows that no refused save touched it.
    const std::string path = dir.file("opt.bmp");
    { std::ofstream(path) << "old"; }
    zel::_config_params bits;
    // 16 bits is refused as a bad argument whose message names the allowed depths.
    bits.set_int("bmp.bits", 16);
    try {
        save_bmp(*working, path, bits);
        ADD_FAILURE() << "no error";
    } catch (const zel::_nvserror_bad_argument& e) {
        EXPECT_NE(std::string(e.what()).find("BMP bit depth should be 24 or 32"), std::string::npos) << e.what();
    }
    zel::_config_params missing;
    missing.set("bmp.profile", L"/nonexistent/profile.icc");
    EXPECT_THROW(save_bmp(*working, path, missing), zel::_nvserror_bad_argument);
    // A 4-channel CMYK profile, when installed, must be refused as a runtime error rather than a
    // bad argument.
    const std::string cmyk = "/usr/share/color/icc/ghostscript/default_cmyk.icc";
    if (std::filesystem::exists(cmyk)) {
        zel::_config_params profile;
        profile.set("bmp.profile", std::wstring(cmyk.begin(), cmyk.end()));
        try {
            save_bmp(*working, path, profile);
            ADD_FAILURE() << "no error";
        } catch (const zel::_nvserror_bad_argument&) {
            ADD_FAILURE() << "bad argument";
        } catch (const zel::_nvserror_runtime& e) {
            EXPECT_NE(std::string(e.what()).find("BMP output profile should have 3 channels but has 4"),
                      std::string::npos)
                << e.what();
        }
    }
    EXPECT_EQ(read_bmp_file(path), "old");
}

// An RGB profile decides the colour space the pixels are converted to.
TEST_F(Bmp, ProfileChoosesTheTargetSpace) {
    const std::string adobe = "/usr/share/color/icc/colord/AdobeRGB1998.icc";
    if (!std::filesystem::exists(adobe)) GTEST_SKIP() << "no Adobe RGB profile";
    auto bitmap = std::make_unique<zel::image::_bitmap_image_uint8>(
        std::make_unique<zel::image::_bitmap_image_meta>(1, 1, zel::color::make_colorspace_sRGB(true)));
    // Pure sRGB green, 0 255 0.
    bitmap->get_buffer().data()[0] = 0, bitmap->get_buffer().data()[1] = 255, bitmap->get_buffer().data()[2] = 0;
    const auto working = zel::cmss::convert_to_internal_no_progress(std::move(bitmap), 0);
    const std::string path = dir.file("adobe.bmp");
    zel::_config_params params;
    params.set("bmp.profile", std::wstring(adobe.begin(), adobe.end()));
    save_bmp(*working, path, params);
    const auto back = load_bmp(read_bmp_file(path));
    const unsigned char* p = pixels_of(*back);
    // sRGB green lies inside Adobe RGB's gamut: it gains red and blue there.
    EXPECT_GT(p[0], 40);
    EXPECT_GT(p[1], 200);
    EXPECT_GT(p[2], 20);
}

namespace {
// An image that only claims a size: the writer must refuse it before it
// converts anything.
class claimed_image : public zel::image::_generic_image {
public:
    claimed_image(int w, int h)
        : zel::image::_generic_image(
              std::make_unique<zel::image::_bitmap_image_meta>(w, h, zel::color::make_colorspace_sRGB(true)),
              zel::image::IMGTYPE_BITMAP) {}
};
}  // namespace

TEST_F(Bmp, WriterRefusesFilesBeyondFourGibibytes) {
    const std::string path = dir.file("big.bmp");
    // At 32 bits, 1048576 x 1100 pixels need 4,613,734,400 bytes, more than 2^32 = 4,294,967,296.
    // The image has only a size, so the writer must refuse it before reading any pixels.
    claimed_image big(1048576, 1100);
    zel::_config_params params;
    params.set_int("bmp.bits", 32);
    try {
        save_bmp(big, path, params);
        ADD_FAILURE() << "no error";
    } catch (const zel::_nvserror_runtime& e) {
        EXPECT_NE(std::string(e.what()).find("Image is too large"), std::string::npos) << e.what();
    }
    EXPECT_FALSE(std::filesystem::exists(path));
    // No target and no other file may be left in the folder.
    EXPECT_EQ(dir.names(), std::vector<std::string>{});
}

// A save that hits the file-size limit fails and leaves the old file.
TEST_F(Bmp, FullDiskKeepsTheTarget) {
    std::string rgb;
    // 300 x 200 pixels at 24 bits is 180,000 bytes of pixels, far over the 20000-byte limit.
    const auto working = random_working(300, 200, 10, rgb);
    const std::string target = dir.file("target.bmp");
    { std::ofstream(target) << "old"; }
    {
        // The limit ignores SIGXFSZ, so the write fails with an error instead of ending the test
        // process. The limit and the handler are restored when this block ends.
        zel_test::scoped_limit limit(RLIMIT_FSIZE, 20000);
        EXPECT_ANY_THROW(save_bmp(*working, target));
    }
    EXPECT_EQ(read_bmp_file(target), "old");
    // The folder holds only the target, so the failed save left no other file behind.
    EXPECT_EQ(dir.names(), std::vector<std::string>{"target.bmp"});
}
