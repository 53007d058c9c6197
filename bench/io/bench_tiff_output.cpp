// Saving 6000 x 4000 images as float and 16-bit TIFF files: the whole save
// through the output driver, the colour conversion on its own, and the
// container write (one strip per row) beside libtiff writing the same samples
// with TIFFWriteScanline, in the same run.
#include <benchmark/benchmark.h>

#include "bench_io_setup.h"

#include <zel/cmss/converter.h>
#include <zel/color/colorspace.h>
#include <zel/config_params.h>
#include <zel/image/bitmap_image.h>
#include <zel/image/internal_image.h>
#include <zel/io/basic_types.h>
#include <zel/io/factories.h>
#include <zel/io/io_driver.h>
#include <zel/io/tiff/ifd.h>
#include <zel/io/zelstream.h>
#include <zel/library.h>
#include <zel/task_controller.h>

#include <tiffio.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

constexpr int output_width = 6000, output_height = 4000;

// Creates a unique empty file and returns its name; each benchmark deletes it after its loop.
std::string output_scratch_path(const char* name) {
    std::string templ = (std::filesystem::temp_directory_path() / (std::string(name) + "_XXXXXX")).string();
    const int fd = ::mkstemp(templ.data());
    if (fd >= 0) ::close(fd);
    return templ;
}

// A linear-light scene with highlights above 1, as a working image.
const zel::image::_internal_image& working() {
    // Built once, on the first call, by the lambda and shared by both save benchmarks; working()
    // is called before their loops, so building the image is never timed.
    static const std::unique_ptr<zel::image::_internal_image> image = [] {
        bench_io::prepare_library();
        auto meta = std::make_unique<zel::image::_bitmap_image_meta>(output_width, output_height, zel::color::make_colorspace_sRGB(false));
        auto bitmap = std::make_unique<zel::image::_bitmap_image_common<float>>(std::move(meta));
        float* p = bitmap->get_buffer().data();
        // 6 * sin * cos spans -6..6, so the values run from 2^-8 to 2^4 = 16; these are the
        // highlights above 1.
        for (int y = 0; y < output_height; ++y)
            for (int x = 0; x < output_width; ++x)
                for (int c = 0; c < 3; ++c)
                    *p++ = static_cast<float>(std::exp2(6.0 * std::sin(x * 0.0013 + c) * std::cos(y * 0.0021) - 2.0));
        return zel::cmss::convert_to_internal_no_progress(std::move(bitmap), 0);
    }();
    return *image;
}

// Argument: 0 float, 2 16-bit.
std::wstring type_name(std::int64_t type) { return type == 0 ? L"float" : L"16bit"; }
// 6000 * 3 * 4 = 72000 bytes for float and 36000 for 16-bit; any argument other than 0 counts as
// 16-bit.
std::size_t row_bytes(std::int64_t type) { return std::size_t(output_width) * 3 * (type == 0 ? 4 : 2); }

void BM_tiff_save(benchmark::State& state) {
    const auto& image = working();
    const std::string path = output_scratch_path("zel_bench_tiff_save");
    for (auto _ : state) {
        // The parameters and controller are rebuilt in every iteration, so their cost is part of
        // the timed save.
        zel::_config_params params;
        // Widens byte by byte, so the conversion holds only for ASCII temporary paths.
        params.set("file", std::wstring(path.begin(), path.end()));
        params.set("format", L"tiff");
        params.set("tiff.type", type_name(state.range(0)));
        zel::_task_controller_dummy controller;
        zel::io::output_driver_save(0, image, params, controller);
    }
    // Every iteration overwrote the same file, so removing it once after the loop is enough.
    std::remove(path.c_str());
    state.SetItemsProcessed(state.iterations() * std::int64_t(output_width) * output_height);
}

// The conversion from the working image into a bitmap of the file's colour
// space, as the writer does it.
void BM_tiff_save_conversion_only(benchmark::State& state) {
    const auto& image = working();
    const bool is_float = state.range(0) == 0;
    for (auto _ : state) {
        // The target bitmap is allocated inside the loop, so its allocation is timed with the
        // conversion.
        auto meta = std::make_unique<zel::image::_bitmap_image_meta>(output_width, output_height, zel::color::make_colorspace_sRGB(!is_float));
        std::unique_ptr<zel::image::_generic_image> target;
        // A float target for argument 0; otherwise an unsigned short target, matching the 16-bit
        // file type.
        if (is_float) target = std::make_unique<zel::image::_bitmap_image_common<float>>(std::move(meta));
        else target = std::make_unique<zel::image::_bitmap_image_common<unsigned short>>(std::move(meta));
        zel::cmss::convert_from_internal_no_progress(image, *target, 0);
        benchmark::DoNotOptimize(target.get());
    }
    state.SetItemsProcessed(state.iterations() * std::int64_t(output_width) * output_height);
}

