// The window of the bilateral noise filters: a square of half-width
// n = ceil(2 radius + 0.5) around each pixel, clipped at the image border, of
// which only the disc where the spatial weight is not 0 (squared distance
// below radius^2) contributes. The rows of the disc are listed once, so the
// filters visit only offsets of non-zero weight, in the square's order.
#pragma once

#include <cstdint>
#include <vector>

#include "transform/detail/exp_table.h"

namespace zel::transformation {

class _nr_window {
public:
    // `limit` is the longest side of the image: offsets beyond it never meet
    // a pixel, so the half-width is held there (a huge radius stays finite).
    _nr_window(float radius, int limit);

    int half_width() const noexcept { return n_; }
    // The largest |dx| of non-zero weight in row dy (|dy| <= n), or -1.
    int reach(int dy) const noexcept { return reach_[static_cast<std::size_t>(dy + n_)]; }
    // The spatial weight of the offset (dx, dy).
    float weight(int dx, int dy) const noexcept { return table_.weight(distance2(dx, dy)); }

private:
    static float distance2(std::int64_t dx, std::int64_t dy) noexcept {
        return static_cast<float>(dx * dx + dy * dy);
    }

    _exp_table table_;
    int n_;
    std::vector<int> reach_;
};

}  // namespace zel::transformation
