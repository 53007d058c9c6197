// Thresholds of the 8-bit codes of a curve and a rounding rule.
#include <zel/cmss/code_thresholds.h>

#include "cmss/pipeline/curve_table_lookup.h"

#include <zel/cmss/mdlut.h>

#include <cfloat>
#include <cmath>
#include <cstring>
#include <limits>

namespace zel::cmss {

namespace {

float float_of(std::uint32_t b) {
    float x;
    std::memcpy(&x, &b, 4);
    return x;
}

using detail::curve_table_lookup;

// Lowest bucket boundary: every value below 2^-24 shares bucket 0.
constexpr std::uint32_t LOWEST = 0x33800000u;  // 2^-24
constexpr std::uint32_t ONE = 0x3F800000u;     // 1.0f

}  // namespace

std::optional<_code_thresholds> _code_thresholds::make(const float* table, rounding round) {
    return make_from(table, [table](float x) { return table ? curve_table_lookup(table, x) : x; }, round);
}

std::optional<_code_thresholds> _code_thresholds::make_for_channel(const elem_mdcurves::_1d_basic* curve, rounding round) {
    if (!curve) return make(nullptr, round);
    return make_from(curve->table.data(), [curve](float x) { return curve->lookup(x); }, round);
}

template <class Lookup>
std::optional<_code_thresholds> _code_thresholds::make_from(const float* table, Lookup lookup, rounding round) {
    const auto code_of = [&](float x) { return round(lookup(x)); };

    _code_thresholds out;
    out.nan_code = code_of(std::numeric_limits<float>::quiet_NaN());
    out.low_code = code_of(0.0f);
    const int high_code = code_of(1.0f);
    // Constant outside 0..1: the lookup clamps there, and the rounding rules
    // clamp a passed-through value; checked on the extremes.
    for (const float x : {-0.0f, -FLT_MIN, -1.0f, -FLT_MAX, -INFINITY})
        if (code_of(x) != out.low_code) return std::nullopt;
    for (const float x : {1.0f + FLT_EPSILON, 2.0f, FLT_MAX, INFINITY})
        if (code_of(x) != high_code) return std::nullopt;
    if (out.low_code < 0 || high_code > 255 || out.low_code > high_code) return std::nullopt;

    if (table) {
        // Non-decreasing on 0..1: inside a cell the lookup is t[i] plus an
        // exact fraction times t[i+1] - t[i], non-decreasing in the fraction
        // when the table does not fall, and the rounding rule never falls;
        // across a cell boundary the last value of a cell must not give a
        // higher code than the next table entry.
        for (int i = 0; i + 1 < 65536; ++i)
            if (!std::isfinite(table[i]) || !std::isfinite(table[i + 1]) || !(table[i + 1] >= table[i]))
                return std::nullopt;
        for (int i = 1; i < 65535; ++i) {
            const float v_end = std::nextafter(float(i), 0.0f);  // last value of cell i - 1
            const float frac = v_end - float(i - 1);
            const float y = table[i - 1] + frac * (table[i] - table[i - 1]);
            if (round(y) > round(table[i])) return std::nullopt;
        }
    }

    // The smallest x of every code above the lowest, by bisection of the bit
    // patterns of 0..1 (ordered as the values).
    std::vector<std::uint32_t> thresholds;
    for (int k = out.low_code + 1; k <= high_code; ++k) {
        std::uint32_t lo = 0, hi = ONE;  // code(lo) < k <= code(hi)
        while (hi - lo > 1) {
            const std::uint32_t mid = lo + (hi - lo) / 2;
            if (code_of(float_of(mid)) >= k)
                hi = mid;
            else
                lo = mid;
        }
        thresholds.push_back(hi);
    }

    // The coarsest buckets that hold at most one threshold each.
    for (int shift = 17; shift >= 14; --shift) {
        const std::uint32_t first = LOWEST >> shift;
        const std::uint32_t count = (ONE >> shift) - first + 1;
        const std::uint32_t none = 1u << shift;
        std::vector<std::uint32_t> entries(count, none);
        bool fits = true;
        for (const std::uint32_t t : thresholds) {
            const std::uint32_t hi = t >> shift;
            const std::uint32_t low = t & (none - 1);
            if (hi <= first || low == 0) continue;  // bucket 0 is checked below; a start is in the base
            std::uint32_t& e = entries[hi - first];
            if (e != none) {
                fits = false;
                break;
            }
            e = low;
        }
        if (!fits) continue;
        // Bucket 0 must hold one code: no threshold below bucket 1's start.
        if (!thresholds.empty() && thresholds.front() < ((first + 1) << shift)) return std::nullopt;
        entries[0] = std::uint32_t(out.low_code) << 24 | none;
        for (std::uint32_t b = 1; b < count; ++b)
            entries[b] |= std::uint32_t(code_of(float_of((first + b) << shift))) << 24;
        out.shift = shift;
        out.first = first;
        out.entries = std::move(entries);
        // The read-back on both sides of every threshold, at the ends and
        // at every bucket start.
        const auto same = [&](float x) { return out.code(x) == code_of(x); };
        for (const std::uint32_t t : thresholds)
            if (!same(float_of(t)) || !same(float_of(t - 1))) return std::nullopt;
        for (std::uint32_t b = 1; b < count; ++b)
            if (!same(float_of((first + b) << shift)) || !same(float_of(((first + b) << shift) - 1)))
                return std::nullopt;
        for (const float x : {0.0f, -1.0f, 1.0f, 2.0f, std::numeric_limits<float>::quiet_NaN()})
            if (!same(x)) return std::nullopt;
        return out;
    }
    return std::nullopt;
}

}  // namespace zel::cmss
