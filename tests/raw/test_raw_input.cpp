// The camera RAW reader on small synthetic DNG files, checked against LibRaw's
// own tools (dcraw_emu for the samples, raw-identify for the metadata).
// test-link: zel TIFF::TIFF
#include <gtest/gtest.h>

#include <zel/color/colorspace.h>
#include <zel/config_params.h>
#include <zel/errors.h>
#include <zel/image/bitmap_image.h>
#include <zel/image/meta_collection.h>
#include <zel/image/meta_tag_float.h>
#include <zel/image/meta_tag_int.h>
#include <zel/image/meta_tag_string.h>
#include <zel/io/factories.h>
#include <zel/io/io_driver.h>
#include <zel/io/io_itf.h>
#include <zel/library.h>
#include <zel/raw/raw_image.h>
#include <zel/task_controller.h>

#include <tiffio.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <fstream>
#include <functional>
#include <iterator>
#include <limits>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "raw/rawinput/istream_datastream.h"
#include "raw/rawinput/libraw_processor.h"
#include "raw/rawinput/rawinput.h"
#include "raw/dng_peer.h"
#include "support/brackets.h"
#include "support/dng_writer.h"
#include "support/peer_runner.h"

using namespace zel_test;
namespace ri = zel::io::raw_input;

namespace {

// A Nikon type-3 maker note: "Nikon", a zero, version 2.10, then a
// big-endian TIFF file whose first directory holds the ISO byte in tag 0x25.
std::string nikon_maker_note(std::uint8_t iso_byte) {
    std::string b("Nikon\0\x02\x10\0\0", 10);
    b += std::string("MM\0\x2A\0\0\0\x08", 8);
    b += std::string("\0\x01", 2);                // one entry
    b += std::string("\0\x25\0\x07\0\0\0\x04", 8);  // tag 0x25, UNDEFINED, count 4
    b += static_cast<char>(iso_byte);
    b += std::string("\0\0\0", 3);
    b += std::string("\0\0\0\0", 4);  // no next directory
    return b;
}

struct fixture_file {
    std::string name;
    dng_options options;
};

class RawInput : public testing::Test {
protected:
    static void SetUpTestSuite() {
        zel::initialize();
        zel::common_driver::destroy_subdriver_pools();
        zel::io::register_io_drivers();
        dir = new temp_folder;
        auto add = [](const std::string& name, dng_options o) {
            write_dng(o, dir->file(name + ".dng"));
            names.push_back(name);
        };
        dng_options o = base_options();
        add("cfa", o);
        o.preview = true;
        add("cfa_preview", o);
        o = base_options();
        o.cfa = false;
        add("linear", o);
        o = base_options();
        o.maker_note = nikon_maker_note(72);
        add("nikon72", o);
        o.maker_note = nikon_maker_note(132);
        add("nikon132", o);
        o.exif_iso = false;
        o.maker_note = nikon_maker_note(72);
        add("nikon72_noiso", o);
        o.maker_note.clear();
        add("noiso", o);
        // A camera of the white-level table: its level replaces the file's.
        o = base_options();
        o.make = "Canon";
        o.model = "EOS 5D Mark II";
        o.white_level = 16383;
        write_dng(o, path("canon_5d2"));
    }
    static void TearDownTestSuite() {
        zel::common_driver::destroy_subdriver_pools();
        delete dir;
        dir = nullptr;
        names.clear();
    }
    static std::string path(const std::string& name) { return dir->file(name + ".dng"); }

