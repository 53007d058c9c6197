// RAW development on synthetic DNG files: the developed bitmap against
// dcraw_emu's linear output, the as-shot white against the reader's metadata,
// white balance through the colour engine, and the bitmap operations' tables.
// test-link: zel TIFF::TIFF lcms2
#include <gtest/gtest.h>

#include <zel/color/colorspace.h>
#include <zel/config_params.h>
#include <zel/errors.h>
#include <zel/image/bitmap_image.h>
#include <zel/image/internal_image.h>
#include <zel/image/meta_collection.h>
#include <zel/image/meta_tag_float.h>
#include <zel/io/factories.h>
#include <zel/io/io_itf.h>
#include <zel/library.h>
#include <zel/raw/development.h>
#include <zel/raw/raw_image.h>
#include <zel/task_controller.h>
#include <zel/utils/logger.h>

#include <lcms2.h>
#include <oneapi/tbb/global_control.h>
#include <tiffio.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <functional>
#include <limits>
#include <memory>
#include <mutex>
#include <sstream>
#include <string>
#include <vector>

#include "raw/development/float_nonhdr.h"
#include "raw/dng_peer.h"
#include "support/brackets.h"
#include "support/dng_writer.h"
#include "support/peer_runner.h"

using namespace zel_test;
using zel::image::_bitmap_image_common;
using zel::image::_bitmap_image_meta;
using bitmap_ptr = std::unique_ptr<_bitmap_image_common<float>>;

