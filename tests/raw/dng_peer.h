// What the RAW tests share: the small synthetic DNG they start from, and
// dcraw_emu's 16-bit TIFF of a file read back through libtiff.
#pragma once

#include <gtest/gtest.h>

#include <tiffio.h>

#include <cstdint>
#include <string>
#include <vector>

#include "support/dng_writer.h"
#include "support/peer_runner.h"

namespace zel_test {

// 96 x 64, 12-bit, 1/250 s at f/5.6 and ISO 400, strip offsets as LONG.
inline dng_options base_options() {
    dng_options o;
    o.scene = {96, 64, 3, 1.0};
    o.white_level = 4095;
    o.shot = {1.0 / 250.0, 5.6, 400};
    o.offsets_as_long = true;
    return o;
}

// Runs argv (dcraw_emu and its options, "-T" among them) with the file's
// path appended, then reads the 16-bit TIFF it writes beside the file as
// interleaved samples. A failed run is a test failure.
inline std::vector<std::uint16_t> dcraw_emu_samples(std::vector<std::string> argv, const std::string& path,
                                                    int& w, int& h, int& spp) {
    argv.push_back(path);
    const peer_result r = run_peer(argv);
    EXPECT_TRUE(r.ok()) << r.err;
    TIFF* tif = TIFFOpen((path + ".tiff").c_str(), "r");
    if (tif == nullptr) return {};
    std::uint32_t tw = 0, th = 0;
    std::uint16_t s = 0;
    TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &tw);
    TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &th);
    TIFFGetField(tif, TIFFTAG_SAMPLESPERPIXEL, &s);
    w = static_cast<int>(tw);
    h = static_cast<int>(th);
    spp = s;
    std::vector<std::uint16_t> samples(static_cast<std::size_t>(tw) * th * s);
    for (std::uint32_t y = 0; y < th; ++y)
        TIFFReadScanline(tif, samples.data() + static_cast<std::size_t>(y) * tw * s, y);
    TIFFClose(tif);
    return samples;
}

}  // namespace zel_test