    static temp_folder* dir;
    static std::vector<std::string> names;
};

temp_folder* RawInput::dir = nullptr;
std::vector<std::string> RawInput::names;

struct opened {
    std::unique_ptr<std::ifstream> in;
    std::unique_ptr<zel::io::_input_file_itf> file;
};

opened open_raw(const std::string& path, const std::map<std::string, std::wstring>& options = {}) {
    opened o;
    o.in = std::make_unique<std::ifstream>(path, std::ios::binary);
    zel::_config_params params;
    for (const auto& [k, v] : options) params.set(k, v);
    o.file = zel::io::input_factories().open("raw", *o.in);
    o.file->apply_options(params);
    return o;
}

// dcraw_emu's 16-bit TIFF of the file, as interleaved samples.
std::vector<std::uint16_t> dcraw_emu_with_options(const std::string& path, const std::vector<std::string>& extra, int& w,
                                     int& h, int& spp) {
    std::vector<std::string> argv{"dcraw_emu", "-4", "-T", "-o", "0", "-q", "0", "-c", "0"};
    argv.insert(argv.end(), extra.begin(), extra.end());
    return dcraw_emu_samples(std::move(argv), path, w, h, spp);
}

TEST_F(RawInput, SamplesEqualDcrawEmuInBothModes) {
    for (const std::string& name : names) {
        for (const bool libraw : {true, false}) {
            SCOPED_TRACE(name + (libraw ? " libraw" : " own"));
            auto o = open_raw(path(name), {{"libraw", libraw ? L"true" : L"false"}});
            zel::_task_controller_dummy controller;
            auto image = o.file->create_image(controller);
            auto* bitmap = dynamic_cast<zel::image::_bitmap_image_common<unsigned short>*>(image.get());
            ASSERT_NE(bitmap, nullptr);
            const bool is_raw = dynamic_cast<zel::raw::_raw_image*>(image.get()) != nullptr;
            EXPECT_EQ(is_raw, !libraw);
            EXPECT_EQ(image->get_type(), libraw ? 1 : 2);
            int w = 0, h = 0, spp = 0;
            const std::vector<std::string> extra =
                libraw ? std::vector<std::string>{} : std::vector<std::string>{"-r", "1", "1", "1", "1", "-H", "1"};
            const auto expected = dcraw_emu_with_options(path(name), extra, w, h, spp);
            ASSERT_EQ(w, image->get_meta().get_width());
            ASSERT_EQ(h, image->get_meta().get_height());
            ASSERT_EQ(spp, 3);
            const auto* got = bitmap->get_buffer().data();
            std::size_t differing = 0;
            for (std::size_t i = 0; i < expected.size(); ++i)
                if (got[i] != expected[i]) ++differing;
            EXPECT_EQ(differing, 0u);
        }
    }
}

TEST_F(RawInput, CameraWhiteLevelReachesProcessing) {
    // ISO 400 on an EOS 5D Mark II: 12810, as dcraw_emu's saturation level.
    for (const bool libraw : {true, false}) {
        SCOPED_TRACE(libraw ? "libraw" : "own");
        auto o = open_raw(path("canon_5d2"), {{"libraw", libraw ? L"true" : L"false"}});
        zel::_task_controller_dummy controller;
        auto image = o.file->create_image(controller);
        auto* bitmap = dynamic_cast<zel::image::_bitmap_image_common<unsigned short>*>(image.get());
        ASSERT_NE(bitmap, nullptr);
        std::vector<std::string> extra{"-S", "12810"};
        if (!libraw) extra.insert(extra.end(), {"-r", "1", "1", "1", "1", "-H", "1"});
        int w = 0, h = 0, spp = 0;
        const auto expected = dcraw_emu_with_options(path("canon_5d2"), extra, w, h, spp);
        ASSERT_EQ(expected.size(), static_cast<std::size_t>(image->get_meta().get_width()) *
                                       image->get_meta().get_height() * 3);
        const auto plain = dcraw_emu_with_options(path("canon_5d2"), libraw ? std::vector<std::string>{}
                                                               : std::vector<std::string>{"-r", "1", "1", "1", "1", "-H", "1"},
                                     w, h, spp);
        EXPECT_NE(plain, expected);
        const auto* got = bitmap->get_buffer().data();
        EXPECT_TRUE(std::equal(expected.begin(), expected.end(), got));
    }
}

std::string report_line_with(const std::string& text, const std::string& key) {
    const auto at = text.find(key);
    if (at == std::string::npos) return {};
    return text.substr(at, text.find('\n', at) - at);
}

float tag_float(const zel::image::_meta_collection& c, const char* name) {
    return zel::image::meta_tag_to_float(c.get_tag(name));
}

TEST_F(RawInput, MetadataMatchesRawIdentify) {
    for (const std::string& name : names) {
        SCOPED_TRACE(name);
        const peer_result r = run_peer({"raw-identify", "-v", path(name)});
        ASSERT_TRUE(r.ok()) << r.err;
        auto o = open_raw(path(name));
        const auto meta = o.file->create_meta();
        const auto& lr = meta->get_external("LibRaw");
        const std::wstring make = zel::image::meta_tag_to_wstring(lr.get_tag("Make"));
        const std::wstring model = zel::image::meta_tag_to_wstring(lr.get_tag("Model"));
        EXPECT_EQ(report_line_with(r.out, "Camera:"), "Camera: Glinmere Synthetic Bayer ID: 0x0");
        EXPECT_EQ(make, L"Glinmere");
        EXPECT_EQ(model, L"Synthetic Bayer");
        const std::string size = report_line_with(r.out, "Output size:");
        std::ostringstream ours;
        ours << "Output size:   " << meta->get_width() << " x " << meta->get_height();
        EXPECT_EQ(size, ours.str());
        EXPECT_EQ(report_line_with(r.out, "Raw colors:"), "Raw colors: 3");
        EXPECT_EQ(meta->get_colorspace().datacount(), 3);
        // The maker notes' ISO byte wins over what LibRaw reports.
        const bool exif_iso = name.find("noiso") == std::string::npos;
        const std::map<std::string, float> note_iso{{"nikon72", 200.0f}, {"nikon132", 6400.0f}, {"nikon72_noiso", 200.0f}};
        const float iso = note_iso.count(name) ? note_iso.at(name) : exif_iso ? 400.0f : 0.0f;
        EXPECT_EQ(report_line_with(r.out, "ISO speed:"), exif_iso ? "ISO speed: 400" : "ISO speed: 0");
        EXPECT_FLOAT_EQ(tag_float(lr, "ISO Speed"), iso);
        EXPECT_EQ(report_line_with(r.out, "Shutter:"), "Shutter: 1/250.0");
        EXPECT_NEAR(1.0 / tag_float(lr, "Shutter"), 250.0, 0.05);
        EXPECT_EQ(report_line_with(r.out, "Aperture:"), "Aperture: f/5.6");
        EXPECT_NEAR(tag_float(lr, "Aperture"), 5.6, 0.05);
        EXPECT_EQ(report_line_with(r.out, "Focal length:"), "Focal length: 0.0 mm");
        EXPECT_FLOAT_EQ(tag_float(lr, "Focal Length"), 0.0f);
        EXPECT_EQ(report_line_with(r.out, "Timestamp:"), "Timestamp: Thu Jan  1 00:00:00 1970");
        EXPECT_EQ(zel::image::meta_tag_to_int(lr.get_tag("Timestamp")), 0);
        const bool thumb = !report_line_with(r.out, "Thumb size:").empty();
        EXPECT_EQ(meta->get_tag_map().count("Thumbnail"), thumb ? 1u : 0u);
        EXPECT_NEAR(zel::image::meta_tag_to_float(meta->get_tag("NVS::B0")), 22.661951065063477 / 4095, 1e-8);
        // The EXIF block, and no CRW block for a TIFF-based file.
        const auto& exif = meta->get_external("EXIF");
        EXPECT_EQ(exif.get_tag_map().count("ISOSpeedRatings"), exif_iso ? 1u : 0u);
        EXPECT_EQ(meta->get_external_map().count("CRW"), 0u);
        // No white tones with LibRaw's processing.
        EXPECT_EQ(lr.get_tag_map().count("Shot White Tone"), 0u);
    }
}

TEST_F(RawInput, OwnProcessingHasWhiteTones) {
    auto o = open_raw(path("cfa"), {{"libraw", L"false"}});
    const auto meta = o.file->create_meta();
    const auto& lr = meta->get_external("LibRaw");
    const auto shot = zel::image::meta_tag_to_float_vector(lr.get_tag("Shot White Tone"));
    const auto camera = zel::image::meta_tag_to_float_vector(lr.get_tag("Camera White"));
    ASSERT_EQ(shot.size(), 2u);
    ASSERT_EQ(camera.size(), 2u);
    // The scene's tint is not neutral: the as-shot white differs from daylight.
    EXPECT_GT(std::hypot(shot[0], shot[1]), 1e-4);
}

TEST_F(RawInput, AutoProbingTakesDngAsRaw) {
    std::ifstream in(path("cfa"), std::ios::binary);
    zel::_config_params params;
    auto file = zel::io::input_driver_open(params, in);
    EXPECT_EQ(file->format_key(), "raw");
}

TEST_F(RawInput, PlainTiffStillReachesTheTiffReader) {
    // The RAW reader probes before the TIFF reader; an ordinary picture is
    // refused by LibRaw and goes on.
    const std::string tif_path = dir->file("plain.tif");
    TIFF* tif = TIFFOpen(tif_path.c_str(), "w");
    ASSERT_NE(tif, nullptr);
    TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, 64);
    TIFFSetField(tif, TIFFTAG_IMAGELENGTH, 48);
    TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 8);
    TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, 3);
    TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
    TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    std::vector<unsigned char> row(64 * 3, 128);
    for (std::uint32_t y = 0; y < 48; ++y) TIFFWriteScanline(tif, row.data(), y);
    TIFFClose(tif);
    std::ifstream in(tif_path, std::ios::binary);
    auto file = zel::io::input_driver_open(zel::_config_params(), in);
    EXPECT_EQ(file->format_key(), "tiff");
}