namespace {

// The files are written once per suite into a shared folder and reused by every TEST_F. dir is a
// static raw pointer, created in SetUpTestSuite and deleted in TearDownTestSuite.
class RawDevelopment : public testing::Test {
protected:
    static void SetUpTestSuite() {
        // The library is initialised and its I/O drivers registered before any file is opened
        // through input_factories.
        zel::initialize();
        zel::common_driver::destroy_subdriver_pools();
        zel::io::register_io_drivers();
        dir = new temp_folder;
        dng_options o = base_options();
        write_dng(o, path("cfa"));
        // o still holds the cfa options, so cfa_bright differs from cfa only by preview and
        // multiplier.
        o.preview = true;
        o.multiplier = 0.6;  // clipped highlights
        write_dng(o, path("cfa_bright"));
        // o is reset so the linear file does not inherit preview or the multiplier.
        o = base_options();
        o.cfa = false;
        write_dng(o, path("linear"));
        // AsShotNeutral at the daylight multipliers LibRaw derives from the
        // colour matrix (the reciprocals of raw-identify's).
        o = base_options();
        // raw-identify reads the cfa file written above, so that write must come first.
        const peer_result id = run_peer({"raw-identify", "-v", path("cfa")});
        const std::string key = "Derived D65 multipliers:";
        const auto at = id.out.find(key);
        // A missing key fails the whole suite's setup rather than writing a daylight file with an
        // unknown neutral.
        if (at == std::string::npos) throw std::runtime_error("raw-identify: no daylight multipliers");
        // The three numbers that follow the key on raw-identify's output are read in order.
        std::istringstream mul(id.out.substr(at + key.size()));
        double m[3] = {};
        mul >> m[0] >> m[1] >> m[2];
        // Each multiplier becomes its reciprocal. For example, multipliers 2.0, 1.0, 1.5 give a
        // neutral of 0.5, 1.0, 0.667.
        o.as_shot_neutral = {1.0 / m[0], 1.0 / m[1], 1.0 / m[2]};
        write_dng(o, path("daylight"));
        // tinted keeps every other option of the daylight file and changes only AsShotNeutral.
        o.as_shot_neutral = {0.5, 1.0, 0.7};
        write_dng(o, path("tinted"));
    }
    static void TearDownTestSuite() {
        zel::common_driver::destroy_subdriver_pools();
        delete dir;
        dir = nullptr;
    }
    // This is only valid between SetUpTestSuite and TearDownTestSuite, while dir exists.
    static std::string path(const std::string& name) { return dir->file(name + ".dng"); }
    static temp_folder* dir;
};

temp_folder* RawDevelopment::dir = nullptr;

// The file opened through the reader in its own-processing mode.
std::unique_ptr<zel::io::_input_file_itf> open_own(const std::string& path, std::ifstream& in) {
    // The stream belongs to the caller, so it stays open for as long as the caller keeps it beside
    // the returned file.
    in.open(path, std::ios::binary);
    auto file = zel::io::input_factories().open("raw", in);
    zel::_config_params params;
    params.set_bool("libraw", false);
    // The options are applied before any image or metadata is created from the file.
    file->apply_options(params);
    return file;
}

std::unique_ptr<zel::raw::_raw_image> load_raw(const std::string& path) {
    std::ifstream in;
    auto file = open_own(path, in);
    zel::_task_controller_dummy controller;
    auto image = file->create_image(controller);
    // If the cast fails, image still owns the object and frees it when the exception leaves.
    auto* raw = dynamic_cast<zel::raw::_raw_image*>(image.get());
    if (raw == nullptr) throw std::runtime_error("not a RAW raster: " + path);
    // Ownership moves to the new pointer only after the cast has succeeded, so the object is never
    // owned twice.
    image.release();
    return std::unique_ptr<zel::raw::_raw_image>(raw);
}

// dcraw_emu's linear 16-bit TIFF with unit multipliers and unclipped
// highlights, as interleaved samples. "-c 0": the reader never adjusts the
// white level to the data's maximum.
std::vector<std::uint16_t> dcraw_emu_development(const std::string& path, int& w, int& h, int& spp) {
    // These are the dcraw options: -4 for linear 16-bit, -o 0 for the raw colour space, -q 0 for
    // the simplest interpolation, and -T for TIFF output.
    return dcraw_emu_samples({"dcraw_emu", "-4", "-o", "0", "-r", "1", "1", "1", "1", "-H", "1", "-q", "0", "-c", "0",
                              "-T"},
                             path, w, h, spp);
}

TEST_F(RawDevelopment, DevelopEqualsDcrawEmu) {
    for (const std::string name : {"cfa", "cfa_bright", "linear"}) {
        SCOPED_TRACE(name);
        auto raw = load_raw(path(name));
        // The pointer is taken before raw is moved into the processor, since raw is empty
        // afterwards.
        const zel::color::_colorspace* raw_space = &raw->get_meta().get_colorspace();
        zel::raw::_processor processor(std::move(raw));
        zel::_task_controller_dummy controller;
        const bitmap_ptr bitmap = processor.create_bitmap(controller);
        EXPECT_NE(dynamic_cast<zel::raw::_bitmap_image_float_nonhdr*>(bitmap.get()), nullptr);
        const auto& meta = bitmap->get_meta();
        EXPECT_EQ(meta.get_external_map().count("LibRaw"), 1u);
        EXPECT_EQ(meta.get_external_map().count("EXIF"), 1u);
        // The expected value is a fraction of the white level 4095 set in base_options.
        EXPECT_NEAR(zel::image::meta_tag_to_float(meta.get_tag("NVS::B0")), 22.661951065063477 / 4095, 1e-8);
        // The developed bitmap's colour space is a distinct object with the same name as the
        // raster's.
        EXPECT_NE(&meta.get_colorspace(), raw_space);
        EXPECT_EQ(meta.get_colorspace().get_name(), raw_space->get_name());

        int w = 0, h = 0, spp = 0;
        const auto expected = dcraw_emu_development(path(name), w, h, spp);
        // An ASSERT here ends the whole test, so a size mismatch never reaches the indexing below.
        ASSERT_EQ(w, meta.get_width());
        ASSERT_EQ(h, meta.get_height());
        ASSERT_EQ(spp, 3);
        const float* got = bitmap->get_buffer().data();
        double worst = 0;
        // The 16-bit samples are scaled to 0..1 and the tolerance is one 16-bit step. For example,
        // 32768 becomes 0.500008, and got may differ from that by at most 1/65535.
        for (std::size_t i = 0; i < expected.size(); ++i)
            worst = std::max(worst, std::fabs(got[i] - expected[i] / 65535.0));
        EXPECT_LE(worst, 1.0 / 65535.0);
    }
}

// The developed samples are the raster's own row reading, bit for bit.
TEST_F(RawDevelopment, DevelopedSamplesAreTheRastersRows) {
    // cfa_bright is left out; this test covers one CFA file and the linear file.
    for (const std::string name : {"cfa", "linear"}) {
        SCOPED_TRACE(name);
        auto raw = load_raw(path(name));
        const int w = raw->get_meta().get_width(), h = raw->get_meta().get_height();
        std::vector<float> rows(std::size_t(w) * h * 3);
        // The row holds w × 3 floats. Each read_scan overwrites it, and it is then copied into
        // rows at y × w × 3.
        zel::image::_float_row row(std::int64_t(w) * 3);
        for (int y = 0; y < h; ++y) {
            raw->read_scan(y, row);
            std::memcpy(rows.data() + std::size_t(y) * w * 3, row.data(), std::size_t(w) * 3 * sizeof(float));
        }
        // All rows are read before raw is moved into the processor.
        zel::raw::_processor processor(std::move(raw));
        zel::_task_controller_dummy controller;
        const bitmap_ptr bitmap = processor.create_bitmap(controller);
        // memcmp requires the same bits, so even a rounding difference of one ulp fails.
        ASSERT_EQ(std::memcmp(bitmap->get_buffer().data(), rows.data(), rows.size() * sizeof(float)), 0);
    }
}

std::vector<float> shot_white_tone(const std::string& path) {
    std::ifstream in;
    auto file = open_own(path, in);
    // The ifstream lives until the metadata has been read through it.
    return zel::image::meta_tag_to_float_vector(file->create_meta()->get_external("LibRaw").get_tag("Shot White Tone"));
}

TEST_F(RawDevelopment, ShotWhiteIsTheReadersShotWhiteTone) {
    for (const std::string name : {"cfa", "tinted", "daylight"}) {
        SCOPED_TRACE(name);
        zel::raw::_processor processor(load_raw(path(name)));
        const zel::color::_color white = processor.shot_white();
        EXPECT_EQ(white.system, zel::color::CCS_ef);
        const std::vector<float> tone = shot_white_tone(path(name));
        // The comparison is exact: shot_white's first two components must equal the tag's first
        // two values.
        EXPECT_EQ(white.components[0], tone.at(0));
        EXPECT_EQ(white.components[1], tone.at(1));
        // daylight's neutral was derived from LibRaw's own D65 multipliers, so its shot white lies
        // at the origin within 1e-5.
        if (name == "daylight") {
            EXPECT_NEAR(white.components[0], 0.0f, 1e-5);
            EXPECT_NEAR(white.components[1], 0.0f, 1e-5);
        } else {
            // Every other file must be off neutral by more than 0.01 in total.
            EXPECT_GT(std::fabs(white.components[0]) + std::fabs(white.components[1]), 0.01f);
        }
    }
}

// This builds a raster from metadata alone, with no file behind it.
std::unique_ptr<zel::raw::_raw_image> plain_raw(std::unique_ptr<zel::image::_generic_image_meta> meta) {
    return std::make_unique<zel::raw::_raw_image>(std::move(meta));
}

TEST(RawProcessor, FailuresOfTheMetadata) {
    // No "LibRaw" block: the metadata's own error.
    zel::raw::_processor bare(plain_raw(std::make_unique<_bitmap_image_meta>(4, 2, zel::color::make_colorspace_sRGB(false))));
    EXPECT_THROW(bare.shot_white(), zel::_nvserror_runtime);
    // A one-element tone.
    auto meta = std::make_unique<_bitmap_image_meta>(4, 2, zel::color::make_colorspace_sRGB(false));
    // With a single value, the processor's read of a second component fails with
    // std::out_of_range.
    meta->get_external_map()["LibRaw"].set_tag("Shot White Tone", zel::image::float_vector_to_meta_tag({0.1f}));
    zel::raw::_processor short_tone(plain_raw(std::move(meta)));
    EXPECT_THROW(short_tone.shot_white(), std::out_of_range);
    // No raster at all.
    EXPECT_THROW(zel::raw::_processor(nullptr), zel::_nvserror_logic);
    // A raster whose meta is not a bitmap meta.
    EXPECT_THROW(zel::raw::_processor(plain_raw(std::make_unique<zel::image::_internal_image_meta>(4, 2, 1.0f))),
                 std::bad_cast);
}

// tinted has AsShotNeutral 0.5, 1.0, 0.7.
TEST_F(RawDevelopment, ShotWhiteBalancesTheAsShotNeutral) {
    zel::raw::_processor processor(load_raw(path("tinted")));
    zel::_task_controller_dummy controller;
    const bitmap_ptr bitmap = processor.create_bitmap(controller);
    // A patch whose raw values stand in the proportion of AsShotNeutral.
    const int width = bitmap->get_meta().get_width();
    float* p = bitmap->get_buffer().data();
    // The 4 × 4 patch covers rows 10..13 and columns 20..23, inside the 96 × 64 image.
    for (int y = 10; y < 14; ++y)
        for (int x = 20; x < 24; ++x) {
            float* px = p + (static_cast<std::size_t>(y) * width + x) * 3;
            // The patch values are 0.2, 0.4 and 0.28, all below 1.
            px[0] = 0.5f * 0.4f;
            px[1] = 1.0f * 0.4f;
            px[2] = 0.7f * 0.4f;
        }
    // After balancing, red/green and blue/green must each be within 1e-3 of 1, so the patch turns
    // grey.
    zel::raw::apply_wb(*bitmap, processor.shot_white());
    for (int y = 10; y < 14; ++y)
        for (int x = 20; x < 24; ++x) {
            const float* px = p + (static_cast<std::size_t>(y) * width + x) * 3;
            EXPECT_NEAR(px[0] / px[1], 1.0, 1e-3);
            EXPECT_NEAR(px[2] / px[1], 1.0, 1e-3);
        }
}

// A float bitmap of deterministic values in 0..1.2, in the given space.
bitmap_ptr make_bitmap(int w, int h, std::unique_ptr<zel::color::_colorspace> space, bool developed = false) {
    auto meta = std::make_unique<_bitmap_image_meta>(w, h, std::move(space));
    bitmap_ptr b;
    if (developed)
        b = std::make_unique<zel::raw::_bitmap_image_float_nonhdr>(std::move(meta));
    else
        b = std::make_unique<_bitmap_image_common<float>>(std::move(meta));
    auto& buffer = b->get_buffer();
    // The linear congruential step wraps modulo 2^32 in uint32. Every call starts from seed 12345,
    // so bitmaps of equal size hold equal samples.
    std::uint32_t state = 12345;
    for (std::int64_t i = 0; i < buffer.count(); ++i) {
        state = state * 1664525u + 1013904223u;
        // (state >> 8) % 1200 is 0..1199, which gives samples from 0 to 1.199 in steps of 0.001.
        buffer.data()[i] = static_cast<float>((state >> 8) % 1200u) / 1000.0f;
    }
    return b;
}

bitmap_ptr make_rgb(int w, int h, bool developed = false) {
    return make_bitmap(w, h, zel::color::make_colorspace_sRGB(false), developed);
}

std::vector<float> samples(const _bitmap_image_common<float>& b) {
    return std::vector<float>(b.get_buffer().data(), b.get_buffer().data() + b.get_buffer().count());
}

// The sizes are checked first, because memcmp only compares a's length. Unlike ==, memcmp tells -0
// from 0 and compares NaNs.
bool bit_identical(const std::vector<float>& a, const std::vector<float>& b) {
    return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(float)) == 0;
}

