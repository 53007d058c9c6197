// Isolated edges of a detail band.
#include <zel/hdri/plane_motion.h>

#include <algorithm>
#include <vector>

namespace zel::hdri {

// Thresholds the plane to 0 and 1 at 0.1, then clears each 1 whose 7 x 7 window, clipped at the
// borders, is at least 30% ones, so only sparse edge pixels remain.
void binarize_edges(_channel<float>& plane) {
    const int w = plane.width();
    const int h = plane.height();
    if (w == 0 || h == 0)
        return;
    // Summed-area table of the 0/1 plane (one extra row and column).
    std::vector<int> sat(static_cast<std::size_t>(w + 1) * (h + 1), 0);
    // at(row, col) counts the ones in rows before row and columns before col, so row 0 and column
    // 0 stay 0.
    auto at = [&](int row, int col) -> int& { return sat[static_cast<std::size_t>(row) * (w + 1) + col]; };
    for (int row = 0; row < h; ++row) {
        float* p = plane[row];
        for (int col = 0; col < w; ++col) {
            p[col] = p[col] < 0.1f ? 0.0f : 1.0f;
            at(row + 1, col + 1) = at(row, col + 1) + at(row + 1, col) - at(row, col) +
                                   (p[col] != 0.0f ? 1 : 0);
        }
    }
    for (int row = 0; row < h; ++row) {
        const int r0 = std::max(row - 3, 0), r1 = std::min(row + 3, h - 1);
        float* p = plane[row];
        for (int col = 0; col < w; ++col) {
            if (p[col] == 0.0f)
                continue;
            const int c0 = std::max(col - 3, 0), c1 = std::min(col + 3, w - 1);
            // Window count by inclusion and exclusion; the table was built before any clearing, so
            // clearing a pixel leaves its neighbours' counts unchanged.
            const int ones = at(r1 + 1, c1 + 1) - at(r0, c1 + 1) - at(r1 + 1, c0) + at(r0, c0);
            const int positions = (r1 - r0 + 1) * (c1 - c0 + 1);
            // A full 49-sample window keeps the pixel with at most 14 ones (14 < 14.7) and clears
            // it with 15.
            if (!(static_cast<double>(ones) < 0.3 * positions))
                p[col] = 0.0f;
        }
    }
}

}  // namespace zel::hdri
