// The weight table of the bilateral noise filters: e^(-16 q / s^2) for a
// non-negative quantity q, tabulated in 1024 steps of 1/64 in the exponent.
#pragma once

#include <array>
#include <cmath>

namespace zel::transformation {

class _exp_table {
public:
    static constexpr int SIZE = 1024;

    // The table of scale s: T[i] = e^(-i / 64), k = 1 / s^2 (single precision;
    // a tiny s gives k = infinity, which cuts every q > 0).
    explicit _exp_table(float s);

    // T[trunc(q * 1024 * k)], the index formed and tested in double before it
    // becomes an integer: NaN gives 1, an index of 1024 or more (overflow
    // included) gives 0.
    float weight(double q) const noexcept {
        const double index = q * static_cast<double>(SIZE) * static_cast<double>(k_);
        if (!(index >= 0.0)) return 1.0f;  // NaN
        if (index >= static_cast<double>(SIZE)) return 0.0f;
        return table_[static_cast<int>(index)];
    }

    // Whether weight(q) is 0.
    bool cuts(double q) const noexcept {
        return q * static_cast<double>(SIZE) * static_cast<double>(k_) >= static_cast<double>(SIZE);
    }

    float scale_factor() const noexcept { return k_; }

private:
    std::array<float, SIZE> table_;
    float k_;
};

}  // namespace zel::transformation
