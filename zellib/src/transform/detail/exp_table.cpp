/*
 * Fills T[i] = e^(-i/64), where -0.015625 is -1/64, and stores k = 1/s^2.
 */
#include "transform/detail/exp_table.h"

namespace zel::transformation {

_exp_table::_exp_table(float s) : k_(1.0f / (s * s)) {
    for (int i = 0; i < SIZE; ++i)
        table_[static_cast<std::size_t>(i)] = std::exp(static_cast<float>(i) * -0.015625f);
}

}  // namespace zel::transformation
