/*
 * Byte order and raw stream helpers for the readers and writers. swap_copy byte-swaps arrays in
 * place or into a copy, doing SSE2 blocks first and then a scalar tail. read_bytes and write_bytes
 * move count x width bytes, check that product before using it, and raise a translated error
 * whenever the stream is not good afterwards; swapped writes pass through a 16 KiB scratch block.
 * _bit_reader draws bits most significant first from a byte reader, and can optionally treat 0xFF
 * followed by a non-zero byte as the end of data.
 */
#include <zel/errors.h>
#include <zel/io/basic_types.h>
#include <zel/utils/mformat.h>

#include <algorithm>
#include <cstring>
#include <limits>
#include <new>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace zel::io::basic_types {

#if defined(__SSE2__)
namespace {
// Byte swap inside every 16-bit lane.
inline __m128i swap_bytes16(__m128i v) { return _mm_or_si128(_mm_slli_epi16(v, 8), _mm_srli_epi16(v, 8)); }
}  // namespace
#endif

// SSE2 (always present on x86-64) does 16 bytes per step; the tail and other
// processors take the scalar loop. Source and destination may be the same.
namespace {

// Loads and stores are unaligned, so any pointer alignment works. Each 16-byte block is loaded
// before it is stored, so dst may equal src.
void swap_copy(std::uint16_t* dst, const std::uint16_t* src, std::size_t count) noexcept {
    std::size_t i = 0;
#if defined(__SSE2__)
    for (; i + 8 <= count; i += 8) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + i));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + i), swap_bytes16(v));
    }
#endif
    // Handles the count % 8 leftover elements, or every element without SSE2.
    for (; i < count; ++i) dst[i] = __builtin_bswap16(src[i]);
}

void swap_copy(std::uint32_t* dst, const std::uint32_t* src, std::size_t count) noexcept {
    std::size_t i = 0;
#if defined(__SSE2__)
    for (; i + 4 <= count; i += 4) {
        __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + i));
        // Swapping the two 16-bit halves of each 32-bit lane and then the bytes of each half
        // reverses all four bytes: 0x11223344 becomes 0x33441122, then 0x44332211.
        v = _mm_shufflehi_epi16(_mm_shufflelo_epi16(v, _MM_SHUFFLE(2, 3, 0, 1)), _MM_SHUFFLE(2, 3, 0, 1));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + i), swap_bytes16(v));
    }
#endif
    for (; i < count; ++i) dst[i] = __builtin_bswap32(src[i]);
}

void swap_copy(std::uint64_t* dst, const std::uint64_t* src, std::size_t count) noexcept {
    std::size_t i = 0;
#if defined(__SSE2__)
    for (; i + 2 <= count; i += 2) {
        __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + i));
        // Reversing the four 16-bit words of each 64-bit lane and then the bytes within each word
        // gives the full eight-byte reversal.
        v = _mm_shufflehi_epi16(_mm_shufflelo_epi16(v, _MM_SHUFFLE(0, 1, 2, 3)), _MM_SHUFFLE(0, 1, 2, 3));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + i), swap_bytes16(v));
    }
#endif
    for (; i < count; ++i) dst[i] = __builtin_bswap64(src[i]);
}

}  // namespace

// Works in place through swap_copy, which allows dst == src.
void swap_array(std::uint16_t* data, std::size_t count) noexcept { swap_copy(data, data, count); }
void swap_array(std::uint32_t* data, std::size_t count) noexcept { swap_copy(data, data, count); }
void swap_array(std::uint64_t* data, std::size_t count) noexcept { swap_copy(data, data, count); }

