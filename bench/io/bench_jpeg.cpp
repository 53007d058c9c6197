// JPEG on a 24 Mpx 4:2:0 picture (6000 x 4000, quality 90): the reader beside
// bare libjpeg decoding the same file into a buffer, and the writer beside
// bare libjpeg encoding the same 8-bit pixels, in the same run. The writer's
// figure includes its colour conversion from the working image into the
// 8-bit bitmap, which bare libjpeg does not do.
#include <benchmark/benchmark.h>

#include "bench_io_setup.h"

#include <zel/cmss/converter.h>
#include <zel/color/colorspace.h>
#include <zel/config_params.h>
#include <zel/image/bitmap_image.h>
#include <zel/image/internal_image.h>
#include <zel/io/factories.h>
#include <zel/io/io_itf.h>
#include <zel/task_controller.h>

#include <cstdio>
#include <jpeglib.h>

#include <cstdint>
#include <sstream>
#include <string>
#include <vector>

namespace {

// The picture size shared by the fixture, the bare encoder and the conversion benchmark. 6000 x
// 4000 x 3 gives 72,000,000 bytes of 8-bit RGB.
constexpr int kJpegWidth = 6000;
constexpr int kJpegHeight = 4000;

// Built once, on first use through get(). pixels holds the interleaved 8-bit RGB source. jpeg
// holds bare libjpeg's encoding of it, which both readers decode. working holds the same pixels
// converted to the working image that the writer saves, so every benchmark handles the same
// content.
struct jpeg_fixture {
    std::vector<unsigned char> pixels;
    std::string jpeg;
    std::unique_ptr<zel::image::_internal_image> working;

    // prepare_library runs before any library call below, and it runs only once however many
    // fixtures call it.
    jpeg_fixture() {
        bench_io::prepare_library();
        pixels.resize(std::size_t(kJpegWidth) * kJpegHeight * 3);
        // The fixed seed gives every run identical pixels and therefore an identical JPEG.
        std::uint32_t state = 12345;
        for (int y = 0; y < kJpegHeight; ++y)
            for (int x = 0; x < kJpegWidth; ++x) {
                // Advances the 32-bit state. Unsigned arithmetic wraps modulo 2^32, so the
                // overflow is well defined.
                state = state * 1664525u + 1013904223u;
                unsigned char* p = &pixels[(std::size_t(y) * kJpegWidth + x) * 3];
                // The top three bits give a noise term n from 0 to 7, which is added to each
                // channel's gradient. For example, x = 70, y = 50 and n = 3 give red 70/7+3 = 13,
                // green 50/5+3 = 13 and blue 120/11+3 = 13.
                const int n = int(state >> 29);
                p[0] = static_cast<unsigned char>((x / 7 + n) & 255);
                p[1] = static_cast<unsigned char>((y / 5 + n) & 255);
                p[2] = static_cast<unsigned char>(((x + y) / 11 + n) & 255);
            }
        // This is the same call that the bare writer benchmark times, so the readers decode
        // exactly what bare libjpeg produces at quality 90.
        jpeg = bare_encode(pixels);
        // The bitmap is tagged sRGB and filled with a straight copy. That copy relies on its
        // buffer being interleaved RGB of at least pixels.size() bytes.
        auto meta = std::make_unique<zel::image::_bitmap_image_meta>(kJpegWidth, kJpegHeight, zel::color::make_colorspace_sRGB(true));
        auto bitmap = std::make_unique<zel::image::_bitmap_image_uint8>(std::move(meta));
        std::copy(pixels.begin(), pixels.end(), bitmap->get_buffer().data());
        // The bitmap is moved into the conversion, so only the working image is kept for the
        // writer benchmarks.
        working = zel::cmss::convert_to_internal_no_progress(std::move(bitmap), 0);
    }

