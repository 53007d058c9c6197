// test-link: TIFF::TIFF
#include <gtest/gtest.h>

#include "io/drivers_test.h"
#include "io/shell_command.h"
#include "io/temp_dir.h"

#include <zel/cmss/converter.h>
#include <zel/color/colorspace.h>
#include <zel/common_driver/common_driver.h>
#include <zel/config_params.h>
#include <zel/errors.h>
#include <zel/image/bitmap_image.h>
#include <zel/image/internal_image.h>
#include <zel/image/meta_tags.h>
#include <zel/io/factories.h>
#include <zel/io/io_driver.h>
#include <zel/io/io_itf.h>
#include <zel/task_controller.h>
#include <zel/utils/cpu_features.h>

#include <tiffio.h>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include "support/quiet_fork.h"

#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <limits>
#include <map>
#include <string>
#include <vector>

using namespace zel_test;

namespace {

const std::string tiff_out_icc_dir = "/usr/share/color/icc/";
const std::string tiff_out_cmyk_profile = tiff_out_icc_dir + "ghostscript/default_cmyk.icc";
const std::string tiff_out_grey_profile = tiff_out_icc_dir + "ghostscript/sgray.icc";
// A version 2 matrix/TRC profile with "curv" gamma curves.
const std::string tiff_out_adobe_profile = tiff_out_icc_dir + "compatibleWithAdobeRGB1998.icc";

class TiffOutput : public zel_test::drivers_test {
protected:
    temp_dir dir;
};

std::wstring wide(const std::string& s) { return std::wstring(s.begin(), s.end()); }

// A file through our reader: the bitmap and its metadata.
struct tiff_out_loaded {
    std::unique_ptr<zel::image::_generic_image_meta> meta;
    std::unique_ptr<zel::image::_generic_image> image;
};

tiff_out_loaded load_tiff_out(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    auto file = zel::io::input_factories().open("tiff", in);
    tiff_out_loaded out;
    out.meta = file->create_meta();
    zel::_task_controller_dummy controller;
    out.image = file->create_image(controller);
    return out;
}

std::unique_ptr<zel::image::_internal_image> working_of(const std::string& path) {
    return zel::cmss::convert_to_internal_no_progress(load_tiff_out(path).image, 0);
}

void save_tiff(const zel::image::_generic_image& working, const std::string& path,
          const std::map<std::string, std::wstring>& options = {}) {
    zel::_config_params params;
    params.set("file", wide(path));
    params.set("format", L"tiff");
    for (const auto& [k, v] : options) params.set(k, v);
    zel::_task_controller_dummy controller;
    zel::io::output_driver_save(0, working, params, controller);
}

// A smooth linear-light image as a working image.
std::unique_ptr<zel::image::_internal_image> synthetic_working(int w, int h) {
    auto meta = std::make_unique<zel::image::_bitmap_image_meta>(w, h, zel::color::make_colorspace_sRGB(false));
    auto bitmap = std::make_unique<zel::image::_bitmap_image_common<float>>(std::move(meta));
    float* p = bitmap->get_buffer().data();
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            for (int c = 0; c < 3; ++c) *p++ = 0.02f + 0.9f * float((x * (c + 1) + y * 3) % 97) / 97.0f;
    return zel::cmss::convert_to_internal_no_progress(std::move(bitmap), 0);
}

// What libtiff reads from a file.
struct tiff_facts {
    std::uint32_t width = 0, height = 0, rows_per_strip = 0, strips = 0;
    std::uint16_t samples = 0, bits = 0, format = 0, photometric = 0, unit = 0;
    float xres = 0, yres = 0;
    std::string software, profile;
    std::vector<unsigned char> bytes;  // all samples
};

tiff_facts facts_of(const std::string& path) {
    tiff_facts f;
    TIFF* tif = TIFFOpen(path.c_str(), "r");
    if (!tif) return f;
    TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &f.width);
    TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &f.height);
    TIFFGetFieldDefaulted(tif, TIFFTAG_ROWSPERSTRIP, &f.rows_per_strip);
    f.strips = TIFFNumberOfStrips(tif);
    TIFFGetFieldDefaulted(tif, TIFFTAG_SAMPLESPERPIXEL, &f.samples);
    TIFFGetFieldDefaulted(tif, TIFFTAG_BITSPERSAMPLE, &f.bits);
    TIFFGetFieldDefaulted(tif, TIFFTAG_SAMPLEFORMAT, &f.format);
    TIFFGetField(tif, TIFFTAG_PHOTOMETRIC, &f.photometric);
    TIFFGetFieldDefaulted(tif, TIFFTAG_RESOLUTIONUNIT, &f.unit);
    TIFFGetField(tif, TIFFTAG_XRESOLUTION, &f.xres);
    TIFFGetField(tif, TIFFTAG_YRESOLUTION, &f.yres);
    char* software = nullptr;
    if (TIFFGetField(tif, TIFFTAG_SOFTWARE, &software) && software) f.software = software;
    uint32_t profile_size = 0;
    void* profile = nullptr;
    if (TIFFGetField(tif, TIFFTAG_ICCPROFILE, &profile_size, &profile))
        f.profile.assign(static_cast<const char*>(profile), profile_size);
    const std::size_t row = std::size_t(TIFFScanlineSize64(tif));
    f.bytes.resize(row * f.height);
    for (std::uint32_t y = 0; y < f.height; ++y) TIFFReadScanline(tif, f.bytes.data() + y * row, y, 0);
    TIFFClose(tif);
    return f;
}