TEST(RawWhiteBalance, NeutralRequestsLeaveTheBitmapAlone) {
    // The negated camera white cancels it.
    auto b = make_rgb(7, 5);
    b->get_meta().get_external_map()["LibRaw"].set_tag("Camera White",
                                                       zel::image::float_vector_to_meta_tag({0.05f, -0.03f}));
    // The copy is taken before the call, so "left alone" means every bit is unchanged.
    const auto before = samples(*b);
    zel::raw::apply_wb(*b, zel::color::_color(zel::color::CCS_ef, -0.05f, 0.03f));
    EXPECT_TRUE(bit_identical(samples(*b), before));
    // (0, 0) without a camera white.
    auto plain = make_rgb(7, 5);
    const auto plain_before = samples(*plain);
    zel::raw::apply_wb(*plain, zel::color::_color(zel::color::CCS_ef, 0.0f, 0.0f));
    EXPECT_TRUE(bit_identical(samples(*plain), plain_before));
    // A one-element camera white moves e only: (0, 0) then stays neutral.
    auto one = make_rgb(7, 5);
    one->get_meta().get_external_map()["LibRaw"].set_tag("Camera White", zel::image::float_vector_to_meta_tag({0.004f}));
    const auto one_before = samples(*one);
    zel::raw::apply_wb(*one, zel::color::_color(zel::color::CCS_ef, 0.0f, 0.0f));
    EXPECT_TRUE(bit_identical(samples(*one), one_before));
}