    // Encodes rgb as a 3-component RGB JPEG at quality 90 into a memory buffer that libjpeg
    // allocates, then copies the result into a string. rgb must hold at least kJpegWidth *
    // kJpegHeight * 3 bytes.
    static std::string bare_encode(const std::vector<unsigned char>& rgb) {
        jpeg_compress_struct c{};
        jpeg_error_mgr err{};
        c.err = jpeg_std_error(&err);
        jpeg_create_compress(&c);
        unsigned char* out = nullptr;
        unsigned long size = 0;
        // jpeg_mem_dest allocates and grows out as needed. size is final only after
        // jpeg_finish_compress, which is why both are read after it.
        jpeg_mem_dest(&c, &out, &size);
        c.image_width = kJpegWidth;
        c.image_height = kJpegHeight;
        c.input_components = 3;
        c.in_color_space = JCS_RGB;
        // jpeg_set_defaults reads in_color_space, so the colour space must be set before it. The
        // quality is set after it, because the defaults reset the quality. With the defaults,
        // chroma is sampled 2x2, which is the 4:2:0 of the heading.
        jpeg_set_defaults(&c);
        jpeg_set_quality(&c, 90, FALSE);
        jpeg_start_compress(&c, TRUE);
        while (c.next_scanline < c.image_height) {
            // Writes one row per call. The const_cast is needed because JSAMPROW is a non-const
            // pointer.
            JSAMPROW row = const_cast<unsigned char*>(&rgb[std::size_t(c.next_scanline) * kJpegWidth * 3]);
            jpeg_write_scanlines(&c, &row, 1);
        }
        jpeg_finish_compress(&c);
        jpeg_destroy_compress(&c);
        // The buffer came from jpeg_mem_dest, so it is copied out first and then released with
        // free.
        std::string result(reinterpret_cast<char*>(out), size);
        std::free(out);
        return result;
    }
};

// A function-local static, built on the first call. Each benchmark calls this before its loop, so
// the set-up cost stays out of the timings.
jpeg_fixture& get() {
    static jpeg_fixture f;
    return f;
}

void BM_JpegRead_Ours(benchmark::State& state) {
    jpeg_fixture& f = get();
    for (auto _ : state) {
        // Each iteration opens a fresh stream over the same bytes, so the timing covers opening,
        // option handling and decoding to a full image.
        std::istringstream in(f.jpeg);
        auto file = zel::io::input_factories().open("jpeg", in);
        // Empty options, so the reader runs with its defaults.
        file->apply_options({});
        zel::_task_controller_dummy controller;
        auto image = file->create_image(controller);
        benchmark::DoNotOptimize(image.get());
    }
}

void BM_JpegRead_BareLibjpeg(benchmark::State& state) {
    jpeg_fixture& f = get();
    for (auto _ : state) {
        // Does the same work as the library reader: create, point at the in-memory file, read the
        // header, decode every row into a fresh buffer, then tear down.
        jpeg_decompress_struct d{};
        jpeg_error_mgr err{};
        d.err = jpeg_std_error(&err);
        jpeg_create_decompress(&d);
        jpeg_mem_src(&d, reinterpret_cast<const unsigned char*>(f.jpeg.data()), f.jpeg.size());
        jpeg_read_header(&d, TRUE);
        // Set after jpeg_read_header, because the header read fills in out_color_space with
        // libjpeg's own choice.
        d.out_color_space = JCS_RGB;
        jpeg_start_decompress(&d);
        // Allocated inside the loop, so its cost is part of each iteration.
        std::vector<unsigned char> out(std::size_t(d.output_width) * d.output_height * 3);
        while (d.output_scanline < d.output_height) {
            JSAMPROW row = &out[std::size_t(d.output_scanline) * d.output_width * 3];
            jpeg_read_scanlines(&d, &row, 1);
        }
        jpeg_finish_decompress(&d);
        jpeg_destroy_decompress(&d);
        benchmark::DoNotOptimize(out.data());
    }
}

void BM_JpegWrite_Ours(benchmark::State& state) {
    jpeg_fixture& f = get();
    // Quality 90 matches the bare encoder, so both writers aim at the same setting.
    zel::_config_params options;
    options.set_int("quality", 90);
    for (auto _ : state) {
        auto file = zel::io::output_factories().create_output_file("jpeg", &f.working->get_meta(), false);
        file->apply_options(options);
        std::ostringstream out;
        zel::_task_controller_dummy controller;
        file->write(*f.working, &out, 0, &controller);
        // out.str() returns a copy of the stream's contents, so that copy is also timed.
        benchmark::DoNotOptimize(out.str().size());
    }
}

// The writer's first half alone: the working image into the 8-bit bitmap.
void BM_JpegWrite_ConversionPart(benchmark::State& state) {
    jpeg_fixture& f = get();
    for (auto _ : state) {
        // A fresh sRGB 8-bit target each iteration, so allocating it is part of the measured cost.
        auto meta = std::make_unique<zel::image::_bitmap_image_meta>(kJpegWidth, kJpegHeight, zel::color::make_colorspace_sRGB(true));
        zel::image::_bitmap_image_uint8 bitmap(std::move(meta));
        // Conversion only, with no encoding after it. Subtracting this figure from
        // BM_JpegWrite_Ours leaves roughly the writer's encoding share.
        zel::cmss::convert_from_internal_no_progress(*f.working, bitmap, 0);
        benchmark::DoNotOptimize(bitmap.get_buffer().data());
    }
}

void BM_JpegWrite_BareLibjpeg(benchmark::State& state) {
    jpeg_fixture& f = get();
    // Encodes straight from the 8-bit pixels, with no colour conversion.
    for (auto _ : state) benchmark::DoNotOptimize(jpeg_fixture::bare_encode(f.pixels).size());
}

// UseRealTime reports wall time rather than this thread's CPU time, which matters when work runs
// on other threads.
BENCHMARK(BM_JpegRead_Ours)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_JpegRead_BareLibjpeg)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_JpegWrite_Ours)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_JpegWrite_ConversionPart)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_JpegWrite_BareLibjpeg)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