std::string tiff_out_error_of(const std::function<void()>& f, std::string* details = nullptr) {
    try {
        f();
    } catch (const zel::_nvserror& e) {
        if (details) *details = e.details();
        return e.what();
    }
    return "(no error)";
}

// The samples our reader gives, as the bytes libtiff gives (CMYK back to
// ink).
template <typename T>
bool reader_agrees(const tiff_facts& f, const zel::image::_generic_image& image, bool inverted) {
    const auto& bitmap = dynamic_cast<const zel::image::_bitmap_image_common<T>&>(image);
    const T* ours = bitmap.get_buffer().data();
    const auto* theirs = reinterpret_cast<const T*>(f.bytes.data());
    for (std::size_t i = 0; i < f.bytes.size() / sizeof(T); ++i) {
        T v = ours[i];
        if (inverted) {
            if constexpr (std::is_same_v<T, float>) v = 1.0f - v;
            else v = static_cast<T>(std::numeric_limits<T>::max() - v);
        }
        if (std::memcmp(&v, &theirs[i], sizeof(T)) != 0) return false;
    }
    return true;
}

}  // namespace

// Each sample type with and without profiles: what libtiff, tiffinfo,
// tiffdump and exiftool see.
TEST_F(TiffOutput, TypesAndProfilesAsTheToolsSeeThem) {
    struct case_ {
        std::wstring type;  // empty: the default
        std::string profile;
        std::uint16_t samples, bits, format, photometric;
        std::string space;
    };
    const std::vector<case_> cases = {
        {L"", "", 3, 32, SAMPLEFORMAT_IEEEFP, PHOTOMETRIC_RGB, "Linear sRGB"},
        {L"float", "", 3, 32, SAMPLEFORMAT_IEEEFP, PHOTOMETRIC_RGB, "Linear sRGB"},
        {L"8bit", "", 3, 8, SAMPLEFORMAT_UINT, PHOTOMETRIC_RGB, "sRGB"},
        {L"16bit", "", 3, 16, SAMPLEFORMAT_UINT, PHOTOMETRIC_RGB, "sRGB"},
        {L"8bit", tiff_out_adobe_profile, 3, 8, SAMPLEFORMAT_UINT, PHOTOMETRIC_RGB, "ICC"},
        {L"16bit", tiff_out_adobe_profile, 3, 16, SAMPLEFORMAT_UINT, PHOTOMETRIC_RGB, "ICC"},
        {L"16bit", tiff_out_grey_profile, 1, 16, SAMPLEFORMAT_UINT, PHOTOMETRIC_MINISBLACK, "ICC"},
        {L"8bit", tiff_out_cmyk_profile, 4, 8, SAMPLEFORMAT_UINT, PHOTOMETRIC_SEPARATED, "ICC"},
        {L"16bit", tiff_out_cmyk_profile, 4, 16, SAMPLEFORMAT_UINT, PHOTOMETRIC_SEPARATED, "ICC"},
        // Lab in the colour engine's own encoding: ICCLab.
        {L"16bit", tiff_out_icc_dir + "ghostscript/lab.icc", 3, 16, SAMPLEFORMAT_UINT, PHOTOMETRIC_ICCLAB, "ICC"},
    };
    const auto working = synthetic_working(23, 17);
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.type.begin(), c.type.end()) + " " + c.profile);
        const std::string path = dir.file("out.tif");
        std::map<std::string, std::wstring> options;
        if (!c.type.empty()) options["tiff.type"] = c.type;
        if (!c.profile.empty()) options["tiff.profile"] = wide(c.profile);
        save_tiff(*working, path, options);
        const tiff_facts f = facts_of(path);
        EXPECT_EQ(f.width, 23u);
        EXPECT_EQ(f.height, 17u);
        EXPECT_EQ(f.samples, c.samples);
        EXPECT_EQ(f.bits, c.bits);
        EXPECT_EQ(f.format, c.format);
        EXPECT_EQ(f.photometric, c.photometric);
        EXPECT_EQ(f.rows_per_strip, 1u);
        EXPECT_EQ(f.strips, 17u);
        EXPECT_EQ(f.software.rfind("ZELLib version ", 0), 0u) << f.software;
        EXPECT_EQ(f.unit, RESUNIT_INCH);
        EXPECT_EQ(f.xres, 72.0f);
        const std::string info = run("tiffinfo " + path);
        EXPECT_EQ(info.find("Error"), std::string::npos) << info;
        EXPECT_EQ(info.find("Warning"), std::string::npos) << info;
        const std::string dump = run("tiffdump " + path);
        EXPECT_NE(dump.find("StripOffsets (273) LONG (4) 17<"), std::string::npos) << dump;
        if (c.profile.empty()) {
            EXPECT_TRUE(f.profile.empty());
        } else {
            const std::string bytes = read_file(c.profile);
            EXPECT_TRUE(f.profile == bytes);
            EXPECT_TRUE(run("exiftool -icc_profile -b " + path) == bytes);
        }
        // Our reader reads back exactly libtiff's samples, in the same
        // colour space.
        const tiff_out_loaded back = load_tiff_out(path);
        EXPECT_EQ(std::string(back.meta->get_colorspace().get_name()), c.space);
        const bool cmyk = c.samples == 4;
        if (c.bits == 8) EXPECT_TRUE(reader_agrees<unsigned char>(f, *back.image, cmyk));
        else if (c.bits == 16) EXPECT_TRUE(reader_agrees<unsigned short>(f, *back.image, cmyk));
        else EXPECT_TRUE(reader_agrees<float>(f, *back.image, cmyk));
        // exiftool's validator knows only the baseline photometric values
        // and calls 5 (CMYK, ImageMagick's files too) and 9 (ICCLab)
        // invalid; those files are not validated here.
        if (c.photometric <= PHOTOMETRIC_RGB) EXPECT_EQ(run("exiftool -validate -warning -a -s3 " + path), "OK\n") << path;
    }
}

