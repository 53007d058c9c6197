// Reading 6000 x 4000 TIFF files through the TIFF reader beside libtiff
// decoding the same strips (TIFFReadEncodedStrip into one raster), in the same
// run: 16-bit LZW with horizontal differencing, 8-bit uncompressed, and float
// LZW with the floating-point predictor. The files are written once by libtiff
// with its default strip size.
#include <benchmark/benchmark.h>

#include "bench_io_setup.h"

#include <zel/common_driver/common_driver.h>
#include <zel/config_params.h>
#include <zel/image/generic_image.h>
#include <zel/io/factories.h>
#include <zel/io/io_itf.h>
#include <zel/library.h>
#include <zel/task_controller.h>

#include <tiffio.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

constexpr int input_width = 6000, input_height = 4000;

// The enumerator values double as the benchmark argument, which state.range(0) casts back, and as
// the number in each scratch file's name.
enum kind { lzw16 = 0, plain8 = 1, lzw_float = 2 };

// A photograph-like scene: smooth light with texture and a little noise, so
// that LZW compresses it about as much as a real picture.
double tiff_input_scene(int x, int y, int c, std::uint32_t& noise) {
    // Advances a linear congruential state shared through the reference, so the file's noise
    // depends on the call order: row by row, pixel by pixel, channel by channel.
    noise = noise * 1664525u + 1013904223u;
    // light stays within 0.15..0.85 and texture within ±0.08, so the value rarely leaves 0..1
    // before the clamp in write_file.
    const double light = 0.5 + 0.35 * std::sin(x * 0.0021 + c) * std::cos(y * 0.0017 - c);
    const double texture = 0.08 * std::sin(x * 0.09 + y * 0.05 * (c + 1));
    // The top 8 bits give 0..255, so the noise term spans -128/8192 = -0.0156 to 127/8192 ≈
    // +0.0155.
    return light + texture + (double(noise >> 24) - 128.0) / 8192.0;
}

std::string write_file(kind k) {
    std::string path = (std::filesystem::temp_directory_path() / ("zel_bench_tiff_" + std::to_string(k) + "_XXXXXX")).string();
    // mkstemp replaces the XXXXXX in place and creates the file empty; the descriptor is closed
    // because TIFFOpen reopens the file by name.
    const int fd = ::mkstemp(path.data());
    if (fd >= 0) ::close(fd);
    TIFF* tif = TIFFOpen(path.c_str(), "w");
    // Float data is stored as 32-bit IEEE samples, so float rows take 4 bytes per sample.
    const int bits = k == lzw16 ? 16 : k == plain8 ? 8 : 32;
    TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, input_width);
    TIFFSetField(tif, TIFFTAG_IMAGELENGTH, input_height);
    TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, 3);
    TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, bits);
    TIFFSetField(tif, TIFFTAG_SAMPLEFORMAT, k == lzw_float ? SAMPLEFORMAT_IEEEFP : SAMPLEFORMAT_UINT);
    TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
    TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField(tif, TIFFTAG_COMPRESSION, k == plain8 ? COMPRESSION_NONE : COMPRESSION_LZW);
    if (k == lzw16) TIFFSetField(tif, TIFFTAG_PREDICTOR, PREDICTOR_HORIZONTAL);
    if (k == lzw_float) TIFFSetField(tif, TIFFTAG_PREDICTOR, PREDICTOR_FLOATINGPOINT);
    // Passing 0 lets libtiff choose rows per strip from the scanline size, so this must follow the
    // width, sample and bit tags.
    TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, TIFFDefaultStripSize(tif, 0));
    // One interleaved RGB row: 6000 * 3 * 2 = 36000 bytes for 16-bit.
    std::vector<unsigned char> row(std::size_t(input_width) * 3 * (bits / 8));
    std::uint32_t noise = 1;
    for (int y = 0; y < input_height; ++y) {
        for (int x = 0; x < input_width; ++x)
            for (int c = 0; c < 3; ++c) {
                const double v = tiff_input_scene(x, y, c, noise);
                const std::size_t i = std::size_t(x) * 3 + std::size_t(c);
                // The value is clamped, then truncated on conversion: v = 0.5 gives 32767.5,
                // stored as 32767.
                if (k == lzw16) reinterpret_cast<std::uint16_t*>(row.data())[i] = std::uint16_t(std::clamp(v, 0.0, 1.0) * 65535);
                else if (k == plain8) row[i] = static_cast<unsigned char>(std::clamp(v, 0.0, 1.0) * 255);
                else reinterpret_cast<float*>(row.data())[i] = static_cast<float>(std::exp2(8 * v - 4));
            }
        // Rows go out in increasing y, which compressed scanline writing requires; sample 0 suits
        // the contiguous planar layout.
        TIFFWriteScanline(tif, row.data(), static_cast<std::uint32_t>(y), 0);
    }
    TIFFClose(tif);
    return path;
}

