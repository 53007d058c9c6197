// 3:1 reduction of a level in both directions.
//
// Each output sample is the mean of its 3 x 3 input block; blocks cut short by
// the right or bottom edge average the samples that exist. The block sum runs
// column by column (each column top to bottom) in double precision and is
// narrowed to float after the first and after the second column; the third
// column is added in double, and the sum times the float factor of the block
// size is narrowed to the stored float.
#include <zel/iQor/pyramid.h>

#include <zel/errors.h>
#include <zel/threads.h>
#include <zel/utils/cpu_features.h>

#include "codec/sqor/reduce_avx2.h"

namespace zel::iQor {

namespace {

float block_factor(int count) {
    switch (count) {
    case 9: return 0.11111111f;
    case 6: return 0.16666667f;
    case 3: return 0.33333334f;
    case 4: return 0.25f;
    case 2: return 0.5f;
    default: return 1.0f;
    }
}

template <int Rows>
inline double column_sum(const float* top, std::int64_t stride) {
    double s = static_cast<double>(top[0]);
    if constexpr (Rows >= 2)
        s += static_cast<double>(top[stride]);
    if constexpr (Rows >= 3)
        s += static_cast<double>(top[2 * stride]);
    return s;
}

template <int Rows>
void reduce_row(const float* top, std::int64_t stride, int width, float* out) {
    const int full = width / 3;
    const float f_full = block_factor(3 * Rows);
    // Four blocks at a time where the processor allows it.
    const int first = utils::has_avx2_fma() ? detail::reduce_row_blocks_avx2(top, stride, Rows, full, f_full, out) : 0;
    for (int j = first; j < full; ++j) {
        const float* p = top + 3 * j;
        float s = static_cast<float>(column_sum<Rows>(p, stride));
        s = static_cast<float>(static_cast<double>(s) + column_sum<Rows>(p + 1, stride));
        const double t = static_cast<double>(s) + column_sum<Rows>(p + 2, stride);
        out[j] = static_cast<float>(t * static_cast<double>(f_full));
    }
    const int rest = width - 3 * full;
    if (rest > 0) {
        const float* p = top + 3 * full;
        float s = static_cast<float>(column_sum<Rows>(p, stride));
        if (rest == 2)
            s = static_cast<float>(static_cast<double>(s) + column_sum<Rows>(p + 1, stride));
        const int count = rest * Rows;
        out[full] = count == 1 ? s : static_cast<float>(static_cast<double>(s) *
                                                        static_cast<double>(block_factor(count)));
    }
}

}  // namespace

void reduce_plane(const float* src, int width, int height, float* dst) {
    ZEL_ASSERT(( width > 0 ) && ( height > 0 ));
    const int cw = coarser_size(width, height).first;
    const int ch = coarser_size(width, height).second;
    threads::parallel_for(0, ch, [=](int begin, int end) {
        for (int i = begin; i < end; ++i) {
            const float* top = src + static_cast<std::int64_t>(3 * i) * width;
            float* out = dst + static_cast<std::int64_t>(i) * cw;
            switch (std::min(3, height - 3 * i)) {
            case 3: reduce_row<3>(top, width, width, out); break;
            case 2: reduce_row<2>(top, width, width, out); break;
            default: reduce_row<1>(top, width, width, out); break;
            }
        }
    });
}

void reduce(const _image_t<float>& src, _image_t<float>& dst) {
    const auto [cw, ch] = coarser_size(src.get_width(), src.get_height());
    ZEL_ASSERT(dst.get_width() == cw && dst.get_height() == ch);
    for (int p = 0; p < 3; ++p)
        reduce_plane(src.plane(p), src.get_width(), src.get_height(), dst.plane(p));
}

}  // namespace zel::iQor
