// The copy of a 24 Mpx working image (6000 x 4000, three 96 MB planes) that a
// new document state makes of its source (the image processor's result, the
// merge's unmapped state): copy_working_image, which copies the planes on the
// worker threads into memory that is never zero-filled, beside what it did
// before -- a new zero-filled image and one memcpy a plane on the calling
// thread.
#include <benchmark/benchmark.h>

#include <zel/image/internal_image.h>
#include <zel/library.h>

#include <cstdint>
#include <cstring>
#include <memory>

#include "core/historic_image.h"

namespace {

constexpr int kCopyWidth = 6000;
constexpr int kCopyHeight = 4000;
constexpr std::int64_t kCopyPlaneBytes = std::int64_t(kCopyWidth) * kCopyHeight * 4;

const zel::image::_internal_image& copy_scene() {
    static std::unique_ptr<zel::image::_internal_image> image = [] {
        zel::initialize();
        auto img = std::make_unique<zel::image::_internal_image>(
            std::make_unique<zel::image::_internal_image_meta>(kCopyWidth, kCopyHeight, 0.18f));
        for (auto* plane : {&img->get_channel_B(), &img->get_channel_e(), &img->get_channel_f()})
            for (std::int64_t i = 0; i < plane->size(); ++i) plane->data()[i] = float(i % 1021) * 0.001f;
        return img;
    }();
    return *image;
}

void BM_CopyWorkingImage(benchmark::State& state) {
    const auto& image = copy_scene();
    for (auto _ : state) {
        auto copy = copy_working_image(image);
        benchmark::DoNotOptimize(copy->get_channel_f().data());
    }
    state.SetBytesProcessed(state.iterations() * kCopyPlaneBytes * 3);
}

void BM_CopyWorkingImageSerialZeroFilled(benchmark::State& state) {
    const auto& image = copy_scene();
    for (auto _ : state) {
        auto copy = std::make_unique<zel::image::_internal_image>(
            std::make_unique<zel::image::_internal_image_meta>(kCopyWidth, kCopyHeight, image.get_B0()));
        std::memcpy(copy->get_channel_B().data(), image.get_channel_B().data(), std::size_t(kCopyPlaneBytes));
        std::memcpy(copy->get_channel_e().data(), image.get_channel_e().data(), std::size_t(kCopyPlaneBytes));
        std::memcpy(copy->get_channel_f().data(), image.get_channel_f().data(), std::size_t(kCopyPlaneBytes));
        benchmark::DoNotOptimize(copy->get_channel_f().data());
    }
    state.SetBytesProcessed(state.iterations() * kCopyPlaneBytes * 3);
}

BENCHMARK(BM_CopyWorkingImage)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_CopyWorkingImageSerialZeroFilled)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