TEST_F(RawInput, ShotBounds) {
    struct row {
        int shot;
        bool ok;
    };
    for (const row r : {row{0, true}, row{-1, false}, row{1, false}, row{1000, false}}) {
        std::ifstream in(path("cfa"), std::ios::binary);
        auto file = zel::io::input_factories().open("raw", in);
        zel::_config_params params;
        params.set("shot", std::to_wstring(r.shot));
        if (r.ok) {
            EXPECT_NO_THROW(file->apply_options(params)) << r.shot;
            continue;
        }
        try {
            file->apply_options(params);
            ADD_FAILURE() << r.shot;
        } catch (const zel::_nvserror_bad_argument& e) {
            EXPECT_STREQ(e.what(), "Illegal shot number");
            EXPECT_STREQ(e.details(), "Shot number should be nonnegative and less than 1");
        }
    }
}

TEST_F(RawInput, ThrowingControllerCancels) {
    struct throwing : zel::_task_controller {
        int calls = 0;
        void set_progress(float) override {
            if (++calls > 2) zel::raise_cancelled();
        }
    };
    for (const bool libraw : {true, false}) {
        auto o = open_raw(path("cfa"), {{"libraw", libraw ? L"true" : L"false"}});
        throwing controller;
        EXPECT_THROW(o.file->create_image(controller), zel::_nvserror_cancelled);
        EXPECT_GT(controller.calls, 2);
        // The file stays usable.
        zel::_task_controller_dummy dummy;
        EXPECT_NO_THROW(o.file->create_image(dummy));
    }
}

