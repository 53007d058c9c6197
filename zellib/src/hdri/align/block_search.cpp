// Matching a point of the source to the reference by an exhaustive search
// over displaced blocks.
#include <zel/hdri/align_images.h>

#include <algorithm>
#include <cstdint>

#include <zel/errors.h>
#include <zel/hdri/merge_image.h>
#include <zel/threads.h>

namespace zel::hdri {

namespace {

constexpr float kNoPair = 3.4028235e38f;

const float* rgb_data(const _merge_image_base& image) {
    const auto& bitmap = image.get_image();
    ZEL_ASSERT(bitmap.get_buffer().is_loaded());
    ZEL_ASSERT(bitmap.get_channels() == 3);
    ZEL_ASSERT(bitmap.get_buffer().count() >= 3 * static_cast<std::int64_t>(image.width()) * image.height());
    return bitmap.get_buffer().data();
}

// The block distance on raw sample arrays of one size W x H.
float distance(const float* ref, const float* src, int W, int H, float clip, int x, int y, int ddx, int ddy,
               int half) {
    // The pairs: source (x + u, y + v) and reference (x + u + ddx, y + v + ddy)
    // both inside the image.
    const int u0 = std::max({-half, -x, -x - ddx});
    const int u1 = std::min({half, W - 1 - x, W - 1 - x - ddx});
    const int v0 = std::max({-half, -y, -y - ddy});
    const int v1 = std::min({half, H - 1 - y, H - 1 - y - ddy});
    if (u0 > u1 || v0 > v1)
        return kNoPair;
    const std::int64_t n = static_cast<std::int64_t>(u1 - u0 + 1) * (v1 - v0 + 1);
    const int m = (u1 - u0 + 1) * 3;  // samples of a block row
    // Each sum is kept in four partial sums over interleaved samples, so its
    // additions form four short chains instead of one long one.
    double ss[4] = {0.0, 0.0, 0.0, 0.0}, sr[4] = {0.0, 0.0, 0.0, 0.0};
    for (int v = v0; v <= v1; ++v) {
        const float* s = src + (static_cast<std::int64_t>(y + v) * W + x + u0) * 3;
        const float* r = ref + (static_cast<std::int64_t>(y + v + ddy) * W + x + u0 + ddx) * 3;
        int i = 0;
        for (; i + 3 < m; i += 4)
            for (int k = 0; k < 4; ++k) {
                ss[k] += std::min(s[i + k], clip);
                sr[k] += std::min(r[i + k], clip);
            }
        for (; i < m; ++i) {
            ss[0] += std::min(s[i], clip);
            sr[0] += std::min(r[i], clip);
        }
    }
    const double ms = ((ss[0] + ss[1]) + (ss[2] + ss[3])) / (3.0 * n);
    const double mr = ((sr[0] + sr[1]) + (sr[2] + sr[3])) / (3.0 * n);
    const double ims = 1.0 / ms, imr = 1.0 / mr;
    double sums[4] = {0.0, 0.0, 0.0, 0.0};
    for (int v = v0; v <= v1; ++v) {
        const float* s = src + (static_cast<std::int64_t>(y + v) * W + x + u0) * 3;
        const float* r = ref + (static_cast<std::int64_t>(y + v + ddy) * W + x + u0 + ddx) * 3;
        int i = 0;
        for (; i + 3 < m; i += 4)
            for (int k = 0; k < 4; ++k) {
                const double d = std::min(r[i + k], clip) * imr - std::min(s[i + k], clip) * ims;
                sums[k] += d * d;
            }
        for (; i < m; ++i) {
            const double d = std::min(r[i], clip) * imr - std::min(s[i], clip) * ims;
            sums[0] += d * d;
        }
    }
    const double sum = (sums[0] + sums[1]) + (sums[2] + sums[3]);
    return static_cast<float>(sum / static_cast<double>(n));
}

}  // namespace

float block_distance(const _merge_image_base& reference, const _merge_image_base& source, float f, int x,
                     int y, int ddx, int ddy, int half) {
    ZEL_ASSERT(reference.width() == source.width() && reference.height() == source.height());
    const float clip = static_cast<float>(0.95 * f);
    return distance(rgb_data(reference), rgb_data(source), source.width(), source.height(), clip, x, y, ddx,
                    ddy, half);
}

_interest_point best_point_displacement(const _merge_image_base& reference, const _merge_image_base& source,
                                        float f, int x, int y, int half) {
    ZEL_ASSERT(reference.width() == source.width() && reference.height() == source.height());
    ZEL_ASSERT(half >= 0);
    const float* ref = rgb_data(reference);
    const float* src = rgb_data(source);
    const int W = source.width(), H = source.height();
    const float clip = static_cast<float>(0.95 * f);
    const int span = 4 * half + 1;
    // Each row of displacements keeps its own first minimum; the rows are then
    // joined in search order, so ties go to the first displacement whatever
    // the thread count.
    struct row_best {
        float value;
        int ddx;
    };
    std::vector<row_best> rows(static_cast<std::size_t>(span));
    threads::parallel_for(0, span, [&](int r0, int r1) {
        for (int r = r0; r < r1; ++r) {
            const int ddy = r - 2 * half;
            row_best best{kNoPair, 0};
            bool found = false;
            for (int ddx = -2 * half; ddx <= 2 * half; ++ddx) {
                const float d = distance(ref, src, W, H, clip, x, y, ddx, ddy, half);
                if (d < best.value) {
                    best = {d, ddx};
                    found = true;
                }
            }
            rows[static_cast<std::size_t>(r)] = found ? best : row_best{kNoPair, 0};
        }
    });
    float best = kNoPair;
    _interest_point result{0, 0};
    for (int r = 0; r < span; ++r) {
        if (rows[static_cast<std::size_t>(r)].value < best) {
            best = rows[static_cast<std::size_t>(r)].value;
            result = {rows[static_cast<std::size_t>(r)].ddx, r - 2 * half};
        }
    }
    return result;
}

}  // namespace zel::hdri
