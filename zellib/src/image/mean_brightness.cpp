// Mean brightness of a working image.
#include <zel/image/internal_image.h>

#include <cfloat>
#include <cstdint>
#include <vector>

#include <zel/color/brightness.h>
#include <zel/threads.h>

namespace zel::image {

float mean_brightness(const _internal_image& image) {
    const _channel<float>& plane = image.get_channel_B();
    const int height = plane.height();
    const std::int64_t width = plane.width();

    // Per-row sums in extended precision, added up in row order afterwards, so
    // the result does not depend on how the rows were spread over threads.
    std::vector<long double> sums(static_cast<std::size_t>(height), 0.0L);
    std::vector<std::int64_t> counts(static_cast<std::size_t>(height), 0);
    threads::parallel_for(0, height, [&plane, width, &sums, &counts](int begin, int end) {
        for (int row = begin; row < end; ++row) {
            const float* b = plane[row];
            long double sum = 0.0L;
            std::int64_t count = 0;
            for (std::int64_t i = 0; i < width; ++i) {
                if (b[i] > FLT_MIN) {
                    sum += b[i];
                    ++count;
                }
            }
            sums[static_cast<std::size_t>(row)] = sum;
            counts[static_cast<std::size_t>(row)] = count;
        }
    });

    long double sum = 0.0L;
    std::int64_t count = 0;
    for (int row = 0; row < height; ++row) {
        sum += sums[static_cast<std::size_t>(row)];
        count += counts[static_cast<std::size_t>(row)];
    }
    // No brightness above FLT_MIN at all: the image is black.
    if (count == 0)
        return 0.0f;
    const float mean_b = static_cast<float>(sum / static_cast<long double>(count));
    return color::_b2B_mapping(image.get_B0()).map(mean_b);
}

}  // namespace zel::image
