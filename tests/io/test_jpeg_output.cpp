// test-link: zel_test_support lcms2
#include <gtest/gtest.h>

#include "io/jpeg_fixtures.h"

#include <zel/cmss/converter.h>
#include <zel/color/colorspace.h>
#include <zel/common_driver/common_driver.h>
#include <zel/image/internal_image.h>
#include <zel/image/meta_tag_float.h>
#include <zel/image/meta_tag_int.h>
#include <zel/image/meta_tag_string.h>
#include <zel/threads.h>
#include <zel/utils/charconv.h>

#include <lcms2.h>

#include <atomic>
#include <cmath>
#include <regex>
#include <tuple>

namespace {

using namespace zel_test;

const std::string jpeg_out_adobe_rgb = "/usr/share/color/icc/colord/AdobeRGB1998.icc";
// The CMYK profile that exiftool embeds into the converted file in both CMYK tests, and that lcms2
// reads as the reference.
const std::string jpeg_out_cmyk_profile = "/usr/share/color/icc/ghostscript/default_cmyk.icc";

// Each test gets its own temp_dir `dir`. The PPMs fed to cjpeg, the files rewritten by exiftool,
// and saved outputs checked by outside tools all go there.
class JpegOutput : public testing::Test {
protected:
    // Any sub-driver pools left from an earlier suite are dropped before the I/O drivers are
    // registered, so every test here creates its "jpeg" output after registration.
    static void SetUpTestSuite() {
        zel::common_driver::destroy_subdriver_pools();
        zel::io::register_io_drivers();
    }
    // Pools are dropped again after the suite so none outlive it.
    static void TearDownTestSuite() { zel::common_driver::destroy_subdriver_pools(); }

