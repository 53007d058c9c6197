/*
 * Times the conversion of whole rows between integer samples and floats, in both directions, for 8
 * and 16 bit images. make_image builds and fills one 6000 x 4000 RGB image per benchmark, before
 * the clock starts. BM_ReadScan converts each of the 4000 rows into one reused float row.
 * BM_WriteScan writes one fixed float row into every row. Both report items as samples: 6000 x
 * 4000 x 3 = 72 million per iteration.
 */
#include <benchmark/benchmark.h>
#include <zel/color/colorspace.h>
#include <zel/image/bitmap_image.h>
#include <zel/utils/cpu_features.h>

#include <cstdint>
#include <memory>

// Row reads and writes between integer samples and floats: every file read
// and write passes through them. One 24 Mpx RGB image (6000 x 4000), all rows
// on one thread.
namespace {

constexpr int kWidth = 6000;
constexpr int kHeight = 4000;

template <typename T>
std::unique_ptr<zel::image::_bitmap_image_common<T>> make_image() {
    zel::utils::detect_cpu_features();
    auto image = std::make_unique<zel::image::_bitmap_image_common<T>>(
        std::make_unique<zel::image::_bitmap_image_meta>(kWidth, kHeight,
                                                         zel::color::make_colorspace_sRGB(true)));
    auto& buffer = image->get_buffer();
    // The product is cast to an unsigned T, so only its low 8 or 16 bits remain. The samples
    // spread over T's whole range instead of climbing a short ramp.
    for (std::int64_t i = 0; i < buffer.count(); ++i) buffer[i] = static_cast<T>(i * 2654435761u);
    return image;
}

template <typename T>
void BM_ReadScan(benchmark::State& state) {
    const auto image = make_image<T>();
    // Holds one row, 6000 x 3 = 18000 floats, and is reused for every row, so no allocation
    // happens inside the clock.
    zel::image::_float_row row(std::int64_t(kWidth) * 3);
    for (auto _ : state) {
        for (int y = 0; y < kHeight; ++y) {
            image->read_scan(y, row);
            benchmark::DoNotOptimize(row.data());
        }
    }
    state.SetItemsProcessed(state.iterations() * std::int64_t(kWidth) * kHeight * 3);
}

template <typename T>
void BM_WriteScan(benchmark::State& state) {
    const auto image = make_image<T>();
    zel::image::_float_row row(std::int64_t(kWidth) * 3);
    // Values run from -0.05 (i % 1000 = 0) up to 999 / 900 - 0.05, about 1.06. The writer
    // therefore meets samples below 0 and above 1, as well as samples inside that range.
    for (std::int64_t i = 0; i < row.count(); ++i) row[i] = float(i % 1000) / 900.0f - 0.05f;
    for (auto _ : state) {
        for (int y = 0; y < kHeight; ++y) image->write_scan(y, row);
        benchmark::DoNotOptimize(image->get_buffer().data());
    }
    state.SetItemsProcessed(state.iterations() * std::int64_t(kWidth) * kHeight * 3);
}

}  // namespace

// Each template instance gets a name that carries its sample type, so the two widths of each
// direction sit side by side in the output.
BENCHMARK(BM_ReadScan<unsigned char>)
    ->Name("BM_ReadScan/uint8/24Mpx")
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadScan<unsigned short>)
    ->Name("BM_ReadScan/uint16/24Mpx")
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WriteScan<unsigned char>)
    ->Name("BM_WriteScan/uint8/24Mpx")
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WriteScan<unsigned short>)
    ->Name("BM_WriteScan/uint16/24Mpx")
    ->Unit(benchmark::kMillisecond);
