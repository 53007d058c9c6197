// The 8-bit code that one channel's last curve followed by a rounding rule
// gives a value, found by comparisons instead of by evaluating the curve.
//
// The code of x is a non-decreasing step function of x on 0..1 (and
// constant below 0 and above 1), so it is fixed by the smallest x of each
// code: the thresholds. They are found from the curve itself (its table read
// exactly as the curves element reads it, then the rounding rule), so the
// codes are the very codes of the curve and rounding, bit for bit.
//
// Reading a code: x is clamped to 0..1 (NaN counts as 0) and its bit
// pattern is cut into a bucket (the high bits: sign, exponent and a few
// mantissa bits) and the low bits. Each bucket holds at most one threshold,
// so a small table of 32-bit entries (the code at the bucket's start and the
// low bits of the threshold inside it) and one integer comparison give the
// code. Buckets are logarithmic, fine near 0 where display curves are steep;
// everything below 2^-24 is one bucket.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

namespace zel::cmss {

namespace elem_mdcurves {
class _1d_basic;
}

class _code_thresholds {
public:
    // A rounding rule: the code of a curve's output.
    using rounding = int (*)(float);

    // Thresholds of one channel: `table` holds the 65536 values of a curve
    // of the curves element (read by linear interpolation at x x 65535), or
    // is null for a channel that passes its value unchanged. Empty when the
    // codes are not a non-decreasing step function of x that the buckets can
    // hold (a falling or non-finite table, two thresholds in one bucket).
    static std::optional<_code_thresholds> make(const float* table, rounding round);
    // The same for a channel of the curves element read as the element reads
    // it (its table, and a functional curve's first cells evaluated); null:
    // a channel that passes its value unchanged.
    static std::optional<_code_thresholds> make_for_channel(const elem_mdcurves::_1d_basic* curve, rounding round);

    // The code of x, read through the buckets as the vector kernels do.
    int code(float x) const noexcept {
        const float c = x > 0.0f ? (x < 1.0f ? x : 1.0f) : 0.0f;  // NaN gives 0
        if (x != x) return nan_code;
        std::uint32_t bits;
        __builtin_memcpy(&bits, &c, 4);
        const std::uint32_t hi = bits >> shift;
        const std::uint32_t bucket = hi > first ? hi - first : 0;
        const std::uint32_t entry = entries[bucket];
        const std::uint32_t low = bits & ((1u << shift) - 1);
        return int(entry >> 24) + (low >= (entry & 0xFFFFFFu) ? 1 : 0);
    }

    // The low `shift` bits of a clamped value's pattern are its place in its
    // bucket; bucket b > 0 holds the patterns whose high bits are first + b,
    // bucket 0 everything at or below `first`.
    int shift = 0;
    std::uint32_t first = 0;
    // Per bucket: the code at its start << 24 | the low bits of its
    // threshold (1 << shift when the code does not change inside it).
    std::vector<std::uint32_t> entries;
    // The code of NaN (the rounding of what the curve makes of NaN).
    int nan_code = 0;
    // The code of every x at or below 0 (and of NaN where nan_code equals it).
    int low_code = 0;

private:
    // Thresholds of the values `lookup` gives; `table`, when not null, is
    // the table behind it, checked to rise.
    template <class Lookup>
    static std::optional<_code_thresholds> make_from(const float* table, Lookup lookup, rounding round);
};

}  // namespace zel::cmss