TEST_F(RawInput, NotRawIsRefusedWithLibRawsText) {
    std::istringstream in(std::string(4096, 'x'));
    try {
        zel::io::input_factories().open("raw", in);
        ADD_FAILURE();
    } catch (const zel::_nvserror_runtime& e) {
        EXPECT_STREQ(e.what(), "Unsupported file format or not RAW file");
    }
}

// The driver's row-parallel hand-over of LibRaw's processed image gives
// exactly the bytes of LibRaw's own copy_mem_image: every orientation, a
// mosaic and a LinearRaw file, an odd size, and both the linear output the
// driver asks for and LibRaw's default curve with automatic brightness.
TEST_F(RawInput, ParallelCopyEqualsLibRawsCopy) {
    dng_options odd = base_options();
    odd.scene = {333, 211, 3, 1.0};
    write_dng(odd, path("odd"));
    for (const std::string name : {"cfa", "linear", "odd"})
        for (int flip = 0; flip < 8; ++flip)
            for (const bool linear : {true, false}) {
                SCOPED_TRACE(name + " flip " + std::to_string(flip) + (linear ? " linear" : " curve"));
                std::ifstream in(path(name), std::ios::binary);
                ri::_istream_datastream stream(in);
                ri::_libraw_processor p;
                p.set_dataerror_handler(nullptr, nullptr);
                auto& params = p.imgdata.params;
                params.user_flip = flip;
                params.output_bps = 16;
                params.user_qual = 0;
                if (linear) {
                    params.gamm[0] = params.gamm[1] = 1.0;
                    params.no_auto_bright = 1;
                    params.output_color = 0;
                    params.highlight = 1;
                    for (int c = 0; c < 4; ++c) params.user_mul[c] = 1.0f;
                }
                ASSERT_EQ(p.open_datastream(&stream), 0);
                ASSERT_EQ(p.unpack(), 0);
                std::vector<std::uint16_t> early(4);
                EXPECT_EQ(p.copy_image_rows(early.data(), 8), LIBRAW_OUT_OF_ORDER_CALL);
                ASSERT_EQ(p.dcraw_process(), 0);
                int w = 0, h = 0, colors = 0, bits = 0;
                p.get_mem_image_format(&w, &h, &colors, &bits);
                ASSERT_EQ(bits, 16);
                if (flip & 4) {
                    EXPECT_EQ(w, p.imgdata.sizes.height);
                }
                const int stride = w * colors * 2;
                std::vector<std::uint16_t> theirs(static_cast<std::size_t>(w) * h * colors, 1);
                std::vector<std::uint16_t> ours(theirs.size(), 2);
                ASSERT_EQ(p.copy_mem_image(theirs.data(), stride, 0), 0);
                ASSERT_EQ(p.copy_image_rows(ours.data(), stride), 0);
                EXPECT_TRUE(ours == theirs);
                if (!linear) {
                    // The curve is not the identity here, so it was applied.
                    EXPECT_NE(p.imgdata.color.curve[1000], 1000);
                }
            }
}

