#include "transform/detail/nr_window.h"

#include <algorithm>
#include <cmath>

namespace zel::transformation {

namespace {

int window_half_width(float radius, int limit) {
    const double n = std::ceil(static_cast<double>(2.0f * radius + 0.5f));
    if (!(n < static_cast<double>(limit))) return std::max(limit, 0);  // also NaN
    return static_cast<int>(n);
}

}  // namespace

_nr_window::_nr_window(float radius, int limit)
    : table_(radius),
      n_(window_half_width(radius, limit)),
      reach_(static_cast<std::size_t>(2 * n_ + 1)) {
    // The last offset of each row with a non-zero weight, found from the
    // circle's estimate and then settled against the table itself.
    const double r2 = 1.0 / static_cast<double>(table_.scale_factor());
    for (int dy = -n_; dy <= n_; ++dy) {
        const double rest = r2 - static_cast<double>(dy) * dy;
        int dx =
            rest > 0.0 ? static_cast<int>(std::min(std::sqrt(rest), static_cast<double>(n_))) : 0;
        while (dx < n_ && !table_.cuts(distance2(dx + 1, dy))) ++dx;
        while (dx >= 0 && table_.cuts(distance2(dx, dy))) --dx;
        reach_[static_cast<std::size_t>(dy + n_)] = dx;
    }
}

}  // namespace zel::transformation