    temp_dir dir;
};

// A working image holding the PPM's pixels as sRGB.
std::unique_ptr<zel::image::_internal_image> working_from_pnm(const std::string& ppm) {
    // The samples are copied straight into the 8-bit sRGB bitmap's buffer without a size check, so
    // the PPM must carry exactly as many bytes as that buffer holds.
    const pnm p = parse_pnm(ppm);
    auto meta = std::make_unique<zel::image::_bitmap_image_meta>(p.width, p.height, zel::color::make_colorspace_sRGB(true));
    auto bitmap = std::make_unique<zel::image::_bitmap_image_uint8>(std::move(meta));
    std::copy(p.samples.begin(), p.samples.end(), bitmap->get_buffer().data());
    // The same conversion working_from_jpeg uses, so both helpers give the writer the same kind of
    // working image.
    return zel::cmss::convert_to_internal_no_progress(std::move(bitmap), 0);
}

// A working image made from a JPEG by the library's reader.
std::unique_ptr<zel::image::_internal_image> working_from_jpeg(const std::string& jpeg) {
    // The working image keeps the decoder's metadata, including the "JPEG" block with sampling,
    // tables and mode. The "original" tests read that block, and OriginalFallsBackOnBrokenBlocks
    // edits it.
    decoded d = decode_jpeg_bytes(jpeg);
    return zel::cmss::convert_to_internal_no_progress(std::move(d.image), 0);
}

// Saves through the registered "jpeg" output into memory. `original` asks the writer to reuse the
// source encoding recorded in the image's metadata. The dummy controller is the one used wherever
// a test does not count progress.
std::string save_jpeg(const zel::image::_generic_image& image, const zel::_config_params& options = {},
                 bool original = false) {
    auto file = zel::io::output_factories().create_output_file("jpeg", &image.get_meta(), original);
    // Options go in before write. A bad quality or an unreadable profile throws here, not during
    // the write (see QualityOutOfRangeIsRefused).
    file->apply_options(options);
    std::ostringstream out;
    zel::_task_controller_dummy controller;
    file->write(image, &out, 0, &controller);
    return out.str();
}

// The marker segments before the first DQT, as (code, data) pairs.
std::vector<std::pair<int, std::string>> leading_segments(const std::string& jpeg) {
    std::vector<std::pair<int, std::string>> out;
    // Parsing starts after the two SOI bytes. Each segment is FF, a code, and a big-endian length
    // that counts its own two bytes: a length of 16 at pos 2 gives 14 data bytes and the next
    // marker at 20.
    std::size_t pos = 2;
    // The walk stops at the first DQT, at any byte that is not FF, or when fewer than four bytes
    // remain. Segments after the tables, such as DRI, are never listed.
    while (pos + 4 <= jpeg.size() && (unsigned char)jpeg[pos] == 0xFF && (unsigned char)jpeg[pos + 1] != 0xDB) {
        const std::size_t n = (unsigned char)jpeg[pos + 2] << 8 | (unsigned char)jpeg[pos + 3];
        out.emplace_back((unsigned char)jpeg[pos + 1], jpeg.substr(pos + 4, n - 2));
        pos += 2 + n;
    }
    return out;
}

// Everything from the first DQT on: tables, frame, scans.
std::string from_tables(const std::string& jpeg) {
    // An output with no DQT gives the empty string, so two such outputs compare equal. The
    // comparison starts here so that header segments (JFIF, EXIF, ICC) may differ from cjpeg's.
    const std::size_t pos = jpeg.find("\xFF\xDB");
    return pos == std::string::npos ? std::string() : jpeg.substr(pos);
}

// Counts only the leading segments, so markers after the first DQT are not counted. The restart
// check in the strips test searches the whole file instead.
int count_segments(const std::string& jpeg, int code) {
    int n = 0;
    for (const auto& s : leading_segments(jpeg)) n += s.first == code;
    return n;
}

// Each row pairs cjpeg arguments with the writer options expected to produce the same tables and
// scans. The row with no arguments compares the defaults. The last row compares quality "high"
// against cjpeg with no arguments, that is, its default quality.
TEST_F(JpegOutput, ScanDataEqualsCjpeg) {
    // 157×91 is not a multiple of 8 or 16 in either direction (157 = 9·16 + 13, 91 = 5·16 + 11),
    // so the partial blocks at the right and bottom edges are also compared.
    const std::string ppm = make_pnm(157, 91);
    write_file(dir.file("in.ppm"), ppm);
    const auto image = working_from_pnm(ppm);
    struct row {
        std::vector<std::string> cjpeg;
        std::vector<std::pair<std::string, std::wstring>> options;
    };
    const std::vector<row> rows = {
        {{"-quality", "0"}, {{"quality", L"0"}}},
        {{}, {}},
        {{"-quality", "100"}, {{"quality", L"100"}}},
        {{"-progressive"}, {{"progressive", L"true"}}},
        {{"-optimize", "-quality", "90"}, {{"optimize", L"true"}, {"quality", L"90"}}},
        {{}, {{"quality", L"high"}}},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(testing::PrintToString(r.cjpeg));
        std::vector<std::string> argv{"cjpeg"};
        argv.insert(argv.end(), r.cjpeg.begin(), r.cjpeg.end());
        argv.push_back(dir.file("in.ppm"));
        // The reference is cjpeg's encoding of the very PPM the working image was built from.
        const std::string reference = run_tool(argv);
        zel::_config_params options;
        for (const auto& [k, v] : r.options) options.set(k, v);
        const std::string ours = save_jpeg(*image, options);
        EXPECT_TRUE(from_tables(ours) == from_tables(reference));
        // With no profile option, no APP2 segment (where ICC data goes) is written for the sRGB
        // image.
        EXPECT_EQ(count_segments(ours, 0xE2), 0);
    }
}

// A picture of many row blocks: converting and encoding overlap, and the
// file is still the one cjpeg makes of the same pixels; saved from inside a
// parallel task (where everything is converted first) it is the same file.
TEST_F(JpegOutput, TallPictureEqualsCjpegAlsoFromATask) {
    // 1031 rows are 65 MCU rows of 16 rows each (the last one partial), enough for conversion and
    // encoding to overlap.
    const std::string ppm = make_pnm(61, 1031, 3, 7);
    write_file(dir.file("tall.ppm"), ppm);
    const auto image = working_from_pnm(ppm);
    // Both sequential and progressive files must match cjpeg byte for byte from the tables on.
    for (const bool progressive : {false, true}) {
        SCOPED_TRACE(progressive);
        std::vector<std::string> argv{"cjpeg", "-quality", "90"};
        if (progressive) argv.push_back("-progressive");
        argv.push_back(dir.file("tall.ppm"));
        const std::string reference = run_tool(argv);
        zel::_config_params options;
        options.set("quality", L"90");
        // "false" is set explicitly so the sequential row does not rely on the writer's default.
        options.set("progressive", progressive ? L"true" : L"false");
        const std::string ours = save_jpeg(*image, options);
        EXPECT_TRUE(from_tables(ours) == from_tables(reference));
        std::string in_task;
        // parallel_for over [0, 1) runs the lambda once, inside a parallel task. That save must
        // give bytes identical to the save made from the caller's thread.
        zel::threads::parallel_for(0, 1, [&](int, int) { in_task = save_jpeg(*image, options); });
        EXPECT_TRUE(in_task == ours);
    }
}

// A picture of a megapixel and more is encoded in strips side by side and
// joined at restart markers: the file is the one cjpeg makes of the same
// pixels with a restart after every MCU row ("-restart 1"), for 16-row
// (2x2-sampled) and 8-row (1x1-sampled) MCUs alike, also when saved from
// inside a parallel task. Progressive and optimised files are written whole,
// as cjpeg writes them without restarts.
TEST_F(JpegOutput, LargePicturesAreJoinedFromStripsAsCjpegWritesThemWithRestarts) {
    // 1030 × 1100 = 1,133,000 pixels, over a megapixel, so sequential saves take the strip path.
    const std::string ppm = make_pnm(1030, 1100, 3, 5);
    write_file(dir.file("big.ppm"), ppm);
    const auto image = working_from_pnm(ppm);
    struct row {
        std::vector<std::string> cjpeg;
        std::vector<std::pair<std::string, std::wstring>> options;
        // Whether the file must contain a DRI marker, that is, whether it was joined from strips.
        bool strips;
    };
    const std::vector<row> rows = {
        {{"-restart", "1"}, {}, true},
        {{"-quality", "100", "-restart", "1"}, {{"quality", L"100"}}, true},
        {{"-progressive"}, {{"progressive", L"true"}}, false},
        {{"-optimize", "-quality", "90"}, {{"optimize", L"true"}, {"quality", L"90"}}, false},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(testing::PrintToString(r.cjpeg));
        std::vector<std::string> argv{"cjpeg"};
        argv.insert(argv.end(), r.cjpeg.begin(), r.cjpeg.end());
        argv.push_back(dir.file("big.ppm"));
        const std::string reference = run_tool(argv);
        zel::_config_params options;
        for (const auto& [k, v] : r.options) options.set(k, v);
        const std::string ours = save_jpeg(*image, options);
        EXPECT_TRUE(from_tables(ours) == from_tables(reference));
        // FF DD is the DRI marker. It is searched through the whole file and must appear exactly
        // for the strip rows.
        EXPECT_EQ(ours.find("\xFF\xDD") != std::string::npos, r.strips);
        std::string in_task;
        zel::threads::parallel_for(0, 1, [&](int, int) { in_task = save_jpeg(*image, options); });
        EXPECT_TRUE(in_task == ours);
    }

    // A 1x1-sampled source saved with "original": 64-row strips.
    const std::string source = run_tool({"cjpeg", "-sample", "1x1", "-quality", "80", dir.file("big.ppm")});
    const auto working = working_from_jpeg(source);
    const std::string ours = save_jpeg(*working, {}, true);
    const decoded pixels = decode_jpeg_bytes(source);
    // The reference is built from the source's decoded pixels, not from big.ppm, because those are
    // what the working image holds. The P6 header's size must match the 1030×1100 samples.
    write_file(dir.file("decoded.ppm"), "P6\n1030 1100\n255\n" + pixels.samples());
    const std::string reference =
        run_tool({"cjpeg", "-sample", "1x1", "-quality", "80", "-restart", "1", dir.file("decoded.ppm")});
    EXPECT_TRUE(from_tables(ours) == from_tables(reference));
}

// Cancelled at the n-th progress report, wherever that falls (converting on
// the library's threads or encoding on the caller's), the save raises the
// cancellation and nothing else, and comes back.
TEST_F(JpegOutput, CancelledAtAnyReport) {
    // The counter is atomic because reports may come from the library's threads as well as the
    // caller's. cancel_at −1 never matches since the first report counts as 1, so `all` runs to
    // the end.
    struct counting : zel::_task_controller {
        std::atomic<int> reports{0};
        int cancel_at = -1;
        void set_progress(float) override {
            if (++reports == cancel_at) zel::raise_cancelled();
        }
    };
    // A small picture (converted and encoded side by side) and a large one
    // (encoded in strips).
    for (const auto& [width, height, stride] : {std::tuple{40, 600, 37}, std::tuple{1024, 1030, 97}}) {
        SCOPED_TRACE(width);
        const auto image = working_from_pnm(make_pnm(width, height, 3, 3));
        const auto save_with = [&](counting& controller) {
            auto file = zel::io::output_factories().create_output_file("jpeg", &image->get_meta(), false);
            std::ostringstream out;
            file->write(*image, &out, 0, &controller);
        };
        counting all;
        save_with(all);
        // The number of reports in an uncancelled save, which bounds the sweep.
        const int total = all.reports;
        // At least two reports per picture row: over 1200 for the 600-row picture.
        ASSERT_GT(total, 2 * height);
        for (int n = 1; n <= total; n += stride) {
            counting controller;
            controller.cancel_at = n;
            // Only _nvserror_cancelled passes. Any other exception, or none, fails, and `<< n`
            // names the report at which the failure happened.
            EXPECT_THROW(save_with(controller), zel::_nvserror_cancelled) << n;
        }
    }
}

TEST_F(JpegOutput, QualityOutOfRangeIsRefused) {
    // No image meta is given: options are checked without an image.
    auto file = zel::io::output_factories().create_output_file("jpeg", nullptr, false);
    // One value just above and one just below 0..100.
    for (const wchar_t* q : {L"101", L"-1"}) {
        zel::_config_params options;
        options.set("quality", q);
        try {
            file->apply_options(options);
            // Reached only when apply_options did not throw.
            ADD_FAILURE() << "accepted";
        } catch (const zel::_nvserror_bad_argument& e) {
            EXPECT_STREQ(e.what(), "JPEG output: quality is not in 0..100");
        }
    }
    zel::_config_params missing;
    // A profile path that cannot be opened is refused when the options are applied, with a message
    // and non-empty details.
    missing.set("profile", L"/nonexistent/profile.icc");
    try {
        file->apply_options(missing);
        ADD_FAILURE() << "accepted";
    } catch (const zel::_nvserror_runtime& e) {
        EXPECT_STREQ(e.what(), "Can't open ICC profile data file");
        EXPECT_STRNE(e.details(), "");
    }
}

TEST_F(JpegOutput, Density) {
    const auto image = working_from_pnm(make_pnm(32, 24));
    struct row {
        float dpi;
        int written;
    };
    // 299.9 is truncated to 299, not rounded. 0.3 is raised to 1. 1e9 is clamped to the 16-bit
    // field's 65535. NaN and infinity fall back to 72.
    for (const row& r : std::vector<row>{{299.9f, 299}, {0.3f, 1}, {1e9f, 65535}, {NAN, 72}, {INFINITY, 72}}) {
        SCOPED_TRACE(r.dpi);
        // The same image is reused, each row overwriting its DPI tag.
        image->get_meta().set_tag("DPI", zel::image::float_to_meta_tag(r.dpi));
        const std::string f = save_jpeg(*image);
        const auto segs = leading_segments(f);
        ASSERT_FALSE(segs.empty());
        // The JFIF APP0 must come first among the leading segments.
        ASSERT_EQ(segs[0].first, 0xE0);
        const std::string& app0 = segs[0].second;
        // JFIF data is "JFIF\0" (bytes 0–4), a version (5–6), units (7), then the big-endian X and
        // Y densities (8–9, 10–11).
        EXPECT_EQ(app0[7], 1);  // dots per inch
        EXPECT_EQ((unsigned char)app0[8] << 8 | (unsigned char)app0[9], r.written);
        EXPECT_EQ((unsigned char)app0[10] << 8 | (unsigned char)app0[11], r.written);
    }
}

// A valid profile grown to `size` bytes (padding after its tags, the header's
// size field updated).
std::string padded_profile(const std::string& base, std::size_t size) {
    std::string p = base;
    p.resize(size, '\0');
    // The first four header bytes hold the profile size, big-endian: 65520 gives 00 00 FF F0.
    p[0] = char(size >> 24), p[1] = char(size >> 16), p[2] = char(size >> 8), p[3] = char(size);
    return p;
}

TEST_F(JpegOutput, ProfilesAreChunked) {
    const auto image = working_from_pnm(make_pnm(40, 30));
    const std::string base = read_file("/usr/share/color/icc/LStar-RGB.icc");
    struct row {
        std::size_t size;
        int segments;
    };
    // Expected APP2 counts: 3144 bytes fit one segment, 65519 and 65520 need two, and 16707345 is
    // written as no profile at all.
    for (const row& r : std::vector<row>{{3144, 1}, {65519, 2}, {65520, 2}, {16707345, 0}}) {
        SCOPED_TRACE(r.size);
        const std::string profile = padded_profile(base, r.size);
        write_file(dir.file("p.icc"), profile);
        zel::_config_params options;
        options.set("profile", zel::utils::utf8_to_wstring(dir.file("p.icc")));
        const std::string f = save_jpeg(*image, options);
        EXPECT_EQ(count_segments(f, 0xE2), r.segments);
        const decoded d = decode_jpeg_bytes(f);
        // A null result means the decoder found no ICC profile in the file.
        const auto* icc = dynamic_cast<const zel::color::_colorspace_ICC*>(&d.meta->get_colorspace());
        if (r.segments == 0) {
            EXPECT_EQ(icc, nullptr);
        } else {
            ASSERT_NE(icc, nullptr);
            // The profile comes back byte for byte, padding and rewritten size field included.
            EXPECT_TRUE(icc->get_profile() == profile);
        }
    }
}

TEST_F(JpegOutput, OriginalKeepsTheSourceEncoding) {
    write_file(dir.file("in.ppm"), make_pnm(120, 80));
    // Settings unlike the writer's defaults (2x1 sampling, progressive, quality 37), so a re-save
    // that reused defaults would be caught.
    const std::string source = run_tool({"cjpeg", "-sample", "2x1,1x1,1x1", "-progressive", "-quality", "37", dir.file("in.ppm")});
    const auto image = working_from_jpeg(source);
    zel::_config_params options;
    // Quality 95 is given, but with "original" the source's tables must win over it.
    options.set("quality", L"95");
    const std::string again = save_jpeg(*image, options, true);
    const decoded s = decode_jpeg_bytes(source);
    const auto& a = s.meta->get_external("JPEG");
    const decoded d = decode_jpeg_bytes(again);
    const auto& b = d.meta->get_external("JPEG");
    // Sampling, table assignment, table contents and component IDs are compared as integer
    // vectors; `<< tag` names the one that differs.
    for (const char* tag : {"H Sampling", "V Sampling", "Qtable index", "QTables", "Component ID"})
        EXPECT_EQ(zel::image::meta_tag_to_int_vector(a.get_tag(tag)), zel::image::meta_tag_to_int_vector(b.get_tag(tag))) << tag;
    EXPECT_EQ(zel::image::meta_tag_to_string(b.get_tag("Mode")), "progressive");

    // Without "original" the options count.
    const decoded plain = decode_jpeg_bytes(save_jpeg(*image, options, false));
    const auto& c = plain.meta->get_external("JPEG");
    EXPECT_NE(zel::image::meta_tag_to_int_vector(a.get_tag("QTables")), zel::image::meta_tag_to_int_vector(c.get_tag("QTables")));
    EXPECT_EQ(zel::image::meta_tag_to_string(c.get_tag("Mode")), "sequential");
}

// An RGB-coded source stays RGB, with its Adobe marker and no JFIF header,
// even when the image has a resolution.
TEST_F(JpegOutput, OriginalKeepsAnRgbFileWithoutJfif) {
    write_file(dir.file("in.ppm"), make_pnm(48, 32));
    // cjpeg -rgb codes the components as RGB rather than YCbCr.
    const auto image = working_from_jpeg(run_tool({"cjpeg", "-rgb", dir.file("in.ppm")}));
    // A resolution that, for an ordinary save, produces a JFIF APP0 (see Density). Here none may
    // appear.
    image->get_meta().set_tag("DPI", zel::image::float_to_meta_tag(300.0f));
    const std::string again = save_jpeg(*image, {}, true);
    EXPECT_EQ(count_segments(again, 0xE0), 0);
    // Exactly one APP14, the Adobe marker.
    EXPECT_EQ(count_segments(again, 0xEE), 1);
    const decoded d = decode_jpeg_bytes(again);
    EXPECT_EQ(zel::image::meta_tag_to_string(d.meta->get_external("JPEG").get_tag("JPEG Colorspace")), "RGB");
}

TEST_F(JpegOutput, OriginalFallsBackOnBrokenBlocks) {
    write_file(dir.file("in.ppm"), make_pnm(48, 32));
    const auto image = working_from_jpeg(run_tool({"cjpeg", "-quality", "37", dir.file("in.ppm")}));
    auto& block = image->get_meta().get_external_map()["JPEG"];
    const auto tables = zel::image::meta_tag_to_int_vector(block.get_tag("QTables"));
    struct row {
        const char* name;
        const char* tag;
        zel::image::_meta_tag value;
    };
    // Each row damages one tag of the "JPEG" block. For each, the "original" save must fall back
    // to the normal settings instead of failing.
    const std::vector<row> rows = {
        {"short tables", "QTables", zel::image::int_vector_to_meta_tag({2, 64, 1, 2, 3})},
        {"short sampling", "H Sampling", zel::image::int_vector_to_meta_tag({2})},
        {"too many components", "Components", zel::image::int_to_meta_tag(4)},
        {"CMYK from RGB pixels", "JPEG Colorspace", zel::image::wstring_to_meta_tag(L"CMYK")},
        {"version", "Info version", zel::image::int_vector_to_meta_tag({1, 0})},
        {"mode", "Mode", zel::image::wstring_to_meta_tag(L"lossless")},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        // The block is saved before the damage and restored afterwards, so each row damages only
        // its own tag.
        auto copy = image->get_meta().get_external("JPEG");
        image->get_meta().get_external_map()["JPEG"].set_tag(r.tag, r.value);
        const decoded d = decode_jpeg_bytes(save_jpeg(*image, {}, true));
        // The normal settings: quality 75 tables, 4:2:0.
        EXPECT_EQ(zel::image::meta_tag_to_int_vector(d.meta->get_external("JPEG").get_tag("H Sampling")),
                  (std::vector<int>{2, 1, 1}));
        image->get_meta().get_external_map()["JPEG"] = copy;
    }
}

// A picture with the EXIF data a camera writes, made by exiftool.
std::string camera_jpeg(const temp_dir& dir, int w, int h) {
    write_file(dir.file("cam.ppm"), make_pnm(w, h));
    write_file(dir.file("cam.jpg"), run_tool({"cjpeg", "-quality", "92", dir.file("cam.ppm")}));
    // The file is rewritten in place. ExifImageWidth and ExifImageHeight are set to w and h so
    // ExifFollowsTheSavedSize can see them change.
    run_tool({"exiftool", "-q", "-overwrite_original", "-Make=Glinmere Test", "-Model=Cam 1", "-ExposureTime=1/125",
              "-FNumber=8", "-ISO=200", "-DateTimeOriginal=2024:05:01 10:00:00", "-FlashpixVersion=0100",
              "-ColorSpace=sRGB", "-ExifVersion=0230", "-ExifImageWidth=" + std::to_string(w),
              "-ExifImageHeight=" + std::to_string(h), "-YCbCrPositioning=Centered", "-IFD0:XResolution=72",
              "-IFD0:YResolution=72", "-IFD0:ResolutionUnit=inches", dir.file("cam.jpg")});
    return read_file(dir.file("cam.jpg"));
}

TEST_F(JpegOutput, CameraExifSurvivesASave) {
    const auto image = working_from_jpeg(camera_jpeg(dir, 96, 64));
    // An ordinary save without "original": the EXIF block is still carried over.
    const std::string again = save_jpeg(*image);
    EXPECT_EQ(count_segments(again, 0xE1), 1);
    write_file(dir.file("again.jpg"), again);
    // Each -s shortens the output; three print bare values, one line per requested tag in the
    // order asked.
    const std::string tags = run_tool({"exiftool", "-s", "-s", "-s", "-Model", "-ExposureTime", "-ISO", "-ExifImageWidth",
                                       "-IFD0:XResolution", dir.file("again.jpg")});
    EXPECT_EQ(tags, "Cam 1\n1/125\n200\n96\n72\n");
    // exiftool's validation finds nothing to warn about.
    const peer_result v = run_peer({"exiftool", "-validate", "-warning", "-a", "-s", "-s", "-s", dir.file("again.jpg")});
    EXPECT_EQ(v.out, "OK\n");
}

TEST_F(JpegOutput, ExifFollowsTheSavedSize) {
    // Only the decoded metadata is used; the pixels are replaced below.
    decoded d = decode_jpeg_bytes(camera_jpeg(dir, 96, 64));
    // A crop: a smaller picture with the same metadata.
    auto meta = std::make_unique<zel::image::_bitmap_image_meta>(40, 30, zel::color::make_colorspace_sRGB(true));
    // The EXIF block still says 96×64 after this copy.
    zel::image::copy_meta_extras(*d.meta, *meta);
    auto cropped = std::make_unique<zel::image::_bitmap_image_uint8>(std::move(meta));
    // 40 × 30 × 3 bytes of mid-grey 128.
    std::fill_n(cropped->get_buffer().data(), 40 * 30 * 3, 128);
    const auto image = zel::cmss::convert_to_internal_no_progress(std::move(cropped), 0);
    write_file(dir.file("crop.jpg"), save_jpeg(*image));
    // The writer rewrites the EXIF dimensions to the saved 40×30.
    EXPECT_EQ(run_tool({"exiftool", "-s", "-s", "-s", "-ExifImageWidth", "-ExifImageHeight", dir.file("crop.jpg")}), "40\n30\n");

    // A user comment too long for one segment: the file has no APP1 at all.
    image->get_meta().get_external_map()["EXIF"].set_tag("UserComment", zel::image::wstring_to_meta_tag(std::wstring(70000, L'c')));
    const std::string f = save_jpeg(*image);
    EXPECT_EQ(count_segments(f, 0xE1), 0);
    EXPECT_NO_THROW(decode_jpeg_bytes(f));
}

TEST_F(JpegOutput, CmykWrittenAsAdobeStores) {
    write_file(dir.file("in.ppm"), make_pnm(64, 48));
    // ImageMagick's convert writes a CMYK JPEG. exiftool then embeds the CMYK profile, and the
    // file is saved again with "original".
    run_tool({"convert", dir.file("in.ppm"), "-colorspace", "CMYK", "-quality", "95", dir.file("c.jpg")});
    run_tool({"exiftool", "-q", "-overwrite_original", "-icc_profile<=" + jpeg_out_cmyk_profile, dir.file("c.jpg")});
    const auto image = working_from_jpeg(read_file(dir.file("c.jpg")));
    const std::string ours = save_jpeg(*image, {}, true);
    write_file(dir.file("ours.jpg"), ours);
    const decoded d = decode_jpeg_bytes(ours);
    // The re-saved file must still decode as four components.
    ASSERT_EQ(d.meta->get_colorspace().datacount(), 4);
    // convert decodes our file to raw 8-bit CMYK ink on stdout, one byte per component.
    const std::string ink = run_tool({"convert", dir.file("ours.jpg"), "-depth", "8", "cmyk:-"});
    const std::string samples = d.samples();
    ASSERT_EQ(samples.size(), ink.size());
    int worst = 0;
    for (std::size_t k = 0; k < ink.size(); ++k)
        worst = std::max(worst, std::abs(int((unsigned char)samples[k]) - (255 - int((unsigned char)ink[k]))));
    EXPECT_LE(worst, 1);
}

TEST_F(JpegOutput, CmykProfileColoursMatchLittleCms) {
    write_file(dir.file("in.ppm"), make_pnm(64, 48));
    run_tool({"convert", dir.file("in.ppm"), "-colorspace", "CMYK", "-quality", "95", dir.file("c.jpg")});
    run_tool({"exiftool", "-q", "-overwrite_original", "-icc_profile<=" + jpeg_out_cmyk_profile, dir.file("c.jpg")});
    decoded d = decode_jpeg_bytes(read_file(dir.file("c.jpg")));
    // The raw decoded samples, 1 minus ink as stored, are fed to lcms2 directly.
    const std::string cmyk = d.samples();
    const auto working = zel::cmss::convert_to_internal_no_progress(std::move(d.image), 0);
    auto meta = std::make_unique<zel::image::_bitmap_image_meta>(64, 48, zel::color::make_colorspace_sRGB(true));
    zel::image::_bitmap_image_uint8 rgb(std::move(meta));
    // The engine's sRGB result: 64 × 48 × 3 bytes, matched index by index against lcms2's.
    zel::cmss::convert_from_internal_no_progress(*working, rgb, 0);

    const std::string profile = read_file(jpeg_out_cmyk_profile);
    cmsHPROFILE in = cmsOpenProfileFromMem(profile.data(), cmsUInt32Number(profile.size()));
    cmsHPROFILE out = cmsCreate_sRGBProfile();
    // The file holds 1 - ink (Adobe): lcms2's reversed CMYK reads it so.
    // The engine's intent 0 path agrees with lcms2's relative colorimetric
    // rendering of this profile; its perceptual rendering maps the v2 black
    // point differently.
    cmsHTRANSFORM t = cmsCreateTransform(in, TYPE_CMYK_8_REV, out, TYPE_RGB_8, INTENT_RELATIVE_COLORIMETRIC, 0);
    ASSERT_NE(t, nullptr);
    std::string expected(std::size_t(64) * 48 * 3, '\0');
    // The count is in pixels: 3072 pixels of four bytes in, three bytes out.
    cmsDoTransform(t, cmyk.data(), expected.data(), 64 * 48);
    cmsDeleteTransform(t);
    cmsCloseProfile(in);
    cmsCloseProfile(out);
    // Within one code everywhere but at the edge of the sRGB gamut (dark
    // saturated reds), where the two engines clip differently.
    std::size_t within = 0;
    double sum = 0;
    for (std::size_t k = 0; k < expected.size(); ++k) {
        const int d = std::abs(int(rgb.get_buffer().data()[k]) - int((unsigned char)expected[k]));
        within += d <= 1;
        sum += d;
    }
    // At least 95% of samples within one code, and a mean absolute difference of at most half a
    // code.
    EXPECT_GE(double(within) / double(expected.size()), 0.95);
    EXPECT_LE(sum / double(expected.size()), 0.5);
}

}  // namespace
