// Coarse matching of 15 x 15 blocks between the reduced masks.
#include <zel/hdri/plane_motion.h>

#include <cmath>

#include <zel/errors.h>

namespace zel::hdri {

// Mean absolute difference between the 15 x 15 block centred at (x, y) in packedLo and the one at
// (x + dx, y + dy) in reference, counting only offsets inside both planes; each block is divided
// by its own mean first, so blocks that differ only by a brightness factor score 0. No overlap
// gives 0.
float block_difference(const _channel<float>& reference, const _channel<float>& packedLo, int x,
                       int y, int dx, int dy) {
    const int width = reference.width();
    const int height = reference.height();
    ZEL_ASSERT(width == packedLo.width());
    ZEL_ASSERT(height == packedLo.height());
    auto inside = [&](int px, int py) { return px >= 0 && py >= 0 && px < width && py < height; };
    int n = 0;
    double sum_m = 0.0, sum_r = 0.0;
    for (int j = -7; j <= 7; ++j)
        for (int i = -7; i <= 7; ++i) {
            const int mx = x + i, my = y + j, rx = mx + dx, ry = my + dy;
            if (!inside(mx, my) || !inside(rx, ry))
                continue;
            ++n;
            sum_m += packedLo[my][mx];
            sum_r += reference[ry][rx];
        }
    if (n == 0)
        return 0.0f;
    const double mean_m = sum_m / n;
    const double mean_r = sum_r / n;
    double sum = 0.0;
    for (int j = -7; j <= 7; ++j)
        for (int i = -7; i <= 7; ++i) {
            const int mx = x + i, my = y + j, rx = mx + dx, ry = my + dy;
            if (!inside(mx, my) || !inside(rx, ry))
                continue;
            sum += std::fabs(packedLo[my][mx] / mean_m - reference[ry][rx] / mean_r);
        }
    return static_cast<float>(sum / n);
}

// Tries every shift from -7 to 7 on both axes, 225 candidates; only a strictly smaller score
// replaces the best, so ties keep (0, 0) or the earliest in row-major order.
float best_block_shift(const _channel<float>& reference, const _channel<float>& moved, int x,
                       int y, int& dx, int& dy) {
    dx = 0;
    dy = 0;
    float best = block_difference(reference, moved, x, y, 0, 0);
    for (int sy = -7; sy <= 7; ++sy)
        for (int sx = -7; sx <= 7; ++sx) {
            const float d = block_difference(reference, moved, x, y, sx, sy);
            if (d < best) {  // NaN never wins
                best = d;
                dx = sx;
                dy = sy;
            }
        }
    return best;
}

}  // namespace zel::hdri