TEST(RawWhiteBalance, MultipliersScaleEachChannel) {
    auto b = make_rgb(9, 4);
    const auto before = samples(*b);
    const zel::color::_color white(zel::color::CCS_ef, 0.05f, -0.02f);
    // The multipliers are computed from the same white as the apply_wb call below.
    const auto mul = zel::raw::wb_multipliers(0.05f, -0.02f, b->get_meta().get_colorspace());
    // Every multiplier is at least 1, and the smallest is exactly 1.
    for (const float m : mul) EXPECT_GE(m, 1.0f);
    EXPECT_FLOAT_EQ(std::min(mul[0], std::min(mul[1], mul[2])), 1.0f);
    zel::raw::apply_wb(*b, white);
    const auto after = samples(*b);
    // Each sample is scaled by its channel's multiplier. For example, i = 4 is green of pixel 1
    // and uses mul[1].
    for (std::size_t i = 0; i < before.size(); ++i) EXPECT_EQ(after[i], before[i] * mul[i % 3]);
}

TEST(RawWhiteBalance, WhiteOutsideTheColourSpaceRaises) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // The table holds three corners far from the origin and one NaN component.
    const float table[][2] = {{0.95f, 0.95f}, {-0.95f, -0.95f}, {0.95f, -0.95f}, {nan, 0.0f}};
    for (const auto& w : table) {
        SCOPED_TRACE(std::to_string(w[0]) + " " + std::to_string(w[1]));
        auto b = make_rgb(6, 3);
        const auto before = samples(*b);
        EXPECT_THROW(zel::raw::apply_wb(*b, zel::color::_color(zel::color::CCS_ef, w[0], w[1])),
                     zel::_nvserror_bad_argument);
        // A refused white leaves the bitmap unchanged.
        EXPECT_TRUE(bit_identical(samples(*b), before));
    }
}

