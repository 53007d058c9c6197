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
    // always sets it); otherwise the words are stored little-endian. Whole
    // words are collected in a small buffer and reach `target` in batches, at
    // the latest on close() (or, without the padded last word, when the
    // stream is destroyed).
    bitostream(std::string& target, bool swap) : m_target(target), m_swap(swap) {}
    bitostream(const bitostream&) = delete;
    bitostream& operator=(const bitostream&) = delete;
    ~bitostream() {
        try {
            flush();
        } catch (...) {  // out of memory while unwinding: the words are lost with the stream
        }
    }

    // Writes the low `count` bits of `value`, most significant first
    // ("Assertion 'count <= CACHE_SIZE'" above 32 bits; 0 writes nothing).
    [[gnu::always_inline]] void put(std::uint32_t value, int count) {
        if (count > CACHE_SIZE || count < 0) [[unlikely]]
            raise_assertion_failure(ZEL_HERE, "Assertion 'count <= CACHE_SIZE'");
        // count 0 leaves the accumulator as it is (the mask is then 0 and the
        // shift by 0 changes nothing).
        const std::uint64_t bits = value & ((std::uint64_t(1) << count) - 1);
        m_acc = (m_acc << count) | bits;
        m_bits += count;
        if (m_bits >= 32) {
            m_bits -= 32;
            emit(static_cast<std::uint32_t>(m_acc >> m_bits));
        }
    }

    // Writes codes(i) = {value, count} for i = 0 .. n - 1 in order, exactly as
    // put(value, count) one after the other, with the pending bits held in
    // registers for the whole run (a long run of short codes is the common
    // case of a coded plane).
    template <typename Codes>
    [[gnu::always_inline]] void put_run(std::int64_t n, const Codes& codes) {
        std::uint64_t acc = m_acc;
        int bits = m_bits;
        for (std::int64_t i = 0; i < n; ++i) {
            const auto code = codes(i);
            const int count = static_cast<int>(code.length);
            if (count > CACHE_SIZE || count < 0) [[unlikely]] {
                m_acc = acc;
                m_bits = bits;
                raise_assertion_failure(ZEL_HERE, "Assertion 'count <= CACHE_SIZE'");
            }
            acc = (acc << count) | (code.value & ((std::uint64_t(1) << count) - 1));
            bits += count;
            if (bits >= 32) {
                bits -= 32;
                emit(static_cast<std::uint32_t>(acc >> bits));
            }
        }
        m_acc = acc;
        m_bits = bits;
    }

    // Writes the partly filled last word, if any, padded with zero bits, and
    // hands every collected word to the target.
    void close() {
        if (m_bits > 0) {
            emit(static_cast<std::uint32_t>(m_acc << (32 - m_bits)));
            m_bits = 0;
        }
        m_acc = 0;
        flush();
    }

    // Bits written so far (closed words and pending bits).
    std::uint64_t bit_count() const noexcept { return m_words * 32 + static_cast<std::uint64_t>(m_bits); }

private:
    static constexpr int kBufferWords = 256;

    void emit(std::uint32_t word) {
        unsigned char* b = m_buffer + 4 * m_buffered;
        if (m_swap) {
            b[0] = static_cast<unsigned char>(word >> 24);
            b[1] = static_cast<unsigned char>(word >> 16);
            b[2] = static_cast<unsigned char>(word >> 8);
            b[3] = static_cast<unsigned char>(word);
        } else {
            b[0] = static_cast<unsigned char>(word);
            b[1] = static_cast<unsigned char>(word >> 8);
            b[2] = static_cast<unsigned char>(word >> 16);
            b[3] = static_cast<unsigned char>(word >> 24);
        }
        ++m_words;
        if (++m_buffered == kBufferWords)
            flush();
    }

    [[gnu::noinline]] void flush() {
        if (m_buffered > 0) {
            m_target.append(reinterpret_cast<const char*>(m_buffer), static_cast<std::size_t>(4 * m_buffered));
            m_buffered = 0;
        }
    }

    std::string& m_target;
    std::uint64_t m_acc = 0;  // pending bits in the low m_bits bits
    int m_bits = 0;
    std::uint64_t m_words = 0;
    bool m_swap;
    int m_buffered = 0;  // whole words waiting in m_buffer
    unsigned char m_buffer[4 * kBufferWords];
};

}  // namespace zel::iQor