std::vector<std::string> sample_rows(std::int64_t type) {
    std::string row(row_bytes(type), '\0');
    // Byte i holds i * 7 truncated to 8 bits, so the pattern repeats every 256 bytes; every row is
    // the same.
    for (std::size_t i = 0; i < row.size(); ++i) row[i] = static_cast<char>(i * 7);
    // 4000 copies of one row: 288,000,000 bytes for float.
    return std::vector<std::string>(output_height, row);
}

// The container write alone: one directory, one strip per row, as the writer
// assembles it.
void BM_tiff_container_write(benchmark::State& state) {
    using namespace zel::io::tiff;
    const std::int64_t type = state.range(0);
    const std::string path = output_scratch_path("zel_bench_tiff_container");
    std::vector<std::string> pool = sample_rows(type);
    const std::uint32_t bits = type == 0 ? 32 : 16;
    for (auto _ : state) {
        // Building the directory and its tags is excluded; only the file write from the open
        // through the close is timed.
        state.PauseTiming();
        _wtifffile file;
        auto& d = *file.get_ifds().emplace_back(std::make_unique<_ifd>());
        // Adds a tag to d, fills its values and returns it, so that offsets and counts can be
        // passed to the striped data tag.
        auto add_uint = [&](std::uint32_t id, int t, std::vector<std::uint32_t> v) {
            auto* tag = static_cast<_tag_uint*>(d.add_tag(std::make_unique<_tag_uint>(id, t)));
            tag->as_unsigned() = std::move(v);
            return tag;
        };
        // Tag ids and values mirror the fields BM_libtiff_write_scanline sets: width, height,
        // bits, no compression, RGB, 3 samples, one row per strip and sample format.
        add_uint(256, TYPE_LONG, {output_width});
        add_uint(257, TYPE_LONG, {output_height});
        add_uint(258, TYPE_SHORT, {bits, bits, bits});
        add_uint(259, TYPE_SHORT, {1});
        add_uint(262, TYPE_SHORT, {2});
        add_uint(277, TYPE_SHORT, {3});
        add_uint(278, TYPE_LONG, {1});
        add_uint(339, TYPE_SHORT, std::vector<std::uint32_t>(3, type == 0 ? 3u : 1u));
        // Offsets and counts start empty and are handed to the striped data tag.
        auto* offsets = add_uint(273, TYPE_LONG, {});
        auto* counts = add_uint(279, TYPE_LONG, {});
        auto* strips = d.add_tag(std::make_unique<_tag_striped_data>(offsets, counts));
        // The swap moves the 4000 rows in without copying, which leaves pool empty.
        strips->as_string().swap(pool);
        state.ResumeTiming();
        // trunc makes every iteration rewrite the file from its start.
        zel::io::_zelofstream out(std::wstring(path.begin(), path.end()), std::ios::out | std::ios::binary | std::ios::trunc);
        zel::io::basic_types::_writer w(out, false);
        file.write(w);
        // The close is inside the timed span, so flushing the stream is counted.
        out.close();
        state.PauseTiming();
        // The swap back refills pool; without it, the next iteration would build its strips from
        // an empty vector.
        strips->as_string().swap(pool);
        state.ResumeTiming();
    }
    std::remove(path.c_str());
    // Bytes are the strip payload only, without directory data: 72000 * 4000 = 288,000,000 per
    // float iteration.
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * row_bytes(type) * output_height));
}

// libtiff writing the same rows one scanline at a time.
void BM_libtiff_write_scanline(benchmark::State& state) {
    const std::int64_t type = state.range(0);
    const std::string path = output_scratch_path("zel_bench_libtiff_scanline");
    std::vector<std::string> rows = sample_rows(type);
    for (auto _ : state) {
        TIFF* tif = TIFFOpen(path.c_str(), "w");
        TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, output_width);
        TIFFSetField(tif, TIFFTAG_IMAGELENGTH, output_height);
        TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, type == 0 ? 32 : 16);
        TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, 3);
        TIFFSetField(tif, TIFFTAG_SAMPLEFORMAT, type == 0 ? SAMPLEFORMAT_IEEEFP : SAMPLEFORMAT_UINT);
        TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
        TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
        TIFFSetField(tif, TIFFTAG_COMPRESSION, COMPRESSION_NONE);
        // One row per strip matches the container write's layout.
        TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, 1);
        for (int y = 0; y < output_height; ++y) TIFFWriteScanline(tif, rows[std::size_t(y)].data(), static_cast<std::uint32_t>(y), 0);
        TIFFClose(tif);
    }
    std::remove(path.c_str());
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * row_bytes(type) * output_height));
}

// Fixed iteration counts keep these large saves to a few runs each; arguments 0 and 2 select float
// and 16-bit.
BENCHMARK(BM_tiff_save)->Arg(0)->Arg(2)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_tiff_save_conversion_only)->Arg(0)->Arg(2)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_tiff_container_write)->Arg(0)->Arg(2)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
BENCHMARK(BM_libtiff_write_scanline)->Arg(0)->Arg(2)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

}  // namespace
