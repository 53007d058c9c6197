// Remembering a float function's recent results by the argument's bits, for
// sample loops that meet few distinct values: a source decoded from 8-bit
// codes holds at most 256 values a channel, and a curve or logarithm of them
// is worth computing once.
#pragma once

#include <array>
#include <bit>
#include <cstdint>

namespace zel::hdri::detail {

// A direct-mapped table of f's results. A hit returns the result f gave for
// exactly those bits, so a loop gives the same values with or without it;
// f must depend on its argument only. One per thread (no locking); small
// enough to make one per range of rows.
template <typename F>
class _float_memo {
public:
    explicit _float_memo(const F& f) : m_f(f) {
        // Every slot starts as a true entry (of +0), so no slot needs a
        // separate mark.
        m_keys.fill(0u);
        m_values.fill(f(0.0f));
    }

    float operator()(float x) {
        const std::uint32_t bits = std::bit_cast<std::uint32_t>(x);
        const std::uint32_t slot = (bits * 0x9E3779B1u) >> (32 - kBits);
        if (m_keys[slot] == bits)
            return m_values[slot];
        const float value = m_f(x);
        m_keys[slot] = bits;
        m_values[slot] = value;
        return value;
    }

private:
    static constexpr int kBits = 11;
    F m_f;
    std::array<std::uint32_t, 1u << kBits> m_keys;
    std::array<float, 1u << kBits> m_values;
};

}  // namespace zel::hdri::detail