bitmap_ptr dark(int w, int h) {
    auto b = make_rgb(w, h);
    // Every component is 0.5, so no pixel reaches the threshold until one is raised.
    std::fill_n(b->get_buffer().data(), b->get_buffer().count(), 0.5f);
    return b;
}

TEST(RawOverlights, MoreThanOnePixelInTenThousand) {
    struct row {
        int side;
        int bright;
        bool expected;
    };
    // 100 × 100 is 10000 pixels: 1 bright pixel does not exceed one in ten thousand, but 2 do. 99
    // × 99 is 9801 pixels, so even 1 bright pixel exceeds it.
    for (const row r : {row{100, 0, false}, row{100, 1, false}, row{100, 2, true}, row{99, 1, true}, row{99, 0, false}}) {
        SCOPED_TRACE(std::to_string(r.side) + " " + std::to_string(r.bright));
        auto b = dark(r.side, r.side);
        // The largest component counts: blue alone reaches the threshold.
        for (int i = 0; i < r.bright; ++i) b->get_buffer().data()[(i * 37 + 5) * 3 + 2] = 0.999f;
        EXPECT_EQ(zel::raw::has_overlights(*b), r.expected);
    }
    auto b = dark(100, 100);
    // Indices 2 and 5 are the blue of pixels 0 and 1. These two pixels at 0.9989 would count if
    // they reached the threshold, so the false result shows 0.9989 is below it.
    b->get_buffer().data()[2] = 0.9989f;
    b->get_buffer().data()[5] = 0.9989f;
    EXPECT_FALSE(zel::raw::has_overlights(*b));
}

