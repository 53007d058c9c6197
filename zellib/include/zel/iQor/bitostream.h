// MSB-first bit output into a byte string, in whole 32-bit words.
#pragma once

#include <cstdint>
#include <string>

#include <zel/errors.h>
#include <zel/iQor/huffman_limits.h>

namespace zel::iQor {

class bitostream {
public:
    // Appends to `target`. With `swap` set every word goes out big-endian, so
    // the output is a plain MSB-first bit sequence in byte order (the codec
    // always sets it); otherwise the words are stored little-endian.
    bitostream(std::string& target, bool swap) : m_target(target), m_swap(swap) {}

    // Writes the low `count` bits of `value`, most significant first
    // ("Assertion 'count <= CACHE_SIZE'" above 32 bits; 0 writes nothing).
    void put(std::uint32_t value, int count) {
        if (count > CACHE_SIZE || count < 0)
            raise_assertion_failure(ZEL_HERE, "Assertion 'count <= CACHE_SIZE'");
        if (count == 0)
            return;
        const std::uint64_t bits = value & (~std::uint64_t(0) >> (64 - count));
        m_acc = (m_acc << count) | bits;
        m_bits += count;
        if (m_bits >= 32) {
            m_bits -= 32;
            emit(static_cast<std::uint32_t>(m_acc >> m_bits));
        }
    }

    // Writes the partly filled last word, if any, padded with zero bits.
    void close() {
        if (m_bits > 0) {
            emit(static_cast<std::uint32_t>(m_acc << (32 - m_bits)));
            m_bits = 0;
        }
        m_acc = 0;
    }

    // Bits written so far (closed words and pending bits).
    std::uint64_t bit_count() const noexcept { return m_words * 32 + m_bits; }

private:
    void emit(std::uint32_t word) {
        char b[4];
        if (m_swap) {
            b[0] = static_cast<char>(word >> 24);
            b[1] = static_cast<char>(word >> 16);
            b[2] = static_cast<char>(word >> 8);
            b[3] = static_cast<char>(word);
        } else {
            b[0] = static_cast<char>(word);
            b[1] = static_cast<char>(word >> 8);
            b[2] = static_cast<char>(word >> 16);
            b[3] = static_cast<char>(word >> 24);
        }
        m_target.append(b, 4);
        ++m_words;
    }

    std::string& m_target;
    std::uint64_t m_acc = 0;  // pending bits in the low m_bits bits
    int m_bits = 0;
    std::uint64_t m_words = 0;
    bool m_swap;
};

}  // namespace zel::iQor
