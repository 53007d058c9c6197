// MSB-first bit input from a byte string, in whole 32-bit words.
#pragma once

#include <cstddef>
#include <cstdint>

#include <zel/errors.h>
#include <zel/iQor/huffman_limits.h>

namespace zel::iQor {

class bitistream {
public:
    // Reads from `size` bytes at `data` (not copied; must outlive the
    // stream), which must not be empty ("Assertion 'm_is.eof() == false'").
    // With `swap` set the words are read big-endian (the codec always sets
    // it). Past the end the stream yields zero bits; it never reads beyond
    // the given bytes.
    bitistream(const void* data, std::size_t size, bool swap)
        : m_data(static_cast<const unsigned char*>(data)), m_size(size), m_swap(swap) {
        if (m_size == 0)
            raise_assertion_failure(ZEL_HERE, "Assertion 'm_is.eof() == false'");
        m_cur = next_word();
        m_next = next_word();
    }

    // The next `bitcount` bits as a number, without consuming them
    // ("Assertion 'bitcount <= CACHE_SIZE'" above 32; 0 gives 0).
    std::uint32_t peek(int bitcount) const {
        if (bitcount > CACHE_SIZE || bitcount < 0) [[unlikely]]
            raise_assertion_failure(ZEL_HERE, "Assertion 'bitcount <= CACHE_SIZE'");
        if (bitcount == 0)
            return 0;
        const std::uint64_t both = (std::uint64_t(m_cur) << 32) | m_next;
        return static_cast<std::uint32_t>((both << m_pos) >> (64 - bitcount));
    }

    // Consumes `bitcount` bits (0 .. 32).
    void skip(int bitcount) {
        if (bitcount > CACHE_SIZE || bitcount < 0) [[unlikely]]
            raise_assertion_failure(ZEL_HERE, "Assertion 'bitcount <= CACHE_SIZE'");
        m_pos += bitcount;
        if (m_pos >= 32) {
            m_pos -= 32;
            ++m_words;
            m_cur = m_next;
            m_next = next_word();
        }
    }

    // Bits consumed so far (zero bits read past the end included).
    std::uint64_t consumed() const noexcept { return m_words * 32 + static_cast<std::uint64_t>(m_pos); }

    // Moves to `bit`, counted from the start of the data like consumed();
    // it may lie past the end (zero bits are read there).
    void seek(std::uint64_t bit) {
        m_words = bit / 32;
        m_pos = static_cast<int>(bit % 32);
        const std::uint64_t at = m_words * 4;
        m_offset = at < m_size ? static_cast<std::size_t>(at) : m_size;
        m_cur = next_word();
        m_next = next_word();
    }

    // The bytes read (as given to the constructor).
    const unsigned char* data() const noexcept { return m_data; }
    std::size_t size() const noexcept { return m_size; }
    bool swapped() const noexcept { return m_swap; }

    // Reads and consumes `bitcount` bits.
    std::uint32_t get(int bitcount) {
        const std::uint32_t v = peek(bitcount);
        skip(bitcount);
        return v;
    }

private:
    std::uint32_t next_word() {
        if (m_size - m_offset >= 4) {
            const unsigned char* p = m_data + m_offset;
            m_offset += 4;
            if (m_swap)
                return (std::uint32_t(p[0]) << 24) | (std::uint32_t(p[1]) << 16) | (std::uint32_t(p[2]) << 8) | p[3];
            return (std::uint32_t(p[3]) << 24) | (std::uint32_t(p[2]) << 16) | (std::uint32_t(p[1]) << 8) | p[0];
        }
        std::uint32_t b[4] = {0, 0, 0, 0};
        for (int i = 0; i < 4 && m_offset < m_size; ++i)
            b[i] = m_data[m_offset++];
        if (m_swap)
            return (b[0] << 24) | (b[1] << 16) | (b[2] << 8) | b[3];
        return (b[3] << 24) | (b[2] << 16) | (b[1] << 8) | b[0];
    }

    const unsigned char* m_data;
    std::size_t m_size;
    std::size_t m_offset = 0;
    std::uint32_t m_cur = 0;
    std::uint32_t m_next = 0;
    int m_pos = 0;  // bit position in m_cur, 0 .. 31
    std::uint64_t m_words = 0;  // words consumed whole
    bool m_swap;
};

}  // namespace zel::iQor
