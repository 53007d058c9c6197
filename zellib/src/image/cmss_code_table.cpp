// The per-code table of a channel-wise transformation and the conversion of
// 8-bit RGB rows through it.
#include "image/cmss_code_table.h"

#include <zel/threads.h>

#include <oneapi/tbb/enumerable_thread_specific.h>

#include "image/sample_conversion.h"

#include <cstdint>
#include <string>

namespace zel::cmss::detail {

namespace {

// Elements whose channel k of the result depends on channel k of the input
// only (per-channel curves, factors and offsets).
bool works_per_channel(const _transformation_op_itf& element) {
    const std::string name = element.name();
    return name == "MDCurves" || name == "Scale3" || name == "Shift3";
}

}  // namespace

std::optional<std::array<float, 3 * 256>> code_table(const _transformation& transformation) {
    for (const auto& e : transformation.elements())
        if (!works_per_channel(*e)) return std::nullopt;
    // Pixel k holds code k in every channel, read as a row read reads it.
    unsigned char codes[3 * 256];
    for (int k = 0; k < 256; ++k)
        codes[3 * k] = codes[3 * k + 1] = codes[3 * k + 2] = static_cast<unsigned char>(k);
    float values[3 * 256];
    image::detail::samples_to_float(codes, values, 3 * 256);
    _pixel_buffer pixels(256);
    for (int k = 0; k < 256; ++k)
        for (int c = 0; c < 3; ++c) pixels.pixel(k)[c] = values[3 * k + c];
    transformation.apply(pixels);
    std::array<float, 3 * 256> table{};
    for (int k = 0; k < 256; ++k)
        for (int c = 0; c < 3; ++c) table[256 * c + k] = pixels.pixel(k)[c];
    return table;
}

namespace {

// The counts of one thread: kLanes copies of the three channels' tables.
// Neighbouring pixels mostly share their codes, and incrementing one counter
// pixel after pixel chains every increment on the store before it; pixel x
// counts into copy x % kLanes, so consecutive increments are independent.
// The copies are summed at the end.
constexpr int kLanes = 4;
using lane_counts = std::array<std::int64_t, kLanes * 3 * 256>;

// Rows of codes through the table; with `counts`, each code of each channel
// counted (every channel into a table of its own, kLanes copies of each).
template <bool Count>
void table_rows(const unsigned char* in, float* out, int width, int begin, int end, const float* table,
                _task_progress_counter& progress, std::int64_t* counts) {
    const std::int64_t row_samples = 3 * std::int64_t(width);
    const float* t0 = table;
    const float* t1 = t0 + 256;
    const float* t2 = t1 + 256;
    for (int row = begin; row < end; ++row) {
        progress.step();
        const unsigned char* s = in + row * row_samples;
        float* d = out + row * row_samples;
        int x = 0;
        if constexpr (Count) {
            for (; x + kLanes <= width; x += kLanes, s += 3 * kLanes, d += 3 * kLanes)
                for (int k = 0; k < kLanes; ++k) {
                    const unsigned char* p = s + 3 * k;
                    float* q = d + 3 * k;
                    std::int64_t* c = counts + k * 3 * 256;
                    q[0] = t0[p[0]];
                    q[1] = t1[p[1]];
                    q[2] = t2[p[2]];
                    ++c[p[0]];
                    ++c[256 + p[1]];
                    ++c[512 + p[2]];
                }
        }
        for (; x < width; ++x, s += 3, d += 3) {
            d[0] = t0[s[0]];
            d[1] = t1[s[1]];
            d[2] = t2[s[2]];
            if constexpr (Count) {
                ++counts[s[0]];
                ++counts[256 + s[1]];
                ++counts[512 + s[2]];
            }
        }
    }
}

}  // namespace

void convert_rgb8_by_table(const image::_bitmap_image_common<unsigned char>& src,
                           image::_bitmap_image_common<float>& dest, const std::array<float, 3 * 256>& table,
                           _task_controller& controller, std::array<std::int64_t, 3 * 256>* counts) {
    const int width = src.get_meta().get_width(), height = src.get_meta().get_height();
    ZEL_ASSERT(dest.get_meta().get_width() == width && dest.get_meta().get_height() == height);
    ZEL_ASSERT(src.get_channels() == 3 && dest.get_channels() == 3);
    const unsigned char* in = src.get_buffer().data();
    float* out = dest.get_buffer().data();
    _task_progress_counter progress(controller, height);
    if (!counts) {
        threads::parallel_for(0, height, [&](int begin, int end) {
            table_rows<false>(in, out, width, begin, end, table.data(), progress, nullptr);
        });
        return;
    }
    tbb::enumerable_thread_specific<lane_counts> local([] { return lane_counts{}; });
    threads::parallel_for(0, height, [&](int begin, int end) {
        table_rows<true>(in, out, width, begin, end, table.data(), progress, local.local().data());
    });
    counts->fill(0);
    for (const auto& part : local)
        for (int k = 0; k < kLanes; ++k)
            for (int i = 0; i < 3 * 256; ++i) (*counts)[i] += part[k * 3 * 256 + i];
}

}  // namespace zel::cmss::detail