TEST(RawOverlights, BlendTowardsWhite) {
    struct row {
        float level;
        float in[3];
        float out[3];
    };
    // In the first row the largest component, 0.9, lies halfway from 0.8 to 1.0, so each component
    // moves halfway to 1: 0.5 becomes 0.75 and 0.9 becomes 0.95. A largest component of 1 or more
    // turns the pixel white, and a level at or above 1 only clamps components to 1.
    const row table[] = {
        {0.8f, {0.9f, 0.5f, 0.5f}, {0.95f, 0.75f, 0.75f}},
        {0.8f, {1.5f, 0.2f, 0.2f}, {1.0f, 1.0f, 1.0f}},
        {0.8f, {0.5f, 0.8f, 0.1f}, {0.5f, 0.8f, 0.1f}},   // l = d: unchanged
        {0.8f, {0.2f, 0.3f, 1.0f}, {1.0f, 1.0f, 1.0f}},
        {1.0f, {1.5f, 0.9f, 1.0f}, {1.0f, 0.9f, 1.0f}},   // clamps only
        {1.2f, {1.1f, 0.999f, 2.0f}, {1.0f, 0.999f, 1.0f}},
    };
    for (const row& r : table) {
        SCOPED_TRACE(r.level);
        auto b = make_rgb(1, 1);
        std::copy(r.in, r.in + 3, b->get_buffer().data());
        zel::raw::blend_overlights(*b, r.level);
        for (int c = 0; c < 3; ++c) EXPECT_NEAR(b->get_buffer().data()[c], r.out[c], 1e-6) << c;
    }
}

TEST(RawScale, NearestNeighbourCopy) {
    // The bitmap is made as the developed type, to check that scaling keeps that type and the
    // NVS::B0 tag.
    auto b = make_rgb(5, 3, true);
    b->get_meta().set_tag("NVS::B0", zel::image::float_to_meta_tag(0.25f));
    const auto small = zel::raw::scale_bitmap(*b, 0.5f);
    // 5 × 0.5 = 2.5 gives width 2, and 3 × 0.5 = 1.5 gives height 1.
    ASSERT_EQ(small->get_meta().get_width(), 2);
    ASSERT_EQ(small->get_meta().get_height(), 1);
    EXPECT_NE(dynamic_cast<zel::raw::_bitmap_image_float_nonhdr*>(small.get()), nullptr);
    EXPECT_FLOAT_EQ(zel::image::meta_tag_to_float(small->get_meta().get_tag("NVS::B0")), 0.25f);
    const float* s = b->get_buffer().data();
    const float* d = small->get_buffer().data();
    for (int c = 0; c < 3; ++c) {
        // Destination column x takes source column x / 0.5 = 2x.
        EXPECT_EQ(d[c], s[c]);          // column 0
        EXPECT_EQ(d[3 + c], s[6 + c]);  // column 2
    }
    // A plain float bitmap stays plain; an enlargement repeats pixels.
    auto plain = make_rgb(5, 3);
    const auto big = zel::raw::scale_bitmap(*plain, 2.0f);
    EXPECT_EQ(dynamic_cast<zel::raw::_bitmap_image_float_nonhdr*>(big.get()), nullptr);
    ASSERT_EQ(big->get_meta().get_width(), 10);
    ASSERT_EQ(big->get_meta().get_height(), 6);
    const float* bs = big->get_buffer().data();
    for (int y = 0; y < 6; ++y)
        for (int x = 0; x < 10; ++x)
            for (int c = 0; c < 3; ++c)
                EXPECT_EQ(bs[(y * 10 + x) * 3 + c], plain->get_buffer().data()[((y / 2) * 5 + x / 2) * 3 + c]);
}

// Returns the message of a zel error, or "no error" if f returns normally. Any other exception
// passes through.
std::string error_text(const std::function<void()>& f) {
    try {
        f();
    } catch (const zel::_nvserror& e) {
        return e.what();
    }
    return "no error";
}