// Writes each kind's file on first request and caches it, so later benchmarks reuse it and the
// write happens before any timing loop.
const std::string& file_of(kind k) {
    static std::map<kind, std::string> files;
    // Constructed after files, this static is destroyed before it, so the map is still alive when
    // the files are deleted at exit.
    static struct cleanup {
        std::map<kind, std::string>* f;
        ~cleanup() {
            for (auto& [_, p] : *f) std::remove(p.c_str());
        }
    } remover{&files};
    auto it = files.find(k);
    if (it == files.end()) it = files.emplace(k, write_file(k)).first;
    return it->second;
}

void BM_zel_read(benchmark::State& state) {
    bench_io::prepare_library();
    const std::string& path = file_of(static_cast<kind>(state.range(0)));
    zel::_task_controller_dummy controller;
    for (auto _ : state) {
        std::ifstream in(path, std::ios::binary);
        // Each iteration opens a new stream, so opening and parsing are timed along with decoding.
        auto file = zel::io::input_factories().open("tiff", in);
        file->apply_options(zel::_config_params());
        auto image = file->create_image(controller);
        benchmark::DoNotOptimize(image.get());
    }
    // Items are pixels: 6000 * 4000 = 24 million per iteration.
    state.SetItemsProcessed(state.iterations() * std::int64_t(input_width) * input_height);
}

void BM_libtiff_read(benchmark::State& state) {
    const std::string& path = file_of(static_cast<kind>(state.range(0)));
    for (auto _ : state) {
        TIFF* tif = TIFFOpen(path.c_str(), "r");
        // Uninitialised, like the reader's raster.
        const std::size_t size = std::size_t(TIFFScanlineSize64(tif)) * input_height;
        // For 16-bit data: 36000 bytes per scanline * 4000 rows = 144,000,000 bytes.
        auto raster = std::make_unique_for_overwrite<unsigned char[]>(size);
        const tmsize_t strip = TIFFStripSize(tif);
        std::size_t at = 0;
        for (tstrip_t s = 0; s < TIFFNumberOfStrips(tif); ++s) {
            // Strips are decoded back to back into the raster; the min keeps the last, shorter
            // strip within the remaining space, and at advances by the bytes actually returned.
            const tmsize_t n = TIFFReadEncodedStrip(tif, s, raster.get() + at, std::min<tmsize_t>(strip, tmsize_t(size - at)));
            at += std::size_t(n);
        }
        TIFFClose(tif);
        benchmark::DoNotOptimize(raster.get());
    }
    state.SetItemsProcessed(state.iterations() * std::int64_t(input_width) * input_height);
}

// Argument: 0 16-bit LZW + predictor 2, 1 8-bit uncompressed, 2 float LZW +
// predictor 3.
BENCHMARK(BM_zel_read)->Arg(lzw16)->Arg(plain8)->Arg(lzw_float)->Unit(benchmark::kMillisecond)->UseRealTime();
// Both readers take the same three arguments; UseRealTime reports wall-clock time rather than the
// main thread's CPU time.
BENCHMARK(BM_libtiff_read)->Arg(lzw16)->Arg(plain8)->Arg(lzw_float)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