namespace detail {

void raise_read_error() {
    raise_runtime_error_str(ZEL_HERE, zel::utils::translate("zel_io", "Can't read data"));
}

void raise_write_error() {
    raise_runtime_error_str(ZEL_HERE, zel::utils::translate("zel_io", "Can't write data"));
}

// width is the size of one element. count and width are multiplied only after the check, so their
// product can neither wrap size_t nor exceed streamsize.
void read_bytes(std::istream& in, void* data, std::size_t count, std::size_t width) {
    constexpr auto max_bytes = static_cast<std::size_t>(std::numeric_limits<std::streamsize>::max());
    if (count > max_bytes / width) {
        // No stream holds that many bytes: the read cannot be satisfied.
        in.setstate(std::ios::failbit);
        raise_read_error();
    }
    const auto bytes = static_cast<std::streamsize>(count * width);
    if (bytes > 0) in.read(static_cast<char*>(data), bytes);
    // A zero-byte request reads nothing, but it still raises if the stream was already not good.
    if (!in.good()) raise_read_error();
}

namespace {

template <typename U>
void write_swapped_as(std::ostream& out, const void* data, std::size_t count) {
    // A fixed scratch block keeps memory flat whatever the count.
    constexpr std::size_t block = 16384 / sizeof(U);
    // block is 16384 bytes divided by the element size (4096 values for uint32), so the stack
    // scratch is always 16 KiB.
    alignas(64) U scratch[block];
    const auto* src = static_cast<const U*>(data);
    // Stops at the first stream failure; write_bytes then sees !out.good() and raises.
    while (count > 0 && out.good()) {
        const std::size_t n = std::min(count, block);
        swap_copy(scratch, src, n);
        out.write(reinterpret_cast<const char*>(scratch), static_cast<std::streamsize>(n * sizeof(U)));
        src += n;
        count -= n;
    }
}

}  // namespace

void write_bytes(std::ostream& out, const void* data, std::size_t count, std::size_t width, bool swap) {
    // A total that would overflow throws bad_alloc before anything is written.
    if (count > std::numeric_limits<std::size_t>::max() / width) throw std::bad_alloc();
    if (out.good() && count > 0) {
        // Only widths 2, 4 and 8 are swapped. A swap request with any other width goes out
        // unchanged, as does every unswapped write.
        switch (swap ? width : 1) {
        case 2: write_swapped_as<std::uint16_t>(out, data, count); break;
        case 4: write_swapped_as<std::uint32_t>(out, data, count); break;
        case 8: write_swapped_as<std::uint64_t>(out, data, count); break;
        default: {
            // Unswapped data goes out as it is, in pieces the stream size
            // type can hold.
            const auto* src = static_cast<const char*>(data);
            std::size_t bytes = count * width;
            // Pieces of 2^30 bytes fit a streamsize even where it is 32 bits wide.
            constexpr std::size_t piece = std::size_t(1) << 30;
            while (bytes > 0 && out.good()) {
                const std::size_t n = std::min(bytes, piece);
                out.write(src, static_cast<std::streamsize>(n));
                src += n;
                bytes -= n;
            }
        }
        }
    }
    // Also raises when the stream was not good on entry, even with count 0.
    if (!out.good()) raise_write_error();
}

}  // namespace detail

_reader::~_reader() = default;
_reader_le::~_reader_le() = default;
_writer::~_writer() = default;
_writer_le::~_writer_le() = default;
_writer_be::~_writer_be() = default;

// Loads the next byte with all 8 bits unread. With marker escaping on, a 0xFF also consumes the
// byte after it: a following 0x00 is dropped and the 0xFF is used as data, while any other byte
// sets end_.
void _bit_reader::next_byte() {
    current_ = reader_->read_uint8();
    unread_ = 8;
    if (marker_escape_ && current_ == 0xFF) {
        const std::uint8_t following = reader_->read_uint8();
        if (following != 0x00) end_ = true;
    }
}

// Bits come most significant first, and current_ keeps its unread bits at the top because consumed
// bits are shifted out. With current_ 0xB0 and 8 unread, get_bits(3) returns 5 and leaves 0x80
// with 5 unread. A later get_bits(7) takes those 5 bits (16), loads a byte and appends its top 2
// bits.
std::uint32_t _bit_reader::get_bits(int n) {
    // n above 32 is cut to 32. Reaching the end of data, even in mid-request, returns 0 and drops
    // the bits gathered so far.
    if (n <= 0 || end_) return 0;
    if (n > 32) n = 32;
    // The accumulator is 64 bits wide, so shifting it by unread_ cannot overflow before n is
    // spent.
    std::uint64_t acc = 0;
    while (n >= unread_) {
        if (unread_ > 0) acc = (acc << unread_) | (std::uint32_t(current_) >> (8 - unread_));
        n -= unread_;
        unread_ = 0;
        if (n == 0) return static_cast<std::uint32_t>(acc);
        next_byte();
        if (end_) return 0;
    }
    acc = (acc << n) | (std::uint32_t(current_) >> (8 - n));
    current_ = static_cast<std::uint8_t>(current_ << n);
    unread_ -= n;
    return static_cast<std::uint32_t>(acc);
}

}  // namespace zel::io::basic_types
