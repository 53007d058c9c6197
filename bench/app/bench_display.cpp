// The display conversion of a 24 Mpx working image (6000 x 4000) into a
// display bitmap, beside the library's bare conversion into an 8-bit bitmap
// and Little CMS's float-to-8-bit transform (linear sRGB to sRGB, one thread,
// its nearest counterpart); and the swap file store writing and reading a
// 288 MB image state beside plain pwrite/pread.
#include <benchmark/benchmark.h>

#include <lcms2.h>
#include <tbb/global_control.h>

#include <zel/cmss/converter.h>
#include <zel/color/colorspace.h>
#include <zel/image/bitmap_image.h>
#include <zel/image/internal_image.h>
#include <zel/library.h>
#include <zel/task_controller.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

#include "core/file_serializer.h"
#include "helpers/image/bitmap_image_rgb32.h"
#include "helpers/image/display_bitmap.h"
#include "helpers/image/image_converter.h"

namespace {

// The product is taken in 64 bits, so kPixels and the byte counts derived from it stay 64-bit in
// later products.
constexpr int kDisplayWidth = 6000;
constexpr int kDisplayHeight = 4000;
constexpr std::int64_t kPixels = std::int64_t(kDisplayWidth) * kDisplayHeight;

// A working image with brightness and colour varying over the frame.
const zel::image::_internal_image& display_scene() {
    // The image is built once, on first use, after zel::initialize(); every benchmark that calls
    // this then shares the same 24 Mpx image.
    static std::unique_ptr<zel::image::_internal_image> image = [] {
        zel::initialize();
        auto img = std::make_unique<zel::image::_internal_image>(
            std::make_unique<zel::image::_internal_image_meta>(kDisplayWidth, kDisplayHeight, 0.18f));
        float* b = img->get_channel_B().data();
        float* e = img->get_channel_e().data();
        float* f = img->get_channel_f().data();
        for (int y = 0; y < kDisplayHeight; ++y)
            for (int x = 0; x < kDisplayWidth; ++x) {
                const std::int64_t i = std::int64_t(y) * kDisplayWidth + x;
                // The first channel ramps from 0.2 to about 1.8 across the width, with a ±0.2 wave
                // down the height; the other two swing within ±0.15. At (0, 0) the three values
                // are 0.2, 0 and 0.15.
                b[i] = 1.6f * float(x) / kDisplayWidth + 0.2f * std::sin(float(y) * 0.01f) + 0.2f;
                e[i] = 0.15f * std::sin(float(x + y) * 0.003f);
                f[i] = 0.15f * std::cos(float(x - y) * 0.002f);
            }
        return img;
    }();
    return *image;
}

// One converter serves all the display benchmarks, so its setup happens outside every timed loop.
_image_converter& display() {
    static _image_converter converter;
    return converter;
}

// `limit` lives in the caller, so the one-thread cap lasts through the caller's timed loop and
// ends when the caller returns.
void threads(benchmark::State& state, std::unique_ptr<tbb::global_control>& limit) {
    if (state.range(0) == 1)
        limit = std::make_unique<tbb::global_control>(tbb::global_control::max_allowed_parallelism, 1);
}

void BM_MakeDisplayBitmap(benchmark::State& state) {
    const auto& image = display_scene();
    auto& conv = display();
    std::unique_ptr<tbb::global_control> limit;
    threads(state, limit);
    zel::_task_controller_dummy none;
    for (auto _ : state) {
        // The bitmap is made and freed in each iteration, so its allocation is timed along with
        // the conversion.
        auto bitmap = make_display_bitmap(image, 0, &none, conv.converter(), conv.display_brightness());
        benchmark::DoNotOptimize(bitmap->get_data());
    }
    // Items are pixels, so the reported rate reads as pixels per second.
    state.SetItemsProcessed(state.iterations() * kPixels);
}

void BM_BareConversionTo8Bits(benchmark::State& state) {
    const auto& image = display_scene();
    auto& conv = display();
    std::unique_ptr<tbb::global_control> limit;
    threads(state, limit);
    zel::_task_controller_dummy none;
    for (auto _ : state) {
        // The target colour space is cloned from the converter. Here too the bitmap's allocation
        // is inside the timed loop.
        zel::image::_bitmap_image_common<unsigned char> bitmap(
            std::make_unique<zel::image::_bitmap_image_meta>(kDisplayWidth, kDisplayHeight, conv.converter().get_to().clone()));
        conv.converter().convert_from_internal(image, bitmap, none);
        benchmark::DoNotOptimize(bitmap.get_buffer().data());
    }
    state.SetItemsProcessed(state.iterations() * kPixels);
}

void BM_LcmsFloatTo8Bits(benchmark::State& state) {
    // Linear sRGB floats into 8-bit sRGB with 4-byte pixels, on one thread.
    cmsCIExyY d65;
    // A D65 white point, the sRGB primaries and a gamma of 1.0 make linear sRGB the source
    // profile.
    cmsWhitePointFromTemp(&d65, 6504);
    const cmsCIExyYTRIPLE primaries = {{0.64, 0.33, 1}, {0.30, 0.60, 1}, {0.15, 0.06, 1}};
    cmsToneCurve* linear = cmsBuildGamma(nullptr, 1.0);
    cmsToneCurve* curves[3] = {linear, linear, linear};
    cmsHPROFILE src = cmsCreateRGBProfile(&d65, &primaries, curves);
    cmsHPROFILE dst = cmsCreate_sRGBProfile();
    // Each pixel goes from three floats in to four bytes out, with no flags.
    cmsHTRANSFORM x = cmsCreateTransform(src, TYPE_RGB_FLT, dst, TYPE_RGBA_8, INTENT_PERCEPTUAL, 0);
    std::vector<float> in(std::size_t(kPixels) * 3);
    // The input holds values in [0, 0.999] scattered over the buffer; for example, index 1 gives
    // 761 / 1000 = 0.761.
    for (std::size_t i = 0; i < in.size(); ++i) in[i] = float((i * 2654435761u) % 1000) / 1000.0f;
    std::vector<unsigned char> out(std::size_t(kPixels) * 4);
    for (auto _ : state) {
        // A single call converts all 24 million pixels on the calling thread.
        cmsDoTransform(x, in.data(), out.data(), cmsUInt32Number(kPixels));
        benchmark::DoNotOptimize(out.data());
    }
    state.SetItemsProcessed(state.iterations() * kPixels);
    cmsDeleteTransform(x);
    cmsCloseProfile(src);
    cmsCloseProfile(dst);
    cmsFreeToneCurve(linear);
}

// 12 bytes per pixel of a 24 Mpx image state.
constexpr std::int64_t kSwapBytes = kPixels * 12;

// The 288 MB buffer (24 million pixels times 12 bytes) is built once and shared by both file
// benchmarks, so each moves the same bytes.
std::vector<char>& swap_data() {
    static std::vector<char> data = [] {
        std::vector<char> d(static_cast<std::size_t>(kSwapBytes));
        for (std::size_t i = 0; i < d.size(); i += 4096) d[i] = char(i);
        return d;
    }();
    return data;
}

void BM_SwapWriteRead(benchmark::State& state) {
    auto& data = swap_data();
    auto store = _file_serializer::create();
    // Both stores write once before timing, so neither pays for new blocks.
    qint64 warm = 0;
    store->write(data.data(), kSwapBytes, warm);
    for (auto _ : state) {
        qint64 offset = 0;
        store->write(data.data(), kSwapBytes, offset);
        // The offset goes back to 0 after the write, so the read covers the bytes just written.
        offset = 0;
        store->read(data.data(), kSwapBytes, offset);
        benchmark::DoNotOptimize(data.data());
    }
    // Each round writes and reads the whole state, so 2 × 288 MB are counted.
    state.SetBytesProcessed(state.iterations() * kSwapBytes * 2);
}

void BM_PlainPwritePread(benchmark::State& state) {
    auto& data = swap_data();
    const char* tmp = std::getenv("TMPDIR");
    std::string name = std::string(tmp && *tmp ? tmp : "/tmp") + "/bench-swap-XXXXXX";
    // The file is unlinked at once, so it has no name and disappears when the descriptor closes.
    const int fd = ::mkstemp(name.data());
    ::unlink(name.c_str());
    // This untimed first write matches the store's warm-up write, so the timed rounds overwrite
    // blocks that already exist.
    if (::pwrite(fd, data.data(), std::size_t(kSwapBytes), 0) != kSwapBytes) state.SkipWithError("pwrite");
    for (auto _ : state) {
        std::int64_t done = 0;
        // pwrite and pread may move fewer bytes than asked. The loops continue from where they
        // stopped and give up on 0 or an error.
        while (done < kSwapBytes) {
            const ssize_t n = ::pwrite(fd, data.data() + done, std::size_t(kSwapBytes - done), done);
            if (n <= 0) break;
            done += n;
        }
        done = 0;
        while (done < kSwapBytes) {
            const ssize_t n = ::pread(fd, data.data() + done, std::size_t(kSwapBytes - done), done);
            if (n <= 0) break;
            done += n;
        }
        benchmark::DoNotOptimize(data.data());
    }
    ::close(fd);
    state.SetBytesProcessed(state.iterations() * kSwapBytes * 2);
}

}  // namespace

// Argument: 1 runs on one thread, 0 on every thread of the arena.
BENCHMARK(BM_MakeDisplayBitmap)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();
// Wall time is used because work done on TBB's other threads is not counted as this thread's CPU
// time.
BENCHMARK(BM_BareConversionTo8Bits)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();
// There is no argument because the Little CMS transform always runs on the calling thread.
BENCHMARK(BM_LcmsFloatTo8Bits)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_SwapWriteRead)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_PlainPwritePread)->Unit(benchmark::kMillisecond)->UseRealTime();