TEST(RawWhiteLevels, Table) {
    struct row {
        const char* make;
        const char* model;
        float iso;
        unsigned expected;  // 0: LibRaw's own
    };
    const row rows[] = {
        {"Canon", "PowerShot S60", 50, 3963},        {"Canon", "PowerShot S60", 1234, 3963},
        {"Canon", "EOS-1D Mark IV", 160, 13322},     {"Canon", "EOS-1D Mark IV", 159.5f, 13322},
        {"Canon", "EOS-1D Mark IV", 158.9f, 0},      {"Canon", "EOS-1D Mark IV", 200, 0},
        {"Canon", "EOS 30D", 100, 3398},             {"Canon", "EOS 30D", 1250, 3168},
        {"Canon", "EOS 30D", 1600, 4071},            {"Canon", "EOS 30D", 3200, 0},
        {"Canon", "EOS 40D", 200, 16227},            {"Canon", "EOS 40D", 1250, 12662},
        {"Canon", "EOS 40D", 400, 0},                {"Canon", "EOS 50D", 200, 13433},
        {"Canon", "EOS 50D", 100, 0},                {"Canon", "EOS 5D Mark II", 100, 15760},
        {"Canon", "EOS 5D Mark II", 400, 12810},     {"Canon", "EOS 5D Mark II", 640, 12811},
        {"Canon", "EOS 5D Mark II", 160, 12810},     {"Canon", "EOS 5D Mark II", 160.9f, 12810},
        {"Canon", "EOS 5d Mark II", 100, 0},         {"Nikon", "EOS 40D", 100, 0},
        {"Canon", "EOS 5D Mark II", std::numeric_limits<float>::quiet_NaN(), 12810},
    };
    for (const row& r : rows) {
        const auto level = ri::camera_white_level(r.make, r.model, r.iso);
        if (r.expected == 0)
            EXPECT_FALSE(level.has_value()) << r.model << " " << r.iso;
        else
            EXPECT_EQ(level.value_or(0), r.expected) << r.model << " " << r.iso;
    }
}

TEST(RawMakerNoteIso, Bytes) {
    struct row {
        std::uint8_t b;
        float iso;
        int standard;
    };
    for (const row r : {row{72, 200, 200}, row{132, 6400, 6400}, row{60, 100, 100}, row{64, 100 * std::exp2(4.0f / 12), 125},
                        row{0, 100 * std::exp2(-5.0f), 0}, row{255, 100 * std::exp2(255.0f / 12 - 5), 0}}) {
        EXPECT_FLOAT_EQ(ri::nikon_iso_from_byte(r.b), r.iso) << int(r.b);
        EXPECT_EQ(ri::nikon_standard_iso(r.b), r.standard) << int(r.b);
    }
}

