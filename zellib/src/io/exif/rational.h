// TIFF rationals as metadata rationals: the signed numerator of a metadata
// rational holds 31 bits, a TIFF RATIONAL's numerator 32.
#pragma once

#include <zel/image/meta_tag_rational.h>
#include <zel/io/tiff/tags.h>

#include <cstdint>
#include <limits>

namespace zel::io::detail {

// numerator = sign x numerator, denominator as stored. A magnitude beyond
// the signed range (an unsigned numerator of 2^31 or more) would turn
// negative; both terms are then halved until it fits, which keeps the value
// to 31 significant bits instead of flipping its sign.
inline image::_rational to_meta_rational(const tiff::_rational& r) {
    std::uint64_t n = r.numerator;
    std::uint64_t d = r.denominator;
    const std::uint64_t limit = r.sign < 0 ? std::uint64_t(1) << 31 : std::numeric_limits<std::int32_t>::max();
    while (n > limit) {
        n >>= 1;
        d >>= 1;
    }
    if (d == 0 && r.denominator != 0) {
        // The value is at least the largest numerator: saturate.
        n = limit;
        d = 1;
    }
    const std::int64_t signed_n = r.sign < 0 ? -static_cast<std::int64_t>(n) : static_cast<std::int64_t>(n);
    return image::_rational{static_cast<std::int32_t>(signed_n), static_cast<std::uint32_t>(d)};
}

}  // namespace zel::io::detail