TEST(RawScale, RefusedSizes) {
    auto b = make_rgb(5, 3);
    struct row {
        float scale;
        const char* message;
    };
    // NaN fails the > 0 comparison like 0 and -1. At 0.1 the width is 5 × 0.1 = 0.5, which becomes
    // 0. At 0.25 the width is 1.25 → 1 but the height is 0.75 → 0.
    const row table[] = {
        {0.0f, "Assertion 'oldwidth * scale > 0'"},
        {-1.0f, "Assertion 'oldwidth * scale > 0'"},
        {std::numeric_limits<float>::quiet_NaN(), "Assertion 'oldwidth * scale > 0'"},
        {0.1f, "Assertion 'newwidth > 0'"},
        {0.25f, "Assertion 'newheight > 0'"},
        {1e30f, "Image is too large"},
        {std::numeric_limits<float>::infinity(), "Image is too large"},
    };
    for (const row& r : table) {
        SCOPED_TRACE(r.scale);
        // Only the substring is required. The streamed second call runs only when the check fails,
        // to show the actual message.
        EXPECT_NE(error_text([&] { zel::raw::scale_bitmap(*b, r.scale); }).find(r.message), std::string::npos)
            << error_text([&] { zel::raw::scale_bitmap(*b, r.scale); });
    }
}

// A grey ICC profile: a colour space of one component.
std::unique_ptr<zel::color::_colorspace> grey_space() {
    // The profile keeps its own copy of the curve, so the curve is freed right away.
    cmsToneCurve* curve = cmsBuildGamma(nullptr, 1.0);
    cmsHPROFILE profile = cmsCreateGrayProfile(cmsD50_xyY(), curve);
    cmsFreeToneCurve(curve);
    cmsUInt32Number size = 0;
    // The first call with a null buffer only reports the size. The second call fills a buffer of
    // that size.
    cmsSaveProfileToMem(profile, nullptr, &size);
    std::string bytes(size, '\0');
    cmsSaveProfileToMem(profile, bytes.data(), &size);
    cmsCloseProfile(profile);
    return zel::color::make_colorspace_ICC(bytes);
}

TEST(RawDevelopmentOps, OtherThanThreeComponentsFailFirst) {
    auto b = make_bitmap(4, 4, grey_space());
    ASSERT_EQ(b->get_meta().get_colorspace().datacount(), 1);
    const auto before = samples(*b);
    // All three operations must fail with the same assertion and leave the samples unchanged, so
    // the check comes before any write.
    const std::string text = "Assertion 'bitmap.get_meta().get_colorspace().datacount() == 3'";
    EXPECT_EQ(error_text([&] { zel::raw::apply_wb(*b, zel::color::_color(zel::color::CCS_ef, 0.1f, 0.1f)); }), text);
    EXPECT_EQ(error_text([&] { zel::raw::has_overlights(*b); }), text);
    EXPECT_EQ(error_text([&] { zel::raw::blend_overlights(*b, 0.5f); }), text);
    EXPECT_TRUE(bit_identical(samples(*b), before));
}

// Every operation's result with the given parallelism.
std::vector<std::vector<float>> run_all(int threads) {
    // Parallelism stays capped for as long as limit lives, which is to the end of run_all.
    tbb::global_control limit(tbb::global_control::max_allowed_parallelism, threads);
    std::vector<std::vector<float>> out;
    // The same seed in both runs gives both thread counts identical starting samples.
    auto b = make_rgb(301, 203);
    b->get_meta().get_external_map()["LibRaw"].set_tag("Camera White", zel::image::float_vector_to_meta_tag({0.02f, 0.01f}));
    zel::raw::apply_wb(*b, zel::color::_color(zel::color::CCS_ef, 0.03f, -0.04f));
    out.push_back(samples(*b));
    // The boolean is stored as a float so every result fits the same vector type.
    out.push_back({zel::raw::has_overlights(*b) ? 1.0f : 0.0f});
    zel::raw::blend_overlights(*b, 0.7f);
    out.push_back(samples(*b));
    // 0.37 shrinks the bitmap and 1.9 enlarges it, so both directions of scale_bitmap are
    // compared.
    out.push_back(samples(*zel::raw::scale_bitmap(*b, 0.37f)));
    out.push_back(samples(*zel::raw::scale_bitmap(*b, 1.9f)));
    return out;
}