// 8- and 16-bit files through the working image and back are unchanged.
TEST_F(TiffOutput, IntegerRoundTripsAreExact) {
    for (const std::string depth : {"8", "16"}) {
        SCOPED_TRACE(depth);
        const std::string src = dir.file("src" + depth + ".tif"), out = dir.file("out" + depth + ".tif");
        run("convert -seed 9 -size 41x29 plasma:fractal -depth " + depth + " " + src);
        save_tiff(*working_of(src), out, {{"tiff.type", wide(depth + "bit")}});
        const tiff_facts a = facts_of(src), b = facts_of(out);
        ASSERT_EQ(a.bytes.size(), b.bytes.size());
        std::size_t differing = 0;
        for (std::size_t i = 0; i < a.bytes.size(); ++i) differing += a.bytes[i] != b.bytes[i];
        EXPECT_EQ(differing, 0u);
    }
}

// The writer converts and encodes its rows block by block while it writes
// them: an image of several blocks (a block is about 1 MiB) holds, bit for
// bit, what the whole-image conversion gives a bitmap of the file's type and
// colour space, for floats, and for 16 and 8 bits through a profile.
TEST_F(TiffOutput, RowsWrittenBlockByBlockAreTheWholeImageConversion) {
    const int w = 211, h = 1500;  // 8-bit rows of 633 bytes are padded to 636
    const auto working = synthetic_working(w, h);
    std::string adobe;
    {
        std::ifstream in(tiff_out_adobe_profile, std::ios::binary);
        adobe.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    struct sample_case {
        const char* type;
        bool profiled;
    };
    std::vector<unsigned char> codes;
    for (const sample_case c : {sample_case{"float", false}, sample_case{"16bit", true}, sample_case{"8bit", true}}) {
        SCOPED_TRACE(c.type);
        const std::string out = dir.file(std::string("blocks_") + c.type + ".tif");
        std::map<std::string, std::wstring> options{{"tiff.type", wide(c.type)}};
        if (c.profiled) options["tiff.profile"] = wide(tiff_out_adobe_profile);
        save_tiff(*working, out, options);
        auto space = c.profiled ? zel::color::make_colorspace_ICC(adobe)
                                : zel::color::make_colorspace_sRGB(std::string(c.type) != "float");
        auto meta = std::make_unique<zel::image::_bitmap_image_meta>(w, h, std::move(space));
        std::unique_ptr<zel::image::_generic_image> expected;
        const char* bytes = nullptr;
        std::size_t size = 0;
        if (std::string(c.type) == "float") {
            auto b = std::make_unique<zel::image::_bitmap_image_common<float>>(std::move(meta));
            zel::cmss::convert_from_internal_no_progress(*working, *b, 0);
            bytes = reinterpret_cast<const char*>(b->get_buffer().data());
            size = std::size_t(w) * h * 3 * 4;
            expected = std::move(b);
        } else if (std::string(c.type) == "16bit") {
            auto b = std::make_unique<zel::image::_bitmap_image_common<unsigned short>>(std::move(meta));
            zel::cmss::convert_from_internal_no_progress(*working, *b, 0);
            bytes = reinterpret_cast<const char*>(b->get_buffer().data());
            size = std::size_t(w) * h * 3 * 2;
            expected = std::move(b);
        } else {
            // The generic 8-bit bitmap rounds as the writer does only
            // through its float rows, so compare with the float conversion
            // rounded by the same rule.
            auto b = std::make_unique<zel::image::_bitmap_image_common<float>>(std::move(meta));
            zel::cmss::convert_from_internal_no_progress(*working, *b, 0);
            codes.resize(std::size_t(w) * h * 3);
            const float* f = b->get_buffer().data();
            for (std::size_t i = 0; i < codes.size(); ++i) {
                float v = f[i] * 255.0f;
                v = v < 255.0f ? v : 255.0f;
                v = v > 0.0f ? v : 0.0f;
                codes[i] = static_cast<unsigned char>(static_cast<int>(v + 0.5f));
            }
            bytes = reinterpret_cast<const char*>(codes.data());
            size = codes.size();
            expected = std::move(b);
        }
        const tiff_facts f = facts_of(out);
        EXPECT_EQ(f.rows_per_strip, 1u);
        EXPECT_EQ(f.strips, std::uint32_t(h));
        ASSERT_EQ(f.bytes.size(), size);
        std::size_t differing = 0;
        for (std::size_t i = 0; i < size; ++i) differing += f.bytes[i] != static_cast<unsigned char>(bytes[i]);
        EXPECT_EQ(differing, 0u);
    }
}

// A profiled 16-bit file saved as 16-bit sRGB agrees with tificc's
// conversion; "original" keeps its type and profile.
TEST_F(TiffOutput, ProfiledSixteenBitsAndOriginal) {
    const std::string plain = dir.file("plain.tif"), adobe = dir.file("adobe.tif");
    // tificc reads ImageMagick's 16-bit files as black; an 8-bit source with
    // 16-bit output works.
    run("convert -seed 4 -size 40x30 plasma:fractal -depth 8 " + plain);
    run("tificc -w16 -e -o" + tiff_out_adobe_profile + " " + plain + " " + adobe);
    const std::string peer = dir.file("peer.tif"), ours = dir.file("ours.tif");
    run("tificc -w16 -t1 -c0 -o*sRGB " + adobe + " " + peer);  // unprecalculated: exact near black
    const auto working = working_of(adobe);
    save_tiff(*working, ours, {{"tiff.type", L"16bit"}});
    const tiff_facts a = facts_of(peer), b = facts_of(ours);
    ASSERT_EQ(a.bytes.size(), b.bytes.size());
    const auto* pa = reinterpret_cast<const std::uint16_t*>(a.bytes.data());
    const auto* pb = reinterpret_cast<const std::uint16_t*>(b.bytes.data());
    // Within 2 codes almost everywhere; the few samples beyond are near
    // black, where the sRGB curve is steepest and single-precision
    // arithmetic shows (at most a few dozen codes of 65535).
    std::size_t close = 0;
    int worst = 0;
    for (std::size_t i = 0; i < a.bytes.size() / 2; ++i) {
        const int d = std::abs(int(pa[i]) - int(pb[i]));
        close += d <= 2;
        worst = std::max(worst, d);
    }
    EXPECT_GE(close, a.bytes.size() / 2 * 95 / 100);
    EXPECT_LE(worst, 32);

    // "original": 16-bit with the source's profile, without any option.
    const std::string original = dir.file("original.tif");
    zel::_config_params params;
    params.set("file", wide(original));
    params.set("original", L"true");
    zel::_task_controller_dummy controller;
    zel::io::output_driver_save(0, *working, params, controller);
    const tiff_facts o = facts_of(original);
    EXPECT_EQ(o.bits, 16);
    EXPECT_TRUE(o.profile == read_file(tiff_out_adobe_profile));
}

// An untagged 16-bit sRGB file (ImageMagick's from a JPEG, its WhitePoint
// and PrimaryChromaticities removed) saved into compatibleWithAdobeRGB1998.icc
// through the road of every save with a profile (read as sRGB into the
// working image, the TIFF writer's conversion into the profile): each
// sample within 2 codes of the colours computed in double precision from
// the sRGB and Adobe RGB definitions (the fixture's script), as tificc's
// exact conversion of the same file is. Before, sRGB's white entered by a
// scaled matrix (3 to 8 codes off in mid-dark channels of a plasma of
// 1800 x 1200) and a gamma's inverse was a straight line near black (39
// codes off here, where a channel ends near 400 codes).
TEST_F(TiffOutput, UntaggedSixteenBitsIntoAdobeRgbMatchTheDefinitions) {
    const std::string fixture = std::string(ZEL_TEST_DATA_DIR) + "/untagged_adobe/";
    const std::string source = fixture + "plasma_64x48.tif";
    const int w = 64, h = 48;
    std::vector<float> expected(std::size_t(w) * h * 3);
    {
        std::ifstream in(fixture + "plasma_64x48_adobe.f32", std::ios::binary);
        in.read(reinterpret_cast<char*>(expected.data()), std::streamsize(expected.size() * sizeof(float)));
        ASSERT_TRUE(in.good());
    }
    const std::string ours = dir.file("ours.tif"), peer = dir.file("peer.tif");
    zel::_config_params load;
    load.set("file", wide(source));
    load.set("format", L"tiff");
    zel::_task_controller_dummy controller;
    const auto working = zel::io::input_driver_load_file(controller, 0, load);
    save_tiff(*working, ours, {{"tiff.type", L"16bit"}, {"tiff.profile", wide(tiff_out_adobe_profile)}});
    run("tificc -w16 -c0 -o" + tiff_out_adobe_profile + " " + source + " " + peer);
    for (const std::string& file : {ours, peer}) {
        SCOPED_TRACE(file == ours ? "ours" : "tificc");
        const tiff_facts f = facts_of(file);
        ASSERT_EQ(f.width, std::uint32_t(w));
        ASSERT_EQ(f.height, std::uint32_t(h));
        ASSERT_EQ(f.bits, 16);
        ASSERT_EQ(f.bytes.size(), expected.size() * 2);
        const auto* samples = reinterpret_cast<const std::uint16_t*>(f.bytes.data());
        double worst = 0;
        std::size_t worst_at = 0;
        for (std::size_t i = 0; i < expected.size(); ++i) {
            const double d = std::fabs(double(samples[i]) - double(expected[i]));
            if (d > worst) worst = d, worst_at = i;
        }
        EXPECT_LE(worst, 2.0) << "pixel (" << worst_at / 3 % w << ", " << worst_at / 3 / w << ") channel "
                              << worst_at % 3 << ": " << samples[worst_at] << " for " << expected[worst_at];
    }
}

TEST_F(TiffOutput, OptionRefusals) {
    const auto working = synthetic_working(4, 3);
    struct refusal {
        std::map<std::string, std::wstring> options;
        std::string message, details;
    };
    const std::vector<refusal> cases = {
        {{{"tiff.type", L"24bit"}}, "Can't save TIFF", "Bad output type specified"},
        {{{"tiff.type", L"float"}, {"tiff.profile", wide(tiff_out_adobe_profile)}}, "Can't save TIFF",
         "ICC Profile can be used for 8bit/channel or 16bit/channel images only"},
        {{{"tiff.profile", wide(tiff_out_adobe_profile)}}, "Can't save TIFF",
         "ICC Profile can be used for 8bit/channel or 16bit/channel images only"},
        {{{"tiff.type", L"8bit"}, {"tiff.profile", L"/nonexistent/profile.icc"}}, "Can't open ICC profile data file", ""},
    };
    for (const auto& c : cases) {
        const std::string target = dir.file("refused.tif");
        std::string details;
        EXPECT_EQ(tiff_out_error_of([&] { save_tiff(*working, target, c.options); }, &details), c.message);
        EXPECT_EQ(details, c.details);
        EXPECT_FALSE(std::filesystem::exists(target));
    }
}

TEST_F(TiffOutput, ResolutionTable) {
    struct dpi_case {
        std::string name;
        float dpi;  // NaN: no "DPI"
        float expect;
    };
    const float none = std::numeric_limits<float>::quiet_NaN();
    const std::vector<dpi_case> cases = {
        {"299.7", 299.7f, 299.0f},
        {"none", none, 72.0f},
        {"infinite", std::numeric_limits<float>::infinity(), 72.0f},
        {"0.4", 0.4f, 1.0f},
        {"1e12", 1e12f, 4294967295.0f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto working = synthetic_working(4, 3);
        if (!std::isnan(c.dpi)) working->get_meta().set_tag("DPI", zel::image::float_to_meta_tag(c.dpi));
        const std::string path = dir.file("dpi.tif");
        save_tiff(*working, path);
        const tiff_facts f = facts_of(path);
        EXPECT_EQ(f.unit, RESUNIT_INCH);
        EXPECT_EQ(f.xres, c.expect);
        EXPECT_EQ(f.yres, c.expect);
    }
}

// Texts of the "TIFF" block go back as the bytes they came from: Latin-1
// stays byte-identical over two round trips; a character above U+00FF
// becomes "?".
TEST_F(TiffOutput, TextsStayLatin1) {
    const std::string src = dir.file("src.tif");
    run("convert -seed 1 -size 8x6 plasma:fractal -depth 8 " + src);
    run(std::string("tiffset -s 33432 '\xa9 2024 Jos\xe9' ") + src);
    run("tiffset -s 271 'Maker' " + src);
    std::string path = src;
    for (int round = 0; round < 2; ++round) {
        const std::string next = dir.file("round" + std::to_string(round) + ".tif");
        tiff_out_loaded l = load_tiff_out(path);
        auto working = zel::cmss::convert_to_internal_no_progress(std::move(l.image), 0);
        save_tiff(*working, next, {{"tiff.type", L"8bit"}});
        path = next;
    }
    TIFF* tif = TIFFOpen(path.c_str(), "r");
    ASSERT_NE(tif, nullptr);
    char* text = nullptr;
    ASSERT_TRUE(TIFFGetField(tif, TIFFTAG_COPYRIGHT, &text));
    EXPECT_EQ(std::string(text), "\xa9 2024 Jos\xe9");
    ASSERT_TRUE(TIFFGetField(tif, TIFFTAG_MAKE, &text));
    EXPECT_EQ(std::string(text), "Maker");
    TIFFClose(tif);

    auto working = synthetic_working(4, 3);
    working->get_meta().get_external_map()["TIFF"].set_tag("Model", zel::image::wstring_to_meta_tag(L"Z\u0416\u00e9"));
    const std::string wide_text = dir.file("wide.tif");
    save_tiff(*working, wide_text);
    tif = TIFFOpen(wide_text.c_str(), "r");
    ASSERT_TRUE(TIFFGetField(tif, TIFFTAG_MODEL, &text));
    EXPECT_EQ(std::string(text), "Z?\xe9");
    TIFFClose(tif);
}

// A file that would pass 4 GiB is refused before anything is converted.
TEST_F(TiffOutput, TooLargeIsRefusedFirst) {
    struct huge_image : zel::image::_generic_image {
        huge_image()
            : zel::image::_generic_image(
                  std::make_unique<zel::image::_bitmap_image_meta>(40000, 30000, zel::color::make_colorspace_Qor()),
                  zel::image::IMGTYPE_INTERNAL) {}
    } huge;
    auto file = zel::io::output_factories().create_output_file("tiff", huge.get_meta_ptr(), false);
    std::ostringstream out;
    zel::_task_controller_dummy controller;
    EXPECT_EQ(tiff_out_error_of([&] { file->write(huge, &out, 0, &controller); }), "Image is too large");
    EXPECT_TRUE(out.str().empty());
}

// A save that hits the file-size limit fails and leaves the old file.
TEST_F(TiffOutput, FullDiskKeepsTheTarget) {
    const std::string target = dir.file("target.tif");
    { std::ofstream(target) << "old"; }
    const auto working = synthetic_working(200, 150);
    const pid_t pid = zel_test::fork_after_workers_rest();
    if (pid == 0) {
        ::signal(SIGXFSZ, SIG_IGN);
        rlimit lim{20000, 20000};
        ::setrlimit(RLIMIT_FSIZE, &lim);
        try {
            save_tiff(*working, target);
        } catch (const zel::_nvserror_runtime&) {
            ::_exit(3);
        }
        ::_exit(0);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 3);
    std::ifstream in(target);
    std::string text;
    in >> text;
    EXPECT_EQ(text, "old");
}

// Camera data survives the trip: a TIFF tagged by exiftool, read and written
// back, gives the same values to exiftool; stale pixel dimensions are left
// out and a missing FlashpixVersion is written as "0100".
TEST_F(TiffOutput, CameraDataSurvivesTheTrip) {
    const std::string src = dir.file("camera.tif"), out = dir.file("saved.tif");
    run("convert -seed 2 -size 24x16 plasma:fractal -depth 16 " + src);
    run("exiftool -q -overwrite_original -Make=Canon -Model='EOS 5D' -DateTimeOriginal='2024:05:06 07:08:09' "
        "-CreateDate='2024:05:06 07:08:09' -ExposureTime=0.004 -FNumber=8 -ISO=200 -EXIF:Flash#=16 -ExposureProgram#=3 "
        "-MeteringMode#=5 -FocalLength=35 -ExposureCompensation=-0.7 -UserComment='hello there' " + src);
    tiff_out_loaded l = load_tiff_out(src);
    auto working = zel::cmss::convert_to_internal_no_progress(std::move(l.image), 0);
    // Stale pixel dimensions, as a block taken from a larger original holds.
    auto& exif = working->get_meta().get_external_map()["EXIF"];
    exif.set_tag("PixelXDimension", zel::image::int_to_meta_tag(999));
    exif.set_tag("PixelYDimension", zel::image::int_to_meta_tag(777));
    save_tiff(*working, out, {{"tiff.type", L"16bit"}});
    const std::vector<std::string> same = {"Make", "Model", "DateTimeOriginal", "CreateDate", "ExposureTime", "FNumber",
                                           "ISO", "Flash", "ExposureProgram", "MeteringMode", "FocalLength",
                                           "ExposureCompensation", "UserComment"};
    for (const auto& tag : same) {
        const std::string cmd = "exiftool -n -s3 -" + tag + " ";
        EXPECT_EQ(run(cmd + out), run(cmd + src)) << tag;
    }
    // A TIFF keeps its size in ImageWidth and ImageLength; the EXIF pixel
    // dimensions belong to compressed files, and stale ones are not carried.
    EXPECT_EQ(run("exiftool -n -s3 -ExifImageWidth -ExifImageHeight " + out), "");
    EXPECT_EQ(run("exiftool -s3 -FlashpixVersion " + out), "0100\n");
    EXPECT_EQ(run("exiftool -validate -warning -a -s3 " + out), "OK\n");
}