TEST(RawExifIso, OnlyWhenLibRawHasNone) {
    zel::image::_meta_collection with;
    with.set_tag("ISOSpeedRatings", zel::image::int_to_meta_tag(400));
    const zel::image::_meta_collection without;
    EXPECT_FLOAT_EQ(ri::iso_with_exif(0.0f, with, 0.0f), 400.0f);
    EXPECT_FLOAT_EQ(ri::iso_with_exif(0.4f, with, 0.4f), 400.0f);
    EXPECT_FLOAT_EQ(ri::iso_with_exif(100.0f, with, 100.0f), 100.0f);
    EXPECT_FLOAT_EQ(ri::iso_with_exif(0.0f, without, 0.0f), 0.0f);
}

TEST(RawWhiteTones, EqualMultipliersAndUnusableOnes) {
    zel::initialize();
    const auto cs = zel::color::make_colorspace_sRGB(false);
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    struct row {
        std::vector<float> cam;
        std::vector<float> pre;
        bool zero_shot;
    };
    const row rows[] = {
        {{2.0f, 1.0f, 1.5f}, {2.0f, 1.0f, 1.5f}, true},  {{2.0f, 1.0f, 1.5f}, {1.0f, 1.0f, 1.0f}, false},
        {{nan, 1.0f, 1.5f}, {2.0f, 1.0f, 1.5f}, true},   {{0.0f, 1.0f, 1.5f}, {2.0f, 1.0f, 1.5f}, true},
        {{-1.0f, 1.0f, 1.5f}, {2.0f, 1.0f, 1.5f}, true}, {{inf, 1.0f, 1.5f}, {2.0f, 1.0f, 1.5f}, true},
    };
    for (const row& r : rows) {
        const auto t = ri::white_tones(*cs, r.cam.data(), r.pre.data());
        EXPECT_TRUE(std::isfinite(t.shot[0]) && std::isfinite(t.shot[1]));
        if (r.zero_shot) {
            EXPECT_EQ(t.shot[0], 0.0f);
            EXPECT_EQ(t.shot[1], 0.0f);
        } else {
            EXPECT_GT(std::hypot(t.shot[0], t.shot[1]), 1e-3);
        }
    }
    // Unit multipliers in sRGB are the space's own white.
    const float one[3] = {1.0f, 1.0f, 1.0f};
    const auto t = ri::white_tones(*cs, one, one);
    const auto ef = ri::white_ef(*cs, 1.0f, 1.0f, 1.0f);
    EXPECT_EQ(t.camera[0], ef.components[0]);
    EXPECT_EQ(t.camera[1], ef.components[1]);
}

TEST(RawProgress, StagesAndCancellation) {
    struct recorder : zel::_task_controller {
        std::vector<float> seen;
        bool cancel = false;
        void set_progress(float p) override {
            seen.push_back(p);
            if (cancel) zel::raise_cancelled();
        }
    } rec;
    EXPECT_EQ(ri::progress_callback(&rec, 1 << 4, 1, 2), 0);
    EXPECT_EQ(ri::progress_callback(&rec, 1 << 30, 2, 2), 0);
    EXPECT_EQ(ri::progress_callback(&rec, 1 << 4, 1, 0), 0);
    ASSERT_EQ(rec.seen.size(), 3u);
    EXPECT_FLOAT_EQ(rec.seen[0], 4.5f / 31.0f);
    EXPECT_FLOAT_EQ(rec.seen[1], 1.0f);
    EXPECT_FLOAT_EQ(rec.seen[2], 4.0f / 31.0f);
    rec.cancel = true;
    EXPECT_EQ(ri::progress_callback(&rec, 1 << 4, 1, 2), 1);
}

