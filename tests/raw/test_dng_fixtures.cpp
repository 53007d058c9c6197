// The DNG files the RAW tests are made of, checked with LibRaw's own tools.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include <tiffio.h>

#include "support/dng_writer.h"
#include "support/peer_runner.h"

using namespace zel_test;

namespace {

struct variant {
    bool cfa;
    bool preview;
    const char* name;
};

const variant kVariants[] = {
    {true, false, "cfa"},
    {true, true, "cfa_preview"},
    {false, false, "linear"},
    {false, true, "linear_preview"},
};

dng_options options_for(const variant& v) {
    dng_options o;
    o.scene = {96, 64, 3, 1.0};
    o.cfa = v.cfa;
    o.preview = v.preview;
    o.white_level = 4095;
    o.shot = {1.0 / 250.0, 5.6, 400};
    return o;
}

std::string fixture_line_with(const std::string& text, const std::string& key) {
    const auto at = text.find(key);
    if (at == std::string::npos)
        return {};
    return text.substr(at, text.find('\n', at) - at);
}

}  // namespace

TEST(DngFixtures, RawIdentifySeesWhatWasWritten) {
    temp_folder dir;
    for (const variant& v : kVariants) {
        const std::string path = dir.file(std::string(v.name) + ".dng");
        const dng_options o = options_for(v);
        write_dng(o, path);
        const peer_result r = run_peer({"raw-identify", "-v", path});
        ASSERT_TRUE(r.ok()) << v.name << ": " << r.err;
        const std::string& out = r.out;
        EXPECT_EQ(fixture_line_with(out, "ISO speed:"), "ISO speed: 400") << v.name << "\n" << out;
        EXPECT_EQ(fixture_line_with(out, "Shutter:").substr(0, 16), "Shutter: 1/250.0") << v.name;
        EXPECT_EQ(fixture_line_with(out, "Aperture:"), "Aperture: f/5.6") << v.name;
        EXPECT_EQ(fixture_line_with(out, "Raw colors:"), "Raw colors: 3") << v.name;
        EXPECT_EQ(fixture_line_with(out, "Image size:"), "Image size:    96 x 64") << v.name;
        if (v.cfa) {
            EXPECT_EQ(fixture_line_with(out, "Filter pattern:").substr(0, 20), "Filter pattern: RGGB")
                << v.name << "\n" << out;
        }
        const std::string thumb = fixture_line_with(out, "Thumb size:");
        if (v.preview) {
            EXPECT_EQ(thumb, "Thumb size:    24 x 16") << v.name;
        } else {
            EXPECT_EQ(thumb, "") << v.name;
        }
    }
}

TEST(DngFixtures, DcrawEmuDecodesEveryVariant) {
    temp_folder dir;
    for (const variant& v : kVariants) {
        const std::string path = dir.file(std::string(v.name) + ".dng");
        const dng_options o = options_for(v);
        const dng_truth truth = write_dng(o, path);
        const peer_result r = run_peer({"dcraw_emu", "-4", "-o", "0", "-r", "1", "1", "1", "1",
                                        "-H", "1", "-q", "0", "-T", path});
        ASSERT_TRUE(r.ok()) << v.name << ": " << r.err;
        TIFF* tif = TIFFOpen((path + ".tiff").c_str(), "r");
        ASSERT_NE(tif, nullptr) << v.name;
        std::uint32_t w = 0, h = 0;
        std::uint16_t spp = 0, bps = 0;
        TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &w);
        TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &h);
        TIFFGetField(tif, TIFFTAG_SAMPLESPERPIXEL, &spp);
        TIFFGetField(tif, TIFFTAG_BITSPERSAMPLE, &bps);
        EXPECT_EQ(w, 96u) << v.name;
        EXPECT_EQ(h, 64u) << v.name;
        EXPECT_EQ(spp, 3) << v.name;
        EXPECT_EQ(bps, 16) << v.name;
        if (!v.cfa && w == 96 && h == 64 && spp == 3 && bps == 16) {
            std::vector<std::uint16_t> row(w * 3);
            int worst = 0;
            for (std::uint32_t y = 0; y < h; ++y) {
                ASSERT_EQ(TIFFReadScanline(tif, row.data(), y), 1);
                for (std::uint32_t i = 0; i < w * 3; ++i) {
                    const double expected =
                        truth.raw[y * w * 3 + i] * 65535.0 / o.white_level;
                    worst = std::max(worst, static_cast<int>(std::lround(std::fabs(row[i] - expected))));
                }
            }
            EXPECT_LE(worst, 1) << v.name;
        }
        TIFFClose(tif);
    }
}