TEST(RawDevelopmentOps, OneAndEightThreadsAgree) {
    const auto one = run_all(1);
    const auto eight = run_all(8);
    ASSERT_EQ(one.size(), eight.size());
    for (std::size_t i = 0; i < one.size(); ++i) EXPECT_TRUE(bit_identical(one[i], eight[i])) << i;
}

TEST_F(RawDevelopment, DevelopWithOneAndEightThreadsAgree) {
    auto develop = [](int threads) {
        // The cap ends when the lambda returns, so develop(8) runs without develop(1)'s limit.
        tbb::global_control limit(tbb::global_control::max_allowed_parallelism, threads);
        zel::raw::_processor processor(load_raw(path("cfa_bright")));
        zel::_task_controller_dummy controller;
        return samples(*processor.create_bitmap(controller));
    };
    EXPECT_TRUE(bit_identical(develop(1), develop(8)));
}

// Collects the log lines.
class _capture : public zel::utils::logger::_logger {
public:
    // The lock keeps concurrent calls from interleaving, and it keeps lines and with_image the
    // same length so their indices match.
    void log(const std::string& message, const zel::image::_generic_image* image) override {
        std::lock_guard<std::mutex> lock(mutex);
        lines.push_back(message);
        with_image.push_back(image != nullptr);
    }
    void log(const std::string& message) override { log(message, nullptr); }
    std::mutex mutex;
    std::vector<std::string> lines;
    std::vector<bool> with_image;
};

TEST_F(RawDevelopment, LogLines) {
    auto capture = std::make_unique<_capture>();
    // c is kept to read the lines after ownership has moved to the logger.
    _capture* c = capture.get();
    zel::utils::logger::set_logger(std::move(capture));
    {
        zel::raw::_processor processor(load_raw(path("tinted")));
        zel::_task_controller_dummy controller;
        const bitmap_ptr b = processor.create_bitmap(controller);
        const zel::color::_color white = processor.shot_white();
        zel::raw::apply_wb(*b, zel::color::_color(zel::color::CCS_ef, 0.5f, 0.25f));
        zel::raw::has_overlights(*b);
        zel::raw::blend_overlights(*b, 0.75f);
        zel::raw::scale_bitmap(*b, 0.5f);
        std::vector<std::string> lines;
        for (const std::string& l : c->lines)
            if (l.rfind("zel::raw::", 0) == 0) lines.push_back(l);
        // There are seven lines, in call order: constructor, create_bitmap, shot_white, apply_wb,
        // has_overlights, blend_overlights and scale_bitmap.
        ASSERT_EQ(lines.size(), 7u);
        // The processor's lines name its state's address, which is not compared.
        EXPECT_EQ(lines[0].rfind("zel::raw::_processor::_processor ", 0), 0u);
        EXPECT_EQ(lines[1].rfind("zel::raw::_processor::create_bitmap ", 0), 0u);
        // The address is everything on the constructor line after its prefix.
        const std::string address = lines[0].substr(std::strlen("zel::raw::_processor::_processor "));
        EXPECT_EQ(lines[1], "zel::raw::_processor::create_bitmap " + address);
        std::ostringstream shot;
        // The expected line uses the ostream's default float format for the two components.
        shot << "zel::raw::_processor::shot_white " << address << ": (" << white.components[0] << " "
             << white.components[1] << ")";
        EXPECT_EQ(lines[2], shot.str());
        // Only the prefix is compared; the multipliers after "use (" are not.
        EXPECT_EQ(lines[3].rfind("zel::raw::apply_wb (0.5, 0.25), use (", 0), 0u);
        EXPECT_TRUE(lines[4] == "zel::raw::has_overlights: 0" || lines[4] == "zel::raw::has_overlights: 1");
        EXPECT_EQ(lines[5], "zel::raw::blend_overlights 0.75");
        EXPECT_EQ(lines[6], "zel::raw::scale_bitmap 0.5");
    }
    // The logger is set back to null so the capture is no longer installed after this test.
    zel::utils::logger::set_logger(nullptr);
}

}  // namespace