TEST(RawDatastream, BehavesAsLibRawExpects) {
    std::istringstream in(std::string("0123456789"));
    ri::_istream_datastream s(in);
    EXPECT_EQ(s.valid(), 1);
    EXPECT_EQ(s.size(), 10);
    char buf[16] = {};
    // Whole elements only, and the stream stays usable after a short read.
    EXPECT_EQ(s.read(buf, 4, 3), 2);
    EXPECT_EQ(s.valid(), 1);
    EXPECT_EQ(s.seek(2, SEEK_SET), 0);
    EXPECT_EQ(s.tell(), 2);
    EXPECT_EQ(s.get_char(), '2');
    EXPECT_EQ(s.seek(-1, SEEK_END), 0);
    EXPECT_EQ(s.get_char(), '9');
    EXPECT_EQ(s.get_char(), -1);
    EXPECT_EQ(s.eof(), 1);
    EXPECT_EQ(s.seek(0, SEEK_SET), 0);
    EXPECT_EQ(s.eof(), 0);
    EXPECT_EQ(s.seek(-5, SEEK_SET), -1);
    EXPECT_EQ(s.tell(), 0);
    EXPECT_EQ(s.make_jas_stream(), nullptr);

    // gets keeps the newline, as fgets does.
    std::istringstream lines(std::string("ab\ncdef\n12 3.5"));
    ri::_istream_datastream t(lines);
    EXPECT_STREQ(t.gets(buf, 16), "ab\n");
    EXPECT_STREQ(t.gets(buf, 3), "cd");
    EXPECT_STREQ(t.gets(buf, 16), "ef\n");
    int i = 0;
    float f = 0;
    EXPECT_EQ(t.scanf_one("%d", &i), 1);
    EXPECT_EQ(i, 12);
    EXPECT_EQ(t.scanf_one("%f", &f), 1);
    EXPECT_FLOAT_EQ(f, 3.5f);
    EXPECT_EQ(t.gets(buf, 16), nullptr);
    EXPECT_EQ(t.scanf_one("%d", &i), EOF);

    // A stream with its end-of-file flag set is not valid for LibRaw.
    std::istringstream ended(std::string("x"));
    ended.get();
    ended.get();
    ri::_istream_datastream u(ended);
    EXPECT_EQ(u.valid(), 0);
}

// The datastream reads the stream in blocks and keeps its own position:
// reads across block edges and large reads give the stream's bytes, another
// reader moving the stream in between changes nothing, and a position past
// the end reads nothing and sets end of file.
TEST(RawDatastream, BlockReadsGiveTheStreamsBytesWhoeverMovesIt) {
    std::string bytes(300000, '\0');
    for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>((i * 131 + i / 7) & 0xff);
    std::istringstream in(bytes);
    ri::_istream_datastream s(in);
    std::string got(200000, '\0');
    struct step {
        std::int64_t at;
        std::size_t size, count;
        int whole;  // whole elements read
    };
    for (const step& c : {step{65530, 1, 20, 20}, step{3, 4, 5, 5}, step{1000, 1, 150000, 150000},
                          step{299990, 4, 5, 2}, step{131072, 2, 32768, 32768}, step{0, 1, 1, 1}}) {
        SCOPED_TRACE(c.at);
        in.seekg(17);  // another reader of the same stream
        in.get();
        ASSERT_EQ(s.seek(c.at, SEEK_SET), 0);
        ASSERT_EQ(s.read(got.data(), c.size, c.count), c.whole);
        const std::size_t n = std::min<std::size_t>(c.size * c.count, bytes.size() - c.at);
        EXPECT_EQ(got.compare(0, n, bytes, c.at, n), 0);
        EXPECT_EQ(s.tell(), c.at + static_cast<std::int64_t>(n));
        EXPECT_EQ(s.eof(), n < c.size * c.count ? 1 : 0);
    }
    ASSERT_EQ(s.seek(65535, SEEK_SET), 0);
    EXPECT_EQ(s.get_char(), static_cast<unsigned char>(bytes[65535]));
    EXPECT_EQ(s.get_char(), static_cast<unsigned char>(bytes[65536]));
    ASSERT_EQ(s.seek(-2, SEEK_CUR), 0);
    EXPECT_EQ(s.get_char(), static_cast<unsigned char>(bytes[65535]));
    EXPECT_EQ(s.size(), 300000);
    ASSERT_EQ(s.seek(10, SEEK_END), 0);
    EXPECT_EQ(s.read(got.data(), 1, 4), 0);
    EXPECT_EQ(s.get_char(), -1);
    EXPECT_EQ(s.eof(), 1);
    EXPECT_EQ(s.seek(-300001, SEEK_END), -1);
    EXPECT_EQ(s.tell(), 300010);
    EXPECT_EQ(s.valid(), 1);
}

}  // namespace
